#include "crawlfile/crawlfile.h"

#include <filesystem>
#include <optional>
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

// Opens PATH, which must be there, as a crawl file this program reads; sets VERSION, when
// given, to its layout.
std::unique_ptr<sql::Database> openCrawlFile(const QString &path, qint64 *version = nullptr)
{
    if (!QFileInfo(path).isFile())
        throw CrawlFileError(u"Cannot open '%1': there is no such file."_s.arg(path).toStdString());
    auto database = std::make_unique<sql::Database>(path, sql::Database::Access::Read);
    const qint64 layout = schema::verify(*database);
    if (version)
        *version = layout;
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

// What a row of the report or of the checks kept of its fetch, from the columns http_status,
// failure, final_url, content_type, bytes, milliseconds, certificate and redirects, in this
// order from FIRST on; nothing when the failure has no name this program knows.
std::optional<crawl::FetchReport::StoredRow> storedRow(const sql::Statement &result, int first)
{
    const std::optional<crawl::FetchFailure> failure = crawl::failureNamed(result.text(first + 1));
    if (!failure)
        return std::nullopt;
    crawl::FetchReport::StoredRow row;
    row.status = long(result.integer(first));
    row.failure = *failure;
    row.finalUrl = result.isNull(first + 2) ? QString() : result.text(first + 2);
    row.contentType = result.isNull(first + 3) ? QString() : result.text(first + 3);
    row.bodyBytes = result.integer(first + 4);
    row.milliseconds = result.integer(first + 5);
    row.certificate = result.isNull(first + 6) ? crawl::CertificateVerdict::None
                                               : crawl::certificateNamed(result.text(first + 6));
    if (!result.isNull(first + 7))
        row.redirects = schema::chainNamed(result.text(first + 7));
    return row;
}

qsizetype restore(const QString &path, crawl::CrawlRun &run, Extent extent)
{
    qint64 version = 0;
    const std::unique_ptr<sql::Database> database = openCrawlFile(path, &version);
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

    // The pages visited have their links; a file of layout 1 kept none, nor redirect chains.
    const bool keepsChecks = version >= 2;
    const qsizetype linkedPages = std::min(visited, keptRows);
    sql::Statement report = database->prepare(
        keepsChecks
            ? "SELECT entry, links_from, links, http_status, failure, final_url, content_type, bytes, "
              "milliseconds, certificate, redirects FROM report WHERE entry < ? ORDER BY entry"
            : "SELECT entry, links_from, NULL, http_status, failure, final_url, content_type, bytes, "
              "milliseconds, certificate, NULL FROM report WHERE entry < ? ORDER BY entry");
    report.bind(1, qint64(keptRows));
    for (qsizetype entry = 0; report.step(); ++entry) {
        std::optional<crawl::FetchReport::StoredRow> row = storedRow(report, 3);
        if (report.integer(0) != entry || entry >= keptUrls || !row)
            damaged(*database, u"its report does not match its URL list"_s);
        row->linksFrom = qsizetype(report.integer(1));
        run.restoreReportRow(*row);
        // A page's links are in once it is visited; a file brought from layout 1 has none
        // for the pages visited before.
        if (entry < linkedPages && !run.restorePageLinks(report.blob(2)))
            damaged(*database, u"the links of its page %1 cannot be read"_s.arg(entry));
    }
    if (run.report().size() != keptRows)
        damaged(*database, u"its report is shorter than it says"_s);

    if (keepsChecks) {
        // The checks found on the pages kept, in the order listed, and the rows of the first
        // ones that had ended; the others are checked again.
        sql::Statement checks = database->prepare(
            "SELECT number, url, kind, referrer, http_status, failure, final_url, content_type, bytes, "
            "milliseconds, certificate, redirects FROM checks WHERE referrer < ? ORDER BY number");
        checks.bind(1, qint64(extent == Extent::Resumable ? linkedPages : keptRows));
        bool ended = true;
        for (qsizetype check = 0; checks.step(); ++check) {
            const std::optional<crawl::RowKind> kind = crawl::kindNamed(checks.text(2));
            const qsizetype referrer = qsizetype(checks.integer(3));
            if (checks.integer(0) != check || !kind || *kind == crawl::RowKind::Page || referrer < 0
                || referrer >= keptRows)
                damaged(*database, u"its checks do not match its report"_s);
            run.restoreCheck(checks.text(1), *kind, referrer);
            if (run.report().checksListed() != check + 1)
                damaged(*database, u"its checks have a URL twice"_s);
            ended = ended && !checks.isNull(4);
            if (!ended)
                continue;
            const std::optional<crawl::FetchReport::StoredRow> row = storedRow(checks, 4);
            if (!row)
                damaged(*database, u"its checks do not match its report"_s);
            run.restoreCheckRow(*row);
        }
    }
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
