/*
 * Checks the scanning functions in crawl/pagescan.h: scanPage offers a page's link texts in order,
 * findBaseHref returns the first base element's href as a view into the page, and scanResources
 * offers the addresses of elements that load resources. Golden cases come from folders under the
 * test data directory; the rest are rows written inline. The callback forms take a stop predicate
 * asked during the scan and a receiver for each text, while the one-argument scanPage returns the
 * list.
 */
#include <QDir>
#include <QFile>
#include <QTest>

#include "crawl/pagescan.h"

using namespace Qt::StringLiterals;

namespace
{

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // qFatal ends the run when a golden file is missing, so an unread file cannot compare as
    // empty.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

} // namespace

class tst_PageScan : public QObject
{
    Q_OBJECT

private slots:
    void golden_data();
    void golden();
    void stopEndsTheScan();
    void baseHref_data();
    void baseHref();
    void resources_data();
    void resources();
};

void tst_PageScan::golden_data()
{
    QTest::addColumn<QString>("folder");
    const QDir scan(QStringLiteral(TRAWLIX_TEST_DATA_DIR "/scan"));
    // Each subfolder becomes one row named after it, sorted by name so rows come in a fixed order.
    const QStringList cases = scan.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // With no folders the test would pass with no rows, so it fails here.
    QVERIFY(!cases.isEmpty());
    for (const QString &name : cases)
        QTest::newRow(qPrintable(name)) << scan.filePath(name);
}

// Each folder holds page.html and expected.txt: the link texts in the order offered, one
// per line (an empty line for an empty link text).
void tst_PageScan::golden()
{
    QFETCH(QString, folder);
    const QString page = QString::fromUtf8(readFile(folder + u"/page.html"_s));
    QStringList expected = QString::fromUtf8(readFile(folder + u"/expected.txt"_s)).split(u'\n');
    // expected.txt ends with a newline, so split leaves a trailing empty string that is no link
    // text. A file without that final newline would lose its last real entry.
    expected.removeLast();
    QCOMPARE(crawl::scanPage(page), expected);
}

void tst_PageScan::stopEndsTheScan()
{
    // Three anchors and a loc element give four candidates.
    const QString page = u"<a href=\"1\"> <a href=\"2\"> <a href='3'> <loc>4</loc>"_s;
    QStringList offered;
    // Stop turns true once two texts are taken, so the scan must ask it between offers and end
    // after "2".
    crawl::scanPage(
        page,
        [&offered] { return offered.size() >= 2; },
        [&offered](QStringView link) { offered.append(link.toString()); });
    QCOMPARE(offered, (QStringList{u"1"_s, u"2"_s}));

    offered.clear();
    // A stop that is true from the start must be asked before the first offer, so nothing is
    // offered.
    crawl::scanPage(
        page, [] { return true; }, [&offered](QStringView link) { offered.append(link.toString()); });
    QVERIFY(offered.isEmpty());
}

void tst_PageScan::baseHref_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected"); // "(none)" when there is no base
    QTest::newRow("none") << u"<a href=\"x\">"_s << u"(none)"_s;
    QTest::newRow("quoted") << u"<head><base href=\"/docs/\"></head>"_s << u"/docs/"_s;
    QTest::newRow("any case, other attributes first")
        << u"<BASE target=_top HREF='https://h/a/'>"_s << u"https://h/a/"_s;
    QTest::newRow("unquoted and self-closed") << u"<base href=/x/ />"_s << u"/x/"_s;
    QTest::newRow("the first with an href wins")
        << u"<base target=x><base href=\"1/\"><base href=\"2/\">"_s << u"1/"_s;
    // The href comes back raw: the entity stays undecoded and the surrounding blanks stay.
    QTest::newRow("as the page writes it") << u"<base href=\" a&amp;b \">"_s << u" a&amp;b "_s;
    // An empty href gives an empty view that is not null, so the row expects an empty string
    // rather than "(none)".
    QTest::newRow("empty") << u"<base href=\"\">"_s << QString();
    QTest::newRow("not a base element") << u"<basefont href=\"x/\">"_s << u"(none)"_s;
    QTest::newRow("in a comment or a script")
        << u"<!-- <base href=\"c/\"> --><script><base href=\"s/\"></script>"_s << u"(none)"_s;
    // The title value ends at its second quote, so the href inside it is not an attribute of base.
    QTest::newRow("an href inside another value") << u"<base title=\"x href=\"y/\">"_s << u"(none)"_s;
    // The second < begins a new tag before base closes, so the href belongs to the a element.
    QTest::newRow("a tag cut by the next one") << u"<base <a href=\"x/\">"_s << u"(none)"_s;
}

void tst_PageScan::baseHref()
{
    QFETCH(QString, page);
    QFETCH(QString, expected);
    const QStringView found = crawl::findBaseHref(page);
    // A null view means no base with an href was found; an empty one means the href was empty.
    QCOMPARE(found.isNull() ? u"(none)"_s : found.toString(), expected);
}

void tst_PageScan::resources_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("every element that loads one")
        << u"<img src=a.png><SCRIPT SRC='b.js'></SCRIPT><iframe src=\"c.html\"></iframe><audio src=d.ogg>"
           "<video src=e.webm><source src=f.mp4><embed src=g.swf><track src=h.vtt>"_s
        << QStringList{u"a.png"_s,
                       u"b.js"_s,
                       u"c.html"_s,
                       u"d.ogg"_s,
                       u"e.webm"_s,
                       u"f.mp4"_s,
                       u"g.swf"_s,
                       u"h.vtt"_s};
    QTest::newRow("srcset candidates")
        << u"<img src=x.png srcset=\"y.png 1x, z.png 2x,w.png\"><picture><source srcset='a.webp 100w,b.webp 200w'>"_s
        << QStringList{u"x.png"_s, u"y.png"_s, u"z.png"_s, u"w.png"_s, u"a.webp"_s, u"b.webp"_s};
    // As in HTML srcset parsing, an address runs to the first blank, so the comma in a,b.png
    // stays. Commas inside the parenthesized descriptor do not split candidates, and the extra
    // commas after d.png are dropped.
    QTest::newRow("commas in an address and in a descriptor")
        << u"<img srcset=\"a,b.png 1x, c.png (x, y) 2x, d.png,, e.png\">"_s
        << QStringList{u"a,b.png"_s, u"c.png"_s, u"d.png"_s, u"e.png"_s};
    // Only src on the loading elements counts, and srcset only on img and source. data-src, src on
    // a, srcset on iframe and a name that merely starts with img are skipped.
    QTest::newRow("only src, and srcset only of img and source")
        << u"<img data-src=no.png><a src=no.html><iframe srcset=no.png><imgx src=no.png><img src=yes.png>"_s
        << QStringList{u"yes.png"_s};
    QTest::newRow("as the page writes it")
        << u"<img src=\" a&amp;b.png \">"_s << QStringList{u" a&amp;b.png "_s};
    // Script text is skipped, so markup inside a string is not offered, while the script tag's own
    // src still is.
    QTest::newRow("a script's own tag, not its text")
        << u"<script src=s.js>var t = '<img src=no.png>';</script><img src=after.png>"_s
        << QStringList{u"s.js"_s, u"after.png"_s};
    QTest::newRow("comments and style sheets")
        << u"<!-- <img src=no.png> --><style>/* <img src=no.png> */</style>"_s << QStringList();
    // A quoted value that never closes is not offered; addresses found before it still are.
    QTest::newRow("a value open to the end")
        << u"<img src=a.png><img src=\"b.png"_s << QStringList{u"a.png"_s};
}

void tst_PageScan::resources()
{
    QFETCH(QString, page);
    QFETCH(QStringList, expected);
    QStringList offered;
    crawl::scanResources(
        page, [] { return false; }, [&offered](QStringView address) { offered.append(address.toString()); });
    QCOMPARE(offered, expected);
}

QTEST_GUILESS_MAIN(tst_PageScan)
#include "tst_pagescan.moc"
