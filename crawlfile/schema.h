#pragma once

#include <vector>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>

#include "crawl/crawloptions.h"
#include "crawl/liveoptions.h"
#include "crawl/pagefetcher.h"
#include "crawlfile/crawlfile.h"
#include "crawlfile/database.h"

// The crawl file's tables and how the run's values are written in them: what the recorder
// writes and the reader reads, in one place.
namespace crawlfile::schema
{

// "Trlx" in PRAGMA application_id, so that no other SQLite file passes for a crawl file.
constexpr qint64 ApplicationId = 0x54726c78;
// PRAGMA user_version: the layout of the tables. A file of a later layout is refused; one
// of layout 1 (no checks, no links, no redirect chains) is read as a run without them, and
// brought to this layout when it is taken up.
constexpr qint64 FormatVersion = 2;

// Makes the tables in an empty database, and marks it as a crawl file of this layout.
void create(sql::Database &database);
// Returns DATABASE's layout; throws CrawlFileError unless it is a crawl file this program
// can read.
qint64 verify(sql::Database &database);
// Brings a crawl file of an earlier layout to this one, within the caller's transaction.
void upgrade(sql::Database &database);

// A redirect chain as the crawl file keeps it ("STATUS URL", one hop a line; empty when no
// redirect was followed), and back.
QString chainText(const std::vector<crawl::PageFetcher::Hop> &hops);
std::vector<crawl::PageFetcher::Hop> chainNamed(QStringView text);

QString stateName(RunState state);
RunState stateNamed(const QString &name);

// OPTIONS and LIVE as rows of the options table, and back. A name the program does not know
// is left aside, so that a file from a later version with more options still reads.
QList<QPair<QString, QString>> optionRows(const crawl::CrawlOptions &options,
                                          const crawl::LiveOptions::Values &live);
void readOption(const QString &name,
                const QString &value,
                crawl::CrawlOptions &options,
                crawl::LiveOptions::Values &live);

} // namespace crawlfile::schema
