/*
 * Tests for crawl::UrlList, a list of unique texts that rejects repeats and reads entries back by
 * row, as QString or as UTF-8 appended to a byte array. The checks cover: exact round trips of any
 * UTF-16 text, including lone surrogates; duplicate detection on the exact code units; texts that
 * meet or cross text block edges; a long run of appends; capacity limits; and a filtered list
 * built over a full list, which takes only texts the full list holds. The last test reads rows on
 * two threads while a third thread appends.
 */
#include <atomic>
#include <thread>

#include <QTest>

#include "crawl/urllist.h"

using namespace Qt::StringLiterals;
using crawl::UrlList;

namespace
{

// Builds a QString from raw UTF-16 units with no checking, so a test can hold lone surrogates, NUL
// or noncharacters; the cast relies on QChar having the same layout as char16_t.
QString fromUnits(std::initializer_list<char16_t> units)
{
    return QString(reinterpret_cast<const QChar *>(units.begin()), qsizetype(units.size()));
}

// The URL of ROW in the concurrent test: mostly ASCII, some with non-ASCII and lone
// surrogates, and now and then one longer than a text block.
QString urlForRow(qsizetype row)
{
    // The result depends only on ROW, so a reader thread can rebuild the expected text of any row
    // it reads; for example, row 55 gets both the non-ASCII query and the lone surrogate.
    QString url = u"http://www.example.test/catalogue/item-%1.html"_s.arg(row);
    if (row % 5 == 0)
        url += u"?name=süß-€-😀"_s;
    if (row % 11 == 0)
        url += QChar(0xD800);
    // Only rows 7, 20007 and 40007 of the 60000 written get the tail that is longer than a block.
    if (row % 20000 == 7)
        url += QString(UrlList::TextBlockSize + 13, u'x');
    return url;
}

} // namespace

class tst_UrlList : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void duplicates_data();
    void duplicates();
    void blockBoundaries();
    void manyEntries();
    void capacity();
    void entriesOfAnotherList();
    void readersWhileAppending();
};

void tst_UrlList::roundTrip_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << u"http://example.test/a?b=c#d"_s;
    QTest::newRow("empty") << QString();
    // U+007F is the last UTF-8 unit of one byte and U+0080 the first of two; the next row does the
    // same for two and three bytes.
    QTest::newRow("DEL and the first two-byte unit") << fromUnits({u'a', 0x7F, 0x80, u'b'});
    QTest::newRow("last two-byte and first three-byte unit") << fromUnits({0x7FF, 0x800});
    QTest::newRow("Latin and CJK") << u"http://h/süß/日本語"_s;
    QTest::newRow("pair outside the BMP") << u"http://h/😀/𝄞"_s;
    QTest::newRow("byte-order mark first") << fromUnits({0xFEFF, u'h', 0xFEFF});
    QTest::newRow("noncharacters") << fromUnits({0xFFFE, 0xFFFF, 0xFDD0, 0xDBFF, 0xDFFF});
    QTest::newRow("NUL inside") << fromUnits({u'a', 0, u'b'});
    QTest::newRow("lone high surrogate at the end") << fromUnits({u'h', 0xD800});
    QTest::newRow("lone high surrogate before ASCII") << fromUnits({0xDBFF, u'a'});
    QTest::newRow("lone low surrogate first") << fromUnits({0xDC00, u'a'});
    QTest::newRow("low then high: two lone halves") << fromUnits({0xDFFF, 0xD800});
    // The lone high half must stay apart and must not join the pair that follows it.
    QTest::newRow("high, then a pair") << fromUnits({0xD800, 0xD83D, 0xDE00});
    QTest::newRow("pair, then a lone low") << fromUnits({0xD83D, 0xDE00, 0xDE00});
}

void tst_UrlList::roundTrip()
{
    QFETCH(QString, text);
    UrlList list;
    // Neighbours on both sides make a wrong start or end of entry 1 show up in at(1).
    QVERIFY(list.append(u"before"_s));
    QVERIFY(list.append(text));
    QVERIFY(list.append(u"after"_s));
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(1), text);
    QCOMPARE(list.at(1).size(), text.size());
    QVERIFY(list.contains(text));
    // Appending a text the list already holds returns false and adds nothing.
    QVERIFY(!list.append(text));
    // The export's bytes are those of QString::toUtf8(), lone surrogates included.
    QByteArray bytes("x");
    list.appendUtf8(1, bytes);
    QCOMPARE(bytes, "x" + text.toUtf8());
}

void tst_UrlList::duplicates_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("isDuplicate");
    QTest::newRow("the same text") << u"http://h/a"_s << u"http://h/a"_s << true;
    QTest::newRow("the same text with non-ASCII") << u"http://h/ü"_s << u"http://h/ü"_s << true;
    // Identity is exact: no case folding and no Unicode normalisation.
    QTest::newRow("case of the path") << u"http://h/A"_s << u"http://h/a"_s << false;
    QTest::newRow("case of the host") << u"http://H/a"_s << u"http://h/a"_s << false;
    QTest::newRow("composed and decomposed") << u"http://h/é"_s << u"http://h/e\u0301"_s << false;
    // The lone surrogate is exported as '?' but is still kept apart from a real '?', so duplicates
    // are judged on UTF-16 units, not on exported bytes.
    QTest::newRow("lone surrogate and the ? it exports as")
        << (u"http://h/"_s + QChar(0xD800)) << u"http://h/?"_s << false;
    QTest::newRow("two lone surrogates and their pair")
        << fromUnits({0xDE00, 0xD83D}) << fromUnits({0xD83D, 0xDE00}) << false;
    QTest::newRow("a byte-order mark in front") << (QChar(0xFEFF) + u"a"_s) << u"a"_s << false;
    QTest::newRow("a prefix") << u"http://h/a"_s << u"http://h/ab"_s << false;
    // An empty text and a single NUL differ, so length is part of an entry's identity.
    QTest::newRow("empty and NUL") << QString() << fromUnits({0}) << false;
}

void tst_UrlList::duplicates()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, isDuplicate);
    UrlList list;
    QVERIFY(list.append(first));
    QCOMPARE(list.contains(second), isDuplicate);
    QCOMPARE(list.append(second), !isDuplicate);
    QCOMPARE(list.size(), isDuplicate ? 1 : 2);
    // toList keeps the order of first appends.
    QCOMPARE(list.toList(), (isDuplicate ? QStringList{first} : QStringList{first, second}));
}

void tst_UrlList::blockBoundaries()
{
    // Texts that end a block exactly, one short of it and one over it, some longer than a
    // block (each in a block of its own while the open block goes on filling), and the
    // smallest texts between them.
    constexpr qsizetype Block = UrlList::TextBlockSize;
    const QList<qsizetype> lengths{1,
                                   127,
                                   128,
                                   16383,
                                   16384,
                                   Block - 2,
                                   0,
                                   Block,
                                   Block - 1,
                                   Block + 1,
                                   3 * Block + 5,
                                   2,
                                   Block / 2,
                                   70,
                                   Block / 2,
                                   Block - 3,
                                   5,
                                   2 * Block - 1,
                                   60};
    UrlList list;
    QStringList texts;
    for (qsizetype i = 0; i < lengths.size(); ++i) {
        // The index prefix keeps every text unique; std::max stops the padding going negative, so
        // a short length gives a longer text, e.g. length 0 at i = 6 gives "6/".
        QString text = QString::number(i) + u'/';
        text += QString(std::max<qsizetype>(0, lengths[i] - text.size()), QChar(char16_t(u'a' + i % 26)));
        // Rows 3, 7, 11 and 15 end in ß, so their UTF-8 length is one more than their unit count;
        // at i = 11 the text "11/" is longer than 2 units, and it becomes "11ß".
        if (i % 4 == 3)
            text.back() = u'ß'; // a last character of two bytes
        texts.append(text);
        QVERIFY(list.append(text));
    }
    QCOMPARE(list.toList(), texts);
    for (const QString &text : std::as_const(texts)) {
        QVERIFY(!list.append(text));
        QString other = text;
        // No text ends in '!', so OTHER always differs from TEXT in its last unit only.
        other.back() = u'!';
        QVERIFY2(!list.contains(other), "a text of the same length that differs in its last unit");
    }
}

void tst_UrlList::manyEntries()
{
    // Enough rows for several row segments, text blocks and growths of the index, asked
    // for before each append as the crawl does.
    constexpr qsizetype Count = 200'000;
    UrlList list;
    for (qsizetype row = 0; row < Count; ++row) {
        const QString url = u"http://h.test/%1"_s.arg(row);
        // Checking before and after each append makes the lookup run while the index grows.
        QVERIFY(!list.contains(url));
        QVERIFY(list.append(url));
        QVERIFY(list.contains(url));
    }
    QCOMPARE(list.size(), Count);
    // A step of 997 samples rows spread across the whole list.
    for (qsizetype row = 0; row < Count; row += 997)
        QCOMPARE(list.at(row), u"http://h.test/%1"_s.arg(row));
    QCOMPARE(list.at(Count - 1), u"http://h.test/%1"_s.arg(Count - 1));
    for (qsizetype row = 0; row < Count; row += 13)
        QVERIFY(!list.append(u"http://h.test/%1"_s.arg(row)));
    QVERIFY(!list.contains(u"http://h.test/%1"_s.arg(Count)));
    // Exact matching, so a host in capitals is a different text.
    QVERIFY(!list.contains(u"http://H.test/1"_s));
    QCOMPARE(list.size(), Count);
}

void tst_UrlList::capacity()
{
    UrlList list(2);
    QVERIFY(list.append(u"a"_s));
    QVERIFY(!list.isFull());
    QVERIFY(list.append(u"b"_s));
    QVERIFY(list.isFull());
    // A full list rejects new texts and does not record them.
    QVERIFY(!list.append(u"c"_s));
    QVERIFY(!list.contains(u"c"_s));
    QCOMPARE(list.toList(), (QStringList{u"a"_s, u"b"_s}));

    // FILTERED takes only entries of LIST and has its own capacity of 1.
    UrlList filtered(list, 1);
    QVERIFY(filtered.append(u"b"_s));
    QVERIFY(filtered.isFull());
    // "a" is an entry of LIST, but FILTERED is already full.
    QVERIFY(!filtered.append(u"a"_s));
    QCOMPARE(filtered.toList(), QStringList{u"b"_s});

    // A negative capacity is clamped to 0 and a too-large one to MaxCapacity; the default
    // constructor gives MaxCapacity.
    QCOMPARE(UrlList(-5).capacity(), 0);
    QVERIFY(!UrlList(0).append(u"a"_s));
    QCOMPARE(UrlList(UrlList::MaxCapacity + 5).capacity(), UrlList::MaxCapacity);
    QCOMPARE(UrlList().capacity(), UrlList::MaxCapacity);
}

void tst_UrlList::entriesOfAnotherList()
{
    const QString lone = u"http://h/"_s + QChar(0xDC00);
    UrlList full;
    for (const QString &url : {u"http://h/a"_s, u"http://h/b"_s, lone, u"http://h/c"_s})
        QVERIFY(full.append(url));
    // A filtered list starts empty: it holds none of the full list's entries until it appends
    // them.
    UrlList filtered(full, UrlList::MaxCapacity);
    QVERIFY(!filtered.contains(u"http://h/b"_s));
    QVERIFY(filtered.append(u"http://h/b"_s));
    // Its row order is the order of its own appends, not the order of the full list.
    QVERIFY(filtered.append(lone));
    QVERIFY(filtered.append(u"http://h/a"_s));
    QVERIFY2(!filtered.append(u"http://h/b"_s), "held already");
    QVERIFY2(!filtered.append(u"http://h/d"_s), "not an entry of the full list");
    // Membership in the full list is exact, so "A" is refused.
    QVERIFY2(!filtered.append(u"http://h/A"_s), "not an entry of the full list");
    QVERIFY(filtered.contains(u"http://h/a"_s));
    QVERIFY(!filtered.contains(u"http://h/c"_s));
    QVERIFY(!filtered.contains(u"http://h/d"_s));
    QCOMPARE(filtered.toList(), (QStringList{u"http://h/b"_s, lone, u"http://h/a"_s}));
    QByteArray bytes;
    filtered.appendUtf8(1, bytes);
    QCOMPARE(bytes, lone.toUtf8());

    // An entry the full list takes later can be taken then.
    QVERIFY(full.append(u"http://h/d"_s));
    QVERIFY(filtered.append(u"http://h/d"_s));
    QCOMPARE(filtered.at(3), u"http://h/d"_s);
    QCOMPARE(full.size(), 5);
}

void tst_UrlList::readersWhileAppending()
{
    // One thread appends to a full list and to a list of its entries (every third one);
    // readers take rows below size() as the lists grow and find each text whole.
    constexpr qsizetype Count = 60'000;
    UrlList full;
    UrlList filtered(full, UrlList::MaxCapacity);
    std::atomic<bool> done{false};
    std::atomic<qsizetype> wrongRow{-1};
    std::atomic<qsizetype> rowsRead{0};

    const auto read = [&](const UrlList &list, qsizetype step) {
        qsizetype seen = 0;
        while (wrongRow.load() < 0) {
            // DONE is read before SIZE, so on the pass that sees it set, SIZE is already the final
            // count and the newest row is checked once more.
            const bool finished = done.load();
            const qsizetype size = list.size();
            // The newest row, and a walk over the older ones.
            for (qsizetype row : {size - 1, seen % std::max<qsizetype>(1, size)}) {
                if (row < 0 || row >= size)
                    continue;
                QByteArray bytes;
                list.appendUtf8(row, bytes);
                // Row r of the filtered list holds full row 3r, because the writer appends every
                // third row to it.
                const QString expected = urlForRow(row * step);
                if (list.at(row) != expected || bytes != expected.toUtf8())
                    wrongRow.store(row);
            }
            seen += 101;
            // Two rows are counted per pass even when both are skipped; the count is only checked
            // to be above zero.
            rowsRead.fetch_add(2);
            if (finished)
                break;
        }
    };
    // std::cref passes the lists by reference; a plain argument would give the thread its own
    // copy.
    std::thread fullReader(read, std::cref(full), 1);
    std::thread filteredReader(read, std::cref(filtered), 3);
    std::thread writer([&] {
        for (qsizetype row = 0; row < Count; ++row) {
            const QString url = urlForRow(row);
            full.append(url);
            if (row % 3 == 0)
                filtered.append(url);
        }
        done.store(true);
    });
    writer.join();
    fullReader.join();
    filteredReader.join();

    QCOMPARE(wrongRow.load(), -1);
    QVERIFY(rowsRead.load() > 0);
    QCOMPARE(full.size(), Count);
    // Rows 0, 3, …, 59997 make (60000 + 2) / 3 = 20000 entries.
    QCOMPARE(filtered.size(), (Count + 2) / 3);
    QCOMPARE(full.at(Count - 1), urlForRow(Count - 1));
}

// Creates a QCoreApplication and runs the private slots in declaration order.
QTEST_GUILESS_MAIN(tst_UrlList)
#include "tst_urllist.moc"
