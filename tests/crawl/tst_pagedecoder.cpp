#include <QTest>

#include "crawl/pagedecoder.h"

using namespace Qt::StringLiterals;

class tst_PageDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void largeBodyHandedOver_data();
    void largeBodyHandedOver();
};

void tst_PageDecoder::decode_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty body") << QByteArray() << QString();
    QTest::newRow("UTF-8 mark is dropped") << QByteArray("\xEF\xBB\xBFh\xC3\xA9!") << u"hé!\r\n"_s;
    QTest::newRow("UTF-8 without mark is read byte by byte")
        << QByteArray("h\xC3\xA9") << u"h\u00C3\u00A9\r\n"_s;
    QTest::newRow("UTF-16 little-endian") << QByteArray("\xFF\xFEh\0\xE9\0\n\0", 8) << u"hé\r\n"_s;
    QTest::newRow("UTF-16 big-endian") << QByteArray("\xFE\xFF\0h\x20\xAC", 6) << u"h€\r\n"_s;
    QTest::newRow("UTF-16 NUL cuts") << QByteArray("\xFF\xFE"
                                                   "a\0\0\0b\0",
                                                   8)
                                     << u"a\r\n"_s;
    QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << QString();
    QTest::newRow("Windows-1252 high half")
        << QByteArray("\x80\x85\x99\x9F\xA0\xFF") << u"\u20AC\u2026\u2122\u0178\u00A0\u00FF\r\n"_s;
    QTest::newRow("the five undefined bytes keep their codes")
        << QByteArray("\x81\x8D\x8F\x90\x9D") << u"\u0081\u008D\u008F\u0090\u009D\r\n"_s;
    QTest::newRow("NUL cuts the text") << QByteArray("abc\0def", 7) << u"abc\r\n"_s;
    QTest::newRow("NUL first gives nothing") << QByteArray("\0abc", 4) << QString();
    QTest::newRow("LF lines") << QByteArray("a\nb\n") << u"a\r\nb\r\n"_s;
    QTest::newRow("CR lines") << QByteArray("a\rb") << u"a\r\nb\r\n"_s;
    QTest::newRow("mixed line ends") << QByteArray("a\r\nb\rc\nd") << u"a\r\nb\r\nc\r\nd\r\n"_s;
    QTest::newRow("empty lines stay") << QByteArray("\n\na") << u"\r\n\r\na\r\n"_s;
    QTest::newRow("LF CR is two line ends") << QByteArray("a\n\rb") << u"a\r\n\r\nb\r\n"_s;
    QTest::newRow("a lone line end") << QByteArray("\n") << u"\r\n"_s;
    QTest::newRow("CR LF text stays") << QByteArray("a\r\n") << u"a\r\n"_s;
    QTest::newRow("FF FE wins over the UTF-16 reading of FE FF")
        << QByteArray("\xFF\xFE\xFE\xFF", 4) << u"\uFFFE\r\n"_s;
}

void tst_PageDecoder::decode()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(crawl::decodePage(body), expected);
    QByteArray alone(body.constData(), body.size()); // held by no one else: decoded in place
    QCOMPARE(crawl::decodePage(std::move(alone)), expected);
}

void tst_PageDecoder::largeBodyHandedOver_data()
{
    QTest::addColumn<QByteArray>("mark");
    QTest::newRow("Windows-1252") << QByteArray();
    QTest::newRow("UTF-8") << QByteArray("\xEF\xBB\xBF");
}

void tst_PageDecoder::largeBodyHandedOver()
{
    // A body decoded while it shrinks a megabyte at a time gives the text of a shared one,
    // also where a CR LF pair or a lone line end stands at the edge of a step.
    QFETCH(QByteArray, mark);
    QByteArray body = mark + QByteArray(3 << 20, 'a');
    const qsizetype step = qsizetype(1) << 20;
    const qsizetype end = body.size();
    body[end - step - 1] = '\r'; // a pair across the first edge
    body[end - step] = '\n';
    body[end - 2 * step] = '\n'; // a lone LF right at the second edge
    body[end - 2 * step - 1] = '\x85';
    body[end - 3 * step + 7] = '\r';
    const QString shared = crawl::decodePage(body);
    QCOMPARE(shared.size(), body.size() - mark.size() + 1 + 1 + 2);
    QVERIFY(shared.endsWith(u"aa\r\n"_s));
    QByteArray alone(body.constData(), body.size());
    QCOMPARE(crawl::decodePage(std::move(alone)), shared);
}

QTEST_GUILESS_MAIN(tst_PageDecoder)
#include "tst_pagedecoder.moc"
