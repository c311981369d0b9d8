/*
 * Tests for crawl::decodePage, which turns a fetched page body into text. The rows cover how it
 * picks an encoding: from a byte-order mark, the Content-Type charset, a meta declaration near the
 * start, or a strict UTF-8 check that falls back to Windows-1252. They also check that text stops
 * at the first NUL and that every line end becomes CR LF unless LineEnds::AsTheyStand is passed.
 * Each case decodes the body both from a shared byte array and from one moved in, and the two
 * results must match. Results with line ends left as they stand are checked against the CR LF
 * result through withCrLf.
 */
#include <QTest>

#include "crawl/pagedecoder.h"

using namespace Qt::StringLiterals;

namespace
{

// TEXT with every line end (CR LF, CR or LF) made CR LF, the last line's included.
QString withCrLf(QString text)
{
    // The order matters: CR LF pairs become LF first, so the later lone-CR step cannot turn one
    // pair into two line ends. For example "a\r\nb\r" becomes "a\nb\n" and then "a\r\nb\r\n".
    text.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(u"\n"_s, u"\r\n"_s);
    // Empty text stays empty, as the empty-body and mark-only rows expect; otherwise a missing
    // final line end is added.
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u"\r\n"_s;
    return text;
}

} // namespace

class tst_PageDecoder : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void charset_data();
    void charset();
    void largeBodyHandedOver_data();
    void largeBodyHandedOver();
};

void tst_PageDecoder::decode_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // An empty body gives an empty string, with no line end added.
    QTest::newRow("empty body") << QByteArray() << QString();
    QTest::newRow("UTF-8 mark is dropped") << QByteArray("\xEF\xBB\xBFh\xC3\xA9!") << u"hé!\r\n"_s;
    QTest::newRow("well-formed UTF-8 without mark is UTF-8") << QByteArray("h\xC3\xA9") << u"h\u00E9\r\n"_s;
    // The lone C3 at the end makes the whole body invalid UTF-8, so every byte is read as
    // Windows-1252, the first C3 included.
    QTest::newRow("UTF-8 cut off in a character is Windows-1252")
        << QByteArray("h\xC3\xA9\xC3") << u"h\u00C3\u00A9\u00C3\r\n"_s;
    QTest::newRow("overlong UTF-8 is Windows-1252") << QByteArray("\xC0\xAF") << u"\u00C0\u00AF\r\n"_s;
    // Once the body falls back, the byte 0x80 reads as the euro sign U+20AC.
    QTest::newRow("UTF-8 surrogate is Windows-1252")
        << QByteArray("\xED\xA0\x80") << u"\u00ED\u00A0\u20AC\r\n"_s;
    QTest::newRow("UTF-8 beyond the basic plane") << QByteArray("\xF0\x9F\x98\x80") << u"\U0001F600\r\n"_s;
    // The NUL at byte 2 ends the text, so the FF after it cannot make the body fail the UTF-8
    // check.
    QTest::newRow("bytes behind a NUL do not decide") << QByteArray("\xC3\xA9\0\xFF", 4) << u"\u00E9\r\n"_s;
    QTest::newRow("UTF-16 little-endian") << QByteArray("\xFF\xFEh\0\xE9\0\n\0", 8) << u"hé\r\n"_s;
    QTest::newRow("UTF-16 big-endian") << QByteArray("\xFE\xFF\0h\x20\xAC", 6) << u"h€\r\n"_s;
    // The two literals join into eight bytes; the zero unit after 'a' ends the text.
    QTest::newRow("UTF-16 NUL cuts") << QByteArray("\xFF\xFE"
                                                   "a\0\0\0b\0",
                                                   8)
                                     << u"a\r\n"_s;
    QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF") << QString();
    QTest::newRow("Windows-1252 high half")
        << QByteArray("\x80\x85\x99\x9F\xA0\xFF") << u"\u20AC\u2026\u2122\u0178\u00A0\u00FF\r\n"_s;
    // These bytes have no Windows-1252 character and map to the control code points with the same
    // numbers.
    QTest::newRow("the five undefined bytes keep their codes")
        << QByteArray("\x81\x8D\x8F\x90\x9D") << u"\u0081\u008D\u008F\u0090\u009D\r\n"_s;
    QTest::newRow("NUL cuts the text") << QByteArray("abc\0def", 7) << u"abc\r\n"_s;
    QTest::newRow("NUL first gives nothing") << QByteArray("\0abc", 4) << QString();
    QTest::newRow("LF lines") << QByteArray("a\nb\n") << u"a\r\nb\r\n"_s;
    QTest::newRow("CR lines") << QByteArray("a\rb") << u"a\r\nb\r\n"_s;
    QTest::newRow("mixed line ends") << QByteArray("a\r\nb\rc\nd") << u"a\r\nb\r\nc\r\nd\r\n"_s;
    QTest::newRow("empty lines stay") << QByteArray("\n\na") << u"\r\n\r\na\r\n"_s;
    // LF followed by CR is not one pair, so it gives two CR LF ends.
    QTest::newRow("LF CR is two line ends") << QByteArray("a\n\rb") << u"a\r\n\r\nb\r\n"_s;
    QTest::newRow("a lone line end") << QByteArray("\n") << u"\r\n"_s;
    QTest::newRow("CR LF text stays") << QByteArray("a\r\n") << u"a\r\n"_s;
    // The FF FE mark is read first, and the next two bytes then form one little-endian unit,
    // U+FFFE.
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

    // Without CR LF line ends, the same text but for them, and never a NUL.
    const QString asTheyStand = crawl::decodePage(body, {}, crawl::LineEnds::AsTheyStand);
    // No row may leak a NUL, not even one that came from bytes after the cut.
    QVERIFY(!asTheyStand.contains(QChar(0)));
    QCOMPARE(withCrLf(asTheyStand), expected);
    QCOMPARE(crawl::decodePage(QByteArray(body.constData(), body.size()), {}, crawl::LineEnds::AsTheyStand),
             asTheyStand);
}

void tst_PageDecoder::charset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QByteArray latin2 = "<meta charset=\"ISO-8859-2\"><a href=\"\xB3.html\">";
    QTest::newRow("meta charset") << QByteArray("text/html") << latin2
                                  << u"<meta charset=\"ISO-8859-2\"><a href=\"\u0142.html\">\r\n"_s;
    QTest::newRow("meta http-equiv")
        << QByteArray()
        << QByteArray("<META HTTP-EQUIV='content-type' CONTENT='text/html; Charset=iso-8859-2'>\xB1")
        << u"<META HTTP-EQUIV='content-type' CONTENT='text/html; Charset=iso-8859-2'>\u0105\r\n"_s;
    // The expected text shows that windows-1251 from the header reads B3 as U+0456 instead of the
    // meta's U+0142.
    QTest::newRow("the header wins over the page")
        << QByteArray("text/html; charset=\"windows-1251\"") << latin2
        << u"<meta charset=\"ISO-8859-2\"><a href=\"\u0456.html\">\r\n"_s;
    // An unknown label is ignored, so the meta declaration in the page decides.
    QTest::newRow("an unknown header charset counts as none")
        << QByteArray("text/html; charset=x-bogus") << latin2
        << u"<meta charset=\"ISO-8859-2\"><a href=\"\u0142.html\">\r\n"_s;
    QTest::newRow("latin1 is read as Windows-1252")
        << QByteArray("text/html;charset=latin1") << QByteArray("\x80") << u"\u20AC\r\n"_s;
    // A UTF-8 header forces UTF-8 even on invalid bytes: E9 becomes U+FFFD instead of the body
    // falling back to Windows-1252.
    QTest::newRow("a UTF-8 header on other bytes gives replacement characters")
        << QByteArray("text/html; charset=UTF-8")
        << QByteArray("a\xE9"
                      "b")
        << u"a\uFFFDb\r\n"_s;
    QTest::newRow("a page that names UTF-16 is UTF-8")
        << QByteArray() << QByteArray("<meta charset=utf-16>\xC3\xA9")
        << u"<meta charset=utf-16>\u00E9\r\n"_s;
    QTest::newRow("UTF-16 named by the header")
        << QByteArray("text/html; charset=utf-16le") << QByteArray("a\0\n\0", 4) << u"a\r\n"_s;
    // The 1,024 spaces push the meta past the scanned prefix, so B1 is read by the Windows-1252
    // fallback as U+00B1.
    QTest::newRow("a declaration beyond the first 1,024 bytes counts for nothing")
        << QByteArray() << QByteArray(1024, ' ') + "<meta charset=iso-8859-2>\xB1"
        << QString(1024, u' ') + u"<meta charset=iso-8859-2>\u00B1\r\n"_s;
    QTest::newRow("a declaration in a comment counts for nothing")
        << QByteArray() << QByteArray("<!-- <meta charset=iso-8859-2> -->\xB1")
        << u"<!-- <meta charset=iso-8859-2> -->\u00B1\r\n"_s;
    QTest::newRow("a mark wins over the header") << QByteArray("text/html; charset=iso-8859-2")
                                                 << QByteArray("\xEF\xBB\xBF\xC3\xA9") << u"\u00E9\r\n"_s;
}

void tst_PageDecoder::charset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QCOMPARE(crawl::decodePage(body, contentType), expected);
}

void tst_PageDecoder::largeBodyHandedOver_data()
{
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<QByteArray>("wide"); // one character of the encoding, as bytes
    // With no mark, a lone 0x85 fails the UTF-8 check and reads as Windows-1252, U+2026.
    QTest::newRow("Windows-1252") << QByteArray() << QByteArray("\x85");
    QTest::newRow("UTF-8 with a mark") << QByteArray("\xEF\xBB\xBF") << QByteArray("\xE2\x80\xA6");
    QTest::newRow("UTF-8 without a mark") << QByteArray() << QByteArray("\xF0\x9F\x98\x80");
}

void tst_PageDecoder::largeBodyHandedOver()
{
    // A body decoded while it shrinks a megabyte at a time gives the text of a shared one,
    // also where a character, a CR LF pair or a lone line end stands at the edge of a step.
    QFETCH(QByteArray, mark);
    QFETCH(QByteArray, wide);
    // The body is 4 MiB of 'a' after the mark, so its four megabyte edges lie at end - k * step.
    QByteArray body = mark + QByteArray(4 << 20, 'a');
    const qsizetype step = qsizetype(1) << 20;
    const qsizetype end = body.size();
    // The wide bytes start one byte before the last edge. A four-byte character runs past that
    // edge; a one-byte one ends just before it.
    body.replace(end - step - 1, wide.size(), wide); // a character across the first edge
    body[end - 2 * step - 1] = '\r';                 // a pair across the second edge
    body[end - 2 * step] = '\n';
    body[end - 3 * step] = '\n'; // a lone LF right at the third edge
    // A lone CR near the start: at byte 7 without a mark, or byte 10 with the three-byte mark.
    body[end - 4 * step + 7] = '\r';
    const QString shared = crawl::decodePage(body);
    // A four-byte UTF-8 character lies beyond the basic plane and takes a surrogate pair; one or
    // three bytes give a single unit.
    const qsizetype units = wide.size() == 4 ? 2 : 1;
    // The mark is dropped and the wide bytes become units. The CR LF pair stays two units, while
    // the lone LF and the lone CR each grow by one, and a final CR LF adds two. With the four-byte
    // character and no mark, that gives 4 MiB - 4 + 2 + 4.
    QCOMPARE(shared.size(), body.size() - mark.size() - wide.size() + units + 1 + 1 + 2);
    QVERIFY(shared.endsWith(u"aa\r\n"_s));
    // Counting back from the end: the final CR LF, then the step + 1 - wide.size() bytes of 'a'
    // after the character, then its units.
    const qsizetype wideAt = shared.size() - 2 - (step + 1 - wide.size()) - units;
    QCOMPARE(shared.sliced(wideAt, units + 2),
             QString::fromUtf8(mark.isEmpty() && wide.size() == 1 ? QByteArray("\xE2\x80\xA6") : wide)
                 + u"aa"_s);
    QByteArray alone(body.constData(), body.size());
    QCOMPARE(crawl::decodePage(std::move(alone)), shared);
    const QString asTheyStand = crawl::decodePage(body, {}, crawl::LineEnds::AsTheyStand);
    QCOMPARE(withCrLf(asTheyStand), shared);
    QByteArray raw(body.constData(), body.size());
    // The moved body with line ends as they stand must match the shared one.
    QCOMPARE(crawl::decodePage(std::move(raw), {}, crawl::LineEnds::AsTheyStand), asTheyStand);
}

QTEST_GUILESS_MAIN(tst_PageDecoder)
#include "tst_pagedecoder.moc"
