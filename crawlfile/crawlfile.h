#pragma once

#include <memory>
#include <stdexcept>

#include <QDateTime>
#include <QString>

#include "crawl/crawloptions.h"
#include "crawl/liveoptions.h"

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

// Loads into RUN, a new run made with the options of PATH, everything the recorded run had
// listed, filtered and reported, the page it was visiting when it ended included: what the
// run showed, to be shown again. A run loaded so is never collected; restoreCrawl() makes
// the run that takes it up. Returns the entries of the full list. Throws CrawlFileError as
// readCrawlFile() does.
// Tested by: tst_crawlfile
qsizetype loadCrawl(const QString &path, crawl::CrawlRun &run);

// How RUN stands once collect() has returned, FAILED when it threw: Ended when its list was
// exhausted or it reached Max URLs, Stopped when it was stopped before either.
RunState stateAtEnd(const crawl::CrawlRun &run, bool failed);

// Marks the run recorded in PATH as stopped when it says it is running: a run broken off by
// a crash that the user chose not to take up now reads as one the user stopped, and can
// still be resumed. Throws CrawlFileError as readCrawlFile() does, and when the file cannot
// be written.
// Tested by: tst_crawlfile
void markStopped(const QString &path);

// Copies the crawl file FROM to TO, as it stands at this moment, also while a recorder
// writes it: SQLite's online backup reads one consistent state of it. The copy is a file
// of its own (no -wal beside it) and takes TO's place only once it is written whole, so a
// failure (a full disk, a folder that cannot be written) leaves what stood at TO as it was.
// Throws CrawlFileError for a FROM that readCrawlFile() would refuse, and when TO cannot be
// written; the messages name TO.
// Tested by: tst_crawlfile
void copyCrawlFile(const QString &from, const QString &to);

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
