#include "crawlfile/crawlrecorder.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include "crawl/crawlrun.h"
#include "crawlfile/database.h"
#include "crawlfile/schema.h"

using namespace Qt::StringLiterals;

namespace crawlfile
{
namespace
{

// How often the recorder writes what the run has added.
constexpr unsigned long WriteIntervalMs = 500;

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

} // namespace

class CrawlRecorder::Private
{
public:
    Private(const QString &path, std::shared_ptr<const crawl::CrawlRun> crawlRun)
        : run(std::move(crawlRun))
        , database(path, sql::Database::Access::Create)
    {
    }

    void prepare();
    void record();
    void writeBatch();
    void bindResult(sql::Statement &statement, int first, qsizetype row);
    void writeEnd(RunState state, const QString &message);

    const std::shared_ptr<const crawl::CrawlRun> run;
    sql::Database database;
    std::optional<sql::Statement> insertUrl;
    std::optional<sql::Statement> insertFiltered;
    std::optional<sql::Statement> insertRow;
    std::optional<sql::Statement> updateLinks;
    std::optional<sql::Statement> insertCheck;
    std::optional<sql::Statement> updateCheck;
    std::optional<sql::Statement> updateRun;

    // What the file holds of the run's lists and report.
    qsizetype urlsWritten = 0;
    qsizetype filteredWritten = 0;
    qsizetype rowsWritten = 0;
    qsizetype linksWritten = 0; // pages
    qsizetype checksWritten = 0;
    qsizetype checkRowsWritten = 0;
    qsizetype lastVisited = -1;

    std::function<void(const QString &)> *onError = nullptr;
    mutable QMutex mutex; // guards the fields below
    QWaitCondition wake;
    bool finishing = false;
    RunState endState = RunState::Failed;
    QString endMessage;
    std::optional<QString> error;
    std::unique_ptr<QThread> thread;
};

void CrawlRecorder::Private::prepare()
{
    insertUrl.emplace(database.prepare("INSERT INTO urls (entry, url) VALUES (?, ?)"));
    insertFiltered.emplace(database.prepare("INSERT INTO filtered (position, entry) VALUES (?, ?)"));
    // A page row and a check row end in the same result columns, bound by bindResult().
    insertRow.emplace(database.prepare(
        "INSERT INTO report (entry, referrer, links_from, links, status, http_status, failure, broken, "
        "final_url, content_type, bytes, depth, milliseconds, certificate, redirects) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    updateLinks.emplace(database.prepare("UPDATE report SET links = ? WHERE entry = ?"));
    insertCheck.emplace(database.prepare(
        "INSERT INTO checks (number, url, kind, referrer, status, http_status, failure, broken, "
        "final_url, content_type, bytes, depth, milliseconds, certificate, redirects) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    updateCheck.emplace(database.prepare(
        "UPDATE checks SET (status, http_status, failure, broken, final_url, content_type, bytes, depth, "
        "milliseconds, certificate, redirects) = (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) WHERE number = ?"));
    updateRun.emplace(database.prepare(
        "UPDATE run SET scope_reference = ?, listed = ?, visited = ?, updated = ? WHERE id = 1"));
}

// Binds the result columns of report row ROW (an id) to STATEMENT's parameters from FIRST on.
void CrawlRecorder::Private::bindResult(sql::Statement &statement, int first, qsizetype row)
{
    const crawl::FetchReport &report = run->report();
    const crawl::FetchReport::Row shown = report.row(row);
    statement.bind(first, shown.statusText())
        .bind(first + 1, qint64(shown.status))
        .bind(first + 2, crawl::failureName(shown.failure))
        .bind(first + 3, qint64(shown.isBroken()));
    if (shown.redirected)
        statement.bind(first + 4, report.finalUrl(row));
    if (const QString contentType = report.contentType(row); !contentType.isEmpty())
        statement.bind(first + 5, contentType);
    statement.bind(first + 6, shown.bodyBytes)
        .bind(first + 7, qint64(shown.depth))
        .bind(first + 8, shown.milliseconds);
    if (shown.certificate != crawl::CertificateVerdict::None)
        statement.bind(first + 9, crawl::certificateWord(shown.certificate));
    if (shown.redirects > 0)
        statement.bind(first + 10, schema::chainText(report.redirects(row)));
}

// What the run has added since the last batch, in one transaction. The sizes are read in
// the order the run grows them, so that the file never names what it does not hold: the
// pages visited, then the pages' links (a page's links are all in before it counts as
// visited), then the filtered list (whose entries are listed before they are filtered),
// then the full list (a page's links come after its row), then the report's page rows, then
// the check rows, then the checks listed (each is listed on a page that has its row, and
// ends after it is listed). A page's links and a check's row usually come before the batch
// that writes the page's row or the check, and are written with them.
void CrawlRecorder::Private::writeBatch()
{
    const crawl::FetchReport &report = run->report();
    const qsizetype visited = run->visitedPages();
    const qsizetype linkPages = report.links().pages();
    const qsizetype filteredSize = run->filteredList().size();
    const qsizetype listed = run->fullList().size();
    const qsizetype rows = report.size();
    const qsizetype checkRows = report.checkCount();
    const qsizetype checks = report.checksListed();
    if (listed == urlsWritten && filteredSize == filteredWritten && rows == rowsWritten
        && visited == lastVisited && linkPages == linksWritten && checks == checksWritten
        && checkRows == checkRowsWritten)
        return;

    database.exec("BEGIN IMMEDIATE");
    const crawl::UrlList &full = run->fullList();
    QByteArray text;
    for (; urlsWritten < listed; ++urlsWritten) {
        text.resize(0);
        full.appendUtf8(urlsWritten, text);
        insertUrl->bind(1, qint64(urlsWritten)).bind(2, QByteArrayView(text)).run();
    }
    const crawl::UrlList &filtered = run->filteredList();
    for (; filteredWritten < filteredSize; ++filteredWritten)
        insertFiltered->bind(1, qint64(filteredWritten))
            .bind(2, qint64(filtered.entryAt(filteredWritten)))
            .run();

    QByteArray links;
    for (; linksWritten < std::min(linkPages, rowsWritten); ++linksWritten) {
        links = report.links().encodedPage(linksWritten);
        updateLinks->bindBlob(1, links).bind(2, qint64(linksWritten)).run();
    }
    for (; rowsWritten < rows; ++rowsWritten) {
        const qsizetype entry = rowsWritten;
        sql::Statement &insert = *insertRow;
        insert.bind(1, qint64(entry));
        if (const qsizetype referrer = report.referrerOf(entry); referrer >= 0)
            insert.bind(2, qint64(referrer));
        insert.bind(3, qint64(report.linksFrom(entry)));
        if (entry < linkPages) {
            links = report.links().encodedPage(entry);
            insert.bindBlob(4, links);
        }
        bindResult(insert, 5, entry);
        insert.run();
    }
    linksWritten = std::max(linksWritten, linkPages);

    for (; checkRowsWritten < std::min(checkRows, checksWritten); ++checkRowsWritten) {
        bindResult(*updateCheck, 1, crawl::FetchReport::checkRow(checkRowsWritten));
        updateCheck->bind(12, qint64(checkRowsWritten)).run();
    }
    for (; checksWritten < checks; ++checksWritten) {
        const qsizetype check = checksWritten;
        text.resize(0);
        report.appendUrlUtf8(crawl::FetchReport::checkRow(check), text);
        sql::Statement &insert = *insertCheck;
        insert.bind(1, qint64(check))
            .bind(2, QByteArrayView(text))
            .bind(3, crawl::kindWord(report.checkKind(check)))
            .bind(4, qint64(report.checkReferrer(check)));
        if (check < checkRows)
            bindResult(insert, 5, crawl::FetchReport::checkRow(check));
        insert.run();
    }
    checkRowsWritten = std::max(checkRowsWritten, checkRows);

    updateRun->bind(1, run->scopeReferences().join(u'\n'))
        .bind(2, qint64(listed))
        .bind(3, qint64(visited))
        .bind(4, now())
        .run();
    lastVisited = visited;
    database.exec("COMMIT");
}

void CrawlRecorder::Private::writeEnd(RunState state, const QString &message)
{
    sql::Statement end = database.prepare("UPDATE run SET state = ?, message = ?, updated = ? WHERE id = 1");
    end.bind(1, schema::stateName(state));
    if (!message.isEmpty())
        end.bind(2, message);
    end.bind(3, now()).run();
}

// The recorder's thread: a batch every WriteIntervalMs until finish(), then the last one and
// the end; a failed write ends the recording.
void CrawlRecorder::Private::record()
{
    try {
        for (;;) {
            bool last = false;
            {
                QMutexLocker locker(&mutex);
                if (!finishing)
                    wake.wait(&mutex, WriteIntervalMs);
                last = finishing;
            }
            writeBatch();
            if (last) {
                QMutexLocker locker(&mutex);
                writeEnd(endState, endMessage);
                return;
            }
        }
    } catch (const CrawlFileError &failure) {
        const QString message = QString::fromUtf8(failure.what());
        try {
            database.exec("ROLLBACK");
        } catch (const CrawlFileError &) {
            // The transaction is gone already.
        }
        {
            QMutexLocker locker(&mutex);
            error = message;
        }
        if (onError && *onError)
            (*onError)(message);
    }
}

CrawlRecorder::CrawlRecorder(const QString &path,
                             std::shared_ptr<const crawl::CrawlRun> run,
                             const crawl::CrawlOptions &options,
                             const crawl::LiveOptions::Values &live,
                             Start start)
{
    if (start == Start::New) {
        for (const QString &file : {path, path + u"-wal"_s, path + u"-shm"_s})
            QFile::remove(file);
    }
    d = std::make_unique<Private>(path, std::move(run));
    sql::Database &database = d->database;
    const crawl::CrawlRun &crawl = *d->run;
    if (start == Start::Resume)
        schema::verify(database);
    database.exec("PRAGMA journal_mode = WAL");
    database.exec("PRAGMA synchronous = FULL");
    database.exec("BEGIN IMMEDIATE");
    if (start == Start::New) {
        schema::create(database);
        sql::Statement runRow = database.prepare(
            "INSERT INTO run (id, state, start_url, scope_reference, listed, visited, started, updated) "
            "VALUES (1, 'running', ?, ?, 0, 0, ?, ?)");
        const QString started = now();
        runRow.bind(1, options.startUrl).bind(2, options.startUrl).bind(3, started).bind(4, started).run();
        sql::Statement option = database.prepare("INSERT INTO options (name, value) VALUES (?, ?)");
        for (const auto &[name, value] : schema::optionRows(options, live))
            option.bind(1, name).bind(2, value).run();
    } else {
        // A file of an earlier layout takes the run's new columns and tables, then goes back
        // to what the run took up from it.
        schema::upgrade(database);
        const crawl::FetchReport &report = crawl.report();
        d->urlsWritten = crawl.fullList().size();
        d->filteredWritten = crawl.filteredList().size();
        d->rowsWritten = report.size();
        d->linksWritten = report.links().pages();
        d->checksWritten = report.checksListed();
        d->checkRowsWritten = report.checkCount();
        const auto cut = [&database](const char *sql, qsizetype from) {
            database.prepare(sql).bind(1, qint64(from)).run();
        };
        cut("DELETE FROM urls WHERE entry >= ?", d->urlsWritten);
        cut("DELETE FROM filtered WHERE position >= ?", d->filteredWritten);
        cut("DELETE FROM report WHERE entry >= ?", d->rowsWritten);
        cut("UPDATE report SET links = NULL WHERE entry >= ?", d->linksWritten);
        cut("DELETE FROM checks WHERE number >= ?", d->checksWritten);
        cut("UPDATE checks SET (status, http_status, failure, broken, final_url, content_type, bytes, depth, "
            "milliseconds, certificate, redirects) = (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
            "NULL, NULL) WHERE number >= ?",
            d->checkRowsWritten);
        database.exec("UPDATE run SET state = 'running', message = NULL WHERE id = 1");
    }
    database.exec("COMMIT");
    d->prepare();
    d->onError = &onError;
    d->thread.reset(QThread::create([p = d.get()] { p->record(); }));
    d->thread->setObjectName(u"CrawlRecorder"_s);
    d->thread->start();
}

CrawlRecorder::~CrawlRecorder()
{
    if (d->thread && !d->thread->isFinished())
        finish(RunState::Failed);
}

std::optional<QString> CrawlRecorder::finish(RunState state, const QString &message)
{
    {
        QMutexLocker locker(&d->mutex);
        d->finishing = true;
        d->endState = state;
        d->endMessage = message;
        d->wake.wakeAll();
    }
    d->thread->wait();
    return error();
}

std::optional<QString> CrawlRecorder::error() const
{
    QMutexLocker locker(&d->mutex);
    return d->error;
}

} // namespace crawlfile
