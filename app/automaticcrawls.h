#pragma once

#include <optional>

#include <QString>

#include "crawlfile/crawlfile.h"
#include "shell/identity.h"

// The crawl files that the window makes by itself, one for every run it starts, so that a
// crash loses nothing: where they go, which of them are kept, and which of them a crash
// broke off. The window's own rules; the file's contents are crawlfile/'s.
namespace app
{

// The automatic files kept: the newest, by their last write.
constexpr int KeptAutomaticCrawls = 5;

// The folder of the automatic files: the user's data folder (~/.local/share here), then the
// company and the product of IDENTITY.
QString automaticCrawlFolder(const shell::Identity &identity);

// A path in FOLDER, which is made when missing, for the file of a new run from STARTURL: the
// time and the start URL's host, "20240501-093012-example.org.trawlix", so that the folder
// reads as a list of crawls; a number is added when that name is taken.
// Tested by: tst_crawlfilewindow
QString newAutomaticCrawl(const QString &folder, const QString &startUrl);

// Removes the automatic files of FOLDER (with their -wal and -shm) but for the newest KEEP,
// and but for any that a running Trawlix records into. Any thread.
// Tested by: tst_crawlfilewindow
void pruneAutomaticCrawls(const QString &folder, int keep = KeptAutomaticCrawls);

// A run that a crash broke off: its file says it is running, and no running Trawlix records
// into it.
struct BrokenOffCrawl
{
    QString path;
    crawlfile::CrawlSummary summary;
};
// The newest such run among the automatic files of FOLDER; files that cannot be read are
// passed over.
// Tested by: tst_crawlfilewindow
std::optional<BrokenOffCrawl> newestBrokenOffCrawl(const QString &folder);

} // namespace app
