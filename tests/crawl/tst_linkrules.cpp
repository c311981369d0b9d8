#include <QTest>

#include "crawl/linkrules.h"

using namespace Qt::StringLiterals;

class tst_LinkRules : public QObject
{
    Q_OBJECT

private slots:
    void resolveLink_data();
    void resolveLink();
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

void tst_LinkRules::resolveLink_data()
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
    const QString page = u"{{S}}://{{H}}/a/b/p.html"_s;
    const QList<Row> rows = {
        {"root-relative link goes behind the site root", u"/x.html"_s, page, u"{{S}}://{{H}}/x.html"_s},
        {"network-path link is taken as a path", u"//c/x.js"_s, page, u"{{S}}://{{H}}//c/x.js"_s},
        {"dot is the page's folder", u"."_s, page, u"{{S}}://{{H}}/a/b/"_s},
        {"two dots climb one folder", u".."_s, page, u"{{S}}://{{H}}/a/"_s},
        {"two dots and slash climb one folder", u"../"_s, page, u"{{S}}://{{H}}/a/"_s},
        {"parent file", u"../x.html"_s, page, u"{{S}}://{{H}}/a/x.html"_s},
        {"link above the root stays at root", u"../../../../x.html"_s, page, u"{{S}}://{{H}}/x.html"_s},
        {"dot segment goes", u"./x.html"_s, page, u"{{S}}://{{H}}/a/b/x.html"_s},
        {"dot then two dots climb one folder", u"./../x.html"_s, page, u"{{S}}://{{H}}/a/x.html"_s},
        {"dot segments in the path go, in the query they stay",
         u"y/./z/../x.html?p=/./"_s,
         page,
         u"{{S}}://{{H}}/a/b/y/x.html?p=/./"_s},
        {"dot segments of the page go too",
         u"x.html"_s,
         u"{{S}}://{{H}}/a/./b/../p.html"_s,
         u"{{S}}://{{H}}/a/x.html"_s},
        {"relative file", u"x.html"_s, page, u"{{S}}://{{H}}/a/b/x.html"_s},
        {"query alone goes behind the folder", u"?q=1"_s, page, u"{{S}}://{{H}}/a/b/?q=1"_s},
        {"fragment alone goes behind the folder", u"#top"_s, page, u"{{S}}://{{H}}/a/b/#top"_s},
        {"empty link is the page's folder", QString(), page, u"{{S}}://{{H}}/a/b/"_s},
        {"mailto is taken as a relative path", u"mailto:m"_s, page, u"{{S}}://{{H}}/a/b/mailto:m"_s},
        {"absolute http link stays", u"http://other.example/z"_s, page, u"http://other.example/z"_s},
        {"absolute https link stays", u"https://other.example/z"_s, page, u"https://other.example/z"_s},
        {"scheme in capitals is relative",
         u"HTTP://other.example/z"_s,
         page,
         u"{{S}}://{{H}}/a/b/HTTP://other.example/z"_s},
        {"javascript in capitals is relative",
         u"JavaScript:go()"_s,
         page,
         u"{{S}}://{{H}}/a/b/JavaScript:go()"_s},
        {"page without path", u"x.html"_s, u"{{S}}://{{H}}"_s, u"{{S}}://{{H}}/x.html"_s},
        {"page with a lone slash", u"x.html"_s, u"{{S}}://{{H}}/"_s, u"{{S}}://{{H}}/x.html"_s},
        {"page without trailing slash", u"x.html"_s, u"{{S}}://{{H}}/a/b"_s, u"{{S}}://{{H}}/a/x.html"_s},
        {"two dots on a bare host give the root", u".."_s, u"{{S}}://{{H}}"_s, u"{{S}}://{{H}}/"_s},
        {"root-relative link on a page with a query behind the host",
         u"/x"_s,
         u"{{S}}://{{H}}?a=b"_s,
         u"{{S}}://{{H}}?a=b/x"_s},
        {"three dots are a name", u".../x"_s, page, u"{{S}}://{{H}}/a/b/.../x"_s},
        {"every leading two dots climb", u"../..x"_s, page, u"{{S}}://{{H}}/x"_s},
        {"port and user information stay in the root",
         u"/x"_s,
         u"{{S}}://u:p@{{H}}:8080/a/p"_s,
         u"{{S}}://u:p@{{H}}:8080/x"_s},
    };
    for (const char *scheme : {"http", "https"}) {
        const auto fill = [scheme](QString text) {
            return text.replace(u"{{S}}"_s, QLatin1StringView(scheme))
                .replace(u"{{H}}"_s, u"www.h.example"_s);
        };
        for (const Row &row : rows)
            QTest::addRow("%s: %s", scheme, row.name)
                << fill(row.link) << fill(row.page) << fill(row.expected);
    }
    QTest::newRow("start link stays as typed")
        << u"http://www.h.example/a#x"_s << QString() << u"http://www.h.example/a#x"_s;
    QTest::newRow("start link loses its dot segments")
        << u"http://h/a/../b"_s << QString() << u"http://h/b"_s;
    QTest::newRow("start text without scheme stays")
        << u"httpwww.h.example"_s << QString() << u"httpwww.h.example"_s;
    QTest::newRow("page that is no URL leaves relative links")
        << u"x.html"_s << u"ftp://h/a/"_s << u"x.html"_s;
    QTest::newRow("dot on a page without slash is empty") << u"."_s << u"nourl"_s << QString();
}

void tst_LinkRules::resolveLink()
{
    QFETCH(QString, link);
    QFETCH(QString, page);
    QFETCH(QString, expected);
    QCOMPARE(crawl::resolveLink(link, page), expected);
}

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

void tst_LinkRules::siteRoot_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("path is cut") << u"http://h.example/a/b"_s << u"http://h.example"_s;
    QTest::newRow("https path is cut") << u"https://h.example/a/b"_s << u"https://h.example"_s;
    QTest::newRow("bare host stays") << u"http://h.example"_s << u"http://h.example"_s;
    QTest::newRow("one trailing slash goes") << u"http://h.example/"_s << u"http://h.example"_s;
    QTest::newRow("query behind the host stays") << u"http://h.example?q=/x/"_s << u"http://h.example?q="_s;
    QTest::newRow("query without slash stays whole")
        << u"http://h.example?q=1"_s << u"http://h.example?q=1"_s;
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
    QCOMPARE(crawl::hasIgnoredExtension(link, crawl::extensionWords(u"pdf doc tar.gz"_s)), ignored);
}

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
    QCOMPARE(crawl::isIgnoredUrl(url, entries), ignored);
}

QTEST_GUILESS_MAIN(tst_LinkRules)
#include "tst_linkrules.moc"
