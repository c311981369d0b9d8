#pragma once

#include <memory>
#include <stdexcept>

#include <QDateTime>
#include <QString>

#include "crawl/crawloptions.h"

namespace crawl
{
class CrawlRun;
}

// The crawl file: a run recorded into an SQLite database as it goes (its options, its
// lists, its fetch report and how far it got), so that a crash loses nothing but the last
// moment of work and a stopped or broken-off run can be taken up where it was.
// docs/crawl-file.md describes the tables.
namespace crawlfile
{

// Why a crawl file cannot be read or written, in words for the user; the file's name is in
// them.
class CrawlFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// How a recorded run stands.
enum class RunState
{
    Running, // being recorded, or broken off: a file that says so and has no recorder is unfinished
    Stopped, // stopped by the user, or by a limit that can be lifted
    Ended,   // the list was exhausted
    Failed,  // an error ended it
};

// What a crawl file tells of its run.
struct CrawlSummary
{
    RunState state = RunState::Running;
    QString startUrl;
    QString scopeReference; // where the start URL led; with several, one a line
    qsizetype listed = 0;   // entries of the full list
    qsizetype visited = 0;  // pages whose links were all listed
    QDateTime updated;      // the last write
    bool canResume() const { return state == RunState::Running || state == RunState::Stopped; }
};

// A crawl file's run: its options as the run captured them, and where it stood.
struct SavedCrawl
{
    crawl::CrawlOptions options;
    crawl::LiveOptions::Values live;
    CrawlSummary summary;
};

// Reads the run recorded in PATH, without its lists. Throws CrawlFileError for a file that
// is missing, is no crawl file, comes from a newer version of the program, or is damaged.
// Tested by: tst_crawlfile
SavedCrawl readCrawlFile(const QString &path);

// Loads into RUN, a new run made with the options of PATH, what the recorded run had listed,
// filtered and reported, up to the last page whose links were all listed: RUN's collect()
// goes on from there, and a page that was in the middle of it is visited again. Returns how
// many entries of the full list were kept. Throws CrawlFileError as readCrawlFile() does.
// Tested by: tst_crawlfile
qsizetype restoreCrawl(const QString &path, crawl::CrawlRun &run);

// What stands at a path that is to take a new recording.
enum class PathHolds
{
    Nothing,   // no file, or an empty one
    CrawlFile, // a crawl file of another run, which the user may choose to write over
};
// What PATH holds. Throws CrawlFileError for any other file, which is never written over.
// Tested by: tst_crawlfile
PathHolds whatPathHolds(const QString &path);

} // namespace crawlfile
