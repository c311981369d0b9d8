/*
 * Tests how the crawl's fetch report turns fetch results into rows, status texts and a broken
 * count, and how it exports them as CSV and as sitemap files. initTestCase crawls m_server's site
 * once and keeps the run in m_run. rowsOfACrawl, csvOfACrawl and sitemapOfACrawl then read that
 * shared report, so they rely on initTestCase having collected it first. The other tests build
 * their own UrlList and FetchReport, mostly through Pages. They check status wording, CSV formula
 * defusing, the content type cap, sort order by column, referrers of unfetched entries, and how
 * sitemaps pick, deduplicate and split addresses.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <curl/curl.h>

#include "crawl/crawlrun.h"
#include "crawl/fetchreport.h"
#include "crawl/reportcsv.h"
#include "crawl/sitemap.h"
#include "tests/support/testserver.h"
#include "tests/support/testsupport.h"

using namespace Qt::StringLiterals;
using crawl::FetchFailure;
using crawl::FetchReport;
using crawl::PageFetcher;
using crawl::UrlList;
using testsupport::Route;
using testsupport::TestServer;

Q_DECLARE_METATYPE(crawl::PageFetcher::Ending)
Q_DECLARE_METATYPE(crawl::ReportColumn)

namespace
{

// On a failed open this returns "(missing)" rather than empty bytes, so an absent file can never
// match an expected empty content.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A failed QVERIFY here returns from this helper only; the calling test carries on and fails at
// its later comparisons.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A full list and its report, filled by the test: each page added is listed and fetched at
// once, with the result the test gives.
struct Pages
{
    // Declared before report, so it is constructed first and is alive when report is given it.
    UrlList list;
    FetchReport report{list};

    void add(const QString &url,
             long status = 200,
             const QByteArray &contentType = "text/html",
             const QString &finalUrl = QString())
    {
        list.append(url);
        PageFetcher::Result result;
        result.ending =
            status >= 200 && status <= 299 ? PageFetcher::Ending::Complete : PageFetcher::Ending::HttpError;
        result.status = status;
        result.contentType = contentType;
        result.finalUrl = finalUrl.isEmpty() ? url : finalUrl;
        result.redirects = finalUrl.isEmpty() ? 0 : 1;
        // The second argument is the list size at this moment; referrersOfEntriesNotFetched shows
        // that entries listed after this point are credited to this row as their referrer.
        report.append(result, list.size());
    }
};

// The <loc> texts of a sitemap file, and the name of its root element; fails the test
// unless the file is well-formed XML in the sitemap namespace.
struct Sitemap
{
    QString root;
    QStringList locations;
};

// Records the first start element's name as the root and the text of every loc element at any
// depth. A single element outside the sitemap namespace, or an XML error, turns the root into
// "(broken)", so a test comparing the root fails.
Sitemap readSitemap(const QString &path)
{
    constexpr QStringView Namespace = u"http://www.sitemaps.org/schemas/sitemap/0.9";
    Sitemap sitemap;
    bool inNamespace = true;
    QXmlStreamReader xml(readFile(path));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (sitemap.root.isEmpty())
            sitemap.root = xml.name().toString();
        // Once one element falls outside the namespace, the flag stays false for the rest of the
        // file.
        inNamespace = inNamespace && xml.namespaceUri() == Namespace;
        if (xml.name() == u"loc")
            sitemap.locations.append(xml.readElementText());
    }
    if (xml.hasError() || !inNamespace) {
        qWarning() << path << "is not a sitemap:" << xml.errorString();
        sitemap.root = u"(broken)"_s;
    }
    return sitemap;
}

} // namespace

class tst_FetchReport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void statusOfAFetch_data();
    void statusOfAFetch();
    void rowsOfACrawl();
    void csvOfACrawl();
    void csvDefusesFormulas_data();
    void csvDefusesFormulas();
    void contentTypeIsCut();
    void sitemapOfACrawl();
    void referrersOfEntriesNotFetched();
    void rowsSortByEachColumn_data();
    void rowsSortByEachColumn();
    void sitemapAddresses_data();
    void sitemapAddresses();
    void sitemapGivesEachAddressOnce();
    void sitemapSplits_data();
    void sitemapSplits();
    void abandonedSitemapLeavesTheOldFile();

private:
    TestServer m_server;
    // The port of the link that is expected to end as "refused" in rowsOfACrawl.
    quint16 m_refusingPort = 0;
    // Expected body size of the start page's row; the page text holds the port number, so its
    // length is only known at run time.
    qint64 m_startPageBytes = 0;
    std::unique_ptr<crawl::CrawlRun> m_run; // the crawl of m_server's site
    // Shared by several tests for report.csv, sitemap.xml, once.xml and kept.xml.
    QTemporaryDir m_dir;
};

void tst_FetchReport::initTestCase()
{
    // Set up before any fetch; the crawl below and every later test depend on it.
    crawl::initializeNetwork();
    // A broken link, a redirect, a file that is no page, an ignored extension, a refused
    // connection, a page two hops deep, and URLs that CSV and XML must escape. The page's
    // single-quoted link comes after its double-quoted ones.
    m_refusingPort = testsupport::refusingPort();
    const QByteArray startPage =
        "<a href=\"/a.html\"> <a href=\"/missing.html\"> <a href=\"/moved\">"
        " <a href=\"/file.bin\"> <a href=\"/doc.pdf\"> <a href=\"/s.html?a=1&b='2'\">"
        " <a href=\"/ctl\x01"
        "here.html\"> <a href=\"http://127.0.0.1:"
        + QByteArray::number(m_refusingPort) + "/gone\"> <a href='/q,\"x\".html'>";
    // The start row's bytes must equal this length, because the test server sends the page text as
    // its body.
    m_startPageBytes = startPage.size();
    m_server.setRoute("/", Route::page(startPage));
    m_server.setRoute(
        "/a.html",
        Route::page("<a href=\"deep.html\"> <a href=\"/target.html\">", "text/html; charset=\"utf-8\""));
    m_server.setRoute("/missing.html", Route::error(404, "gone"));
    m_server.setRoute("/moved", Route::redirect("/target.html"));
    m_server.setRoute("/target.html", Route::page("target"));
    m_server.setRoute("/file.bin", Route::page("0123456789", "application/octet-stream"));
    // options.ignoreExtensions drops the link to this route, so rowsOfACrawl expects no row for
    // it.
    m_server.setRoute("/doc.pdf", Route::page("never fetched"));
    m_server.setRoute("/s.html", Route::page("s"));
    m_server.setRoute("/ctl\x01"
                      "here.html",
                      Route::page("tab"));
    m_server.setRoute("/q,\"x\".html", Route::page("q"));
    m_server.setRoute("/deep.html", Route::page("<p>the end</p>", "application/xhtml+xml"));

    crawl::CrawlOptions options;
    options.ignoreExtensions = u"pdf"_s;
    // The timeouts bound the fetch of the link to the refusing port.
    options.connectionTimeoutMs = 2000;
    options.responseTimeoutMs = 2000;
    options.startUrl = m_server.url(u"/"_s);
    m_run = std::make_unique<crawl::CrawlRun>(options, std::make_shared<const crawl::LiveOptions>());
    // The tests below read m_run's report and expect it complete once this returns.
    m_run->collect();
}

// Maps an ending, a curl code and an HTTP status to the shown text and the broken flag. A failure
// word gains "(status)" when a status came. 4xx and 5xx are broken, while 3xx, 600 and a refused
// redirect are not. Stopped is broken only with a 404. TransferError is worded by the curl code,
// and codes it does not name read "failed".
void tst_FetchReport::statusOfAFetch_data()
{
    QTest::addColumn<PageFetcher::Ending>("ending");
    QTest::addColumn<int>("transferCode");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("broken");

    using Ending = PageFetcher::Ending;
    QTest::newRow("page") << Ending::Complete << 0 << 200 << u"200"_s << false;
    QTest::newRow("no content") << Ending::Complete << 0 << 204 << u"204"_s << false;
    QTest::newRow("redirect that is not followed") << Ending::HttpError << 0 << 304 << u"304"_s << false;
    QTest::newRow("not found") << Ending::HttpError << 0 << 404 << u"404"_s << true;
    QTest::newRow("server error") << Ending::HttpError << 0 << 599 << u"599"_s << true;
    QTest::newRow("beyond the statuses") << Ending::HttpError << 0 << 600 << u"600"_s << false;
    QTest::newRow("too many redirects") << Ending::TooManyRedirects << 0 << 302 << u"302"_s << true;
    QTest::newRow("too large") << Ending::TooLarge << int(CURLE_WRITE_ERROR) << 200 << u"too large (200)"_s
                               << true;
    QTest::newRow("timed out in a body") << Ending::TimedOut << 0 << 200 << u"timeout (200)"_s << true;
    QTest::newRow("timed out before an answer") << Ending::TimedOut << 0 << 0 << u"timeout"_s << true;
    QTest::newRow("stopped") << Ending::Stopped << int(CURLE_ABORTED_BY_CALLBACK) << 0 << u"stopped"_s
                             << false;
    QTest::newRow("redirected out of scope")
        << Ending::RedirectRefused << 0 << 301 << u"redirected out of scope (301)"_s << false;
    QTest::newRow("stopped in the body of a 200")
        << Ending::Stopped << int(CURLE_ABORTED_BY_CALLBACK) << 200 << u"stopped (200)"_s << false;
    QTest::newRow("stopped in the body of a 404")
        << Ending::Stopped << int(CURLE_WRITE_ERROR) << 404 << u"stopped (404)"_s << true;
    QTest::newRow("headers of a 302 that break off")
        << Ending::TransferError << int(CURLE_RECV_ERROR) << 302 << u"cut off (302)"_s << true;
    QTest::newRow("no http URL") << Ending::NotFetched << 0 << 0 << u"not fetched"_s << true;
    QTest::newRow("name not found") << Ending::TransferError << int(CURLE_COULDNT_RESOLVE_HOST) << 0
                                    << u"DNS"_s << true;
    QTest::newRow("refused") << Ending::TransferError << int(CURLE_COULDNT_CONNECT) << 0 << u"refused"_s
                             << true;
    QTest::newRow("connection timeout")
        << Ending::TransferError << int(CURLE_OPERATION_TIMEDOUT) << 0 << u"timeout"_s << true;
    QTest::newRow("handshake") << Ending::TransferError << int(CURLE_SSL_CONNECT_ERROR) << 0 << u"TLS"_s
                               << true;
    QTest::newRow("broken off") << Ending::TransferError << int(CURLE_PARTIAL_FILE) << 200
                                << u"cut off (200)"_s << true;
    QTest::newRow("reset") << Ending::TransferError << int(CURLE_RECV_ERROR) << 0 << u"cut off"_s << true;
    QTest::newRow("closed without an answer")
        << Ending::TransferError << int(CURLE_GOT_NOTHING) << 0 << u"cut off"_s << true;
    QTest::newRow("no HTTP answer") << Ending::TransferError << int(CURLE_WEIRD_SERVER_REPLY) << 0
                                    << u"bad response"_s << true;
    QTest::newRow("body that does not inflate")
        << Ending::TransferError << int(CURLE_BAD_CONTENT_ENCODING) << 200 << u"bad response (200)"_s << true;
    QTest::newRow("anything else") << Ending::TransferError << int(CURLE_OUT_OF_MEMORY) << 0 << u"failed"_s
                                   << true;
}

// One listed entry and one row, so brokenCount must be exactly 1 or 0 as the row says.
void tst_FetchReport::statusOfAFetch()
{
    QFETCH(PageFetcher::Ending, ending);
    QFETCH(int, transferCode);
    QFETCH(int, status);
    QFETCH(QString, shown);
    QFETCH(bool, broken);

    UrlList list;
    FetchReport report(list);
    list.append(u"http://h/"_s);
    PageFetcher::Result result;
    result.ending = ending;
    result.transferCode = transferCode;
    result.status = status;
    report.append(result, 1);
    const FetchReport::Row row = report.row(0);
    QCOMPARE(row.statusText(), shown);
    QCOMPARE(row.isBroken(), broken);
    QCOMPARE(report.brokenCount(), broken ? 1 : 0);
}

// Rows come in fetch order: the start page, then its links in page order, then a.html's two links
// at depth 2 with referrer row 1. The byte counts are the route bodies: 44 is the length of
// a.html's two anchors, 4 is "gone", 6 is "target" and 14 is "<p>the end</p>". The refused link
// has no content type and 0 bytes.
void tst_FetchReport::rowsOfACrawl()
{
    const FetchReport &report = m_run->report();
    const QString refused = u"http://127.0.0.1:%1/gone"_s.arg(m_refusingPort);
    struct Expected
    {
        QString url;
        QString status;
        QString finalUrl;
        QString contentType;
        qint64 bytes;
        qsizetype depth;
        qsizetype referrer;
    };
    const QString html = u"text/html"_s;
    const QList<Expected> expected{
        {u"/"_s, u"200"_s, u"/"_s, html, m_startPageBytes, 0, -1},
        {u"/a.html"_s, u"200"_s, u"/a.html"_s, u"text/html; charset=\"utf-8\""_s, 44, 1, 0},
        {u"/missing.html"_s, u"404"_s, u"/missing.html"_s, html, 4, 1, 0},
        {u"/moved"_s, u"200"_s, u"/target.html"_s, html, 6, 1, 0},
        {u"/file.bin"_s, u"200"_s, u"/file.bin"_s, u"application/octet-stream"_s, 10, 1, 0},
        {u"/s.html?a=1&b='2'"_s, u"200"_s, u"/s.html?a=1&b='2'"_s, html, 1, 1, 0},
        {u"/ctl\x01"
         "here.html"_s,
         u"200"_s,
         u"/ctl\x01"
         "here.html"_s,
         html,
         3,
         1,
         0},
        {refused, u"refused"_s, refused, QString(), 0, 1, 0},
        {u"/q,\"x\".html"_s, u"200"_s, u"/q,\"x\".html"_s, html, 1, 1, 0},
        {u"/deep.html"_s, u"200"_s, u"/deep.html"_s, u"application/xhtml+xml"_s, 14, 2, 1},
        {u"/target.html"_s, u"200"_s, u"/target.html"_s, html, 6, 2, 1},
    };
    // Turns the relative paths of the table into the server's absolute URLs; the refused URL is
    // already absolute.
    const auto absolute = [this](const QString &url) {
        return url.startsWith(u'/') ? m_server.url(url) : url;
    };
    QCOMPARE(report.size(), expected.size());
    QCOMPARE(m_run->fullList().size(), expected.size()); // every listed URL was fetched
    for (qsizetype index = 0; index < expected.size(); ++index) {
        const Expected &want = expected[index];
        const FetchReport::Row row = report.row(index);
        QCOMPARE(report.url(index), absolute(want.url));
        QCOMPARE(row.statusText(), want.status);
        QCOMPARE(report.finalUrl(index), absolute(want.finalUrl));
        // Only /moved ends elsewhere, so it is the only row whose redirected flag is set.
        QCOMPARE(row.redirected, want.url != want.finalUrl);
        QCOMPARE(report.contentType(index), want.contentType);
        QCOMPARE(row.bodyBytes, want.bytes);
        QCOMPARE(row.depth, want.depth);
        QCOMPARE(row.referrer, want.referrer);
        QCOMPARE(report.referrerOf(index), want.referrer);
        QCOMPARE(report.depthOf(index), want.depth);
        QVERIFY(row.milliseconds >= 0 && row.milliseconds < 60000);
    }
    QCOMPARE(report.brokenCount(), 2); // the 404 and the refused connection
}

// Checks the CSV export: a UTF-8 byte order mark, a 12-column header and CRLF line ends. A field
// with a comma, a quote or a control character is quoted with its quotes doubled, and any other
// field is written as it is. Each parsed record then matches the report's row.
void tst_FetchReport::csvOfACrawl()
{
    const FetchReport &report = m_run->report();
    QByteArray csv = crawl::reportCsvHeader();
    crawl::appendReportCsv(report, 0, report.size(), csv);
    QVERIFY(csv.startsWith(
        "\xEF\xBB\xBF"
        "URL,Status,Final URL,Content Type,Bytes,Depth,Referrer,Milliseconds,Certificate,Kind,Redirects,"
        "Referrers\r\n"));
    // Quotes around a comma, a quote and a control character, quotes doubled, the text as it is.
    const QByteArray base = m_server.baseUrl().toUtf8();
    QVERIFY(csv.contains("\r\n\"" + base + "/q,\"\"x\"\".html\",200,\"" + base
                         + "/q,\"\"x\"\".html\",text/html,"));
    QVERIFY(csv.contains("\r\n\"" + base
                         + "/ctl\x01"
                           "here.html\",200,"));
    // The a.html row: its quoted content type, 44 bytes, depth 1, and the start URL as referrer,
    // left unquoted because it needs no quoting.
    QVERIFY(csv.contains(",\"text/html; charset=\"\"utf-8\"\"\",44,1," + base + "/,"));
    QVERIFY(csv.contains("\r\n" + base + "/,200," + base + "/,text/html,"));

    bool wellFormed = false;
    const QList<QStringList> records = testsupport::parseCsv(csv, &wellFormed);
    QVERIFY(wellFormed);
    QCOMPARE(records.size(), report.size() + 1);
    for (qsizetype index = 0; index < report.size(); ++index) {
        const FetchReport::Row row = report.row(index);
        const QStringList &record = records[index + 1];
        QCOMPARE(record.size(), 12);
        // The referrer column holds the referrer's URL from the full list, and is empty for the
        // start row, whose referrer is -1.
        const QString referrer = row.referrer < 0 ? QString() : m_run->fullList().at(row.referrer);
        QCOMPARE(record.first(7),
                 (QStringList{report.url(index),
                              row.statusText(),
                              report.finalUrl(index),
                              report.contentType(index),
                              QString::number(row.bodyBytes),
                              QString::number(row.depth),
                              referrer}));
        QCOMPARE(record[7], QString::number(row.milliseconds));
        QCOMPARE(record[8], QString()); // plain HTTP
    }

    // The file holds the same bytes; an abandoned export leaves the old one.
    const QString path = m_dir.filePath(u"report.csv"_s);
    QVERIFY(crawl::writeReportFile(path, report));
    QCOMPARE(readFile(path), csv);
    // The progress callback returns false at its first call, so the write is abandoned, returns
    // false, and the file still holds the first export.
    QVERIFY(
        !crawl::writeReportFile(path, m_run->report(), false, [](qsizetype, qsizetype) { return false; }));
    QCOMPARE(readFile(path), csv);
}

// A URL or content type starting with =, +, -, @, a tab or a carriage return gains a leading
// apostrophe, so a spreadsheet reads it as text. An equals sign further on leaves the field
// unchanged.
void tst_FetchReport::csvDefusesFormulas_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QStringList>("fields"); // URL, Content Type as a spreadsheet reads them

    const QString page = u"http://h/"_s;
    QTest::newRow("formula") << page << QByteArray("=HYPERLINK(\"http://evil.example/\",\"click\")")
                             << QStringList{page, u"'=HYPERLINK(\"http://evil.example/\",\"click\")"_s};
    QTest::newRow("plus") << page << QByteArray("+1+1") << QStringList{page, u"'+1+1"_s};
    QTest::newRow("minus") << page << QByteArray("-1+1") << QStringList{page, u"'-1+1"_s};
    QTest::newRow("at") << page << QByteArray("@SUM(A1:A9)") << QStringList{page, u"'@SUM(A1:A9)"_s};
    QTest::newRow("tab") << page << QByteArray("\t=1") << QStringList{page, u"'\t=1"_s};
    QTest::newRow("carriage return") << page << QByteArray("\r=1") << QStringList{page, u"'\r=1"_s};
    QTest::newRow("a listed URL") << u"=cmd|' /C calc'!A0"_s << QByteArray("text/html")
                                  << QStringList{u"'=cmd|' /C calc'!A0"_s, u"text/html"_s};
    QTest::newRow("an equals sign further on stays")
        << page << QByteArray("text/html; a=b") << QStringList{page, u"text/html; a=b"_s};
}

void tst_FetchReport::csvDefusesFormulas()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, contentType);
    QFETCH(QStringList, fields);
    Pages pages;
    pages.add(url, 200, contentType);
    QByteArray csv = crawl::reportCsvHeader();
    crawl::appendReportCsv(pages.report, 0, 1, csv);
    bool wellFormed = false;
    const QList<QStringList> records = testsupport::parseCsv(csv, &wellFormed);
    QVERIFY(wellFormed);
    QCOMPARE(records.size(), 2);
    QCOMPARE((QStringList{records[1][0], records[1][3]}), fields);
    // Without a redirect the final URL equals the listed one and is defused the same way.
    QCOMPARE(records[1][2], fields[0]); // the final URL, the listed one
}

void tst_FetchReport::contentTypeIsCut()
{
    // A server that sends a long content type on every page cannot fill the report with it.
    Pages pages;
    // 13 bytes of prefix plus 400, which is longer than the 256 kept.
    const QByteArray longType = "text/html; x=" + QByteArray(400, 'y');
    pages.add(u"http://h/a"_s, 200, longType);
    pages.add(u"http://h/b"_s, 200, longType + "z");
    QCOMPARE(pages.report.contentType(0), QString::fromLatin1(longType.first(256)));
    // The two types differ only past byte 256, so once cut they read back equal.
    QCOMPARE(pages.report.contentType(1), pages.report.contentType(0));
}

// The reader decodes the XML entities, so locations compare as plain text. A control character and
// quotes in a path come out percent-encoded, as %01 and %22. deep.html counts as HTML with
// application/xhtml+xml, while file.bin is left out for its content type.
void tst_FetchReport::sitemapOfACrawl()
{
    // The pages that answered 200 with HTML from their own address; the redirect, the 404,
    // the file and the refused link are left out.
    const QString path = m_dir.filePath(u"sitemap.xml"_s);
    QVERIFY(crawl::writeSitemap(path, m_run->report()));
    const Sitemap sitemap = readSitemap(path);
    QCOMPARE(sitemap.root, u"urlset"_s);
    QCOMPARE(sitemap.locations,
             (QStringList{m_server.url(u"/"_s),
                          m_server.url(u"/a.html"_s),
                          m_server.url(u"/s.html?a=1&b='2'"_s),
                          m_server.url(u"/ctl%01here.html"_s),
                          m_server.url(u"/q,%22x%22.html"_s),
                          m_server.url(u"/deep.html"_s),
                          m_server.url(u"/target.html"_s)}));
    // In the raw file the ampersand and apostrophes of the query are written as XML entities.
    QVERIFY(readFile(path).contains("/s.html?a=1&amp;b=&apos;2&apos;</loc>"));
}

// referrerOf and depthOf also answer for list entries that have no row: here five entries and two
// rows.
void tst_FetchReport::referrersOfEntriesNotFetched()
{
    // The start page lists a, b and c; a's page lists d; b, c and d are not fetched.
    UrlList list;
    FetchReport report(list);
    for (const QString &url : {u"http://h/"_s, u"http://h/a"_s, u"http://h/b"_s, u"http://h/c"_s})
        list.append(url);
    PageFetcher::Result page;
    page.ending = PageFetcher::Ending::Complete;
    page.status = 200;
    report.append(page, 1);
    list.append(u"http://h/d"_s);
    // Entries from index 4 on, here only d, are credited to the second row, a, so d gets depth 2.
    report.append(page, 4);
    QCOMPARE(report.size(), 2);
    const QList<qsizetype> referrers{-1, 0, 0, 0, 1};
    const QList<qsizetype> depths{0, 1, 1, 1, 2};
    for (qsizetype entry = 0; entry < list.size(); ++entry) {
        QCOMPARE(report.referrerOf(entry), referrers[entry]);
        QCOMPARE(report.depthOf(entry), depths[entry]);
    }
}

// Sorting is by code point, so "Z" (0x5A) sorts before "aé" (0x61). Statuses sort 200, 200, 301,
// 404 and then the timeout. Row 2's final URL ".../0" leads the final URLs. Rows 2 and 4 have no
// content type. The referrers are b, aé, c and Z for rows 1 to 4, giving the order 0, 4, 2, 1, 3.
void tst_FetchReport::rowsSortByEachColumn_data()
{
    QTest::addColumn<crawl::ReportColumn>("column");
    QTest::addColumn<QList<qsizetype>>("order"); // of the rows of rowsSortByEachColumn()
    using Column = crawl::ReportColumn;
    QTest::newRow("URL by code point, not case") << Column::Url << QList<qsizetype>{3, 1, 0, 2, 4};
    QTest::newRow("statuses by number, then failures by word")
        << Column::Status << QList<qsizetype>{0, 2, 3, 1, 4};
    QTest::newRow("final URL, the listed one without a redirect")
        << Column::FinalUrl << QList<qsizetype>{2, 3, 1, 0, 4};
    QTest::newRow("no content type first") << Column::ContentType << QList<qsizetype>{2, 4, 0, 3, 1};
    QTest::newRow("start URL's empty referrer first") << Column::Referrer << QList<qsizetype>{0, 4, 2, 1, 3};
}

void tst_FetchReport::rowsSortByEachColumn()
{
    QFETCH(crawl::ReportColumn, column);
    QFETCH(QList<qsizetype>, order);
    // Each page lists the next; the third is redirected, the last one never answers. The
    // numbers sort as the window test shows.
    Pages pages;
    pages.add(u"http://h/b"_s, 200, "text/html");
    pages.add(u"http://h/aé"_s, 404, "text/plain");
    pages.add(u"http://h/c"_s, 200, "", u"http://h/0"_s);
    pages.add(u"http://h/Z"_s, 301, "text/html; charset=utf-8");
    pages.list.append(u"http://h/d"_s);
    PageFetcher::Result timedOut;
    timedOut.ending = PageFetcher::Ending::TimedOut;
    pages.report.append(timedOut, pages.list.size());
    for (qsizetype row = 0; row < pages.report.size(); ++row)
        QCOMPARE(pages.report.compareRows(row, row, column), 0);
    QList<qsizetype> rows{0, 1, 2, 3, 4};
    // Stable, so rows that compare equal, such as the two 200s of rows 0 and 2, keep their row
    // order.
    std::stable_sort(rows.begin(), rows.end(), [&](qsizetype left, qsizetype right) {
        return pages.report.compareRows(left, right, column) < 0;
    });
    QCOMPARE(rows, order);
}

// The expected address: the fragment is cut and a slash is put before a query that follows the
// host. Blanks, non-ASCII characters and quotes are percent-encoded as UTF-8, in the host too. The
// scheme's letter case stays. A non-http or relative URL gives an empty address.
void tst_FetchReport::sitemapAddresses_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QByteArray>("address");
    QTest::newRow("plain") << u"http://h/a?b=c"_s << QByteArray("http://h/a?b=c");
    QTest::newRow("https, any case of the scheme") << u"HTTPS://h/"_s << QByteArray("HTTPS://h/");
    QTest::newRow("fragment dropped") << u"http://h/a#top"_s << QByteArray("http://h/a");
    QTest::newRow("query behind the host") << u"http://h?q"_s << QByteArray("http://h/?q");
    QTest::newRow("blank, non-ASCII and a quote")
        << u"http://h/a b/ü\"x"_s << QByteArray("http://h/a%20b/%C3%BC%22x");
    QTest::newRow("host with a blank and non-ASCII") << u"http://h ü/"_s << QByteArray("http://h%20%C3%BC/");
    QTest::newRow("no http URL") << u"mailto:m@h"_s << QByteArray();
    QTest::newRow("relative") << u"/a.html"_s << QByteArray();
}

void tst_FetchReport::sitemapAddresses()
{
    QFETCH(QString, listed);
    QFETCH(QByteArray, address);
    QCOMPARE(crawl::sitemapAddress(listed), address);
}

// /p#part repeats /p, and x y with x%20y give one address written encoded. The two /only fragments
// give one address. Left out are the redirect, the CSS file, the 410 and 201 answers, and the
// other scheme and host. "TEXT/HTML ; charset=utf-8" counts as HTML, and host H matches h.
void tst_FetchReport::sitemapGivesEachAddressOnce()
{
    // URLs that differ only in a fragment or in how a character is written are one
    // address, given where the first of them stands.
    Pages pages;
    pages.add(u"http://h/p"_s);
    pages.add(u"http://h/x y"_s);
    pages.add(u"http://h/p#part"_s);
    pages.add(u"http://h/x%20y"_s);
    pages.add(u"http://h/only#part"_s);
    pages.add(u"http://h/only#other"_s);
    pages.add(u"http://h/moved"_s, 200, "text/html", u"http://h/p"_s);
    pages.add(u"http://h/style.css"_s, 200, "text/css");
    pages.add(u"http://h/HTML"_s, 200, "TEXT/HTML ; charset=utf-8");
    pages.add(u"http://h/gone"_s, 410);
    pages.add(u"http://h/created"_s, 201);
    const QString path = m_dir.filePath(u"once.xml"_s);
    pages.add(u"https://h/p"_s);
    pages.add(u"http://other/p"_s);
    pages.add(u"http://H/case"_s);
    QVERIFY(crawl::writeSitemap(path, pages.report));
    const Sitemap sitemap = readSitemap(path);
    QCOMPARE(sitemap.root, u"urlset"_s);
    // One site's pages: the scheme and host of the start URL, its first row.
    QCOMPARE(sitemap.locations,
             (QStringList{u"http://h/p"_s,
                          u"http://h/x%20y"_s,
                          u"http://h/only"_s,
                          u"http://h/HTML"_s,
                          u"http://H/case"_s}));

    // A start URL that redirected makes the site where it led.
    Pages moved;
    moved.add(u"http://h/"_s, 200, "text/html", u"https://www.h/"_s);
    moved.add(u"https://www.h/a"_s);
    moved.add(u"http://h/b"_s);
    QVERIFY(crawl::writeSitemap(path, moved.report));
    QCOMPARE(readSitemap(path).locations, QStringList{u"https://www.h/a"_s});
}

// The expected split of five 56-byte addresses. For example, frame + 3 * entry = 278 bytes holds
// three addresses. One byte less fits only two, since 110 + 2 * 56 = 222, so five addresses split
// as 2, 2 and 1.
void tst_FetchReport::sitemapSplits_data()
{
    QTest::addColumn<qsizetype>("maxUrls");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<QList<int>>("parts"); // addresses per file; one: no index

    // A file holds 39 + 61 + 10 bytes of frame and 56 bytes for each address of this test.
    const qint64 frame = 110;
    const qint64 entry = 56;
    // 110 + 5 * 56 = 390 bytes: the limit is met exactly and all five addresses stay in one file.
    QTest::newRow("all in one file") << qsizetype(5) << frame + 5 * entry << QList<int>{5};
    // Files of two addresses under a 50 MiB limit: 2, 2, 1.
    QTest::newRow("split by the count") << qsizetype(2) << (qint64(50) << 20) << QList<int>{2, 2, 1};
    QTest::newRow("split by the bytes") << qsizetype(50000) << frame + 3 * entry << QList<int>{3, 2};
    QTest::newRow("one byte less") << qsizetype(50000) << frame + 3 * entry - 1 << QList<int>{2, 2, 1};
    // 10 bytes is below even the frame, so each file takes exactly one address.
    QTest::newRow("an address over the limit stands alone")
        << qsizetype(50000) << qint64(10) << QList<int>{1, 1, 1, 1, 1};
}

// With one part the path holds a urlset and no other file is made. Otherwise the path becomes a
// sitemapindex listing "<name>-N.xml" files written beside it. Each listed address is the site's
// URL with the blank encoded as %20, and the parts keep the addresses in order.
void tst_FetchReport::sitemapSplits()
{
    QFETCH(qsizetype, maxUrls);
    QFETCH(qint64, maxBytes);
    QFETCH(QList<int>, parts);

    Pages pages;
    QStringList urls;
    for (int page = 1; page <= 5; ++page) {
        urls.append(u"http://example.test/page-%1.html"_s.arg(page));
        pages.add(urls.last());
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(u"site map.xml"_s);
    QVERIFY(crawl::writeSitemap(path, pages.report, {maxUrls, maxBytes}));

    const Sitemap sitemap = readSitemap(path);
    if (parts.size() == 1) {
        QCOMPARE(sitemap.root, u"urlset"_s);
        QCOMPARE(sitemap.locations, urls);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{u"site map.xml"_s});
        return;
    }
    QCOMPARE(sitemap.root, u"sitemapindex"_s);
    QStringList indexed;
    QStringList files{u"site map.xml"_s};
    QStringList inParts;
    for (int number = 1; number <= parts.size(); ++number) {
        indexed.append(u"http://example.test/site%20map-"_s + QString::number(number) + u".xml"_s);
        files.append(u"site map-"_s + QString::number(number) + u".xml"_s);
        const Sitemap part = readSitemap(dir.filePath(files.last()));
        QCOMPARE(part.root, u"urlset"_s);
        QCOMPARE(part.locations.size(), parts[number - 1]);
        // A part may pass maxBytes only when one frame and one address alone do not fit, as in the
        // 10-byte row.
        QVERIFY(QFileInfo(dir.filePath(files.last())).size() <= std::max<qint64>(maxBytes, 110 + 56));
        inParts += part.locations;
    }
    QCOMPARE(sitemap.locations, indexed);
    QCOMPARE(inParts, urls);
    files.sort();
    // The directory must hold the index and its parts and nothing else.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), files);
}

void tst_FetchReport::abandonedSitemapLeavesTheOldFile()
{
    Pages pages;
    pages.add(u"http://h/a"_s);
    pages.add(u"http://h/b"_s);
    const QString path = m_dir.filePath(u"kept.xml"_s);
    writeFile(path, "old");
    // Left at -1 unless the callback runs.
    qsizetype lastTold = -1;
    const bool written =
        crawl::writeSitemap(path, pages.report, {1, qint64(50) << 20}, [&](qsizetype done, qsizetype all) {
            lastTold = done;
            // Returns false only when done reaches all, so every earlier step runs and the write
            // is abandoned at the final one.
            return done < all; // abandons at the last look, before PATH is written
        });
    QVERIFY(!written);
    // With one address per file, the step count the writer reports ends at 6.
    QCOMPARE(lastTold, 6);
    QCOMPARE(readFile(path), QByteArray("old"));
}

QTEST_GUILESS_MAIN(tst_FetchReport)
#include "tst_fetchreport.moc"
