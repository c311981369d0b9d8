#include <csignal>
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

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

struct TerminalOutcome
{
    int exitCode = -1;
    QByteArray output;   // standard output
    QByteArray progress; // what reached the terminal on standard error
};

// Runs trawlix-crawl with ARGUMENTS and its standard error on a terminal of the test's own,
// so that it draws its progress line.
TerminalOutcome runOnTerminal(const QStringList &arguments)
{
    TerminalOutcome outcome;
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
        qFatal("no terminal for the test");
    const int side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
    if (side < 0)
        qFatal("no terminal for the test");
    termios raw{};
    ::tcgetattr(side, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(side, TCSANOW, &raw);
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    QProcess process;
    process.setChildProcessModifier([side] { ::dup2(side, STDERR_FILENO); });
    process.start(testsupport::builtProgram(u"trawlix-crawl"_s), arguments);
    // The terminal's buffer is small: read it as the progress comes.
    char buffer[4096];
    const auto drain = [&] {
        for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
            outcome.progress.append(buffer, got);
    };
    QElapsedTimer running;
    running.start();
    while (!process.waitForFinished(50) && process.state() != QProcess::NotRunning) {
        drain();
        if (running.elapsed() > 60000)
            qFatal("trawlix-crawl did not end");
    }
    drain();
    ::close(side);
    ::close(terminal);
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.output = process.readAllStandardOutput();
    return outcome;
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
    void interruptStopsTheRun();
    void closedOutputStopsTheRun();
    void controlCharactersArePrintedEncoded();
    void progressTellsOfAServersPause();
    void reportAndSitemap();
    void explainFetchesNothing();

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
    QTest::newRow("one connection")
        << QStringList{u"--connections"_s, u"1"_s, u"--scope"_s, u"domain"_s, u"{{B}}/"_s}
        << QStringList{u"{{B}}/"_s,
                       u"{{B}}/a.html"_s,
                       u"{{L}}/b.html"_s,
                       u"{{S}}/c.html"_s,
                       u"{{B}}/e.html"_s,
                       u"{{B}}/a2.html"_s,
                       u"{{L}}/b2.html"_s}
        << QStringList();
    QTest::newRow("sixteen connections")
        << QStringList{u"--connections=16"_s, u"--scope"_s, u"domain"_s, u"{{B}}/"_s}
        << QStringList{u"{{B}}/"_s,
                       u"{{B}}/a.html"_s,
                       u"{{L}}/b.html"_s,
                       u"{{S}}/c.html"_s,
                       u"{{B}}/e.html"_s,
                       u"{{B}}/a2.html"_s,
                       u"{{L}}/b2.html"_s}
        << QStringList();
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
    QTest::newRow("ill-formed URL filter") << QStringList{u"--url-filter"_s, u"[abc"_s, u"{{B}}/"_s}
                                           << u"'*[abc*' is an invalid mask at (7)\n"_s;
    QTest::newRow("ill-formed content filter") << QStringList{u"--content-filter"_s, u"x[]"_s, u"{{B}}/"_s}
                                               << u"'*x[]*' is an invalid mask at (4)\n"_s;
    const QString connectionsMessage = u"--connections takes a number from 1 to 16.\n"_s;
    QTest::newRow("no connections") << QStringList{u"--connections"_s, u"0"_s, u"{{B}}/"_s}
                                    << connectionsMessage;
    QTest::newRow("connections beyond 16")
        << QStringList{u"--connections=17"_s, u"{{B}}/"_s} << connectionsMessage;
    QTest::newRow("connections no number")
        << QStringList{u"--connections"_s, u"four"_s, u"{{B}}/"_s} << connectionsMessage;
    QTest::newRow("page without a link to explain")
        << QStringList{u"--from"_s, u"{{B}}/"_s, u"{{B}}/"_s} << u"--from goes with --explain.\n"_s;
    QTest::newRow("explanation with a list file")
        << QStringList{u"--explain"_s, u"/a.html"_s, u"{{B}}/"_s}
        << u"--explain fetches nothing: it writes no --full, --filtered, --report or --sitemap file.\n"_s;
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

void tst_TrawlixCrawl::interruptStopsTheRun()
{
    // A page that never ends and never announces its length, so that only the interrupt
    // can end its transfer.
    TestServer server;
    server.setHandler("/", [](const httplib::Request &, httplib::Response &response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [](size_t, httplib::DataSink &sink) {
                                                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                                  return sink.write("<a href=\"/next.html\"> ", 22);
                                              });
    });
    const QString fullFile = m_dir.filePath(u"interrupted.txt"_s);
    const QString reportFile = m_dir.filePath(u"interrupted.csv"_s);

    QProcess process;
    process.start(testsupport::builtProgram(u"trawlix-crawl"_s),
                  {u"--full"_s, fullFile, u"--report"_s, reportFile, server.url(u"/"_s)});
    QVERIFY(process.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(server.requests().size(), 1, 10000);
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), server.url(u"/"_s) + u'\n');
    QCOMPARE(readFile(fullFile), exportOf({server.url(u"/"_s)}));
    bool wellFormed = false;
    const QList<QStringList> report = testsupport::parseCsv(readFile(reportFile), &wellFormed);
    QVERIFY(wellFormed);
    QCOMPARE(report.size(), 2);
    QCOMPARE(
        report[1].first(4),
        (QStringList{server.url(u"/"_s), u"stopped"_s, server.url(u"/"_s), u"application/octet-stream"_s}));
}

void tst_TrawlixCrawl::closedOutputStopsTheRun()
{
    // A chain of fifty pages, each a tenth of a second long: the reader closes standard
    // output after the first URL, and the next URL printed ends the run.
    TestServer server;
    for (int page = 0; page < 50; ++page) {
        Route route = Route::page("<a href=\"/" + QByteArray::number(page + 1) + "\"> ");
        route.behaviour = Route::Behaviour::SlowBody;
        route.chunkSize = 4;
        route.chunkDelay = std::chrono::milliseconds(25);
        server.setRoute('/' + QByteArray::number(page), route);
    }
    const QString fullFile = m_dir.filePath(u"closed.txt"_s);

    // Standard output goes into a pipe of the test's own, whose reading end the test closes.
    int output[2];
    QVERIFY(::pipe2(output, O_CLOEXEC) == 0);
    QProcess process;
    process.setChildProcessModifier([&output] { ::dup2(output[1], STDOUT_FILENO); });
    process.start(testsupport::builtProgram(u"trawlix-crawl"_s),
                  {u"--full"_s, fullFile, server.url(u"/0"_s)});
    ::close(output[1]);
    QVERIFY(process.waitForStarted());
    QByteArray firstLine;
    char byte = 0;
    pollfd readable{output[0], POLLIN, 0};
    while (!firstLine.endsWith('\n') && ::poll(&readable, 1, 10000) > 0 && ::read(output[0], &byte, 1) == 1)
        firstLine += byte;
    ::close(output[0]);
    QCOMPARE(firstLine, (server.url(u"/0"_s) + u'\n').toUtf8());
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit); // no death by SIGPIPE
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    QVERIFY(server.requests().size() < 50);
    // The list as it stood when the run stopped, the URL that could not be printed included.
    const QByteArray written = readFile(fullFile);
    QVERIFY(written.startsWith(exportOf({server.url(u"/0"_s), server.url(u"/1"_s)})));
    QCOMPARE(written.count("\r\n"), server.requests().size() + 1);
}

void tst_TrawlixCrawl::controlCharactersArePrintedEncoded()
{
    // The start URL and a link of its page hold C0 and C1 controls and DEL, a line break
    // among them. Standard output and the progress line show them as %XX; the export file
    // keeps them as they are. Standard error is a terminal here, so the progress shows.
    const QString start = m_server->url(u"/a\u001B[31mb\u0007c\u007Fd\u009Be"_s);
    m_server->setRoute(QUrl::fromPercentEncoding(start.mid(m_server->baseUrl().size()).toUtf8()).toUtf8(),
                       Route::page("<a href=\"/x\ty\r\nz\x81\">"));
    const QString link = m_server->url(u"/x\ty\r\nz\u0081"_s);
    const QString fullFile = m_dir.filePath(u"controls.txt"_s);

    const TerminalOutcome outcome = runOnTerminal({u"--no-recursive"_s, u"--full"_s, fullFile, start});
    QCOMPARE(outcome.exitCode, 0);
    const QByteArray printedStart = m_server->url(u"/a%1B[31mb%07c%7Fd%9Be"_s).toUtf8();
    QCOMPARE(outcome.output, printedStart + '\n' + m_server->url(u"/x%09y%0D%0Az%81"_s).toUtf8() + '\n');
    QVERIFY2(outcome.progress.contains("Loading: " + printedStart), outcome.progress.constData());
    QVERIFY(!outcome.progress.contains("\x07"));
    QCOMPARE(readFile(fullFile), exportOf({start, link}));
}

void tst_TrawlixCrawl::progressTellsOfAServersPause()
{
    TestServer server;
    std::atomic<int> asked{0};
    server.setHandler("/", [&asked](const httplib::Request &, httplib::Response &response) {
        if (++asked == 1) {
            response.status = 503;
            response.set_header("Retry-After", "1");
        }
        response.set_content("<a href=\"/after.html\">", "text/html");
    });
    const TerminalOutcome outcome = runOnTerminal({u"--no-recursive"_s, server.url(u"/"_s)});
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.output, (server.url(u"/"_s) + u'\n' + server.url(u"/after.html"_s) + u'\n').toUtf8());
    QVERIFY2(outcome.progress.contains("Waiting 1 s: the server asked to slow down  Loading: "
                                       + server.url(u"/"_s).toUtf8()),
             outcome.progress.constData());
    QCOMPARE(asked.load(), 2);
}

void tst_TrawlixCrawl::reportAndSitemap()
{
    // The https link goes to the plain server: its handshake fails.
    const QString reportFile = m_dir.filePath(u"report.csv"_s);
    const QString sitemapFile = m_dir.filePath(u"sitemap.xml"_s);
    const Outcome outcome = runCrawl({u"--scope"_s,
                                      u"subdomain"_s,
                                      u"--report"_s,
                                      reportFile,
                                      u"--sitemap"_s,
                                      sitemapFile,
                                      fill(u"{{B}}/"_s)});
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.errors, QString());

    const QByteArray csv = readFile(reportFile);
    QVERIFY(csv.startsWith(
        "\xEF\xBB\xBFURL,Status,Final URL,Content Type,Bytes,Depth,Referrer,Milliseconds\r\n"));
    bool wellFormed = false;
    QList<QStringList> rows = testsupport::parseCsv(csv, &wellFormed);
    QVERIFY(wellFormed);
    rows.removeFirst();
    const QList<QStringList> expected{
        {u"{{B}}/"_s, u"200"_s, u"{{B}}/"_s, u"text/html"_s, u"0"_s, QString()},
        {u"{{B}}/a.html"_s, u"200"_s, u"{{B}}/a.html"_s, u"text/html"_s, u"1"_s, u"{{B}}/"_s},
        {u"{{S}}/c.html"_s, u"TLS"_s, u"{{S}}/c.html"_s, QString(), u"1"_s, u"{{B}}/"_s},
        {u"{{B}}/e.html"_s, u"200"_s, u"{{B}}/e.html"_s, u"text/html"_s, u"1"_s, u"{{B}}/"_s},
        {u"{{B}}/a2.html"_s, u"200"_s, u"{{B}}/a2.html"_s, u"text/html"_s, u"2"_s, u"{{B}}/a.html"_s},
    };
    QCOMPARE(rows.size(), expected.size());
    for (qsizetype row = 0; row < rows.size(); ++row) {
        QStringList want = expected[row];
        for (QString &field : want)
            field = fill(field);
        const QStringList &got = rows[row];
        QCOMPARE(got.size(), 8);
        QCOMPARE((QStringList{got[0], got[1], got[2], got[3], got[5], got[6]}), want);
    }
    QCOMPARE(outcome.printed.size(), rows.size());

    QByteArray sitemap = readFile(sitemapFile);
    QVERIFY(sitemap.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"));
    QCOMPARE(sitemap.count("<loc>"), 4);
    for (const QString &path : {u"/"_s, u"/a.html"_s, u"/e.html"_s, u"/a2.html"_s})
        QVERIFY(sitemap.contains("<url><loc>" + fill(u"{{B}}"_s + path).toUtf8() + "</loc></url>"));
}

void tst_TrawlixCrawl::explainFetchesNothing()
{
    m_server->clearRequests();
    const Outcome outcome = runCrawl({u"--explain"_s, u"/doc.pdf"_s, fill(u"{{B}}/"_s)});
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.errors, QString());
    QCOMPARE(outcome.printed,
             (QStringList{fill(u"Link '/doc.pdf' on the page '{{B}}/'"_s),
                          u"Ignore Extensions: ends with '.pdf' → rejected"_s}));
    // The page of --from takes "http://" as START does; control characters print as %XX.
    const Outcome onPage = runCrawl({u"--scope=subdomain"_s,
                                     u"--explain"_s,
                                     u"x\ty.html"_s,
                                     u"--from"_s,
                                     fill(u"{{B}}/dir/p.html"_s).mid(7),
                                     fill(u"{{B}}/"_s)});
    QCOMPARE(onPage.exitCode, 0);
    QCOMPARE(onPage.printed.last(), fill(u"listed as {{B}}/dir/x%09y.html"_s));
    QVERIFY(m_server->requests().isEmpty());
}

QTEST_GUILESS_MAIN(tst_TrawlixCrawl)
#include "tst_trawlixcrawl.moc"
