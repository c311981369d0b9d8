#include <csignal>

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "crawl/crawloptions.h"
#include "tests/support/testserver.h"
#include "tests/support/testsupport.h"

using namespace Qt::StringLiterals;
using testsupport::Route;
using testsupport::TestServer;

namespace
{

struct Outcome
{
    int exitCode = -1;
    QStringList printed; // standard output, one URL a line
    QString errors;
};

Outcome runCrawl(const QStringList &arguments)
{
    QProcess process;
    process.start(testsupport::builtProgram(u"trawlix-crawl"_s), arguments);
    if (!process.waitForFinished(60000))
        qFatal("trawlix-crawl did not end");
    Outcome outcome;
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.printed = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    outcome.errors = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QByteArray exportOf(const QStringList &entries)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &entry : entries)
        bytes += entry.toUtf8() + "\r\n";
    return bytes;
}

} // namespace

class tst_TrawlixCrawl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void crawl_data();
    void crawl();
    void refusedStart_data();
    void refusedStart();
    void illFormedFilterFails();
    void interruptStopsTheRun();

private:
    QString fill(QString text) const;

    std::unique_ptr<TestServer> m_server;
    QTemporaryDir m_dir;
};

void tst_TrawlixCrawl::initTestCase()
{
    QVERIFY(QFile::exists(testsupport::builtProgram(u"trawlix-crawl"_s)));
    m_server = std::make_unique<TestServer>();
    // www.other.test has a domain of its own, so the limited scopes drop it; the rows that
    // list it do not recurse, so no test ever looks that name up.
    m_server->setRoute("/",
                       Route::page("<a href=\"/a.html\"> <a href=\"http://localhost:{{port}}/b.html\">"
                                   " <a href=\"https://127.0.0.1:{{port}}/c.html\">"
                                   " <a href=\"http://www.other.test/d.html\"> <a href=\"/e.html#part\">"
                                   " <a href=\"/doc.pdf\">"));
    m_server->setRoute("/a.html", Route::page("<a href=\"a2.html\">"));
    m_server->setRoute("/a2.html", Route::page("the end"));
    m_server->setRoute("/b.html", Route::page("<a href=\"b2.html\">"));
    m_server->setRoute("/e.html", Route::page("a needle in it"));
    QFile ignore(m_dir.filePath(u"ignore.txt"_s));
    QVERIFY(ignore.open(QIODevice::WriteOnly));
    ignore.write("\xEF\xBB\xBF" + fill(u"{{B}}/a\r\n"_s).toUtf8());
}

// {{B}} is the site's base URL, {{L}} the same server as localhost, {{S}} its https form,
// {{D}} the folder for files.
QString tst_TrawlixCrawl::fill(QString text) const
{
    const QString port = QString::number(m_server->port());
    return text.replace(u"{{B}}"_s, u"http://127.0.0.1:"_s + port)
        .replace(u"{{L}}"_s, u"http://localhost:"_s + port)
        .replace(u"{{S}}"_s, u"https://127.0.0.1:"_s + port)
        .replace(u"{{D}}"_s, m_dir.path());
}

void tst_TrawlixCrawl::crawl_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("full");
    QTest::addColumn<QStringList>("filtered");

    QTest::newRow("all domains, start page only") << QStringList{u"--no-recursive"_s, u"{{B}}/"_s}
                                                  << QStringList{u"{{B}}/"_s,
                                                                 u"{{B}}/a.html"_s,
                                                                 u"{{L}}/b.html"_s,
                                                                 u"{{S}}/c.html"_s,
                                                                 u"http://www.other.test/d.html"_s,
                                                                 u"{{B}}/e.html"_s}
                                                  << QStringList();
    QTest::newRow("domain name only: hosts without a domain go together")
        << QStringList{u"--scope"_s, u"domain"_s, u"{{B}}/"_s}
        << QStringList{u"{{B}}/"_s,
                       u"{{B}}/a.html"_s,
                       u"{{L}}/b.html"_s,
                       u"{{S}}/c.html"_s,
                       u"{{B}}/e.html"_s,
                       u"{{B}}/a2.html"_s,
                       u"{{L}}/b2.html"_s}
        << QStringList();
    QTest::newRow("subdomain name only: the same host and port")
        << QStringList{u"--scope"_s, u"subdomain"_s, u"{{B}}/"_s}
        << QStringList{u"{{B}}/"_s,
                       u"{{B}}/a.html"_s,
                       u"{{S}}/c.html"_s,
                       u"{{B}}/e.html"_s,
                       u"{{B}}/a2.html"_s}
        << QStringList();
    QTest::newRow("start without scheme, anchors kept")
        << QStringList{u"--scope=subdomain"_s,
                       u"--keep-anchors"_s,
                       u"--no-recursive"_s,
                       fill(u"{{B}}/"_s).mid(7)}
        << QStringList{u"{{B}}/"_s, u"{{B}}/a.html"_s, u"{{S}}/c.html"_s, u"{{B}}/e.html#part"_s}
        << QStringList();
    QTest::newRow("ignored extensions and URLs from the options")
        << QStringList{u"--scope"_s,
                       u"subdomain"_s,
                       u"--ignore-extensions"_s,
                       u"  html  "_s,
                       u"--ignore-urls-file"_s,
                       u"{{D}}/ignore.txt"_s,
                       u"{{B}}/"_s}
        << QStringList{u"{{B}}/"_s, u"{{B}}/e.html#part"_s.chopped(5), u"{{B}}/doc.pdf"_s} << QStringList();
    QTest::newRow("URL filter without recursion judges unfetched links")
        << QStringList{u"--no-recursive"_s, u"--url-filter"_s, u"B.HTML"_s, u"{{B}}/"_s}
        << QStringList{u"{{B}}/"_s,
                       u"{{B}}/a.html"_s,
                       u"{{L}}/b.html"_s,
                       u"{{S}}/c.html"_s,
                       u"http://www.other.test/d.html"_s,
                       u"{{B}}/e.html"_s}
        << QStringList{u"{{L}}/b.html"_s};
    QTest::newRow("content filter judges fetched pages")
        << QStringList{u"--scope"_s, u"subdomain"_s, u"--content-filter"_s, u"needle"_s, u"{{B}}/"_s}
        << QStringList{u"{{B}}/"_s,
                       u"{{B}}/a.html"_s,
                       u"{{S}}/c.html"_s,
                       u"{{B}}/e.html"_s,
                       u"{{B}}/a2.html"_s}
        << QStringList{u"{{B}}/e.html"_s};
}

void tst_TrawlixCrawl::crawl()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, full);
    QFETCH(QStringList, filtered);
    for (QString &argument : arguments)
        argument = fill(argument);
    for (QString &entry : full)
        entry = fill(entry);
    for (QString &entry : filtered)
        entry = fill(entry);
    const QString fullFile = m_dir.filePath(u"full.txt"_s);
    const QString filteredFile = m_dir.filePath(u"filtered.txt"_s);
    m_server->clearRequests();

    const Outcome outcome =
        runCrawl(QStringList{u"--full"_s, fullFile, u"--filtered"_s, filteredFile} + arguments);
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.errors, QString()); // no terminal: no progress line
    QCOMPARE(outcome.printed, full);
    QCOMPARE(readFile(fullFile), exportOf(full));
    QCOMPARE(readFile(filteredFile), exportOf(filtered));
    const QList<testsupport::RecordedRequest> requests = m_server->requests();
    QVERIFY(!requests.isEmpty());
    for (const testsupport::RecordedRequest &request : requests)
        QCOMPARE(QString::fromUtf8(request.header("User-Agent")), crawl::defaults::userAgent());
}

void tst_TrawlixCrawl::refusedStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("blank start") << QStringList{u" \t "_s} << u"Please enter Start URL!\n"_s;
    QTest::newRow("no start") << QStringList() << u"Please enter Start URL!\n"_s;
    QTest::newRow("connection timeout no number")
        << QStringList{u"--connection-timeout"_s, u"abc"_s, u"{{B}}/"_s}
        << u"'abc' is not a valid integer value\n"_s;
    QTest::newRow("response timeout beyond 32 bits")
        << QStringList{u"--response-timeout"_s, u"2147483648"_s, u"{{B}}/"_s}
        << u"'2147483648' is not a valid integer value\n"_s;
    QTest::newRow("empty timeout") << QStringList{u"--connection-timeout="_s, u"{{B}}/"_s}
                                   << u"'' is not a valid integer value\n"_s;
}

void tst_TrawlixCrawl::refusedStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    for (QString &argument : arguments)
        argument = fill(argument);
    const QString fullFile = m_dir.filePath(u"refused.txt"_s);
    m_server->clearRequests();
    const Outcome outcome = runCrawl(QStringList{u"--full"_s, fullFile} + arguments);
    QCOMPARE(outcome.exitCode, 2);
    QCOMPARE(outcome.errors, message);
    QVERIFY(outcome.printed.isEmpty());
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(!QFile::exists(fullFile));
}

void tst_TrawlixCrawl::illFormedFilterFails()
{
    const QString fullFile = m_dir.filePath(u"failed.txt"_s);
    m_server->clearRequests();
    const Outcome outcome =
        runCrawl({u"--url-filter"_s, u"[abc"_s, u"--full"_s, fullFile, fill(u"{{B}}/"_s)});
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(outcome.errors, u"'*[abc*' is an invalid mask at (7)\n"_s);
    QCOMPARE(outcome.printed, QStringList{fill(u"{{B}}/"_s)});
    QCOMPARE(readFile(fullFile), exportOf({fill(u"{{B}}/"_s)}));
    QVERIFY(m_server->requests().isEmpty());
}

void tst_TrawlixCrawl::interruptStopsTheRun()
{
    TestServer server;
    Route endless = Route::page("<a href=\"/next.html\"> ");
    endless.behaviour = Route::Behaviour::EndlessBody;
    endless.chunkDelay = std::chrono::milliseconds(20);
    server.setRoute("/", endless);
    const QString fullFile = m_dir.filePath(u"interrupted.txt"_s);

    QProcess process;
    process.start(testsupport::builtProgram(u"trawlix-crawl"_s), {u"--full"_s, fullFile, server.url(u"/"_s)});
    QVERIFY(process.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 10000);
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), server.url(u"/"_s) + u'\n');
    QCOMPARE(readFile(fullFile), exportOf({server.url(u"/"_s)}));
}

QTEST_GUILESS_MAIN(tst_TrawlixCrawl)
#include "tst_trawlixcrawl.moc"
