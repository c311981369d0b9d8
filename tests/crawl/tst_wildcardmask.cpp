/*
 * Tests for crawl::WildcardMask: '*', '?' and bracket sets, with ASCII-only case folding and
 * whole-text matching. forFilter wraps a filter in stars, as the '*…*' in error messages shows, so
 * a filter can match anywhere in the text. Building a mask never throws: a bad mask reports
 * isValid false and an errorMessage, and matches then throws InvalidMaskError with the same text.
 * The tests also cover a limit on star runs, speed on very long texts, and an optional stop flag
 * that ends a long match.
 */
#include <QTest>

#include "crawl/wildcardmask.h"

using namespace Qt::StringLiterals;
using crawl::WildcardMask;

class tst_WildcardMask : public QObject
{
    Q_OBJECT

private slots:
    void matches_data();
    void matches();
    void filter_data();
    void filter();
    void invalid_data();
    void invalid();
    void errorOnlyWhenMatching();
    void longInputsStayFast();
    void stopEndsAMatch_data();
    void stopEndsAMatch();
};

void tst_WildcardMask::matches_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");

    QTest::newRow("star takes any run") << u"a*c"_s << u"abbbc"_s << true;
    QTest::newRow("star takes the empty run") << u"a*c"_s << u"ac"_s << true;
    QTest::newRow("whole text must match") << u"a*c"_s << u"abcd"_s << false;
    QTest::newRow("question mark is one character") << u"a?c"_s << u"abc"_s << true;
    QTest::newRow("question mark is not zero characters") << u"a?c"_s << u"ac"_s << false;
    // A '?' that follows a star is dropped, so it consumes nothing, while a '?' before the star
    // still needs one character.
    QTest::newRow("question mark after a star is ignored") << u"a*?"_s << u"a"_s << true;
    QTest::newRow("question marks after stars of one run are ignored") << u"a*?*?"_s << u"a"_s << true;
    QTest::newRow("question mark before the star stands") << u"a?*"_s << u"a"_s << false;
    QTest::newRow("question mark before the star takes one") << u"a?*"_s << u"ab"_s << true;
    QTest::newRow("question mark behind a letter after a star stands") << u"*b?"_s << u"ab"_s << false;
    QTest::newRow("ASCII letters fold") << u"AbC"_s << u"aBc"_s << true;
    QTest::newRow("non-ASCII letters do not fold") << u"é"_s << u"É"_s << false;
    QTest::newRow("non-ASCII letter equal") << u"é"_s << u"é"_s << true;
    QTest::newRow("set member") << u"[abc]"_s << u"b"_s << true;
    QTest::newRow("set non-member") << u"[abc]"_s << u"d"_s << false;
    QTest::newRow("set folds letters") << u"[abc]"_s << u"B"_s << true;
    QTest::newRow("range") << u"x[0-9]"_s << u"x5"_s << true;
    QTest::newRow("range folds both ends") << u"[A-c]"_s << u"b"_s << true;
    // '[' lies between 'Z' and 'a' in code order, yet folding the range does not take it in.
    QTest::newRow("range folded reaches beyond Z") << u"[a-z]"_s << u"["_s << false;
    QTest::newRow("range between cases holds the symbols between") << u"[Z-a]"_s << u"_"_s << false;
    QTest::newRow("complement") << u"[!abc]"_s << u"d"_s << true;
    QTest::newRow("complement excludes members") << u"[!abc]"_s << u"A"_s << false;
    // Sets hold only characters up to 255; Ā is U+0100.
    QTest::newRow("character beyond 255 is no member") << u"[Ā]"_s << u"Ā"_s << false;
    QTest::newRow("character beyond 255 is in the complement") << u"[!a]"_s << u"Ā"_s << true;
    QTest::newRow("Latin-1 member") << u"[é]"_s << u"é"_s << true;
    QTest::newRow("star inside a set is a member") << u"[*]"_s << u"*"_s << true;
    QTest::newRow("closing bracket alone is a character") << u"a]"_s << u"a]"_s << true;
    QTest::newRow("exclamation mark later in a set is a member") << u"[a!]"_s << u"!"_s << true;
    // A ']' right after the dash is the range end, not the set's close; the range takes in '\\'.
    QTest::newRow("range end may be a bracket") << u"[a-]]"_s << u"\\"_s << true;
    QTest::newRow("backtracking over several stars") << u"*ab*ab*c"_s << u"xxabyabzabababc"_s << true;
    QTest::newRow("backtracking fails properly") << u"*ab*ab*c"_s << u"xxabyabzababab"_s << false;
    // The fixed head and tail may not share characters: "ab" and "bc" would need four characters.
    QTest::newRow("runs at both ends may not overlap") << u"ab*bc"_s << u"abc"_s << false;
    QTest::newRow("runs at both ends with nothing between") << u"ab*cd"_s << u"abcd"_s << true;
    QTest::newRow("run at the end stands at the end") << u"*ab"_s << u"abab"_s << true;
    QTest::newRow("run at the end found only inside") << u"*ab"_s << u"aba"_s << false;
    // The search for a run must restart where a partial match could still begin, not after it.
    QTest::newRow("run found after a false start of itself") << u"*aab*"_s << u"aaab"_s << true;
    QTest::newRow("run found where a partial match overlaps it") << u"*abac*"_s << u"ababac"_s << true;
    QTest::newRow("runs in order, each after the last") << u"*ab*ba*"_s << u"aba"_s << false;
    QTest::newRow("run longer than the text") << u"*abc*"_s << u"ab"_s << false;
    QTest::newRow("letters fold in a searched run") << u"*ABc*"_s << u"xaBCx"_s << true;
    QTest::newRow("empty mask matches the empty text") << QString() << QString() << true;
    QTest::newRow("empty mask does not match text") << QString() << u"a"_s << false;
}

void tst_WildcardMask::matches()
{
    QFETCH(QString, mask);
    QFETCH(QString, text);
    QFETCH(bool, expected);
    // Built directly, not through forFilter, so no stars are added and the whole text must match.
    const WildcardMask compiled(mask);
    QVERIFY(compiled.isValid());
    QCOMPARE(compiled.matches(text), expected);
}

void tst_WildcardMask::filter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("expected");
    QTest::newRow("filter anywhere in the text") << u"blog"_s << u"http://h/blog/1"_s << true;
    QTest::newRow("filter in capitals") << u"BLOG"_s << u"http://h/blog/1"_s << true;
    // The filter is used as given, so a trailing space must appear in the text.
    QTest::newRow("trailing space is required") << u"blog "_s << u"http://h/blog/1"_s << false;
    QTest::newRow("stars alone match the empty text") << u"***"_s << QString() << true;
    QTest::newRow("empty filter matches anything") << QString() << u"x"_s << true;
    QTest::newRow("non-ASCII filter needs the same case") << u"Ünï"_s << u"xünïx"_s << false;
    // The text is the UTF-8 bytes of é read one byte per character; the mask does no decoding.
    QTest::newRow("a page decoded byte by byte does not hold the letter")
        << u"é"_s << u"\u00c3\u00a9"_s << false;
}

void tst_WildcardMask::filter()
{
    QFETCH(QString, filter);
    QFETCH(QString, text);
    QFETCH(bool, expected);
    QCOMPARE(WildcardMask::forFilter(filter).matches(text), expected);
}

void tst_WildcardMask::invalid_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("message");
    // Positions are 1-based in the wrapped mask: "*[abc*" has 6 characters and reports 7, one past
    // the end, because the set swallowed the closing star.
    QTest::newRow("set never closed") << u"[abc"_s << u"'*[abc*' is an invalid mask at (7)"_s;
    // In "*x[]*" the ']' at position 4 is where the set is found empty.
    QTest::newRow("empty set") << u"x[]"_s << u"'*x[]*' is an invalid mask at (4)"_s;
    QTest::newRow("empty complement") << u"[!]"_s << u"'*[!]*' is an invalid mask at (4)"_s;
    QTest::newRow("dash without a character before it")
        << u"ab[-x]"_s << u"'*ab[-x]*' is an invalid mask at (5)"_s;
    QTest::newRow("dash after a range") << u"[a-c-e]"_s << u"'*[a-c-e]*' is an invalid mask at (6)"_s;
    QTest::newRow("complement never closed") << u"[!"_s << u"'*[!*' is an invalid mask at (5)"_s;
    QTest::newRow("range end missing") << u"[a-"_s << u"'*[a-*' is an invalid mask at (6)"_s;
    // The filter text goes into the message unchanged, with no placeholder substitution: "*%1[%2*"
    // has 7 characters and reports 8.
    QTest::newRow("place markers in the filter stay as they are")
        << u"%1[%2"_s << u"'*%1[%2*' is an invalid mask at (8)"_s;
    QString thirtyRuns = u"a"_s; // with the two runs around it, 31 runs in all
    for (int i = 0; i < 29; ++i)
        thirtyRuns += u"*a"_s;
    QTest::newRow("31st run is the closing one")
        << thirtyRuns
        << u"'*%1*' is an invalid mask at (%2)"_s.arg(thirtyRuns, QString::number(thirtyRuns.size() + 3));
    QString thirtyOne = u"a**?*b"_s; // a run of several stars counts once
    for (int i = 0; i < 29; ++i)
        thirtyOne += u"*c"_s;
    QTest::newRow("31st run inside the filter reported behind it")
        << thirtyOne
        << u"'*%1*' is an invalid mask at (%2)"_s.arg(thirtyOne, QString::number(thirtyOne.size() + 1));
}

void tst_WildcardMask::invalid()
{
    QFETCH(QString, filter);
    QFETCH(QString, message);
    const WildcardMask mask = WildcardMask::forFilter(filter);
    QVERIFY(!mask.isValid());
    QCOMPARE(mask.errorMessage(), message);
    // what() holds the same message as errorMessage, in UTF-8.
    try {
        mask.matches(u"anything"_s);
        QFAIL("matching with an ill-formed mask must fail");
    } catch (const crawl::InvalidMaskError &error) {
        QCOMPARE(QString::fromUtf8(error.what()), message);
    }
}

void tst_WildcardMask::errorOnlyWhenMatching()
{
    const WildcardMask mask = WildcardMask::forFilter(u"["_s); // building never throws
    QVERIFY(!mask.isValid());
    // The error surfaces only when matching, even on an empty text.
    QVERIFY_THROWS_EXCEPTION(crawl::InvalidMaskError, mask.matches(QString()));
    // A well-formed mask at the limit: 30 runs in all.
    QString twentyEight;
    for (int i = 0; i < 28; ++i)
        twentyEight += u"x*"_s;
    QVERIFY(WildcardMask::forFilter(twentyEight).isValid());
}

void tst_WildcardMask::longInputsStayFast()
{
    // These would take ages with a matcher that tries every way of splitting the text.
    const QString text = QString(200000, u'a');
    QString manyRuns;
    for (int i = 0; i < 28; ++i)
        manyRuns += u"a*"_s;
    QVERIFY(!WildcardMask::forFilter(manyRuns + u"b"_s).matches(text));
    QVERIFY(WildcardMask::forFilter(manyRuns).matches(text));
    // Ten thousand stars still form a valid mask, which shows that consecutive stars count as one
    // run against the limit.
    QVERIFY(WildcardMask::forFilter(QString(10000, u'*')).matches(text));
    QVERIFY(!WildcardMask::forFilter(u"aaaaaaaaab"_s).matches(text));
    // A filter of 200 letters searched in a page of millions that almost holds it everywhere.
    QVERIFY(!WildcardMask::forFilter(QString(200, u'a') + u'b').matches(QString(1 << 22, u'a')));
    QVERIFY(WildcardMask::forFilter(QString(200, u'a') + u'b').matches(QString(1 << 22, u'a') + u'b'));
}

void tst_WildcardMask::stopEndsAMatch_data()
{
    QTest::addColumn<QString>("filter");
    QTest::newRow("runs of literals") << u"a*b"_s;
    QTest::newRow("a question mark") << u"a?b"_s;
    QTest::newRow("a set") << u"a[b]"_s;
}

void tst_WildcardMask::stopEndsAMatch()
{
    // The text holds the filter at its very end: a long match that looks at the stop flag
    // finds nothing once it is set; a short one is made whatever the flag says.
    QFETCH(QString, filter);
    // 1 << 20 = 1048576 'a' followed by one 'b', so the match succeeds only at the very end.
    const QString text = QString(1 << 20, u'a') + u'b';
    const WildcardMask mask = WildcardMask::forFilter(filter);
    QVERIFY(mask.matches(text));
    // A flag holding false lets the match run to completion; one holding true makes the long match
    // return false.
    const std::atomic<bool> running{false};
    QVERIFY(mask.matches(text, &running));
    const std::atomic<bool> stopped{true};
    QVERIFY(!mask.matches(text, &stopped));
    QVERIFY(mask.matches(u"cut short by the stop: a_b ab"_s, &stopped));
}

// Creates a QCoreApplication and runs the private slots in declaration order.
QTEST_GUILESS_MAIN(tst_WildcardMask)
#include "tst_wildcardmask.moc"
