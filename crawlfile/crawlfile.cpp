#include "crawlfile/crawlfile.h"

#include <QFileInfo>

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

qsizetype restoreCrawl(const QString &path, crawl::CrawlRun &run)
{
    const std::unique_ptr<sql::Database> database = openCrawlFile(path);
    const CrawlSummary summary = readSummary(*database);
    const qsizetype visited = summary.visited;

    // The page after the visited ones may have listed some of its links when the run broke
    // off: the list is kept up to where that page's links began, and the page is visited
    // again. Its row comes before its links, so a file with any of them has the row.
    qsizetype keptUrls = database->integer("SELECT COUNT(*) FROM urls");
    sql::Statement next = database->prepare("SELECT links_from FROM report WHERE entry = ?");
    next.bind(1, qint64(visited));
    if (next.step())
        keptUrls = std::min<qsizetype>(keptUrls, next.integer(0));

    sql::Statement urls = database->prepare("SELECT entry, url FROM urls WHERE entry < ? ORDER BY entry");
    urls.bind(1, qint64(keptUrls));
    for (qsizetype entry = 0; urls.step(); ++entry) {
        if (urls.integer(0) != entry || !run.restoreUrl(urls.text(1)))
            damaged(*database, u"its URL list has a gap or a URL twice"_s);
    }
    if (run.fullList().size() != keptUrls)
        damaged(*database, u"its URL list is shorter than it says"_s);

    // The filtered list takes each URL once, in list order: with a content filter a page
    // as it is visited, else a URL as it is listed.
    sql::Statement contentFilter =
        database->prepare("SELECT value FROM options WHERE name = 'content_filter'");
    const bool filtersContent = contentFilter.step() && !contentFilter.text(0).isEmpty();
    const qsizetype filteredBefore = filtersContent ? visited : keptUrls;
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
    report.bind(1, qint64(visited));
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
    if (run.report().size() != std::min(visited, keptUrls))
        damaged(*database, u"its report is shorter than it says"_s);
    run.restorePosition(visited, summary.scopeReference.split(u'\n'));
    return keptUrls;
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
