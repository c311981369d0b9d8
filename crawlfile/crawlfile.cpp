#include "crawlfile/crawlfile.h"

#include <filesystem>
#include <sqlite3.h>
#include <system_error>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "crawl/crawlrun.h"
#include "crawlfile/database.h"
#include "crawlfile/schema.h"

using namespace Qt::StringLiterals;

namespace crawlfile
{
namespace
{

// Opens PATH, which must be there, as a crawl file this program reads.
std::unique_ptr<sql::Database> openCrawlFile(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw CrawlFileError(u"Cannot open '%1': there is no such file."_s.arg(path).toStdString());
    auto database = std::make_unique<sql::Database>(path, sql::Database::Access::Read);
    schema::verify(*database);
    return database;
}

CrawlSummary readSummary(sql::Database &database)
{
    sql::Statement run = database.prepare(
        "SELECT state, start_url, scope_reference, listed, visited, updated FROM run WHERE id = 1");
    if (!run.step())
        throw CrawlFileError(u"'%1' is damaged: it holds no run."_s.arg(database.path()).toStdString());
    CrawlSummary summary;
    summary.state = schema::stateNamed(run.text(0));
    summary.startUrl = run.text(1);
    summary.scopeReference = run.text(2);
    summary.listed = run.integer(3);
    summary.visited = run.integer(4);
    summary.updated = QDateTime::fromString(run.text(5), Qt::ISODateWithMs);
    return summary;
}

[[noreturn]] void damaged(const sql::Database &database, const QString &what)
{
    throw CrawlFileError(u"'%1' is damaged: %2."_s.arg(database.path(), what).toStdString());
}

} // namespace

SavedCrawl readCrawlFile(const QString &path)
{
    const std::unique_ptr<sql::Database> database = openCrawlFile(path);
    SavedCrawl saved;
    saved.summary = readSummary(*database);
    sql::Statement options = database->prepare("SELECT name, value FROM options");
    while (options.step())
        schema::readOption(options.text(0), options.text(1), saved.options, saved.live);
    return saved;
}

namespace
{

// How much of a recorded run a run is given.
enum class Extent
{
    Resumable, // up to the last page whose links were all listed
    Whole,     // everything the file holds
};

qsizetype restore(const QString &path, crawl::CrawlRun &run, Extent extent)
{
    const std::unique_ptr<sql::Database> database = openCrawlFile(path);
    const CrawlSummary summary = readSummary(*database);
    const qsizetype visited = summary.visited;
    qsizetype keptUrls = database->integer("SELECT COUNT(*) FROM urls");
    qsizetype keptRows = database->integer("SELECT COUNT(*) FROM report");
    qsizetype filteredBefore = keptUrls;

    if (extent == Extent::Resumable) {
        // The page after the visited ones may have listed some of its links when the run
        // broke off: the list is kept up to where that page's links began, and the page is
        // visited again. Its row comes before its links, so a file with any of them has the
        // row.
        sql::Statement next = database->prepare("SELECT links_from FROM report WHERE entry = ?");
        next.bind(1, qint64(visited));
        if (next.step())
            keptUrls = std::min<qsizetype>(keptUrls, next.integer(0));
        keptRows = std::min(visited, keptUrls);
        // The filtered list takes each URL once, in list order: with a content filter a page
        // as it is visited, else a URL as it is listed.
        sql::Statement contentFilter =
            database->prepare("SELECT value FROM options WHERE name = 'content_filter'");
        const bool filtersContent = contentFilter.step() && !contentFilter.text(0).isEmpty();
        filteredBefore = filtersContent ? visited : keptUrls;
    }

    sql::Statement urls = database->prepare("SELECT entry, url FROM urls WHERE entry < ? ORDER BY entry");
    urls.bind(1, qint64(keptUrls));
    for (qsizetype entry = 0; urls.step(); ++entry) {
        if (urls.integer(0) != entry || !run.restoreUrl(urls.text(1)))
            damaged(*database, u"its URL list has a gap or a URL twice"_s);
    }
    if (run.fullList().size() != keptUrls)
        damaged(*database, u"its URL list is shorter than it says"_s);

    sql::Statement filtered =
        database->prepare("SELECT entry FROM filtered WHERE entry < ? ORDER BY position");
    filtered.bind(1, qint64(filteredBefore));
    while (filtered.step()) {
        if (!run.restoreFiltered(filtered.integer(0)))
            damaged(*database, u"its filtered list names a URL it does not hold"_s);
    }

    sql::Statement report = database->prepare(
        "SELECT entry, http_status, failure, final_url, content_type, bytes, milliseconds, links_from, "
        "certificate FROM report WHERE entry < ? ORDER BY entry");
    report.bind(1, qint64(keptRows));
    for (qsizetype entry = 0; report.step(); ++entry) {
        const std::optional<crawl::FetchFailure> failure = crawl::failureNamed(report.text(2));
        if (report.integer(0) != entry || entry >= keptUrls || !failure)
            damaged(*database, u"its report does not match its URL list"_s);
        crawl::FetchReport::StoredRow row;
        row.status = long(report.integer(1));
        row.failure = *failure;
        row.finalUrl = report.isNull(3) ? QString() : report.text(3);
        row.contentType = report.isNull(4) ? QString() : report.text(4);
        row.bodyBytes = report.integer(5);
        row.milliseconds = report.integer(6);
        row.linksFrom = qsizetype(report.integer(7));
        row.certificate =
            report.isNull(8) ? crawl::CertificateVerdict::None : crawl::certificateNamed(report.text(8));
        run.restoreReportRow(row);
    }
    if (run.report().size() != keptRows)
        damaged(*database, u"its report is shorter than it says"_s);
    run.restorePosition(visited, summary.scopeReference.split(u'\n'));
    return keptUrls;
}

} // namespace

qsizetype restoreCrawl(const QString &path, crawl::CrawlRun &run)
{
    return restore(path, run, Extent::Resumable);
}

qsizetype loadCrawl(const QString &path, crawl::CrawlRun &run)
{
    return restore(path, run, Extent::Whole);
}

RunState stateAtEnd(const crawl::CrawlRun &run, bool failed)
{
    if (failed)
        return RunState::Failed;
    // A run that reached Max URLs has ended by itself, though it ended as a stop does.
    if (run.urlLimitReached() || !run.stopRequested())
        return RunState::Ended;
    return RunState::Stopped;
}

void markStopped(const QString &path)
{
    if (!QFileInfo(path).isFile())
        throw CrawlFileError(u"Cannot open '%1': there is no such file."_s.arg(path).toStdString());
    sql::Database database(path, sql::Database::Access::Write);
    schema::verify(database);
    database.exec("UPDATE run SET state = 'stopped' WHERE id = 1 AND state = 'running'");
}

void copyCrawlFile(const QString &from, const QString &to)
{
    const std::unique_ptr<sql::Database> source = openCrawlFile(from);
    // The copy is written beside TO under a name of its own, and put in TO's place once whole.
    QTemporaryFile copy(to + u".XXXXXX"_s);
    if (!copy.open())
        throw CrawlFileError(u"Cannot write to '%1': %2."_s.arg(to, copy.errorString()).toStdString());
    copy.close();
    {
        sql::Database target(copy.fileName(), sql::Database::Access::Write, to);
        // One step copies every page within one read of the source: a recorder's commits
        // meanwhile wait for the next copy instead of making this one start over.
        sqlite3_backup *backup = sqlite3_backup_init(target.handle(), "main", source->handle(), "main");
        if (!backup)
            target.fail(sqlite3_errcode(target.handle()));
        sqlite3_backup_step(backup, -1);
        if (const int result = sqlite3_backup_finish(backup); result != SQLITE_OK) {
            const int kind = result & 0xFF;
            if (kind == SQLITE_CORRUPT || kind == SQLITE_NOTADB)
                damaged(*source, QString::fromUtf8(sqlite3_errstr(result)));
            target.fail(result);
        }
        // A file of its own, to be mailed or moved: no -wal beside it.
        target.exec("PRAGMA journal_mode = DELETE");
    }
    // What was beside an earlier file at TO belongs to it, and would be read into the copy.
    for (const QString &journal : {to + u"-wal"_s, to + u"-shm"_s, to + u"-journal"_s}) {
        if (QFileInfo::exists(journal) && !QFile::remove(journal))
            throw CrawlFileError(
                u"Cannot write to '%1': '%2' cannot be removed."_s.arg(to, journal).toStdString());
    }
    std::error_code error;
    std::filesystem::rename(
        QFile::encodeName(copy.fileName()).toStdString(), QFile::encodeName(to).toStdString(), error);
    if (error)
        throw CrawlFileError(
            u"Cannot write to '%1': %2."_s.arg(to, QString::fromLocal8Bit(error.message())).toStdString());
    copy.setAutoRemove(false);
}

PathHolds whatPathHolds(const QString &path)
{
    const QFileInfo file(path);
    if (!file.exists() || (file.isFile() && file.size() == 0))
        return PathHolds::Nothing;
    if (!file.isFile())
        throw CrawlFileError(u"'%1' is no file."_s.arg(path).toStdString());
    openCrawlFile(path); // throws for any other file
    return PathHolds::CrawlFile;
}

} // namespace crawlfile
