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
    void writeEnd(RunState state, const QString &message);

    const std::shared_ptr<const crawl::CrawlRun> run;
    sql::Database database;
    std::optional<sql::Statement> insertUrl;
    std::optional<sql::Statement> insertFiltered;
    std::optional<sql::Statement> insertRow;
    std::optional<sql::Statement> updateRun;

    // What the file holds of the run's lists and report.
    qsizetype urlsWritten = 0;
    qsizetype filteredWritten = 0;
    qsizetype rowsWritten = 0;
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
    insertRow.emplace(
        database.prepare("INSERT INTO report (entry, status, http_status, failure, broken, final_url, "
                         "content_type, bytes, depth, "
                         "referrer, milliseconds, links_from, certificate) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    updateRun.emplace(database.prepare(
        "UPDATE run SET scope_reference = ?, listed = ?, visited = ?, updated = ? WHERE id = 1"));
}

// What the run has added since the last batch, in one transaction. The sizes are read in
// the order the run grows them, so that the file never names what it does not hold: the
// pages visited, then the filtered list (whose entries are listed before they are filtered),
// then the full list (a page's links come after its row), then the report.
void CrawlRecorder::Private::writeBatch()
{
    const qsizetype visited = run->visitedPages();
    const qsizetype filteredSize = run->filteredList().size();
    const qsizetype listed = run->fullList().size();
    const qsizetype rows = run->report().size();
    if (listed == urlsWritten && filteredSize == filteredWritten && rows == rowsWritten
        && visited == lastVisited)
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
    const crawl::FetchReport &report = run->report();
    for (; rowsWritten < rows; ++rowsWritten) {
        const qsizetype entry = rowsWritten;
        const crawl::FetchReport::Row row = report.row(entry);
        sql::Statement &insert = *insertRow;
        insert.bind(1, qint64(entry))
            .bind(2, row.statusText())
            .bind(3, qint64(row.status))
            .bind(4, crawl::failureName(row.failure))
            .bind(5, qint64(row.isBroken()));
        if (row.redirected)
            insert.bind(6, report.finalUrl(entry));
        if (const QString contentType = report.contentType(entry); !contentType.isEmpty())
            insert.bind(7, contentType);
        insert.bind(8, row.bodyBytes).bind(9, qint64(row.depth));
        if (row.referrer >= 0)
            insert.bind(10, qint64(row.referrer));
        insert.bind(11, row.milliseconds).bind(12, qint64(report.linksFrom(entry)));
        if (row.certificate != crawl::CertificateVerdict::None)
            insert.bind(13, crawl::certificateWord(row.certificate));
        insert.run();
    }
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
        // The file goes back to what the run took up from it.
        d->urlsWritten = crawl.fullList().size();
        d->filteredWritten = crawl.filteredList().size();
        d->rowsWritten = crawl.report().size();
        sql::Statement cut = database.prepare("DELETE FROM urls WHERE entry >= ?");
        cut.bind(1, qint64(d->urlsWritten)).run();
        sql::Statement cutFiltered = database.prepare("DELETE FROM filtered WHERE position >= ?");
        cutFiltered.bind(1, qint64(d->filteredWritten)).run();
        sql::Statement cutReport = database.prepare("DELETE FROM report WHERE entry >= ?");
        cutReport.bind(1, qint64(d->rowsWritten)).run();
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
