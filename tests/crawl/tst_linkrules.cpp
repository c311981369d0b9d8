/*
 * Tests the rules that turn a link written on a page into a listed URL, or into the verdict that
 * drops it. pageLink runs LinkRules::judge through the whole chain: decoding, blanks, resolution,
 * schemes, ignored extensions and URLs, scope and length. The other slots each drive one function
 * the chain builds on: reference resolution, character references, blank removal, scope, page
 * base, resource URLs, dot segments, site roots, schemes, domains, and the ignore lists. Each
 * _data slot fills a table that its slot checks row by row, and each test builds its own options,
 * with no shared state or network.
 */
#include <QTest>

#include "crawl/htmltext.h"
#include "crawl/linkrules.h"
#include "crawl/urllist.h"
#include "crawl/urltext.h"

using namespace Qt::StringLiterals;

class tst_LinkRules : public QObject
{
    Q_OBJECT

private slots:
    void pageLink_data();
    void pageLink();
    void resolveReference_data();
    void resolveReference();
    void characterReferences_data();
    void characterReferences();
    void urlBlanks_data();
    void urlBlanks();
    void scope_data();
    void scope();
    void pageBase_data();
    void pageBase();
    void resourceUrl_data();
    void resourceUrl();
    void removeDotSegments_data();
    void removeDotSegments();
    void siteRoot_data();
    void siteRoot();
    void stripScheme_data();
    void stripScheme();
    void domainOf_data();
    void domainOf();
    void extensionWords_data();
    void extensionWords();
    void ignoredExtension_data();
    void ignoredExtension();
    void ignoreUrlEntries_data();
    void ignoreUrlEntries();
    void ignoredUrl_data();
    void ignoredUrl();
};

Q_DECLARE_METATYPE(crawl::LinkRules::Verdict)
Q_DECLARE_METATYPE(crawl::Scope)

// A link as a page writes it, through the whole chain of rules, on the page
// https://www.site.com/a/b/p.html: what it is listed as, or the rule that drops it.
void tst_LinkRules::pageLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<crawl::LinkRules::Verdict>("verdict");

    using Verdict = crawl::LinkRules::Verdict;
    // Adds a row whose link must be accepted and listed as url.
    const auto listed = [](const char *name, const QString &link, const QString &url) {
        QTest::newRow(name) << link << url << Verdict::Accepted;
    };
    // Adds a row whose link must be dropped with this verdict; the listed column stays empty.
    const auto dropped = [](const char *name, const QString &link, Verdict verdict) {
        QTest::newRow(name) << link << QString() << verdict;
    };
    listed("relative file", u"x.html"_s, u"https://www.site.com/a/b/x.html"_s);
    listed("ampersand reference", u"x.html?a=1&amp;b=2"_s, u"https://www.site.com/a/b/x.html?a=1&b=2"_s);
    listed("decimal reference", u"mail&#64;x.html"_s, u"https://www.site.com/a/b/mail@x.html"_s);
    listed("hex reference", u"&#x2F;x.html"_s, u"https://www.site.com/x.html"_s);
    listed("named no-break space", u"a&nbsp;b.html"_s, u"https://www.site.com/a/b/a\u00A0b.html"_s);
    listed("unterminated reference stays",
           u"x.html?a=1&ampb=2"_s,
           u"https://www.site.com/a/b/x.html?a=1&ampb=2"_s);
    listed("unknown reference stays", u"x.html?a&bogus;"_s, u"https://www.site.com/a/b/x.html?a&bogus;"_s);
    listed("blanks at the ends go", u" \t x.html \r\n"_s, u"https://www.site.com/a/b/x.html"_s);
    listed("line breaks inside go", u"x\n.ht\tml"_s, u"https://www.site.com/a/b/x.html"_s);
    listed("inner space stays", u"a b.html"_s, u"https://www.site.com/a/b/a b.html"_s);
    listed("scheme in capitals", u"HTTP://shop.site.com/z"_s, u"http://shop.site.com/z"_s);
    listed("scheme in mixed case", u"Https://shop.site.com/z"_s, u"https://shop.site.com/z"_s);
    listed("scheme-relative link", u"//cdn.site.com/a.js?v=1"_s, u"https://cdn.site.com/a.js?v=1"_s);
    listed("root-relative link", u"/x.html"_s, u"https://www.site.com/x.html"_s);
    listed("query alone stays on the page", u"?page=2"_s, u"https://www.site.com/a/b/p.html?page=2"_s);
    // Resolves to the page itself, which the list already holds, so the verdict is Duplicate.
    dropped("fragment alone is the page itself", u"#top"_s, Verdict::Duplicate);
    listed("fragment on the page's query", u"?q=1#top"_s, u"https://www.site.com/a/b/p.html?q=1"_s);
    listed("two dots", u"../x.html"_s, u"https://www.site.com/a/x.html"_s);
    listed("backslashes are slashes", u"..\\c\\x.html"_s, u"https://www.site.com/a/c/x.html"_s);
    listed("reference made of blanks", u"&#32;x.html&#10;"_s, u"https://www.site.com/a/b/x.html"_s);
    dropped("empty link is the page itself", QString(), Verdict::Duplicate);
    dropped("mailto", u"mailto:me@site.com"_s, Verdict::NoWebLink);
    dropped("mailto in capitals", u"MAILTO:me@site.com"_s, Verdict::NoWebLink);
    dropped("tel", u"tel:+4312345"_s, Verdict::NoWebLink);
    dropped("javascript in mixed case", u"JavaScript:go()"_s, Verdict::NoWebLink);
    dropped("file", u"file:///etc/passwd"_s, Verdict::NoWebLink);
    dropped("data", u"data:text/html,x"_s, Verdict::NoWebLink);
    // &#58; becomes a colon before the scheme is judged, so the link is seen as javascript.
    dropped("encoded scheme is decoded first", u"javascript&#58;go()"_s, Verdict::NoWebLink);
    // The trailing blank is removed before the extension test, so the link ends in ".pdf".
    dropped("ignored extension behind a blank", u"a.pdf "_s, Verdict::IgnoredExtension);
    dropped("out of scope", u"https://other.example/"_s, Verdict::OutOfScope);
    dropped("ignored URL", u"/private/x"_s, Verdict::IgnoredUrl);
    // 8200 characters after the slash exceed 8192.
    dropped("longer than any server takes", u"/"_s + QString(8200, u'a'), Verdict::TooLong);
    // 4100 characters of é take 8200 bytes in UTF-8, so the limit counts bytes, not characters.
    dropped("long in UTF-8 bytes", u"/"_s + QString(4100, u'\u00E9'), Verdict::TooLong);
    listed("just within the length",
           u"/"_s + QString(8192 - 21, u'a'),
           u"https://www.site.com/"_s + QString(8192 - 21, u'a'));
}

void tst_LinkRules::pageLink()
{
    QFETCH(QString, link);
    QFETCH(QString, listed);
    QFETCH(crawl::LinkRules::Verdict, verdict);

    crawl::CrawlOptions options;
    options.startUrl = u"https://www.site.com/"_s;
    options.ignoreExtensions = u"pdf"_s;
    options.ignoreUrlsText = u"https://www.site.com/private/"_s;
    const crawl::LinkRules rules(options);
    crawl::LiveOptions::Values live;
    live.scope = crawl::Scope::DomainNameOnly;
    crawl::UrlList list;
    const QString page = u"https://www.site.com/a/b/p.html"_s;
    list.append(page);
    QStringList trace;
    const crawl::LinkRules::Decision decision =
        rules.judge(link, crawl::LinkSource::Page, page, live, list, &trace);
    QCOMPARE(decision.verdict, verdict);
    if (verdict == crawl::LinkRules::Verdict::Accepted)
        QCOMPARE(decision.url, listed);
    // The trace tells the same: its last line rejects the link, or every line passes it.
    QCOMPARE(trace.last().endsWith(u"→ rejected"_s) || trace.last().endsWith(u"→ out of scope"_s),
             verdict != crawl::LinkRules::Verdict::Accepted);
    // Without a trace the rules decide the same.
    QCOMPARE(rules.judge(link, crawl::LinkSource::Page, page, live, list).verdict, verdict);
}

// The whole page URL is the base for resolving. The query of a link replaces the page's, a
// fragment alone keeps it, and dot segments go from both link and page. A page with an empty URL
// marks the start link, which keeps its fragment but loses its dot segments. A page that is not
// http or https leaves relative links as they are.
void tst_LinkRules::resolveReference_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("expected");

    // {{S}} is the page's scheme, {{H}} its host; each row runs over http and https.
    struct Row
    {
        const char *name;
        QString link;
        QString page;
        QString expected;
    };
    const QString page = u"{{S}}://{{H}}/a/b/p.html?q=1#f"_s;
    const QList<Row> rows = {
        {"root-relative link goes behind the host", u"/x.html"_s, page, u"{{S}}://{{H}}/x.html"_s},
        {"network-path link takes the page's scheme", u"//c/x.js"_s, page, u"{{S}}://c/x.js"_s},
        {"dot is the page's folder", u"."_s, page, u"{{S}}://{{H}}/a/b/"_s},
        {"dot and slash is the page's folder", u"./"_s, page, u"{{S}}://{{H}}/a/b/"_s},
        {"two dots climb one folder", u".."_s, page, u"{{S}}://{{H}}/a/"_s},
        {"two dots and slash climb one folder", u"../"_s, page, u"{{S}}://{{H}}/a/"_s},
        {"parent file", u"../x.html"_s, page, u"{{S}}://{{H}}/a/x.html"_s},
        {"link above the root stays at root", u"../../../../x.html"_s, page, u"{{S}}://{{H}}/x.html"_s},
        {"dot segment goes", u"./x.html"_s, page, u"{{S}}://{{H}}/a/b/x.html"_s},
        {"dot segments in the path go, in the query they stay",
         u"y/./z/../x.html?p=/./"_s,
         page,
         u"{{S}}://{{H}}/a/b/y/x.html?p=/./"_s},
        {"dot segments of the page go too",
         u"x.html"_s,
         u"{{S}}://{{H}}/a/./b/../p.html"_s,
         u"{{S}}://{{H}}/a/x.html"_s},
        {"relative file", u"x.html"_s, page, u"{{S}}://{{H}}/a/b/x.html"_s},
        {"query alone replaces the page's", u"?q=2"_s, page, u"{{S}}://{{H}}/a/b/p.html?q=2"_s},
        {"fragment alone keeps the query", u"#top"_s, page, u"{{S}}://{{H}}/a/b/p.html?q=1#top"_s},
        {"empty link is the page without its fragment", QString(), page, u"{{S}}://{{H}}/a/b/p.html?q=1"_s},
        {"a slash in the page's query is no folder",
         u"x.html"_s,
         u"{{S}}://{{H}}/a/p.php?next=/b/c"_s,
         u"{{S}}://{{H}}/a/x.html"_s},
        {"absolute http link stays", u"http://other.example/z"_s, page, u"http://other.example/z"_s},
        {"absolute https link stays", u"https://other.example/z"_s, page, u"https://other.example/z"_s},
        {"scheme in capitals is lowered", u"HTTP://Other.example/Z"_s, page, u"http://Other.example/Z"_s},
        {"page without path", u"x.html"_s, u"{{S}}://{{H}}"_s, u"{{S}}://{{H}}/x.html"_s},
        {"page with a lone slash", u"x.html"_s, u"{{S}}://{{H}}/"_s, u"{{S}}://{{H}}/x.html"_s},
        {"page without trailing slash", u"x.html"_s, u"{{S}}://{{H}}/a/b"_s, u"{{S}}://{{H}}/a/x.html"_s},
        {"two dots on a bare host give the root", u".."_s, u"{{S}}://{{H}}"_s, u"{{S}}://{{H}}/"_s},
        {"root-relative link on a page with a query behind the host",
         u"/x"_s,
         u"{{S}}://{{H}}?a=b"_s,
         u"{{S}}://{{H}}/x"_s},
        {"three dots are a name", u".../x"_s, page, u"{{S}}://{{H}}/a/b/.../x"_s},
        {"two dots and a name are a name", u"../..x"_s, page, u"{{S}}://{{H}}/a/..x"_s},
        {"port and user information stay",
         u"/x"_s,
         u"{{S}}://u:p@{{H}}:8080/a/p"_s,
         u"{{S}}://u:p@{{H}}:8080/x"_s},
        {"backslashes in the path", u"\\x\\y.html?a\\b"_s, page, u"{{S}}://{{H}}/x/y.html?a\\b"_s},
        {"scheme written without slashes on a page of that scheme",
         u"{{S}}:x.html"_s,
         page,
         u"{{S}}://{{H}}/a/b/x.html"_s},
    };
    // Each row is added twice, named after its scheme, so both http and https pages are covered.
    for (const char *scheme : {"http", "https"}) {
        const auto fill = [scheme](QString text) {
            return text.replace(u"{{S}}"_s, QLatin1StringView(scheme))
                .replace(u"{{H}}"_s, u"www.h.example"_s);
        };
        for (const Row &row : rows)
            QTest::addRow("%s: %s", scheme, row.name)
                << fill(row.link) << fill(row.page) << fill(row.expected);
    }
    // The link's scheme differs from the page's, so the text after the colon is read as a host,
    // not as a relative path.
    QTest::newRow("other scheme without slashes names a host")
        << u"https:other.example/x"_s << u"http://h/a"_s << u"https://other.example/x"_s;
    QTest::newRow("start link stays as typed")
        << u"http://www.h.example/a#x"_s << QString() << u"http://www.h.example/a#x"_s;
    QTest::newRow("start link loses its dot segments")
        << u"http://h/a/../b"_s << QString() << u"http://h/b"_s;
    QTest::newRow("start text without scheme stays")
        << u"httpwww.h.example"_s << QString() << u"httpwww.h.example"_s;
    QTest::newRow("page that is no URL leaves relative links")
        << u"x.html"_s << u"ftp://h/a/"_s << u"x.html"_s;
    QTest::newRow("links of other schemes come back as they are")
        << u"mailto:m"_s << u"http://h/a/"_s << u"mailto:m"_s;
}

void tst_LinkRules::resolveReference()
{
    QFETCH(QString, link);
    QFETCH(QString, page);
    QFETCH(QString, expected);
    QCOMPARE(crawl::resolveReference(link, page), expected);
}

// Names are case-sensitive and may stand for two code points or one beyond the basic plane.
// Numbers may have leading zeros. A reference without its semicolon stays. NUL, surrogates and
// values past Unicode become U+FFFD. 128 to 159 map as in Windows-1252, except 0x81, which stays
// U+0081.
void tst_LinkRules::characterReferences_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no reference") << u"a?b=c"_s << u"a?b=c"_s;
    QTest::newRow("named") << u"a&amp;b&lt;&quot;&apos;"_s << u"a&b<\"'"_s;
    QTest::newRow("names are case-sensitive") << u"&AMP;&Amp;"_s << u"&&Amp;"_s;
    QTest::newRow("a name for two code points") << u"&NotEqualTilde;"_s << u"\u2242\u0338"_s;
    QTest::newRow("a name beyond the basic plane") << u"&Afr;"_s << u"\U0001D504"_s;
    QTest::newRow("decimal and hex") << u"&#65;&#x42;&#X43;&#0000068;"_s << u"ABCD"_s;
    QTest::newRow("without a semicolon stays") << u"&amp &#65 &#x42"_s << u"&amp &#65 &#x42"_s;
    QTest::newRow("empty numbers stay") << u"&#; &#x;"_s << u"&#; &#x;"_s;
    QTest::newRow("NUL, surrogate and beyond Unicode are replaced")
        << u"&#0;&#xD800;&#x110000;&#99999999999;"_s << u"\uFFFD\uFFFD\uFFFD\uFFFD"_s;
    QTest::newRow("the Windows-1252 range") << u"&#128;&#x99;&#x81;"_s << u"\u20AC\u2122\u0081"_s;
    QTest::newRow("a lone ampersand") << u"a & b &"_s << u"a & b &"_s;
    // The first ampersand starts no reference, and scanning resumes at the second, which decodes.
    QTest::newRow("a reference after a false start") << u"&&amp;"_s << u"&&"_s;
    QTest::newRow("a name longer than any")
        << (u"&"_s + QString(40, u'a') + u";"_s) << (u"&"_s + QString(40, u'a') + u";"_s);
}

void tst_LinkRules::characterReferences()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(crawl::decodeCharacterReferences(text), expected);
}

// At the ends every control character and space is removed, such as \x01, \x1F and \f. Within the
// text only tab, line feed and carriage return are removed, so inner spaces and other controls
// stay.
void tst_LinkRules::urlBlanks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << u"a b"_s << u"a b"_s;
    QTest::newRow("ends") << u" \t\r\n\x01"
                             "a b"
                             "\x1F \f"_s
                          << u"a b"_s;
    QTest::newRow("tab and line breaks within") << u"a\tb\nc\rd"_s << u"abcd"_s;
    QTest::newRow("other controls within stay") << u"a\x01"
                                                   "b"_s
                                                << u"a\x01"
                                                   "b"_s;
    // Text made only of blanks becomes empty.
    QTest::newRow("only blanks") << u" \n "_s << QString();
}

void tst_LinkRules::urlBlanks()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(crawl::removeUrlBlanks(text), expected);
}

void tst_LinkRules::scope_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<crawl::Scope>("scope");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("inScope");
    const auto domain = crawl::Scope::DomainNameOnly;
    const auto subdomain = crawl::Scope::SubdomainNameOnly;
    QTest::newRow("domain: a subdomain")
        << u"http://www.example.com/"_s << domain << u"https://shop.example.com/x"_s << true;
    QTest::newRow("domain: another domain")
        << u"http://www.example.com/"_s << domain << u"http://example.org/"_s << false;
    QTest::newRow("domain: another IP address")
        << u"http://127.0.0.1:8080/"_s << domain << u"http://10.0.0.1/"_s << false;
    QTest::newRow("domain: the same IP address on another port")
        << u"http://127.0.0.1:8080/"_s << domain << u"https://127.0.0.1/x"_s << true;
    QTest::newRow("domain: localhost is its own host")
        << u"http://localhost/"_s << domain << u"http://127.0.0.1/"_s << false;
    QTest::newRow("domain: hosts without a domain compare without letter case")
        << u"http://LocalHost/"_s << domain << u"http://localhost:81/"_s << true;
    QTest::newRow("domain: a long top-level label")
        << u"http://shop.example.technology/"_s << domain << u"http://evil.technology/"_s << false;
    QTest::newRow("domain: the same long host")
        << u"http://shop.example.technology/"_s << domain << u"http://shop.example.technology/a"_s << true;
    QTest::newRow("domain: an ordinary host from an IP address")
        << u"http://127.0.0.1/"_s << domain << u"http://www.example.com/"_s << false;
    QTest::newRow("subdomain: http and https")
        << u"http://h.example/"_s << subdomain << u"https://h.example/x"_s << true;
    QTest::newRow("subdomain: with and without www")
        << u"http://h.example/"_s << subdomain << u"http://www.h.example/"_s << false;
    QTest::newRow("subdomain: a query right behind the host")
        << u"http://h.example/"_s << subdomain << u"http://h.example?page=2"_s << true;
    QTest::newRow("subdomain: another port")
        << u"http://h.example/"_s << subdomain << u"http://h.example:81/"_s << false;
}

void tst_LinkRules::scope()
{
    QFETCH(QString, start);
    QFETCH(crawl::Scope, scope);
    QFETCH(QString, url);
    QFETCH(bool, inScope);
    crawl::CrawlOptions options;
    options.startUrl = start;
    // Only the start URL of the options matters for scope; the scope itself is passed per call.
    QCOMPARE(crawl::LinkRules(options).isInScope(url, scope), inScope);
}

// hasBase false stands for a page without a base element; an empty baseHref stands for a base
// whose href is empty. The page URL is cleaned as a browser reads it. A relative base is decoded,
// trimmed and resolved against the page. A base of another scheme leaves the page URL.
void tst_LinkRules::pageBase_data()
{
    QTest::addColumn<QString>("pageUrl");
    QTest::addColumn<bool>("hasBase");
    QTest::addColumn<QString>("baseHref");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no base element") << u"http://h/a/p.html"_s << false << QString()
                                     << u"http://h/a/p.html"_s;
    // Where redirects led, as the server wrote it: read as a browser reads it.
    QTest::newRow("a page URL with a backslash and a tab")
        << u"http://h/a\\b/\tp.html?x\\y"_s << false << QString() << u"http://h/a/b/p.html?x\\y"_s;
    QTest::newRow("a relative base against such a page URL")
        << u"http://h/a\\b/p.html"_s << true << u"?q"_s << u"http://h/a/b/p.html?q"_s;
    QTest::newRow("absolute base") << u"http://h/a/p.html"_s << true << u"https://cdn.h/docs/"_s
                                   << u"https://cdn.h/docs/"_s;
    QTest::newRow("relative base, decoded and trimmed")
        << u"http://h/a/p.html"_s << true << u" ../x/?a&amp;b "_s << u"http://h/x/?a&b"_s;
    QTest::newRow("empty base is the page")
        << u"http://h/a/p.html"_s << true << QString() << u"http://h/a/p.html"_s;
    QTest::newRow("a base of another scheme counts for nothing")
        << u"http://h/a/p.html"_s << true << u"ftp://h/"_s << u"http://h/a/p.html"_s;
}

void tst_LinkRules::resourceUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("expected"); // empty: no resource to check
    QTest::newRow("relative") << u"img/a.png"_s << u"http://h/docs/img/a.png"_s;
    QTest::newRow("decoded, blanks dropped, fragment cut")
        << u" a&amp;b\n.svg#icon "_s << u"http://h/docs/a&b.svg"_s;
    QTest::newRow("another host, whatever the scope")
        << u"//cdn.example/x.js"_s << u"http://cdn.example/x.js"_s;
    QTest::newRow("an extension the lists ignore") << u"manual.pdf"_s << u"http://h/docs/manual.pdf"_s;
    QTest::newRow("a data URL") << u"data:image/png;base64,AAAA"_s << QString();
    QTest::newRow("empty") << u"  "_s << QString();
    QTest::newRow("too long") << u"/"_s + QString(crawl::LinkRules::MaxUrlBytes, u'x') << QString();
}

void tst_LinkRules::resourceUrl()
{
    QFETCH(QString, address);
    QFETCH(QString, expected);
    QCOMPARE(crawl::LinkRules::resourceUrl(address, u"http://h/docs/page.html"), expected);
}

void tst_LinkRules::pageBase()
{
    QFETCH(QString, pageUrl);
    QFETCH(bool, hasBase);
    QFETCH(QString, baseHref);
    QFETCH(QString, expected);
    // A null view means no base element. A zero-length view over this character is non-null, so
    // pageBase can tell an empty href apart from none.
    const QChar none = u' ';
    const QStringView href = !hasBase             ? QStringView()
                             : baseHref.isEmpty() ? QStringView(&none, 0)
                                                  : QStringView(baseHref);
    QCOMPARE(crawl::LinkRules::pageBase(pageUrl, href), expected);
}

// Only a lower-case http or https URL is changed, and its path ends at the first ? or #. A dot
// segment goes. Two dots remove the previous segment, even an empty one, and never climb above the
// host. Encoded dots and names such as "..." or "..x" stay.
void tst_LinkRules::removeDotSegments_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no dot segment") << u"http://h/a/b.html"_s << u"http://h/a/b.html"_s;
    QTest::newRow("dot and two dots in the middle") << u"https://h/a/./b/../c"_s << u"https://h/a/c"_s;
    QTest::newRow("dot at the end leaves the folder") << u"http://h/a/."_s << u"http://h/a/"_s;
    QTest::newRow("two dots at the end leave the parent") << u"http://h/a/b/.."_s << u"http://h/a/"_s;
    QTest::newRow("two dots never climb above the host")
        << u"http://h:81/../../x/../../y"_s << u"http://h:81/y"_s;
    QTest::newRow("two dots right behind the host") << u"http://h/.."_s << u"http://h/"_s;
    QTest::newRow("empty segments stay") << u"http://h/a//./b//"_s << u"http://h/a//b//"_s;
    QTest::newRow("two dots drop one empty segment") << u"http://h/a//../b"_s << u"http://h/a/b"_s;
    QTest::newRow("three dots and dotted names are names")
        << u"http://h/.../..x/.y/x./b"_s << u"http://h/.../..x/.y/x./b"_s;
    QTest::newRow("query and fragment stay")
        << u"http://h/a/./b?x=/../y#/./z"_s << u"http://h/a/b?x=/../y#/./z"_s;
    QTest::newRow("fragment ends the path") << u"http://h/a/#/../b"_s << u"http://h/a/#/../b"_s;
    QTest::newRow("query before any slash leaves no path") << u"http://h?x=/../y"_s << u"http://h?x=/../y"_s;
    QTest::newRow("fragment before any slash leaves no path") << u"http://h#/./y"_s << u"http://h#/./y"_s;
    QTest::newRow("encoded dots are no dots") << u"http://h/a/%2E%2E/b"_s << u"http://h/a/%2E%2E/b"_s;
    QTest::newRow("letter case stays") << u"http://H/A/./B"_s << u"http://H/A/B"_s;
    QTest::newRow("scheme in capitals is left alone") << u"HTTP://h/a/../b"_s << u"HTTP://h/a/../b"_s;
    QTest::newRow("other scheme is left alone") << u"ftp://h/a/../b"_s << u"ftp://h/a/../b"_s;
    QTest::newRow("relative text is left alone") << u"a/../b"_s << u"a/../b"_s;
    QTest::newRow("bare host") << u"https://h"_s << u"https://h"_s;
}

void tst_LinkRules::removeDotSegments()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(crawl::removeDotSegments(url), expected);
}

// Keeps only the scheme and authority, user and port included, of a lower-case http or https URL.
// A path, query, fragment or trailing slashes are cut, and any other text gives an empty result.
void tst_LinkRules::siteRoot_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("path is cut") << u"http://h.example/a/b"_s << u"http://h.example"_s;
    QTest::newRow("https path is cut") << u"https://h.example/a/b"_s << u"https://h.example"_s;
    QTest::newRow("bare host stays") << u"http://h.example"_s << u"http://h.example"_s;
    QTest::newRow("one trailing slash goes") << u"http://h.example/"_s << u"http://h.example"_s;
    QTest::newRow("query behind the host is cut") << u"http://h.example?q=/x/"_s << u"http://h.example"_s;
    QTest::newRow("fragment behind the host is cut") << u"http://h.example#x"_s << u"http://h.example"_s;
    QTest::newRow("port and user stay") << u"http://u@h.example:81/x"_s << u"http://u@h.example:81"_s;
    QTest::newRow("scheme in capitals has no root") << u"HTTP://h.example/x"_s << QString();
    QTest::newRow("other scheme has no root") << u"ftp://h.example/x"_s << QString();
    QTest::newRow("empty text") << QString() << QString();
    QTest::newRow("host followed by two slashes") << u"http://h.example//"_s << u"http://h.example"_s;
}

void tst_LinkRules::siteRoot()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(crawl::siteRoot(url), expected);
}

void tst_LinkRules::stripScheme_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("http") << u"http://h.example"_s << u"h.example"_s;
    QTest::newRow("https") << u"https://h.example"_s << u"h.example"_s;
    QTest::newRow("capitals are stripped too") << u"HTTPS://h.example"_s << u"h.example"_s;
    QTest::newRow("no scheme") << u"h.example"_s << u"h.example"_s;
    QTest::newRow("other scheme") << u"ftp://h.example"_s << u"ftp://h.example"_s;
    // U+017F upper-cases to S outside ASCII, yet it must not count as the letter s here.
    QTest::newRow("only ASCII letters are lowered")
        << u"http\u017F://h.example"_s << u"http\u017F://h.example"_s;
}

void tst_LinkRules::stripScheme()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(crawl::stripScheme(text), expected);
}

void tst_LinkRules::domainOf_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("long name and its subdomains share it")
        << u"http://www.example.com/x"_s << u"example.com"_s;
    QTest::newRow("bare long name") << u"http://example.com"_s << u"example.com"_s;
    QTest::newRow("short name swallows one more label") << u"http://www.ab.com/"_s << u"www.ab.com"_s;
    QTest::newRow("letter case is kept") << u"http://WWW.Example.COM/"_s << u"Example.COM"_s;
    QTest::newRow("last label too long") << u"http://www.example.museum1/"_s << QString();
    QTest::newRow("seven-letter top-level label") << u"http://example.example/"_s << QString();
    QTest::newRow("IP address") << u"http://127.0.0.1:8080/"_s << QString();
    QTest::newRow("country code pair") << u"http://shop.example.co.uk/"_s << u"example.co.uk"_s;
    QTest::newRow("port and user are cut") << u"https://me:pw@www.example.com:8443/p"_s << u"example.com"_s;
    QTest::newRow("last at sign ends the user part") << u"http://a@b@www.example.com/"_s << u"example.com"_s;
    QTest::newRow("query ends the host") << u"http://www.example.com?x=a.b.org"_s << u"example.com"_s;
    QTest::newRow("fragment ends the host") << u"http://www.example.com#a.b.org"_s << u"example.com"_s;
    QTest::newRow("bracketed host") << u"http://[fe80::1]:80/"_s << QString();
    QTest::newRow("no scheme separator") << u"www.example.com"_s << QString();
    QTest::newRow("any scheme has a host") << u"ftp://files.example.com/"_s << u"example.com"_s;
    QTest::newRow("one-letter name label") << u"http://x.com/"_s << QString();
    QTest::newRow("hyphen cannot lead") << u"http://-ab.com/"_s << u"ab.com"_s;
    QTest::newRow("name of 64 characters")
        << (u"http://"_s + QString(64, u'a') + u".com/"_s) << (QString(64, u'a') + u".com"_s);
    QTest::newRow("name of 65 characters keeps its tail")
        << (u"http://b"_s + QString(64, u'a') + u".com/"_s) << (QString(64, u'a') + u".com"_s);
}

void tst_LinkRules::domainOf()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(crawl::domainOf(url), expected);
}

// Splits on spaces only, so a tab stays inside a word; empty text gives no words.
void tst_LinkRules::extensionWords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("single spaces") << u"pdf doc"_s << QStringList{u"pdf"_s, u"doc"_s};
    QTest::newRow("runs of spaces and blanks at the ends")
        << u"  pdf   doc  "_s << QStringList{u"pdf"_s, u"doc"_s};
    QTest::newRow("tab stays inside a word") << u"pdf\tdoc zip"_s << QStringList{u"pdf\tdoc"_s, u"zip"_s};
    QTest::newRow("empty") << QString() << QStringList();
}

void tst_LinkRules::extensionWords()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(crawl::extensionWords(text), expected);
}

// A link matches when it ends in a dot and then a word of "pdf doc tar.gz", letter case included,
// and the dot comes right before the word. A query or fragment after the extension prevents the
// match. The tar.gz rows show the dot must stand before the whole word, and "pdf" or "tar.gz"
// alone has no such dot.
void tst_LinkRules::ignoredExtension_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("ignored");
    QTest::newRow("extension at the end") << u"http://h/a.pdf"_s << true;
    QTest::newRow("extension in capitals") << u"http://h/a.PDF"_s << false;
    QTest::newRow("query behind the extension") << u"http://h/a.pdf?x=1"_s << false;
    QTest::newRow("fragment behind the extension") << u"a.pdf#p"_s << false;
    QTest::newRow("name ending in the word without a dot") << u"http://h/apdf"_s << false;
    QTest::newRow("dot and word alone") << u".pdf"_s << true;
    QTest::newRow("word alone") << u"pdf"_s << false;
    QTest::newRow("second word") << u"x.doc"_s << true;
    QTest::newRow("word with a dot") << u"http://h/a.tar.gz"_s << true;
    QTest::newRow("word with a dot needs the dot before it") << u"http://h/atar.gz"_s << false;
    QTest::newRow("last part of a word with a dot") << u"http://h/a.gz"_s << false;
    QTest::newRow("word with a dot, the link no longer than it") << u"tar.gz"_s << false;
}

void tst_LinkRules::ignoredExtension()
{
    QFETCH(QString, link);
    QFETCH(bool, ignored);
    QCOMPARE(crawl::ignoredExtensionOf(link, crawl::extensionWords(u"pdf doc tar.gz"_s)) != nullptr, ignored);
}

// Line ends and blanks are trimmed from the whole text first. The text is then split at CRLF, CR
// or LF, so blanks inside a line and inner empty lines stay as entries.
void tst_LinkRules::ignoreUrlEntries_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("every kind of line end")
        << u"a\r\nb\rc\nd"_s << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s};
    QTest::newRow("ends are trimmed of blanks and line ends")
        << u"\r\n  a \n b\r\n\r\n"_s << QStringList{u"a "_s, u" b"_s};
    QTest::newRow("inner empty line is an entry") << u"a\n\nb"_s << QStringList{u"a"_s, QString(), u"b"_s};
    QTest::newRow("empty text has no entries") << u" \r\n "_s << QStringList();
}

void tst_LinkRules::ignoreUrlEntries()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(crawl::ignoreUrlEntries(text), expected);
}

// An entry matches a URL that starts with it, in the same letter case, so the entry without its
// trailing slash does not match. An empty entry matches every URL.
void tst_LinkRules::ignoredUrl_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("ignored");
    const QStringList folder{u"http://h.example/a/"_s};
    QTest::newRow("URL beneath the entry") << folder << u"http://h.example/a/x"_s << true;
    QTest::newRow("the entry itself") << folder << u"http://h.example/a/"_s << true;
    QTest::newRow("the entry without its slash") << folder << u"http://h.example/a"_s << false;
    QTest::newRow("other letter case") << folder << u"http://H.example/a/x"_s << false;
    QTest::newRow("bare host matches no URL with a scheme")
        << QStringList{u"h.example"_s} << u"http://h.example/"_s << false;
    QTest::newRow("leading space never matches") << QStringList{u" http://h"_s} << u"http://h/"_s << false;
    QTest::newRow("empty entry matches everything")
        << QStringList{u"x"_s, QString()} << u"http://h/"_s << true;
}

void tst_LinkRules::ignoredUrl()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, url);
    QFETCH(bool, ignored);
    QCOMPARE(crawl::ignoringEntryOf(url, entries) != nullptr, ignored);
}

QTEST_GUILESS_MAIN(tst_LinkRules)
#include "tst_linkrules.moc"
