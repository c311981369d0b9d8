/*
 * Runs the built trawlix-crawl program as a child process against local HTTP test servers and
 * checks its exit status, standard output, standard error, and the list, report, sitemap and crawl
 * files it writes. The helpers in the anonymous namespace start the program, optionally with a
 * file-size limit or with standard error on a pseudo-terminal, and build the exact bytes expected
 * of an exported list. initTestCase builds one shared site and an ignore file in a temporary
 * folder. fill() expands placeholders in data rows, so the server's port and the folder are known
 * only when a row runs. Several tests start servers of their own, with handlers or slow routes, so
 * that a signal, a closed pipe or a kill lands at a known point of the crawl.
 */
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <httplib.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// What one finished run left behind, read only after the process has ended; exitCode stays -1
// unless the process exited normally, so a crash or a death by signal never passes for a status.
struct Outcome
{
    int exitCode = -1;
    QStringList printed; // standard output, one URL a line
    // The whole of standard error as text; tests compare it exactly, so any stray output fails
    // them.
    QString errors;
};

// Runs trawlix-crawl with ARGUMENTS; with MAXFILEBYTES, the files it writes cannot grow
// beyond that many bytes, as on a disk that is full.
Outcome runCrawl(const QStringList &arguments, rlim_t maxFileBytes = RLIM_INFINITY)
{
    QProcess process;
    // A modifier is installed only when a limit is given, so an unlimited run inherits the test's
    // own limits unchanged.
    if (maxFileBytes != RLIM_INFINITY) {
        // The modifier runs in the child after fork and before exec, so the limit and the ignored
        // signal apply to trawlix-crawl and not to the test process.
        process.setChildProcessModifier([maxFileBytes] {
            // A write beyond the limit then fails with EFBIG instead of ending the program.
            std::signal(SIGXFSZ, SIG_IGN);
            // Soft and hard limits are both set, so the child cannot raise its soft limit again;
            // with 4096, no file it writes can pass 4 KiB.
            const rlimit limit{maxFileBytes, maxFileBytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    process.start(testsupport::builtProgram(u"trawlix-crawl"_s), arguments);
    // qFatal aborts the whole test binary rather than failing one row, since a crawl that hangs
    // would also block every later test.
    if (!process.waitForFinished(60000))
        qFatal("trawlix-crawl did not end");
    Outcome outcome;
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // SkipEmptyParts drops the empty piece after the final newline, so "a\nb\n" yields two entries
    // and no output yields an empty list.
    outcome.printed = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    outcome.errors = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

// Returns the literal "(missing)" when the file cannot be opened, so an absent file never compares
// equal to an empty export; crawlFileRefusals also uses it to record what stood at a path before a
// run.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// What a run on a pseudo-terminal left behind: exitCode is -1 unless the exit was normal, output
// is the captured standard output, and progress holds every byte drained from the terminal's
// master side.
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
    // grantpt and unlockpt must both succeed before ptsname can name the subordinate side that the
    // child will write to.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
        qFatal("no terminal for the test");
    // O_NOCTTY keeps the subordinate side from becoming the test's controlling terminal.
    const int side = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY);
    if (side < 0)
        qFatal("no terminal for the test");
    // Raw mode on the subordinate side passes bytes through as written, with no echo and no
    // newline translation, so progress can be matched byte for byte.
    termios raw{};
    ::tcgetattr(side, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(side, TCSANOW, &raw);
    ::fcntl(terminal, F_SETFL, O_NONBLOCK);
    QProcess process;
    // Only standard error becomes the terminal; standard output stays QProcess's pipe and is read
    // after the run.
    process.setChildProcessModifier([side] { ::dup2(side, STDERR_FILENO); });
    process.start(testsupport::builtProgram(u"trawlix-crawl"_s), arguments);
    // The terminal's buffer is small: read it as the progress comes.
    char buffer[4096];
    // Reads until read returns 0 or -1; under O_NONBLOCK, -1 with EAGAIN just means the buffer is
    // empty for now.
    const auto drain = [&] {
        for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
            outcome.progress.append(buffer, got);
    };
    QElapsedTimer running;
    running.start();
    // Wakes every 50 ms to empty the terminal, so a full terminal buffer never stalls the
    // program's writes; the state check ends the loop once the process is no longer running.
    while (!process.waitForFinished(50) && process.state() != QProcess::NotRunning) {
        drain();
        if (running.elapsed() > 60000)
            qFatal("trawlix-crawl did not end");
    }
    // A last drain collects whatever the program wrote just before it exited, before both ends are
    // closed.
    drain();
    ::close(side);
    ::close(terminal);
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    outcome.output = process.readAllStandardOutput();
    return outcome;
}

// Builds the exact bytes of an exported list: a UTF-8 byte order mark, then each entry followed by
// CRLF. For example, {"x"} gives EF BB BF, then 'x', '\r', '\n'; an empty list gives the three
// mark bytes alone.
QByteArray exportOf(const QStringList &entries)
{
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &entry : entries)
        bytes += entry.toUtf8() + "\r\n";
    return bytes;
}

} // namespace

// QTest runs these slots in declaration order, after initTestCase; the tests share one server and
// one temporary folder. Tests that count the shared server's requests clear its log before they
// run.
class tst_TrawlixCrawl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void crawl_data();
    void crawl();
    void refusedStart_data();
    void refusedStart();
    void unwritableFileFailsBeforeTheCrawl_data();
    void unwritableFileFailsBeforeTheCrawl();
    void fullDiskIsNamed_data();
    void fullDiskIsNamed();
    void ignoreUrlsFileIsBounded();
    void interruptStopsTheRun_data();
    void interruptStopsTheRun();
    void closedOutputStopsTheRun();
    void closedOutputIsSeenWithoutNewUrls();
    void controlCharactersArePrintedEncoded();
    void progressTellsOfAServersPause();
    void reportAndSitemap();
    void explainFetchesNothing();
    void exitStatus_data();
    void exitStatus();
    void reportOnStandardOutputInJsonLines();
    void checksAndReferrers();
    void severalStartUrls();
    void resumeAfterKills();
    void crawlFileRefusals_data();
    void crawlFileRefusals();
    void fullDiskStopsTheRecording();

private:
    QString fill(QString text) const;

    // Created in initTestCase and kept for the whole test case; its routes form the site most rows
    // crawl.
    std::unique_ptr<TestServer> m_server;
    // Holds ignore.txt and the output files; the folder is removed with this object.
    QTemporaryDir m_dir;
};

void tst_TrawlixCrawl::initTestCase()
{
    // Fails the whole test case at once when the program under test was not built.
    QVERIFY(QFile::exists(testsupport::builtProgram(u"trawlix-crawl"_s)));
    m_server = std::make_unique<TestServer>();
    // www.other.test has a domain of its own, so the limited scopes drop it; the rows that
    // list it do not recurse, so no test ever looks that name up.
    m_server->setRoute("/",
                       Route::page("<a href=\"/a.html\"> <a href=\"http://localhost:{{port}}/b.html\">"
                                   " <a href=\"https://127.0.0.1:{{port}}/c.html\">"
                                   " <a href=\"http://www.other.test/d.html\"> <a href=\"/e.html#part\">"
                                   " <a href=\"/doc.pdf\">"));
    // /a.html leads on to /a2.html, which recursive rows reach at depth 2.
    m_server->setRoute("/a.html", Route::page("<a href=\"a2.html\">"));
    m_server->setRoute("/a2.html", Route::page("the end"));
    m_server->setRoute("/b.html", Route::page("<a href=\"b2.html\">"));
    // Only /e.html holds "needle", which the content-filter row matches.
    m_server->setRoute("/e.html", Route::page("a needle in it"));
    // ignore.txt holds one line, the base URL with "/a", written with a byte order mark and CRLF
    // like an export; fill needs the server to exist, since it reads the port.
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

// Each row gives the arguments, the URLs expected on standard output and in --full, in that order,
// and those expected in --filtered.
void tst_TrawlixCrawl::crawl_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("full");
    QTest::addColumn<QStringList>("filtered");

    // Only the start page is fetched, so every in-scope link on it is listed unfetched;
    // /e.html#part appears without its anchor, and /doc.pdf is left out, as the explain test shows
    // the default extension filter rejecting '.pdf'.
    QTest::newRow("all domains, start page only")
        << QStringList{u"--scope=all"_s, u"--no-recursive"_s, u"{{B}}/"_s}
        << QStringList{u"{{B}}/"_s,
                       u"{{B}}/a.html"_s,
                       u"{{L}}/b.html"_s,
                       u"{{S}}/c.html"_s,
                       u"http://www.other.test/d.html"_s,
                       u"{{B}}/e.html"_s}
        << QStringList();
    QTest::newRow("domain name only: a host without a domain is its own")
        << QStringList{u"--scope"_s, u"domain"_s, u"{{B}}/"_s}
        << QStringList{u"{{B}}/"_s,
                       u"{{B}}/a.html"_s,
                       u"{{S}}/c.html"_s,
                       u"{{B}}/e.html"_s,
                       u"{{B}}/a2.html"_s}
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
    // The extension list is given with spaces around it. chopped(5) removes "#part", so the
    // expected entry is {{B}}/e.html, listed although the other .html links are dropped; /doc.pdf
    // is listed here, while rows without --ignore-extensions leave it out.
    QTest::newRow("ignored extensions and URLs from the options")
        << QStringList{u"--scope"_s,
                       u"subdomain"_s,
                       u"--ignore-extensions"_s,
                       u"  html  "_s,
                       u"--ignore-urls-file"_s,
                       u"{{D}}/ignore.txt"_s,
                       u"{{B}}/"_s}
        << QStringList{u"{{B}}/"_s, u"{{B}}/e.html#part"_s.chopped(5), u"{{B}}/doc.pdf"_s} << QStringList();
    // Upper-case "B.HTML" still selects the localhost /b.html, which is judged without being
    // fetched; the error messages below show that a filter is wrapped in '*' on both sides.
    QTest::newRow("URL filter without recursion judges unfetched links")
        << QStringList{u"--scope=all"_s, u"--no-recursive"_s, u"--url-filter"_s, u"B.HTML"_s, u"{{B}}/"_s}
        << QStringList{u"{{B}}/"_s,
                       u"{{B}}/a.html"_s,
                       u"{{L}}/b.html"_s,
                       u"{{S}}/c.html"_s,
                       u"http://www.other.test/d.html"_s,
                       u"{{B}}/e.html"_s}
        << QStringList{u"{{L}}/b.html"_s};
    // The same list and order as the domain row above, so one connection changes neither what is
    // found nor the order it is printed in.
    QTest::newRow("one connection")
        << QStringList{u"--connections"_s, u"1"_s, u"--scope"_s, u"domain"_s, u"{{B}}/"_s}
        << QStringList{u"{{B}}/"_s,
                       u"{{B}}/a.html"_s,
                       u"{{S}}/c.html"_s,
                       u"{{B}}/e.html"_s,
                       u"{{B}}/a2.html"_s}
        << QStringList();
    QTest::newRow("sixteen connections")
        << QStringList{u"--connections=16"_s, u"--scope"_s, u"domain"_s, u"{{B}}/"_s}
        << QStringList{u"{{B}}/"_s,
                       u"{{B}}/a.html"_s,
                       u"{{S}}/c.html"_s,
                       u"{{B}}/e.html"_s,
                       u"{{B}}/a2.html"_s}
        << QStringList();
    // The full list is the same as without the filter; only /e.html, the page holding "needle",
    // lands in the filtered file.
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
    // Placeholders are expanded here rather than in crawl_data, since only now is the server's
    // port known.
    for (QString &argument : arguments)
        argument = fill(argument);
    for (QString &entry : full)
        entry = fill(entry);
    for (QString &entry : filtered)
        entry = fill(entry);
    const QString fullFile = m_dir.filePath(u"full.txt"_s);
    const QString filteredFile = m_dir.filePath(u"filtered.txt"_s);
    // Clears the log so the User-Agent check below sees only this run's requests.
    m_server->clearRequests();

    const Outcome outcome =
        runCrawl(QStringList{u"--full"_s, fullFile, u"--filtered"_s, filteredFile} + arguments);
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.errors, QString()); // no terminal: no progress line
    QCOMPARE(outcome.printed, full);
    // Both files must match byte for byte, including the byte order mark and CRLF endings; an
    // empty filtered list still writes the mark.
    QCOMPARE(readFile(fullFile), exportOf(full));
    QCOMPARE(readFile(filteredFile), exportOf(filtered));
    const QList<testsupport::RecordedRequest> requests = m_server->requests();
    // Guards the loop below, which would otherwise pass on no requests at all.
    QVERIFY(!requests.isEmpty());
    for (const testsupport::RecordedRequest &request : requests)
        QCOMPARE(QString::fromUtf8(request.header("User-Agent")), crawl::defaults::userAgent());
}

// Every row must be refused with status 2 and exactly the given message on standard error.
void tst_TrawlixCrawl::refusedStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    // A start made only of spaces and a tab counts as no start at all.
    QTest::newRow("blank start") << QStringList{u" \t "_s} << u"Please enter Start URL!\n"_s;
    QTest::newRow("no start") << QStringList() << u"Please enter Start URL!\n"_s;
    QTest::newRow("connection timeout no number")
        << QStringList{u"--connection-timeout"_s, u"abc"_s, u"{{B}}/"_s}
        << u"'abc' is not a valid integer value\n"_s;
    // 2147483648 is 2^31, one past the largest 32-bit signed value.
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
    // refusedStart adds --full to every row, and the message lists the files --explain will not
    // write.
    QTest::newRow("explanation with a list file")
        << QStringList{u"--explain"_s, u"/a.html"_s, u"{{B}}/"_s}
        << u"--explain fetches nothing: it writes no --full, --filtered, --report, --sitemap or crawl file.\n"_s;
}

void tst_TrawlixCrawl::refusedStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    for (QString &argument : arguments)
        argument = fill(argument);
    // A refused run must not even create its --full file.
    const QString fullFile = m_dir.filePath(u"refused.txt"_s);
    m_server->clearRequests();
    const Outcome outcome = runCrawl(QStringList{u"--full"_s, fullFile} + arguments);
    QCOMPARE(outcome.exitCode, 2);
    QCOMPARE(outcome.errors, message);
    QVERIFY(outcome.printed.isEmpty());
    // Refusal comes before any request, robots.txt included.
    QVERIFY(m_server->requests().isEmpty());
    QVERIFY(!QFile::exists(fullFile));
}

void tst_TrawlixCrawl::unwritableFileFailsBeforeTheCrawl_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("full list") << u"--full"_s;
    QTest::newRow("filtered list") << u"--filtered"_s;
    QTest::newRow("sitemap") << u"--sitemap"_s;
}

void tst_TrawlixCrawl::unwritableFileFailsBeforeTheCrawl()
{
    // A mistyped folder ends the command before the first fetch, and before the report,
    // named too, is started anew.
    QFETCH(QString, option);
    // The report file is given real content first, so the test can tell whether the run truncated
    // it.
    const QString reportFile = m_dir.filePath(u"kept-report.csv"_s);
    QFile report(reportFile);
    QVERIFY(report.open(QIODevice::WriteOnly));
    report.write("the report of the last crawl");
    report.close();
    // The folder does not exist, so the list file cannot be created.
    const QString missing = m_dir.filePath(u"no-such-folder/list.txt"_s);
    m_server->clearRequests();
    const Outcome outcome = runCrawl({option, missing, u"--report"_s, reportFile, fill(u"{{B}}/"_s)});
    QCOMPARE(outcome.exitCode, 1);
    // Only the start is compared, since the system's reason follows it.
    QVERIFY2(outcome.errors.startsWith(u"Cannot create file \"%1\". "_s.arg(missing)),
             qPrintable(outcome.errors));
    QVERIFY(outcome.printed.isEmpty());
    QVERIFY(m_server->requests().isEmpty());
    // The old report is untouched: the failing list is found before the report is opened for
    // writing.
    QCOMPARE(readFile(reportFile), QByteArray("the report of the last crawl"));
}

void tst_TrawlixCrawl::fullDiskIsNamed_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("message");
    // %1 takes the path; "File too large" is the system's text for EFBIG, the error the file-size
    // limit produces.
    QTest::newRow("report") << u"--report"_s << u"Cannot write the fetch report to \"%1\". File too large"_s;
    QTest::newRow("full list") << u"--full"_s << u"Cannot write file \"%1\". File too large"_s;
}

void tst_TrawlixCrawl::fullDiskIsNamed()
{
    // A site of 300 pages, each linking to the next, and a disk that takes 4 KiB: the file
    // and the system's reason are named once, and a report that cannot be written ends the
    // crawl there.
    QFETCH(QString, option);
    QFETCH(QString, message);
    TestServer server;
    // Page p links to p+1 while p < 300, and page 300 has an empty body, so the chain holds 301
    // URLs, p=0 through p=300.
    server.setHandler("/", [](const httplib::Request &request, httplib::Response &response) {
        const int page = QByteArray::fromStdString(request.get_param_value("p")).toInt();
        if (page < 300)
            response.set_content("<a href=\"/?p=" + std::to_string(page + 1) + "\">", "text/html");
    });
    const QString path = m_dir.filePath(u"full-disk.txt"_s);
    // At 4096 bytes the named file fills long before the 301 URLs are written.
    const Outcome outcome = runCrawl({option, path, server.url(u"/?p=0"_s)}, 4096);
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(outcome.errors, message.arg(path) + u'\n');
    // A failing report ends the crawl before the chain is done, while a failing list lets it run
    // on, so all 301 URLs are still printed.
    if (option == u"--report")
        QVERIFY(server.requests().size() < 300);
    else
        QCOMPARE(outcome.printed.size(), 301);
}

void tst_TrawlixCrawl::ignoreUrlsFileIsBounded()
{
    m_server->clearRequests();
    // /dev/zero never ends, so the read stops at the bound; status 2, and no request goes out.
    const Outcome outcome = runCrawl({u"--ignore-urls-file"_s, u"/dev/zero"_s, fill(u"{{B}}/"_s)});
    QCOMPARE(outcome.exitCode, 2);
    QCOMPARE(outcome.errors, u"Cannot read /dev/zero: it is longer than 16 MiB.\n"_s);
    QVERIFY(m_server->requests().isEmpty());
}

void tst_TrawlixCrawl::interruptStopsTheRun_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    // The status is 128 plus the signal number: SIGINT is 2, giving 130; SIGTERM is 15, giving
    // 143; SIGHUP is 1, giving 129.
    QTest::newRow("Ctrl-C") << SIGINT << 130;
    QTest::newRow("a request to terminate") << SIGTERM << 143;
    QTest::newRow("the terminal hung up") << SIGHUP << 129;
}

void tst_TrawlixCrawl::interruptStopsTheRun()
{
    // A page that never ends and never announces its length, so that only the interrupt
    // can end its transfer: it comes once a few pieces of it have gone out, well behind
    // the headers whose status the report tells.
    QFETCH(int, signal);
    QFETCH(int, status);
    std::atomic<int> piecesSent{0}; // outlives the server's threads
    TestServer server;
    // Every piece waits 20 ms and sends 22 bytes, the length of the anchor text; the provider
    // never signals completion, so the body never ends by itself.
    server.setHandler("/", [&piecesSent](const httplib::Request &, httplib::Response &response) {
        response.set_chunked_content_provider("application/octet-stream",
                                              [&piecesSent](size_t, httplib::DataSink &sink) {
                                                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                                  ++piecesSent;
                                                  return sink.write("<a href=\"/next.html\"> ", 22);
                                              });
    });
    const QString fullFile = m_dir.filePath(u"interrupted.txt"_s);
    const QString reportFile = m_dir.filePath(u"interrupted.csv"_s);

    QProcess process;
    process.start(testsupport::builtProgram(u"trawlix-crawl"_s),
                  {u"--full"_s, fullFile, u"--report"_s, reportFile, server.url(u"/"_s)});
    QVERIFY(process.waitForStarted());
    // The signal is sent only once the page's request has arrived and five pieces, about 100 ms of
    // body, have gone out.
    QTRY_COMPARE_WITH_TIMEOUT(server.pageRequests().size(), 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(piecesSent >= 5, 10000);
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(20000));
    // NormalExit shows that the program caught the signal and exited with a status; a death by the
    // signal would be reported as a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    // Only the start URL is printed: the /next.html links inside the unfinished body are not
    // listed.
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), server.url(u"/"_s) + u'\n');
    QCOMPARE(readFile(fullFile), exportOf({server.url(u"/"_s)}));
    bool wellFormed = false;
    const QList<QStringList> report = testsupport::parseCsv(readFile(reportFile), &wellFormed);
    QVERIFY(wellFormed);
    // A header row and one data row, whose status reads "stopped (200)": the headers had arrived
    // before the transfer was stopped.
    QCOMPARE(report.size(), 2);
    QCOMPARE(report[1].first(4),
             (QStringList{
                 server.url(u"/"_s), u"stopped (200)"_s, server.url(u"/"_s), u"application/octet-stream"_s}));
}

void tst_TrawlixCrawl::closedOutputStopsTheRun()
{
    // A chain of fifty pages, each a tenth of a second long: the reader closes standard
    // output after the first URL, and the next URL printed ends the run.
    TestServer server;
    // Each page links to the next; its body of about fifteen bytes goes out in 4-byte chunks every
    // 25 ms, which takes about 100 ms.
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
    // O_CLOEXEC keeps the pipe out of other children; dup2 makes a copy on standard output without
    // that flag, so the copy survives exec in trawlix-crawl.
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
    // Reads one byte at a time up to the first newline, waiting at most 10 s for each, so nothing
    // beyond the first line is consumed.
    while (!firstLine.endsWith('\n') && ::poll(&readable, 1, 10000) > 0 && ::read(output[0], &byte, 1) == 1)
        firstLine += byte;
    ::close(output[0]);
    QCOMPARE(firstLine, (server.url(u"/0"_s) + u'\n').toUtf8());
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit); // no death by SIGPIPE
    // Status 0 and an empty standard error: a reader that goes away is treated as an ordinary end,
    // not an error.
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    // Fewer than 50 requests shows the run stopped before the chain ran out.
    QVERIFY(server.requests().size() < 50);
    // The list as it stood when the run stopped.
    const QByteArray written = readFile(fullFile);
    QVERIFY(written.startsWith(exportOf({server.url(u"/0"_s)})));
    // At most one more line than requests made: a page adds its link only once it has been
    // fetched.
    QVERIFY(written.count("\r\n") <= server.requests().size() + 1);
}

void tst_TrawlixCrawl::closedOutputIsSeenWithoutNewUrls()
{
    // The start page lists forty slow pages that list nothing new: all the URLs are printed
    // at once, and the reader closes standard output once it has read them. Nothing is
    // printed after that, yet the next progress step sees it.
    TestServer server;
    QByteArray links;
    for (int page = 0; page < 40; ++page) {
        links += "<a href=\"/" + QByteArray::number(page) + "\"> ";
        // Each page is 8 spaces sent one byte every 25 ms, so a page takes about 200 ms and holds
        // no links.
        Route route = Route::page(QByteArray(8, ' '));
        route.behaviour = Route::Behaviour::SlowBody;
        route.chunkSize = 1;
        route.chunkDelay = std::chrono::milliseconds(25);
        server.setRoute('/' + QByteArray::number(page), route);
    }
    server.setRoute("/", Route::page(links));

    int output[2];
    QVERIFY(::pipe2(output, O_CLOEXEC) == 0);
    QProcess process;
    process.setChildProcessModifier([&output] { ::dup2(output[1], STDOUT_FILENO); });
    process.start(testsupport::builtProgram(u"trawlix-crawl"_s), {server.url(u"/"_s)});
    ::close(output[1]);
    QVERIFY(process.waitForStarted());
    QByteArray printed;
    char buffer[4096];
    pollfd readable{output[0], POLLIN, 0};
    // Reads until 41 lines have come, the start page and its 40 links, each waiting at most 10 s
    // for data.
    for (ssize_t got = 0; printed.count('\n') < 41 && ::poll(&readable, 1, 10000) > 0
                          && (got = ::read(output[0], buffer, sizeof buffer)) > 0;)
        printed.append(buffer, got);
    ::close(output[0]);
    QCOMPARE(printed.count('\n'), 41);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardError(), QByteArray());
    // robots.txt, the start page, the first pages and those that the fetcher's thread starts
    // as they end, before the stop reaches it: two rounds of the 40, and a third under load,
    // at most.
    QVERIFY2(server.requests().size() <= 2 + 3 * crawl::defaults::Connections,
             qPrintable(QString::number(server.requests().size())));
}

void tst_TrawlixCrawl::controlCharactersArePrintedEncoded()
{
    // The start URL and a link of its page hold C0 and C1 controls and DEL, a line break
    // among them, and the start URL controls of bidirectional text. Standard output and the
    // progress line show them as %XX; the export file keeps them as they are. Standard
    // error is a terminal here, so the progress shows.
    const QString start = m_server->url(u"/a\u001B[31mb\u0007c\u007Fd\u009Be\u202Ef\u2069g"_s);
    // The route is set under the path taken from the built URL with its percent escapes decoded.
    m_server->setRoute(QUrl::fromPercentEncoding(start.mid(m_server->baseUrl().size()).toUtf8()).toUtf8(),
                       Route::page("<a href=\"/x\x01y\x1Bz\x81\">"));
    const QString link = m_server->url(u"/x\u0001y\u001Bz\u0081"_s);
    const QString fullFile = m_dir.filePath(u"controls.txt"_s);

    const TerminalOutcome outcome = runOnTerminal({u"--no-recursive"_s, u"--full"_s, fullFile, start});
    QCOMPARE(outcome.exitCode, 0);
    // Each control becomes %XX: ESC is %1B and DEL %7F, while U+202E and U+2069 appear as their
    // UTF-8 bytes, E2 80 AE and E2 81 A9.
    const QByteArray printedStart = m_server->url(u"/a%1B[31mb%07c%7Fd%9Be%E2%80%AEf%E2%81%A9g"_s).toUtf8();
    QCOMPARE(outcome.output, printedStart + '\n' + m_server->url(u"/x%01y%1Bz%81"_s).toUtf8() + '\n');
    QVERIFY2(outcome.progress.contains("Loading: " + printedStart), outcome.progress.constData());
    // No BEL byte reaches the terminal, so the progress line cannot ring it.
    QVERIFY(!outcome.progress.contains("\x07"));
    // The export keeps both URLs with their raw controls, unlike standard output and the progress
    // line.
    QCOMPARE(readFile(fullFile), exportOf({start, link}));
}

void tst_TrawlixCrawl::progressTellsOfAServersPause()
{
    TestServer server;
    std::atomic<int> asked{0};
    server.setHandler("/", [&asked](const httplib::Request &, httplib::Response &response) {
        // Only the first request gets 503 with Retry-After of one second; the page content is set
        // either way.
        if (++asked == 1) {
            response.status = 503;
            response.set_header("Retry-After", "1");
        }
        response.set_content("<a href=\"/after.html\">", "text/html");
    });
    const TerminalOutcome outcome = runOnTerminal({u"--no-recursive"_s, server.url(u"/"_s)});
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.output, (server.url(u"/"_s) + u'\n' + server.url(u"/after.html"_s) + u'\n').toUtf8());
    // The waiting notice is followed directly by the next Loading text on the terminal.
    QVERIFY2(outcome.progress.contains("Waiting 1 s: the server asked to slow down  Loading: "
                                       + server.url(u"/"_s).toUtf8()),
             outcome.progress.constData());
    // Exactly two calls: the refused one and the single retry after the pause.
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
    // The report starts with a byte order mark and a header of twelve columns.
    QVERIFY(csv.startsWith(
        "\xEF\xBB\xBFURL,Status,Final URL,Content Type,Bytes,Depth,Referrer,Milliseconds,Certificate,Kind,"
        "Redirects,Referrers\r\n"));
    bool wellFormed = false;
    QList<QStringList> rows = testsupport::parseCsv(csv, &wellFormed);
    QVERIFY(wellFormed);
    rows.removeFirst();
    // Each row lists columns 0, 1, 2, 3, 5 and 6; Bytes and Milliseconds are skipped, since they
    // vary from run to run.
    const QList<QStringList> expected{
        {u"{{B}}/"_s, u"200"_s, u"{{B}}/"_s, u"text/html"_s, u"0"_s, QString()},
        {u"{{B}}/a.html"_s, u"200"_s, u"{{B}}/a.html"_s, u"text/html"_s, u"1"_s, u"{{B}}/"_s},
        {u"{{S}}/c.html"_s, u"TLS"_s, u"{{S}}/c.html"_s, QString(), u"1"_s, u"{{B}}/"_s},
        {u"{{B}}/e.html"_s, u"200"_s, u"{{B}}/e.html"_s, u"text/html"_s, u"1"_s, u"{{B}}/"_s},
        {u"{{B}}/a2.html"_s, u"200"_s, u"{{B}}/a2.html"_s, u"text/html"_s, u"2"_s, u"{{B}}/a.html"_s},
    };
    // Five rows: the localhost /b.html is outside the subdomain scope, and /doc.pdf gets no row.
    QCOMPARE(rows.size(), expected.size());
    for (qsizetype row = 0; row < rows.size(); ++row) {
        QStringList want = expected[row];
        for (QString &field : want)
            field = fill(field);
        const QStringList &got = rows[row];
        QCOMPARE(got.size(), 12);
        QCOMPARE((QStringList{got[0], got[1], got[2], got[3], got[5], got[6]}), want);
        QCOMPARE(got[8], QString()); // no certificate was read
        // Every row here is of kind "page", since --check-resources was not given.
        QCOMPARE(got[9], u"page"_s);
    }
    QCOMPARE(outcome.printed.size(), rows.size());

    QByteArray sitemap = readFile(sitemapFile);
    QVERIFY(sitemap.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"));
    // Four entries: /c.html, whose handshake failed, has none.
    QCOMPARE(sitemap.count("<loc>"), 4);
    for (const QString &path : {u"/"_s, u"/a.html"_s, u"/e.html"_s, u"/a2.html"_s})
        QVERIFY(sitemap.contains("<url><loc>" + fill(u"{{B}}"_s + path).toUtf8() + "</loc></url>"));
}

void tst_TrawlixCrawl::explainFetchesNothing()
{
    m_server->clearRequests();
    // Only the start page and the link are named; the lines printed walk the link through each
    // check, ending at the first filter that rejects it.
    const Outcome outcome = runCrawl({u"--explain"_s, u"/doc.pdf"_s, fill(u"{{B}}/"_s)});
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.errors, QString());
    QCOMPARE(outcome.printed,
             (QStringList{fill(u"Link '/doc.pdf' on the page '{{B}}/'"_s),
                          u"character references: none"_s,
                          u"blanks: none"_s,
                          u"Ignore Extensions: ends with '.pdf' → rejected"_s}));
    // The page of --from takes "http://" as START does; control characters print as %XX.
    const Outcome onPage = runCrawl({u"--scope=subdomain"_s,
                                     u"--explain"_s,
                                     u"x\u0001y.html"_s,
                                     u"--from"_s,
                                     fill(u"{{B}}/dir/p.html"_s).mid(7),
                                     fill(u"{{B}}/"_s)});
    QCOMPARE(onPage.exitCode, 0);
    QCOMPARE(onPage.printed.last(), fill(u"listed as {{B}}/dir/x%01y.html"_s));
    // Neither explanation sent a request.
    QVERIFY(m_server->requests().isEmpty());
}

void tst_TrawlixCrawl::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errors"); // {{R}}: a port where nothing listens
    // The shared site holds a broken link, yet without --fail-on-broken the status stays 0.
    QTest::newRow("a site with a broken link") << QStringList{u"{{B}}/"_s} << 0 << QString();
    QTest::newRow("a broken link fails the run when asked")
        << QStringList{u"--fail-on-broken"_s, u"{{B}}/"_s} << 1 << QString();
    // The only link on /a.html leads to /a2.html, which works, so the status is 0 even with the
    // option.
    QTest::newRow("no broken link within one page")
        << QStringList{u"--fail-on-broken"_s, u"--no-recursive"_s, u"{{B}}/a.html"_s} << 0 << QString();
    QTest::newRow("a limit ends the run by itself")
        << QStringList{u"--max-urls=2"_s, u"{{B}}/"_s} << 0 << QString();
    // Status 3 when the start page itself fails; {{R}} is replaced in exitStatus.
    QTest::newRow("a start page that refuses") << QStringList{u"http://127.0.0.1:{{R}}/"_s} << 3
                                               << u"Start page http://127.0.0.1:{{R}}/: refused\n"_s;
    QTest::newRow("a start page that is missing")
        << QStringList{u"{{B}}/missing.html"_s} << 3 << u"Start page {{B}}/missing.html: 404\n"_s;
}

void tst_TrawlixCrawl::exitStatus()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, errors);
    const QString refusing = QString::number(testsupport::refusingPort());
    for (QString &argument : arguments)
        argument = fill(argument).replace(u"{{R}}"_s, refusing);
    const Outcome outcome = runCrawl(arguments);
    QCOMPARE(outcome.exitCode, status);
    QCOMPARE(outcome.errors, fill(errors).replace(u"{{R}}"_s, refusing));
}

// --check-resources adds rows for what the pages load, --referrers writes every page on
// which a broken link stands, and JSON Lines carry each redirect chain.
void tst_TrawlixCrawl::checksAndReferrers()
{
    TestServer site;
    // /hop answers with a 308 redirect to /b; /gone and /lost.png have no route.
    site.setRoute("/", Route::page("<a href=a><a href=b><a href=hop><img src=lost.png>"));
    site.setRoute("/a", Route::page("<a href=gone><img src=lost.png>"));
    site.setRoute("/b", Route::page("<a href=gone>"));
    site.setRoute("/hop", Route::redirect("/b", 308));
    const QString referrersFile = m_dir.filePath(u"referrers.csv"_s);
    const QString reportFile = m_dir.filePath(u"checks.jsonl"_s);
    const Outcome outcome = runCrawl({u"--check-resources"_s,
                                      u"--check-outside"_s,
                                      u"--fail-on-broken"_s,
                                      u"--referrers"_s,
                                      referrersFile,
                                      u"--report"_s,
                                      reportFile,
                                      site.url(u"/"_s)});
    QCOMPARE(outcome.exitCode, 1); // --fail-on-broken
    const QString b = site.baseUrl();
    // One row for each broken URL and each page that links it: /gone from /a, /b and /hop, since
    // /hop ends on /b's content, and /lost.png from / and /a.
    QCOMPARE(readFile(referrersFile),
             "\xEF\xBB\xBF"
                 + (u"URL,Referrer\r\n"_s + b + u"/gone,"_s + b + u"/a\r\n"_s + b + u"/gone,"_s + b
                    + u"/b\r\n"_s + b + u"/gone,"_s + b + u"/hop\r\n"_s + b + u"/lost.png,"_s + b + u"/\r\n"_s
                    + b + u"/lost.png,"_s + b + u"/a\r\n"_s)
                       .toUtf8());

    QMap<QString, QJsonObject> rows;
    for (const QByteArray &line : readFile(reportFile).split('\n')) {
        if (!line.isEmpty()) {
            const QJsonObject row = QJsonDocument::fromJson(line).object();
            rows.insert(row.value(u"url"_s).toString(), row);
        }
    }
    // Six rows: /, /a, /b, /hop, /gone and /lost.png.
    QCOMPARE(rows.size(), 6);
    QCOMPARE(rows[b + u"/lost.png"_s].value(u"kind"_s).toString(), u"resource"_s);
    QCOMPARE(rows[b + u"/lost.png"_s].value(u"referrers"_s).toInt(), 2);
    QCOMPARE(rows[b + u"/gone"_s].value(u"referrers"_s).toInt(), 3);
    // The chain of /hop holds one step, the 308 it answered with.
    QCOMPARE(rows[b + u"/hop"_s].value(u"redirects"_s).toArray(),
             (QJsonArray{QJsonObject{{u"url"_s, b + u"/hop"_s}, {u"status"_s, 308}}}));
    QCOMPARE(rows[b + u"/"_s].value(u"redirects"_s).toArray(), QJsonArray());
}

void tst_TrawlixCrawl::reportOnStandardOutputInJsonLines()
{
    // "-" sends the report to standard output, so the printed lines are the report's rows.
    const Outcome outcome = runCrawl(
        {u"--report"_s, u"-"_s, u"--report-format"_s, u"jsonl"_s, u"--scope=subdomain"_s, fill(u"{{B}}/"_s)});
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(!outcome.printed.isEmpty());
    QStringList urls;
    for (const QString &line : outcome.printed) {
        QJsonParseError error;
        const QJsonObject row = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        // QJsonObject keys come out sorted, so this compares the exact set of twelve fields.
        QCOMPARE(row.keys(),
                 (QStringList{u"bytes"_s,
                              u"certificate"_s,
                              u"content_type"_s,
                              u"depth"_s,
                              u"final_url"_s,
                              u"kind"_s,
                              u"ms"_s,
                              u"redirects"_s,
                              u"referrer"_s,
                              u"referrers"_s,
                              u"status"_s,
                              u"url"_s}));
        urls.append(row.value(u"url"_s).toString());
        // The first row is the start page, at depth 0 with no referrer.
        if (urls.size() == 1) {
            QCOMPARE(row.value(u"status"_s).toInt(), 200);
            QVERIFY(row.value(u"referrer"_s).isNull());
            QVERIFY(row.value(u"certificate"_s).isNull()); // plain HTTP
            QCOMPARE(row.value(u"depth"_s).toInt(), 0);
        }
    }
    // The rows, not the URLs: nothing else went to standard output.
    QCOMPARE(urls.first(), fill(u"{{B}}/"_s));
    QVERIFY(urls.contains(fill(u"{{B}}/a.html"_s)));
}

void tst_TrawlixCrawl::severalStartUrls()
{
    // Two start URLs, one on a host of its own: a link is in scope when it is in the scope
    // of either.
    TestServer other;
    other.setRoute("/", Route::page("<a href=\"/more.html\"> <a href=\"http://www.elsewhere.test/\">"));
    other.setRoute("/more.html", Route::page("the end"));
    const QString starts = m_dir.filePath(u"starts.txt"_s);
    QFile file(starts);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file holds a comment line and a start without a scheme, on a server with a port of its
    // own.
    file.write((u"# two sites\n"_s + u"localhost:%1/\n"_s.arg(other.port())).toUtf8());
    file.close();
    const Outcome outcome =
        runCrawl({u"--no-recursive"_s, u"--input-file"_s, starts, fill(u"{{B}}/a.html"_s)});
    QCOMPARE(outcome.exitCode, 0);
    // The start given on the command line comes first, then the one from the file.
    QCOMPARE(outcome.printed.first(2),
             (QStringList{fill(u"{{B}}/a.html"_s), u"http://localhost:%1/"_s.arg(other.port())}));
    QVERIFY(!outcome.printed.contains(u"http://www.elsewhere.test/"_s));
}

void tst_TrawlixCrawl::resumeAfterKills()
{
    // A site of a hundred pages, each a little slow, crawled once whole and once killed
    // twice along the way and resumed from its crawl file: the lists and the report (its
    // times aside) are the same.
    TestServer site;
    for (int page = 0; page < 100; ++page) {
        QByteArray body;
        // Each page links the next four, up to /p99; pages with a number divisible by 9 also link
        // /gone, which has no route.
        for (int next = page + 1; next <= page + 4 && next < 100; ++next)
            body += "<a href=\"/p" + QByteArray::number(next) + "\"> ";
        Route route = Route::page(body + (page % 9 == 0 ? "<a href=\"/gone\">" : ""));
        route.behaviour = Route::Behaviour::SlowBody;
        route.chunkSize = 16;
        route.chunkDelay = std::chrono::milliseconds(30);
        site.setRoute("/p" + QByteArray::number(page), route);
    }
    const QString start = site.url(u"/p0"_s);
    // Column 7 is Milliseconds in the report header, the one column that differs between runs.
    const auto withoutTimes = [](const QByteArray &csv) {
        bool wellFormed = false;
        QList<QStringList> rows = testsupport::parseCsv(csv, &wellFormed);
        for (QStringList &row : rows)
            row.removeAt(7); // Milliseconds
        return rows;
    };
    const QString whole = m_dir.filePath(u"whole"_s);
    QCOMPARE(runCrawl({u"--full"_s, whole + u".txt"_s, u"--report"_s, whole + u".csv"_s, start}).exitCode, 0);

    const QString crawlFile = m_dir.filePath(u"killed.trawlix"_s);
    const QString resumed = m_dir.filePath(u"resumed"_s);
    // Round 0 starts a saved crawl and round 1 resumes it with one connection; each is killed with
    // SIGKILL after at least 15 further requests, so neither gets to end cleanly.
    for (int round = 0; round < 2; ++round) {
        QProcess process;
        process.start(testsupport::builtProgram(u"trawlix-crawl"_s),
                      round == 0 ? QStringList{u"--save"_s, crawlFile, start}
                                 : QStringList{u"--resume"_s, crawlFile, u"--connections=1"_s});
        QVERIFY(process.waitForStarted());
        const qsizetype before = site.requests().size();
        QTRY_VERIFY_WITH_TIMEOUT(site.requests().size() >= before + 15, 20000);
        ::kill(pid_t(process.processId()), SIGKILL);
        QVERIFY(process.waitForFinished(10000));
    }
    // The final resume runs to the end and writes the list and report that are compared with the
    // whole crawl.
    const Outcome last = runCrawl(
        {u"--resume"_s, crawlFile, u"--full"_s, resumed + u".txt"_s, u"--report"_s, resumed + u".csv"_s});
    QCOMPARE(last.exitCode, 0);
    QCOMPARE(readFile(resumed + u".txt"_s), readFile(whole + u".txt"_s));
    QCOMPARE(withoutTimes(readFile(resumed + u".csv"_s)), withoutTimes(readFile(whole + u".csv"_s)));
    // An ended crawl has nothing more to resume.
    const Outcome again = runCrawl({u"--resume"_s, crawlFile});
    QCOMPARE(again.exitCode, 2);
    QCOMPARE(again.errors, u"The crawl in '%1' has ended: there is nothing to resume.\n"_s.arg(crawlFile));
}

void tst_TrawlixCrawl::crawlFileRefusals_data()
{
    QTest::addColumn<QByteArray>("existing");   // what stands at the path first
    QTest::addColumn<QStringList>("arguments"); // {{F}} the path
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errors");
    // "crawl" puts a real crawl file at the path first, "notes" a plain text file, and an empty
    // value nothing at all.
    QTest::newRow("another crawl") << QByteArray("crawl")
                                   << QStringList{u"--save"_s, u"{{F}}"_s, u"{{B}}/a.html"_s} << 2
                                   << u"'{{F}}' holds another crawl: give --overwrite to write over it.\n"_s;
    QTest::newRow("another crawl, written over")
        << QByteArray("crawl") << QStringList{u"--save"_s, u"{{F}}"_s, u"--overwrite"_s, u"{{B}}/a.html"_s}
        << 0 << QString();
    QTest::newRow("a file of another kind, never written over")
        << QByteArray("notes") << QStringList{u"--save"_s, u"{{F}}"_s, u"--overwrite"_s, u"{{B}}/a.html"_s}
        << 2 << u"'{{F}}' is not a Trawlix crawl file.\n"_s;
    QTest::newRow("resuming a file of another kind")
        << QByteArray("notes") << QStringList{u"--resume"_s, u"{{F}}"_s} << 2
        << u"'{{F}}' is not a Trawlix crawl file.\n"_s;
    QTest::newRow("resuming a file that is not there")
        << QByteArray() << QStringList{u"--resume"_s, u"{{F}}"_s} << 2
        << u"Cannot open '{{F}}': there is no such file.\n"_s;
}

void tst_TrawlixCrawl::crawlFileRefusals()
{
    QFETCH(QByteArray, existing);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, errors);
    // The file name comes from the row's data tag, so no two rows share a path.
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u".trawlix"_s);
    QFile::remove(path);
    if (existing == "crawl") {
        QCOMPARE(runCrawl({u"--no-recursive"_s, u"--save"_s, path, fill(u"{{B}}/a.html"_s)}).exitCode, 0);
    } else if (existing == "notes") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("my notes");
    }
    // When nothing stands at the path, before is "(missing)", so a refused run must not create the
    // file either.
    const QByteArray before = readFile(path);
    for (QString &argument : arguments)
        argument = fill(argument).replace(u"{{F}}"_s, path);
    const Outcome outcome = runCrawl(arguments);
    QCOMPARE(outcome.exitCode, status);
    QCOMPARE(outcome.errors, errors.replace(u"{{F}}"_s, path));
    // On refusal the file stands byte for byte as before.
    if (status != 0)
        QCOMPARE(readFile(path), before); // nothing that stood there is lost
}

void tst_TrawlixCrawl::fullDiskStopsTheRecording()
{
    // The crawl file cannot grow past a few kilobytes: the run stops, says why, and the
    // list found so far is printed all the same.
    TestServer site;
    for (int page = 0; page < 300; ++page) {
        QByteArray body;
        for (int link = 0; link < 20; ++link) {
            // next runs from 1 to 6000, so every link is a distinct URL while pointing at one of
            // 300 pages: page 15, link 0 gives next 301, i.e. /p1?n=301.
            const int next = page * 20 + link + 1;
            body += "<a href=\"/p" + QByteArray::number(next % 300) + "?n=" + QByteArray::number(next)
                    + "&amp;pad=a-long-name-that-fills-the-file\"> ";
        }
        site.setRoute("/p" + QByteArray::number(page), Route::page(body));
    }
    const QString path = m_dir.filePath(u"full.trawlix"_s);
    QFile::remove(path);
    // The limit is 48 KiB, 49152 bytes, for every file the program writes.
    const Outcome outcome = runCrawl({u"--save"_s, path, site.url(u"/p0"_s)}, 48 * 1024);
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY2(outcome.errors.startsWith(u"Cannot write to '%1': "_s.arg(path)), qPrintable(outcome.errors));
    // More than 20 URLs: the start and its twenty links.
    QVERIFY(outcome.printed.size() > 20);
    // 6001 is every URL the site can yield, the start plus next from 1 to 6000.
    QVERIFY(outcome.printed.size() < 6001); // the run did not go on
}

// Builds a main() with a QCoreApplication and no GUI, running this test class.
QTEST_GUILESS_MAIN(tst_TrawlixCrawl)
#include "tst_trawlixcrawl.moc"
