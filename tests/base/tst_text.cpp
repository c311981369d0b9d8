/*
 * Data-driven QtTest cases pin down base::trimBlanks and base::splitLines, and plain checks pin
 * down base::toLowerAscii. Each _data slot fills a table of named rows, the matching slot reads
 * the columns with QFETCH, and QtTest runs that slot once per row.
 */
#include <QTest>

#include "base/text.h"

using namespace Qt::StringLiterals;

class tst_Text : public QObject
{
    Q_OBJECT

private slots:
    void trimBlanks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("trimmed");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("blanks only") << u" \t\r\n "_s << QString();
        QTest::newRow("control characters count as blanks") << u"\x01x\x1f"_s << u"x"_s;
        QTest::newRow("blanks inside stay") << u"  a  b  "_s << u"a  b"_s;
        // The literal is split after \x7f so that the a is not read as one more hex digit of that
        // escape.
        QTest::newRow("DEL and no-break space are no blanks") << u"\x7f"
                                                                 "a\u00a0"_s
                                                              << u"\x7f"
                                                                 "a\u00a0"_s;
    }

    void trimBlanks()
    {
        QFETCH(QString, text);
        QFETCH(QString, trimmed);
        QCOMPARE(base::trimBlanks(text), trimmed);
    }

    void toLowerAscii()
    {
        QCOMPARE(base::toLowerAscii(u'A'), u'a');
        QCOMPARE(base::toLowerAscii(u'Z'), u'z');
        QCOMPARE(base::toLowerAscii(u'a'), u'a');
        QCOMPARE(base::toLowerAscii(u'@'), u'@'); // just below A
        QCOMPARE(base::toLowerAscii(u'['), u'['); // just above Z
        // Only A to Z are lowered; non-ASCII letters come back as given, even where Unicode has a
        // lower case for them.
        QCOMPARE(base::toLowerAscii(u'\u00c4'), u'\u00c4');
        QCOMPARE(base::toLowerAscii(u'\u212a'), u'\u212a'); // the Kelvin sign is no K here
    }

    void splitLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty text has no line") << QString() << QStringList();
        QTest::newRow("CR LF, CR and LF") << u"a\r\nb\rc\nd"_s << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
        // The first LF ends a, the second ends an empty line, and CR LF ends b; nothing follows
        // the last break, so there are three lines and not four.
        QTest::newRow("a break at the end adds no line")
            << u"a\n\nb\r\n"_s << QStringList{u"a"_s, QString(), u"b"_s};
        // LF then CR is not read as one pair: LF ends a, and CR ends an empty line.
        QTest::newRow("LF CR is two breaks") << u"a\n\rb"_s << QStringList{u"a"_s, QString(), u"b"_s};
        // Unlike empty text, a single break still yields one line, which is empty.
        QTest::newRow("a lone break is one empty line") << u"\r\n"_s << QStringList{QString()};
    }

    void splitLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(base::splitLines(text), lines);
    }
};

QTEST_GUILESS_MAIN(tst_Text)
#include "tst_text.moc"
