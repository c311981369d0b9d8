/*
 * Checks crawl::applyStartRules, which turns the form texts in a StartInput into a StartPlan
 * holding a normalized start URL, parsed options, a refusal kind and a message. The rows fix the
 * order of checks: a blank start URL is refused first, then the connection timeout, then the
 * response timeout, then the URL filter, then the content filter, and only the first failure is
 * reported. The normalized start URL is filled in even when the start is refused.
 */
#include <QTest>

#include "crawl/startrules.h"

using namespace Qt::StringLiterals;

// Registers StartRefusal so it can be a QTest data column.
Q_DECLARE_METATYPE(crawl::StartRefusal)

class tst_StartRules : public QObject
{
    Q_OBJECT

private slots:
    void startUrl_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<crawl::StartRefusal>("refusal");
        QTest::addColumn<QString>("startUrl");
        const auto blank = crawl::StartRefusal::BlankStartUrl;
        const auto none = crawl::StartRefusal::None;
        QTest::newRow("empty is blank") << QString() << blank << QString();
        // Blanks and control characters such as \x01 count as empty.
        QTest::newRow("blanks and control characters are blank") << u" \t\r\n\x01 "_s << blank << QString();
        QTest::newRow("no scheme gets http://") << u"example.org/a"_s << none << u"http://example.org/a"_s;
        QTest::newRow("http:// stays") << u"http://example.org/"_s << none << u"http://example.org/"_s;
        QTest::newRow("https:// stays") << u"https://example.org/"_s << none << u"https://example.org/"_s;
        // A start that already begins with lower-case http is left as typed, even without ://.
        QTest::newRow("any text that begins with http stays") << u"httpbin.org"_s << none << u"httpbin.org"_s;
        QTest::newRow("scheme in capitals is lowered, the host stays")
            << u"HTTP://Example.org/A"_s << none << u"http://Example.org/A"_s;
        QTest::newRow("https in mixed case") << u"Https://x/"_s << none << u"https://x/"_s;
        QTest::newRow("capitals without a scheme get http://")
            << u"HTTPbin.org"_s << none << u"http://HTTPbin.org"_s;
        QTest::newRow("blanks around go") << u" x.test \t"_s << none << u"http://x.test"_s;
        QTest::newRow("a blank before http goes") << u" http://x/"_s << none << u"http://x/"_s;
        // U+017F, the long s, folds to s in Unicode. The row expects it not to be taken as a
        // scheme letter, so nothing is lowered and, since the text begins with http, nothing is
        // added.
        QTest::newRow("a non-ASCII letter is no scheme letter")
            << u"http\u017F://x/"_s << none << u"http\u017F://x/"_s;
    }

    void startUrl()
    {
        QFETCH(QString, typed);
        QFETCH(crawl::StartRefusal, refusal);
        QFETCH(QString, startUrl);
        crawl::StartInput input;
        input.startUrl = typed;
        // Both timeouts are valid, so only the start URL decides the refusal.
        input.connectionTimeout = u"5000"_s;
        input.responseTimeout = u"5000"_s;
        crawl::StartPlan plan = crawl::applyStartRules(input);
        QCOMPARE(plan.refusal, refusal);
        QCOMPARE(plan.startUrl, startUrl);
        QCOMPARE(plan.message,
                 refusal == crawl::StartRefusal::None ? QString() : u"Please enter Start URL!"_s);

        // A blank start is refused before the timeouts are read.
        input.responseTimeout = u"abc"_s;
        // An accepted start now fails on the response timeout, while a blank one still reports
        // BlankStartUrl.
        plan = crawl::applyStartRules(input);
        QCOMPARE(plan.refusal,
                 refusal == crawl::StartRefusal::None ? crawl::StartRefusal::InvalidResponseTimeout
                                                      : refusal);
    }

    void timeouts_data()
    {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("response");
        QTest::addColumn<QString>("message"); // empty: accepted
        QTest::addColumn<crawl::StartRefusal>("refusal");
        QTest::addColumn<qint64>("connectionMs");
        const auto none = crawl::StartRefusal::None;
        const auto connectionRefused = crawl::StartRefusal::InvalidConnectionTimeout;
        const auto responseRefused = crawl::StartRefusal::InvalidResponseTimeout;
        QTest::newRow("whole numbers") << u"3000"_s << u"60000"_s << QString() << none << qint64(3000);
        // Only the text's form is checked: zero and negative values are accepted.
        QTest::newRow("zero and negative") << u"0"_s << u"-1"_s << QString() << none << qint64(0);
        QTest::newRow("a plus sign") << u"+5"_s << u"5"_s << QString() << none << qint64(5);
        QTest::newRow("the largest 32-bit number")
            << u"2147483647"_s << u"5"_s << QString() << none << qint64(2147483647);
        // Values must fit a signed 32-bit int even though connectionTimeoutMs is compared as
        // qint64; 2147483648 is one past the largest.
        QTest::newRow("beyond 32 bits")
            << u"2147483648"_s << u"5"_s << u"'2147483648' is not a valid integer value"_s
            << connectionRefused << qint64(0);
        QTest::newRow("empty") << QString() << u"5"_s << u"'' is not a valid integer value"_s
                               << connectionRefused << qint64(0);
        // Unlike the start URL, a timeout is not trimmed, so a leading blank is refused.
        QTest::newRow("a blank around the digits")
            << u"5"_s << u" 5"_s << u"' 5' is not a valid integer value"_s << responseRefused << qint64(0);
        QTest::newRow("hexadecimal") << u"0x10"_s << u"5"_s << u"'0x10' is not a valid integer value"_s
                                     << connectionRefused << qint64(0);
        // Both values are bad; the connection timeout is checked first, so it is the one named.
        QTest::newRow("the first bad one is named")
            << u"1e3"_s << u"x"_s << u"'1e3' is not a valid integer value"_s << connectionRefused
            << qint64(0);
    }

    void timeouts()
    {
        QFETCH(QString, connection);
        QFETCH(QString, response);
        QFETCH(QString, message);
        QFETCH(crawl::StartRefusal, refusal);
        QFETCH(qint64, connectionMs);
        crawl::StartInput input;
        input.startUrl = u"example.org"_s;
        input.connectionTimeout = connection;
        input.responseTimeout = response;
        const crawl::StartPlan plan = crawl::applyStartRules(input);
        QCOMPARE(plan.startUrl, u"http://example.org"_s); // the box shows it even for a refused start
        QCOMPARE(plan.message, message);
        QCOMPARE(plan.refusal, refusal);
        // The expected milliseconds mean nothing on refused rows, so they are only compared when
        // the start is accepted.
        if (message.isEmpty())
            QCOMPARE(plan.options.connectionTimeoutMs, connectionMs);
    }

    void illFormedFilters_data()
    {
        QTest::addColumn<QString>("urlFilter");
        QTest::addColumn<QString>("contentFilter");
        QTest::addColumn<crawl::StartRefusal>("refusal");
        QTest::addColumn<QString>("message");
        const auto none = crawl::StartRefusal::None;
        const auto urlRefused = crawl::StartRefusal::InvalidUrlFilter;
        const auto contentRefused = crawl::StartRefusal::InvalidContentFilter;
        // A negated set such as [!x] is well formed.
        QTest::newRow("well-formed masks") << u"[a-z]*.html"_s << u"[!x]?"_s << none << QString();
        // Filters are wrapped in stars before parsing, and the position is 1-based in the wrapped
        // text: 4 is the ] of *x[]*, while 6 and 7 are one past the end of the five- and
        // six-character masks, where an unclosed set runs out.
        QTest::newRow("a set never closed in the URL filter")
            << u"[a-"_s << QString() << urlRefused << u"'*[a-*' is an invalid mask at (6)"_s;
        QTest::newRow("an empty set in the content filter")
            << QString() << u"x[]"_s << contentRefused << u"'*x[]*' is an invalid mask at (4)"_s;
        QTest::newRow("both ill-formed: the URL filter is named")
            << u"[abc"_s << u"[!"_s << urlRefused << u"'*[abc*' is an invalid mask at (7)"_s;
    }

    void illFormedFilters()
    {
        QFETCH(QString, urlFilter);
        QFETCH(QString, contentFilter);
        QFETCH(crawl::StartRefusal, refusal);
        QFETCH(QString, message);
        crawl::StartInput input;
        input.startUrl = u"example.org"_s;
        input.connectionTimeout = u"5000"_s;
        input.responseTimeout = u"5000"_s;
        input.urlFilter = urlFilter;
        input.contentFilter = contentFilter;
        crawl::StartPlan plan = crawl::applyStartRules(input);
        QCOMPARE(plan.refusal, refusal);
        QCOMPARE(plan.message, message);

        // A bad timeout is named before a bad filter.
        input.connectionTimeout = u"x"_s;
        plan = crawl::applyStartRules(input);
        // With a bad timeout, the timeout refusal replaces any filter refusal.
        QCOMPARE(plan.refusal, crawl::StartRefusal::InvalidConnectionTimeout);
    }

    void optionsAreCaptured()
    {
        crawl::StartInput input;
        input.startUrl = u"http://example.org/"_s;
        // Blanks and a tab lead, and a blank and a newline trail.
        input.ignoreExtensions = u" \t pdf  zip \n"_s;
        input.connectionTimeout = u"1000"_s;
        input.responseTimeout = u"2000"_s;
        input.userAgent = u" agent "_s;
        input.contentFilter = u" word "_s;
        input.urlFilter = u" .html "_s;
        input.ignoreUrlsText = u" http://a/\n"_s;
        input.recursive = false;
        const crawl::StartPlan plan = crawl::applyStartRules(input);
        QCOMPARE(plan.refusal, crawl::StartRefusal::None);
        QCOMPARE(plan.message, QString());
        QCOMPARE(plan.options.ignoreExtensions, u"pdf  zip"_s); // trimmed, inner blanks kept
        QCOMPARE(plan.options.connectionTimeoutMs, 1000);
        QCOMPARE(plan.options.responseTimeoutMs, 2000);
        // The other texts are sent or matched as they are.
        QCOMPARE(plan.options.userAgent, u" agent "_s);
        QCOMPARE(plan.options.contentFilter, u" word "_s);
        QCOMPARE(plan.options.urlFilter, u" .html "_s);
        QCOMPARE(plan.options.ignoreUrlsText, u" http://a/\n"_s);
        // recursive is carried through unchanged.
        QVERIFY(!plan.options.recursive);
    }
};

QTEST_GUILESS_MAIN(tst_StartRules)
#include "tst_startrules.moc"
