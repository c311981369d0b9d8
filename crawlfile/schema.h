#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "crawl/crawloptions.h"
#include "crawl/liveoptions.h"
#include "crawlfile/crawlfile.h"
#include "crawlfile/database.h"

// The crawl file's tables and how the run's values are written in them: what the recorder
// writes and the reader reads, in one place.
namespace crawlfile::schema
{

// "Trlx" in PRAGMA application_id, so that no other SQLite file passes for a crawl file.
constexpr qint64 ApplicationId = 0x54726c78;
// PRAGMA user_version: the layout of the tables. A file of a later layout is refused.
constexpr qint64 FormatVersion = 1;

// Makes the tables in an empty database, and marks it as a crawl file of this layout.
void create(sql::Database &database);
// Throws CrawlFileError unless DATABASE is a crawl file this program can read.
void verify(sql::Database &database);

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
