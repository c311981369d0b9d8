/*
 * Runs a forty-page site on a local TestServer, collects it with CrawlRun, and has CrawlRecorder
 * write each run into an SQLite crawl file. readCrawlFile, loadCrawl, restoreCrawl, copyCrawlFile
 * and markStopped then read or change that file. The central case collects the site once without a
 * file, then again through the file: the run is stopped and taken up one or more times, and the
 * end must match the first run in lists, report rows, redirect chains and referrers. Other cases
 * read the tables straight through SQLite, or give damaged or foreign files and expect a
 * CrawlFileError message. Copies, failed copies and markStopped must leave the files beside them
 * as they were. Every file lives in the one QTemporaryDir member, and data-driven cases name
 * theirs after the data tag.
 */
#include <atomic>
#include <httplib.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "crawl/crawlrun.h"
#include "crawl/pagefetcher.h"
#include "crawlfile/crawlfile.h"
#include "crawlfile/crawlrecorder.h"
#include "tests/support/crawlfiles.h"
#include "tests/support/testserver.h"

using namespace Qt::StringLiterals;
using crawlfile::CrawlRecorder;
using crawlfile::RunState;
using testsupport::Route;
using testsupport::TestServer;

namespace
{

// A site of forty pages: page N links to N + 1 to N + 3 (a few of them twice), to a page
// that is missing and to one that redirects (once or twice); every fifth page holds a needle.
// Each page also loads an image (there, missing, redirected once or twice) and links to
// another host (localhost): a page there, a missing one, one that redirects. The last page
// links to a page there that refuses HEAD; when STOP_ON_NO_HEAD holds a run, the GET that
// follows stops it.
void serveSite(TestServer &server, const std::atomic<crawl::CrawlRun *> *stopOnNoHead = nullptr)
{
    // Each page gets the route /pN.html. Its forward links stop at page 39, so the last pages have
    // fewer than three.
    for (int page = 0; page < 40; ++page) {
        QByteArray body;
        for (int next = page + 1; next <= page + 3 && next < 40; ++next)
            body += "<a href=\"/p" + QByteArray::number(next) + ".html\"> ";
        // The extra link to page + 1 repeats the first forward link, which gives that URL a second
        // referrer. On page 39 it points at /p40.html, for which no route is set. /gone0 to /gone6
        // never get a route; /moved0 to /moved4 are picked by page % 5.
        body += "<a href=\"/p" + QByteArray::number(page + 1) + ".html\"> <a href=\"/gone"
                + QByteArray::number(page % 7) + "\"> <a href=\"/moved" + QByteArray::number(page % 5)
                + "\">";
        // page % 4 picks the image: img1 has no route, img2 redirects once to img0 and img3
        // redirects twice. page % 6 picks the outside link: out1 has no route and out2 redirects
        // to out0.
        body += " <img src=\"/img" + QByteArray::number(page % 4)
                + ".png\"> <a href=\"http://localhost:{{port}}/out" + QByteArray::number(page % 6) + "\">";
        if (page == 39)
            body += " <a href=\"http://localhost:{{port}}/no-head\">";
        // Pages 0, 5, … 35 carry the word, eight pages in all, so the content filter "needle"
        // keeps only them.
        if (page % 5 == 0)
            body += " needle";
        server.setRoute("/p" + QByteArray::number(page) + ".html", Route::page(body));
    }
    // /movedK sends to page 7·K: moved0 to p0, moved1 to p7, moved2 to p14, moved3 to p21. The
    // default status is what fileHoldsTheRun reads back as 302.
    for (int moved = 0; moved < 4; ++moved)
        server.setRoute("/moved" + QByteArray::number(moved),
                        Route::redirect("/p" + QByteArray::number(moved * 7) + ".html"));
    // A 301 to /moved1, which then answers 302 to /p7.html: the two-hop chain fileHoldsTheRun
    // expects for its start URL.
    server.setRoute("/moved4", Route::redirect("/moved1", 301));
    server.setRoute("/img0.png", Route::page("PNG", "image/png"));
    server.setRoute("/img2.png", Route::redirect("/img0.png"));
    server.setRoute("/img3.png", Route::redirect("/img2.png", 301));
    // out1 is left without a route, so it is the broken outside link, with its 404, that the
    // checks table must show.
    for (const int out : {0, 3, 4, 5})
        server.setRoute("/out" + QByteArray::number(out), Route::page("elsewhere"));
    server.setRoute("/out2", Route::redirect("/out0"));
    // The handler reads the pointer at request time, from the server's thread, which is why it is
    // atomic. The resume case sets it just before the run meant to stop here and clears it after.
    server.setHandler("/no-head",
                      [stopOnNoHead](const httplib::Request &request, httplib::Response &response) {
                          if (request.method == "HEAD") {
                              response.status = 405;
                              return;
                          }
                          // With no run named, the GET is simply answered; that is what every run
                          // other than the "no-head" stop sees.
                          if (crawl::CrawlRun *run = stopOnNoHead ? stopOnNoHead->load() : nullptr)
                              run->requestStop();
                          response.set_content("there", "text/plain");
                      });
}

// Builds one case's options from the server's start page /p0.html, with three-second timeouts. An
// empty content filter switches the URL filter "p1" on, so each case filters by exactly one of the
// two. CHECKS turns on both outside-link and resource checks.
crawl::CrawlOptions
optionsFor(const TestServer &server, int connections, const QString &contentFilter, bool checks = false)
{
    crawl::CrawlOptions options;
    options.startUrl = server.url(u"/p0.html"_s);
    options.userAgent = u"trawlix-test"_s;
    options.connectionTimeoutMs = 3000;
    options.responseTimeoutMs = 3000;
    options.connections = connections;
    options.contentFilter = contentFilter;
    options.urlFilter = contentFilter.isEmpty() ? u"p1"_s : QString();
    options.checkOutside = checks;
    options.checkResources = checks;
    return options;
}

// What a run ends with, the report's times aside: the lists, the rows of pages and checks,
// and what a file of layout 1 did not keep: each row's redirect chain and the pages on which
// its link stands.
struct Outcome
{
    // The full URL list, as it stands in the run.
    QStringList full;
    // The filtered list, which the URL or content filter keeps.
    QStringList filtered;
    // One line per page row, then one per check row: kind, URL, status, final URL, content type,
    // body bytes, depth and referrer.
    QStringList report;
    // One line per row, in the same order as REPORT.
    QStringList chainsAndReferrers;

    bool operator==(const Outcome &) const = default;
};

Outcome outcomeOf(const crawl::CrawlRun &run)
{
    // The two lists come straight from the run; the row texts are filled in below.
    Outcome outcome{run.fullList().toList(), run.filteredList().toList(), {}, {}};
    const crawl::FetchReport &report = run.report();
    QList<qsizetype> rows;
    // Page rows come first, numbered 0 to size − 1; check rows follow, addressed through
    // FetchReport::checkRow, which the same accessors accept.
    for (qsizetype row = 0; row < report.size(); ++row)
        rows.append(row);
    for (qsizetype check = 0; check < report.checkCount(); ++check)
        rows.append(crawl::FetchReport::checkRow(check));
    for (const qsizetype row : rows) {
        const crawl::FetchReport::Row shown = report.row(row);
        QStringList chain;
        for (const crawl::PageFetcher::Hop &hop : report.redirects(row))
            chain.append(QString::number(hop.status) + u' ' + hop.url);
        // The first arg call fills %1 to %5 from its five strings. The three numeric calls then
        // fill %6, %7 and %8 in turn.
        outcome.report.append(u"%1 %2 %3 %4 %5 %6 %7 %8"_s
                                  .arg(crawl::kindWord(shown.kind),
                                       report.url(row),
                                       shown.statusText(),
                                       report.finalUrl(row),
                                       report.contentType(row))
                                  .arg(shown.bodyBytes)
                                  .arg(shown.depth)
                                  .arg(shown.referrer));
        QStringList pages;
        for (const qsizetype page : report.referrers(row))
            pages.append(QString::number(page));
        // Both the chain and its hop count, and both the referring pages and their count, are
        // kept. A file that brought back one of a pair without the other would then differ.
        outcome.chainsAndReferrers.append(u"%1 [%2] %3, on %4: %5"_s.arg(report.url(row), chain.join(u", "_s))
                                              .arg(shown.redirects)
                                              .arg(report.referrerCount(row))
                                              .arg(pages.join(u' ')));
    }
    return outcome;
}

QString outcomeText(const Outcome &outcome)
{
    // The "--" lines keep the four parts apart, so a line moving from one part to the next still
    // changes the text. QCOMPARE on the joined string prints the whole of both outcomes when they
    // differ.
    return (outcome.full + QStringList{u"--"_s} + outcome.filtered + QStringList{u"--"_s} + outcome.report
            + QStringList{u"--"_s} + outcome.chainsAndReferrers)
        .join(u'\n');
}

// The first column of what SQL gives in the SQLite file at PATH, as text; SQLite's error
// when it fails.
QStringList columnOf(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    // Opened read-only, so a check never creates or changes the file. sqlite3_open_v2 can hand
    // back a handle even when it fails, hence the close.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {u"cannot open"_s};
    }
    QStringList values;
    sqlite3_stmt *statement = nullptr;
    // A failed prepare leaves STATEMENT null: the loop below is skipped, and the error message is
    // the only value returned.
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        values.append(QString::fromUtf8(sqlite3_errmsg(db)));
    while (statement && sqlite3_step(statement) == SQLITE_ROW)
        values.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    // sqlite3_finalize on a null statement does nothing, so this runs on both paths.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return values;
}

// Makes the crawl file at PATH, of a run without checks, one of layout 1, as the last
// version without checks, links and redirect chains wrote it.
void makeLayoutOne(const QString &path)
{
    // Drops the checks table, the redirects and links columns and the two check options, and sets
    // user_version to 1. The resume case later expects the recorder to have brought the file to
    // version 2.
    testsupport::execOn(path,
                        "DROP TABLE checks; ALTER TABLE report DROP COLUMN redirects; "
                        "ALTER TABLE report DROP COLUMN links; "
                        "DELETE FROM options WHERE name IN ('check_outside', 'check_resources'); "
                        "PRAGMA user_version = 1");
}

} // namespace

// Every slot writes its files into m_dir, which is removed with the object once the slots have
// run.
class tst_CrawlFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    // Called once, before any case collects.
    void initTestCase() { crawl::initializeNetwork(); }
    void resumeEndsAsAnUninterruptedRun_data();
    void resumeEndsAsAnUninterruptedRun();
    void fileHoldsTheRun();
    void badFiles_data();
    void badFiles();
    void newRecordingKeepsOtherFiles();
    void loadShowsTheWholeRun_data();
    void loadShowsTheWholeRun();
    void copyTakesOneMomentOfARecording();
    void copyThatFailsKeepsWhatWasThere_data();
    void copyThatFailsKeepsWhatWasThere();
    void markStoppedTouchesOnlyABrokenOffRun();
};

// For 1 and 4 connections, and for the URL filter and the content filter, four stop plans are
// tried. Each connection count then adds four plans with checks or layout 1, 24 rows in all. Each
// comma-separated item of stopAt is one interrupted run; a final run always takes the file to the
// end.
void tst_CrawlFile::resumeEndsAsAnUninterruptedRun_data()
{
    QTest::addColumn<int>("connections");
    QTest::addColumn<QString>("contentFilter");
    QTest::addColumn<bool>("checks"); // outside links and page resources checked
    // "page N": once N pages are visited; "link N": at the Nth URL listed; "check N": once N
    // checks have ended; "no-head": as the check of the link that refuses HEAD sends its GET;
    // "layout 1": the run stopped so far is turned into a file of the last layout without
    // checks.
    QTest::addColumn<QString>("stopAt");

    for (const int connections : {1, 4}) {
        for (const QString &filter : {QString(), u"needle"_s}) {
            // The suffix keeps row names, and so the files named after them, apart.
            const QByteArray suffix = ", " + QByteArray::number(connections) + " connections"
                                      + (filter.isEmpty() ? ", URL filter" : ", content filter");
            QTest::newRow("after the first page" + suffix) << connections << filter << false << u"page 1"_s;
            QTest::newRow("in the middle of the list" + suffix)
                << connections << filter << false << u"page 17"_s;
            QTest::newRow("during a page's links" + suffix) << connections << filter << false << u"link 30"_s;
            // Stopped once 5 pages are visited, taken up and stopped again at the 50th URL, then
            // taken up to the end.
            QTest::newRow("twice" + suffix) << connections << filter << false << u"page 5,link 50"_s;
        }
        const QByteArray suffix = ", " + QByteArray::number(connections) + " connections";
        QTest::newRow("checks, at a page and during a page's links" + suffix)
            << connections << QString() << true << u"page 3,link 40"_s;
        QTest::newRow("checks, among the checks" + suffix)
            << connections << QString() << true << u"check 3,check 7"_s;
        QTest::newRow("checks, during the last check" + suffix)
            << connections << QString() << true << u"link 20,no-head"_s;
        // Stopped at page 9 and turned into a layout 1 file, then taken up from it and stopped at
        // the 45th URL, then taken up to the end.
        QTest::newRow("a file of layout 1" + suffix)
            << connections << QString() << false << u"page 9,layout 1,link 45"_s;
    }
}

void tst_CrawlFile::resumeEndsAsAnUninterruptedRun()
{
    QFETCH(int, connections);
    QFETCH(QString, contentFilter);
    QFETCH(bool, checks);
    QFETCH(QString, stopAt);

    TestServer server;
    // Shared with the server's /no-head handler; it names the run to stop while that run collects.
    std::atomic<crawl::CrawlRun *> stopOnNoHead{nullptr};
    serveSite(server, &stopOnNoHead);
    const crawl::CrawlOptions options = optionsFor(server, connections, contentFilter, checks);
    crawl::LiveOptions::Values live;
    live.scope = crawl::Scope::SubdomainNameOnly;
    const auto liveOptions = std::make_shared<const crawl::LiveOptions>(live);

    // The reference run, collected with no file at all.
    crawl::CrawlRun uninterrupted(options, liveOptions);
    uninterrupted.collect();
    const Outcome expected = outcomeOf(uninterrupted);
    // More than 50 URLs, so "link 30", "link 40", "link 45" and "link 50" all fall inside the run.
    QVERIFY(expected.full.size() > 50);
    // More than 10 checks exactly when checks are on, so "check 3" and "check 7" fall inside it
    // too.
    QCOMPARE(uninterrupted.report().checkCount() > 10, checks);

    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u".trawlix"_s);
    bool first = true;
    bool layoutOne = false;
    // STOP is captured by reference in the callbacks below. Each pass sets them up afresh, and the
    // loop variable lives while collect runs.
    for (const QString &stop : stopAt.split(u',')) {
        if (stop == u"layout 1") {
            // The last version's file: its runs had no links to keep.
            makeLayoutOne(path);
            // The file now reads as layout 1 before anything takes it up.
            QCOMPARE(columnOf(path, "PRAGMA user_version"), QStringList{u"1"_s});
            crawl::CrawlRun shown(options, liveOptions);
            // loadCrawl returns how many URLs it listed, which must equal the count in the file's
            // summary.
            QCOMPARE(crawlfile::loadCrawl(path, shown), crawlfile::readCrawlFile(path).summary.listed);
            // Even though the file keeps no links, the loaded report has a links entry for every
            // visited page.
            QCOMPARE(shown.report().links().pages(), shown.visitedPages());
            layoutOne = true;
            continue;
        }
        // The number after the space is the stop point. "no-head" has no space, so AT is 0, and
        // nothing checks it for that stop.
        const qsizetype at = stop.section(u' ', 1).toLongLong();
        crawl::CrawlOptions runOptions = options;
        crawl::LiveOptions::Values runLive = live;
        // Every run after the first takes its options and live values from the file, not from the
        // local ones. The file must therefore have kept them for the end to match.
        if (!first) {
            const crawlfile::SavedCrawl saved = crawlfile::readCrawlFile(path);
            QCOMPARE(saved.summary.state, RunState::Stopped);
            runOptions = saved.options;
            runLive = saved.live;
        }
        auto run = std::make_shared<crawl::CrawlRun>(runOptions,
                                                     std::make_shared<const crawl::LiveOptions>(runLive));
        // The run is filled from the file before the recorder opens that file to go on writing it.
        if (!first)
            crawlfile::restoreCrawl(path, *run);
        CrawlRecorder recorder(
            path, run, runOptions, runLive, first ? CrawlRecorder::Start::New : CrawlRecorder::Start::Resume);
        // Fires as each URL joins the full list. It tests for exactly AT, so the stop is asked for
        // once, at that URL.
        run->onAppended = [&](const QString &) {
            if (stop.startsWith(u"link") && run->fullList().size() == at)
                run->requestStop();
        };
        // Pages and checks are tested with >=, since with four connections the count can pass AT
        // between two progress calls.
        run->onProgress = [&] {
            if ((stop.startsWith(u"page") && run->visitedPages() >= at)
                || (stop.startsWith(u"check") && run->report().checkCount() >= at))
                run->requestStop();
        };
        // Only the "no-head" stop names a run; every other pass leaves the handler with a null
        // pointer.
        stopOnNoHead = stop == u"no-head" ? run.get() : nullptr;
        run->collect();
        stopOnNoHead = nullptr;
        // Every interrupted pass must really have been stopped; a stop point past the run's end
        // would fail here.
        QVERIFY(run->stopRequested());
        // finish returning no value is what each pass must give; the file then says the run was
        // stopped.
        QCOMPARE(recorder.finish(RunState::Stopped), std::nullopt);
        first = false;
    }

    const crawlfile::SavedCrawl saved = crawlfile::readCrawlFile(path);
    QVERIFY(saved.summary.canResume());
    auto resumed = std::make_shared<crawl::CrawlRun>(saved.options,
                                                     std::make_shared<const crawl::LiveOptions>(saved.live));
    crawlfile::restoreCrawl(path, *resumed);
    // The file must leave work undone, fewer page rows or fewer checks, or the last run would
    // prove nothing.
    QVERIFY(resumed->report().size() < uninterrupted.report().size()
            || resumed->report().checkCount() < uninterrupted.report().checkCount());
    QCOMPARE(resumed->report().links().pages(), resumed->visitedPages());
    {
        CrawlRecorder recorder(path, resumed, saved.options, saved.live, CrawlRecorder::Start::Resume);
        resumed->collect();
        QCOMPARE(recorder.finish(RunState::Ended), std::nullopt);
    }
    // A file of layout 1 kept no links and no chains of the pages visited before it was
    // taken up.
    Outcome outcome = outcomeOf(*resumed);
    // Chains and referrers of pages visited before the layout 1 file cannot come back. They are
    // taken from the reference, so only the rest is compared.
    if (layoutOne)
        outcome.chainsAndReferrers = expected.chainsAndReferrers;
    QCOMPARE(outcomeText(outcome), outcomeText(expected));

    // The file holds the whole run now, and says it ended.
    const crawlfile::SavedCrawl ended = crawlfile::readCrawlFile(path);
    QCOMPARE(ended.summary.state, RunState::Ended);
    QVERIFY(!ended.summary.canResume());
    QCOMPARE(ended.summary.listed, expected.full.size());
    // A file that started as layout 1 is at version 2 once the recorder has written to it.
    QCOMPARE(columnOf(path, "PRAGMA user_version"), QStringList{u"2"_s});
    // A fresh run filled only from the ended file must show the same outcome as the reference.
    crawl::CrawlRun reread(ended.options, std::make_shared<const crawl::LiveOptions>(ended.live));
    crawlfile::restoreCrawl(path, reread);
    outcome = outcomeOf(reread);
    if (layoutOne)
        outcome.chainsAndReferrers = expected.chainsAndReferrers;
    QCOMPARE(outcomeText(outcome), outcomeText(expected));
}

void tst_CrawlFile::fileHoldsTheRun()
{
    // The tables that docs/crawl-file.md describes, read by a program of the user's own: a
    // start URL that redirects twice, to a page with a broken outside link and an image that
    // redirects twice.
    TestServer server;
    serveSite(server);
    // With recursive off, only the start page is visited, and it ends at p7 after two hops. Listed
    // 6 traces as the start URL /moved4, then p8, p9, p10, /gone0 (7 % 7) and /moved2 (7 % 5); the
    // second p8 link adds nothing.
    crawl::CrawlOptions options = optionsFor(server, 4, QString(), true);
    options.startUrl = server.url(u"/moved4"_s);
    options.recursive = false;
    crawl::LiveOptions::Values live;
    live.scope = crawl::Scope::SubdomainNameOnly;
    const QString path = m_dir.filePath(u"tables.trawlix"_s);
    auto run = std::make_shared<crawl::CrawlRun>(options, std::make_shared<const crawl::LiveOptions>(live));
    {
        CrawlRecorder recorder(path, run, options, live, CrawlRecorder::Start::New);
        run->collect();
        recorder.finish(RunState::Ended);
    }
    QVERIFY(!QFile::exists(path + u"-wal"_s)); // closed cleanly

    const QString site = server.baseUrl();
    const auto column = [&path](const char *sql) { return columnOf(path, sql); };
    // The state is kept as the word "ended", with the counts beside it.
    QCOMPARE(column("SELECT state || ' ' || listed || ' ' || visited FROM run"), QStringList{u"ended 6 1"_s});
    QCOMPARE(column("SELECT url FROM urls ORDER BY entry"), run->fullList().toList());
    QCOMPARE(column("SELECT u.url FROM filtered f JOIN urls u USING (entry) ORDER BY position"),
             run->filteredList().toList());
    // The chain is one "status URL" line per hop, the hops joined by line breaks; the final URL is
    // the page reached.
    QCOMPARE(column("SELECT status || ' ' || final_url || ' ' || redirects FROM report"),
             QStringList{u"200 %1/p7.html 301 %1/moved4\n302 %1/moved1"_s.arg(site)});
    // Ordered by name, check_outside (stored as 1) comes before url_filter.
    QCOMPARE(column("SELECT value FROM options WHERE name IN ('url_filter', 'check_outside') ORDER BY name"),
             (QStringList{u"1"_s, u"p1"_s}));
    // Page 7 gives out1 (7 % 6), a 404, and img3 (7 % 4), which reaches img0 over two hops. Both
    // checks have referrer entry 0. coalesce shows "-" where a check has no chain.
    QCOMPARE(column("SELECT number || ' ' || kind || ' ' || referrer || ' ' || status || ' ' || broken "
                    "|| ' ' || coalesce(redirects, '-') FROM checks ORDER BY number"),
             (QStringList{u"0 outside 0 404 1 -"_s,
                          u"1 resource 0 200 0 301 %1/img3.png\n302 %1/img2.png"_s.arg(site)}));
    // The links column holds exactly the bytes encodedPage gives for page 0; hex() lets SQL and Qt
    // compare them as text.
    QCOMPARE(column("SELECT hex(links) FROM report"),
             QStringList{QString::fromLatin1(run->report().links().encodedPage(0).toHex().toUpper())});
    // Every broken link, of every kind, with the page on which it was found first.
    QCOMPARE(column("SELECT u.url || ' ' || r.status || ' page ' || coalesce(p.url, '') "
                    "FROM report r JOIN urls u USING (entry) LEFT JOIN urls p ON p.entry = r.referrer "
                    "WHERE r.broken = 1 "
                    "UNION ALL "
                    "SELECT c.url || ' ' || c.status || ' ' || c.kind || ' ' || p.url "
                    "FROM checks c JOIN urls p ON p.entry = c.referrer WHERE c.broken = 1"),
             QStringList{u"http://localhost:%1/out1 404 outside %2/moved4"_s.arg(server.port()).arg(site)});
}

void tst_CrawlFile::badFiles_data()
{
    // Each setUp word names how badFiles builds the file.
    QTest::addColumn<QByteArray>("setUp"); // what the file is made of
    // The error must begin with this text; "is damaged" alone stands for the cut-short file, whose
    // detail is left open.
    QTest::addColumn<QString>("message");  // {{F}} the file's path
    QTest::newRow("missing") << QByteArray("missing") << u"Cannot open '{{F}}': there is no such file."_s;
    QTest::newRow("a text file") << QByteArray("text") << u"'{{F}}' is not a Trawlix crawl file."_s;
    QTest::newRow("another program's database")
        << QByteArray("foreign") << u"'{{F}}' is not a Trawlix crawl file."_s;
    QTest::newRow("a newer version's file")
        << QByteArray("newer")
        << u"'{{F}}' was written by a newer version of Trawlix, which this one cannot read."_s;
    QTest::newRow("cut short") << QByteArray("truncated") << u"'{{F}}' is damaged"_s;
    QTest::newRow("a run without rows") << QByteArray("no run") << u"'{{F}}' is damaged: it holds no run."_s;
    QTest::newRow("a list with a gap")
        << QByteArray("gap") << u"'{{F}}' is damaged: its URL list has a gap or a URL twice."_s;
    // The byte strings are written as the links value of page 0, and the file must be refused as
    // unreadable at that page.
    QTest::newRow("links cut short") << QByteArray("links 80")
                                     << u"'{{F}}' is damaged: the links of its page 0 cannot be read."_s;
    QTest::newRow("a link beyond any list")
        << QByteArray("links FFFFFFFFFFFFFFFF7F")
        << u"'{{F}}' is damaged: the links of its page 0 cannot be read."_s;
    // A check whose kind is "page" must be refused as not matching the report.
    QTest::newRow("a check of no kind")
        << QByteArray("check page") << u"'{{F}}' is damaged: its checks do not match its report."_s;
}

void tst_CrawlFile::badFiles()
{
    QFETCH(QByteArray, setUp);
    QFETCH(QString, message);

    const QString path = m_dir.filePath(QString::fromLatin1(setUp) + u".trawlix"_s);
    // Writes a stopped run of 3000 listed URLs and nothing visited; the gap and truncation cases
    // damage this file.
    const auto makeCrawlFile = [&] {
        crawl::CrawlOptions options;
        options.startUrl = u"http://127.0.0.1:1/"_s;
        auto run = std::make_shared<crawl::CrawlRun>(options, std::make_shared<const crawl::LiveOptions>());
        for (int entry = 0; entry < 3000; ++entry)
            run->restoreUrl(u"http://127.0.0.1:1/%1"_s.arg(entry));
        CrawlRecorder recorder(path, run, options, {}, CrawlRecorder::Start::New);
        recorder.finish(RunState::Stopped);
    };
    QByteArray original;
    // A text list of URLs, not a database.
    if (setUp == "text") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("URL\r\nhttp://example.org/\r\n");
    } else if (setUp == "foreign") {
        // A valid SQLite file that holds only a table of its own.
        testsupport::execOn(path, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine')");
    } else if (setUp != "missing") {
        makeCrawlFile();
        if (setUp == "newer")
            testsupport::execOn(path, "PRAGMA user_version = 99");
        else if (setUp == "no run")
            testsupport::execOn(path, "DELETE FROM run");
        else if (setUp == "gap")
            testsupport::execOn(path, "DELETE FROM urls WHERE entry = 7");
        else if (setUp.startsWith("links") || setUp.startsWith("check")) {
            // A visited page with its links, and a check found on it.
            const QByteArray links = setUp.startsWith("links") ? setUp.sliced(6) : QByteArray("02");
            const QByteArray kind = setUp.startsWith("check") ? setUp.sliced(6) : QByteArray("outside");
            const QByteArray sql =
                "UPDATE run SET visited = 1; "
                "INSERT INTO report (entry, status, http_status, failure, broken, bytes, depth, "
                "milliseconds, "
                "links_from, links) VALUES (0, '200', 200, '', 0, 0, 0, 1, 1, x'"
                + links
                + "'); INSERT INTO checks (number, url, kind, referrer) VALUES (0, 'http://localhost:1/', '"
                + kind + "', 0)";
            testsupport::execOn(path, sql.constData());
        }
        // For the cut-short case the file is halved, then read again, so ORIGINAL is what the
        // readers see.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        original = file.readAll();
        if (setUp == "truncated") {
            file.close();
            QVERIFY(file.resize(original.size() / 2));
            QVERIFY(file.open(QIODevice::ReadOnly));
            original = file.readAll();
        }
    }
    // Read again for every case, the text and foreign files included; for the missing file
    // ORIGINAL stays empty.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        original = file.readAll();
    file.close();

    message.replace(u"{{F}}"_s, path);
    // Damage inside the lists surfaces only when restoreCrawl builds them, so for these files
    // readCrawlFile must succeed.
    const bool damagedWithin = setUp == "gap" || setUp.startsWith("links") || setUp.startsWith("check");
    // Both readers are tried on every file, first readCrawlFile, then restoreCrawl.
    for (const bool restore : {false, true}) {
        try {
            if (restore) {
                crawl::CrawlRun run(crawl::CrawlOptions(), std::make_shared<const crawl::LiveOptions>());
                crawlfile::restoreCrawl(path, run);
            } else {
                crawlfile::readCrawlFile(path);
            }
            // A file damaged within its lists reads, and fails once they are restored.
            if (restore || !damagedWithin)
                QFAIL("the file was read");
        } catch (const crawlfile::CrawlFileError &error) {
            // Shows the actual message when the start does not match.
            QVERIFY2(QString::fromUtf8(error.what()).startsWith(message), error.what());
        }
    }
    // Reading a file changes nothing in it.
    if (file.open(QIODevice::ReadOnly))
        QCOMPARE(file.readAll(), original);
}

void tst_CrawlFile::newRecordingKeepsOtherFiles()
{
    const QString text = m_dir.filePath(u"notes.txt"_s);
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    // A file that is not a crawl file makes whatPathHolds throw rather than answer.
    QVERIFY_THROWS_EXCEPTION(crawlfile::CrawlFileError, crawlfile::whatPathHolds(text));
    // A path with nothing at it gives Nothing.
    QCOMPARE(crawlfile::whatPathHolds(m_dir.filePath(u"new.trawlix"_s)), crawlfile::PathHolds::Nothing);

    const QString crawlFile = m_dir.filePath(u"old.trawlix"_s);
    crawl::CrawlOptions options;
    options.startUrl = u"http://127.0.0.1:1/"_s;
    auto run = std::make_shared<crawl::CrawlRun>(options, std::make_shared<const crawl::LiveOptions>());
    // The recorder is finished at once, so the file holds an empty run that ended.
    CrawlRecorder(crawlFile, run, options, {}, CrawlRecorder::Start::New).finish(RunState::Ended);
    QCOMPARE(crawlfile::whatPathHolds(crawlFile), crawlfile::PathHolds::CrawlFile);
}

void tst_CrawlFile::loadShowsTheWholeRun_data()
{
    QTest::addColumn<QString>("contentFilter");
    QTest::addColumn<qsizetype>("maxUrls"); // 0: stopped during a page's links instead
    QTest::addColumn<bool>("checks");
    QTest::newRow("stopped during a page's links") << QString() << qsizetype(0) << false;
    QTest::newRow("stopped during a page's links, content filter") << u"needle"_s << qsizetype(0) << false;
    QTest::newRow("stopped during a page's links, checks") << QString() << qsizetype(0) << true;
    // Max URLs set to 45 ends the run at that count, with no stop asked for.
    QTest::newRow("ended at Max URLs") << QString() << qsizetype(45) << false;
}

void tst_CrawlFile::loadShowsTheWholeRun()
{
    QFETCH(QString, contentFilter);
    QFETCH(qsizetype, maxUrls);
    QFETCH(bool, checks);
    TestServer server;
    serveSite(server);
    crawl::CrawlOptions options = optionsFor(server, 4, contentFilter, checks);
    options.maxUrls = maxUrls;
    crawl::LiveOptions::Values live;
    live.scope = crawl::Scope::SubdomainNameOnly;
    const auto liveOptions = std::make_shared<const crawl::LiveOptions>(live);
    const QString path = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + u".trawlix"_s);
    auto run = std::make_shared<crawl::CrawlRun>(options, liveOptions);
    {
        CrawlRecorder recorder(path, run, options, live, CrawlRecorder::Start::New);
        run->onAppended = [&](const QString &) {
            // With no limit set, the run is stopped at its 41st URL, in the middle of listing one
            // page's links.
            if (maxUrls == 0 && run->fullList().size() == 41)
                run->requestStop();
        };
        run->collect();
        // stateAtEnd turns the run's end into the state to record: Ended at Max URLs, Stopped when
        // stopped, as the next check expects.
        QCOMPARE(recorder.finish(crawlfile::stateAtEnd(*run, false)), std::nullopt);
    }
    QCOMPARE(crawlfile::readCrawlFile(path).summary.state, maxUrls > 0 ? RunState::Ended : RunState::Stopped);
    // What the run showed, the page whose links it was listing included.
    crawl::CrawlRun loaded(options, liveOptions);
    // loadCrawl lists every URL the run listed, so the count equals the full list.
    QCOMPARE(crawlfile::loadCrawl(path, loaded), run->fullList().size());
    QCOMPARE(outcomeText(outcomeOf(loaded)), outcomeText(outcomeOf(*run)));
    // Taken up, the run goes on from the page before it.
    crawl::CrawlRun restored(options, liveOptions);
    // restoreCrawl gives fewer URLs than the full list in every row, the Max URLs row included.
    QVERIFY(crawlfile::restoreCrawl(path, restored) < run->fullList().size());
}

void tst_CrawlFile::copyTakesOneMomentOfARecording()
{
    TestServer server;
    serveSite(server);
    const crawl::CrawlOptions options = optionsFor(server, 4, QString());
    crawl::LiveOptions::Values live;
    live.scope = crawl::Scope::SubdomainNameOnly;
    crawl::CrawlRun uninterrupted(options, std::make_shared<const crawl::LiveOptions>(live));
    uninterrupted.collect();

    // Copies taken while the recorder writes, over a file of another kind and over an older
    // copy whose -wal is still beside it.
    const QString path = m_dir.filePath(u"recording.trawlix"_s);
    const QString copy = m_dir.filePath(u"copy.trawlix"_s);
    // The target already holds a file that is not a crawl file; the copy must replace it.
    QFile older(copy);
    QVERIFY(older.open(QIODevice::WriteOnly) && older.write("an older file") > 0);
    older.close();
    auto run = std::make_shared<crawl::CrawlRun>(options, std::make_shared<const crawl::LiveOptions>(live));
    {
        CrawlRecorder recorder(path, run, options, live, CrawlRecorder::Start::New);
        int copies = 0;
        // Takes one copy once 10 pages are visited and a second at 20, and none after that.
        run->onProgress = [&] {
            if (run->visitedPages() < 10 * (copies + 1) || copies == 2)
                return;
            ++copies;
            QTest::qWait(600); // the recorder has written since the last copy
            // Before the second copy, a 4096-byte -wal file is set beside the target; the copy
            // must not be read together with it.
            if (copies == 2) {
                QFile log(copy + u"-wal"_s);
                QVERIFY(log.open(QIODevice::WriteOnly) && log.write(QByteArray(4096, 'w')) > 0);
            }
            // Copies while the recorder is still writing the source.
            crawlfile::copyCrawlFile(path, copy);
        };
        run->collect();
        QCOMPARE(copies, 2);
        QCOMPARE(recorder.finish(RunState::Ended), std::nullopt);
    }
    // The copy stands alone, says the run was going on, and takes it up to the same end.
    QVERIFY(!QFile::exists(copy + u"-wal"_s));
    // Only the copy itself is left, with no -wal or -shm beside it.
    QCOMPARE(QDir(m_dir.path()).entryList({u"copy.trawlix*"_s}), QStringList{u"copy.trawlix"_s});
    const crawlfile::SavedCrawl saved = crawlfile::readCrawlFile(copy);
    // Taken during the run, the copy records it as still running.
    QCOMPARE(saved.summary.state, RunState::Running);
    // At least 20 visited means the second copy replaced the first.
    QVERIFY(saved.summary.visited >= 20);
    auto resumed = std::make_shared<crawl::CrawlRun>(saved.options,
                                                     std::make_shared<const crawl::LiveOptions>(saved.live));
    crawlfile::restoreCrawl(copy, *resumed);
    {
        // The copy itself is taken up and written on, and it must end exactly as the reference run
        // did.
        CrawlRecorder recorder(copy, resumed, saved.options, saved.live, CrawlRecorder::Start::Resume);
        resumed->collect();
        QCOMPARE(recorder.finish(RunState::Ended), std::nullopt);
    }
    QCOMPARE(outcomeText(outcomeOf(*resumed)), outcomeText(outcomeOf(uninterrupted)));
}

void tst_CrawlFile::copyThatFailsKeepsWhatWasThere_data()
{
    // Any other value is a file name inside the case's own folder.
    QTest::addColumn<QString>("from"); // "crawl": a crawl file
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("message"); // {{F}} FROM's path, {{T}} TO's
    QTest::newRow("from a text file")
        << u"notes.txt"_s << u"kept.trawlix"_s << u"'{{F}}' is not a Trawlix crawl file."_s;
    QTest::newRow("from no file") << u"none.trawlix"_s << u"kept.trawlix"_s
                                  << u"Cannot open '{{F}}': there is no such file."_s;
    QTest::newRow("into a missing folder")
        << u"crawl"_s << u"missing/copy.trawlix"_s << u"Cannot write to '{{T}}': "_s;
}

void tst_CrawlFile::copyThatFailsKeepsWhatWasThere()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, message);
    // Each case gets its own folder, so the file count at the end sees only what this case made.
    const QTemporaryDir folder;
    const QString kept = folder.filePath(u"kept.trawlix"_s);
    QFile keptFile(kept);
    QVERIFY(keptFile.open(QIODevice::WriteOnly) && keptFile.write("keep me") > 0);
    keptFile.close();
    QFile notes(folder.filePath(u"notes.txt"_s));
    QVERIFY(notes.open(QIODevice::WriteOnly) && notes.write("URL\r\n") > 0);
    notes.close();
    // For "crawl" the source is replaced by a real crawl file, written as an ended empty run.
    QString source = folder.filePath(from);
    if (from == u"crawl") {
        source = folder.filePath(u"crawl.trawlix"_s);
        crawl::CrawlOptions options;
        options.startUrl = u"http://127.0.0.1:1/"_s;
        auto run = std::make_shared<crawl::CrawlRun>(options, std::make_shared<const crawl::LiveOptions>());
        CrawlRecorder(source, run, options, {}, CrawlRecorder::Start::New).finish(RunState::Ended);
    }
    const QString target = folder.filePath(to);
    try {
        // Every row must fail, and the message is checked against FROM's or TO's path.
        crawlfile::copyCrawlFile(source, target);
        QFAIL("the file was copied");
    } catch (const crawlfile::CrawlFileError &error) {
        const QString expected = QString(message).replace(u"{{F}}"_s, source).replace(u"{{T}}"_s, target);
        QVERIFY2(QString::fromUtf8(error.what()).startsWith(expected), error.what());
    }
    // kept.trawlix keeps its bytes whichever way the copy failed.
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.readAll(), QByteArray("keep me"));
    // Nothing new beside them but what SQLite keeps beside a file it has read (-wal, -shm).
    QStringList files = QDir(folder.path()).entryList(QDir::Files);
    files.removeIf([](const QString &name) { return name.endsWith(u"-wal"_s) || name.endsWith(u"-shm"_s); });
    // kept.trawlix and notes.txt, plus crawl.trawlix when one was made; nothing appears at the
    // target.
    QCOMPARE(files.size(), from == u"crawl" ? 3 : 2);
}

void tst_CrawlFile::markStoppedTouchesOnlyABrokenOffRun()
{
    crawl::CrawlOptions options;
    options.startUrl = u"http://127.0.0.1:1/"_s;
    const QString path = m_dir.filePath(u"marked.trawlix"_s);
    auto run = std::make_shared<crawl::CrawlRun>(options, std::make_shared<const crawl::LiveOptions>());
    // An empty run, recorded as ended.
    CrawlRecorder(path, run, options, {}, CrawlRecorder::Start::New).finish(RunState::Ended);
    // On a file whose run ended, markStopped leaves the state as it is.
    crawlfile::markStopped(path);
    QCOMPARE(crawlfile::readCrawlFile(path).summary.state, RunState::Ended);
    // Sets the state a run left unfinished would have in its file.
    testsupport::execOn(path, "UPDATE run SET state = 'running'");
    // Now the run reads as stopped and can be taken up.
    crawlfile::markStopped(path);
    const crawlfile::SavedCrawl saved = crawlfile::readCrawlFile(path);
    QCOMPARE(saved.summary.state, RunState::Stopped);
    QVERIFY(saved.summary.canResume());
    // A path with no file makes markStopped throw.
    QVERIFY_THROWS_EXCEPTION(crawlfile::CrawlFileError, crawlfile::markStopped(m_dir.filePath(u"none"_s)));
}

// Runs the slots under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(tst_CrawlFile)
#include "tst_crawlfile.moc"
