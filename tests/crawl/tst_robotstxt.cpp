/*
 * Checks crawl::RobotsTxt: parse() builds it from a robots.txt body and an agent string, then
 * allows() judges a path and crawlDelay() gives the delay. Rows cover how groups are picked for
 * the agent, how the longest matching rule decides, star and dollar patterns, percent encoding and
 * the objects built without a file. The last test also sets a large file of backtracking patterns
 * against a path they never match.
 */
#include <QTest>

#include "crawl/robotstxt.h"

using namespace Qt::StringLiterals;

class tst_RobotsTxt : public QObject
{
    Q_OBJECT

private slots:
    void allows_data();
    void allows();
    void crawlDelay_data();
    void crawlDelay();
    void withoutRules();
};

namespace
{

// Given whole to parse(). The rows expect a group to apply when its User-agent value, in any case,
// names one of the words in this string, as two different words do below.
const QString Agent = u"Mozilla/5.0 (compatible; Trawlix/3.2; +http://www.zelmora.example/)"_s;

} // namespace

void tst_RobotsTxt::allows_data()
{
    QTest::addColumn<QByteArray>("robots");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("allowed");

    // Three groups: the star group, one naming a word from the agent, and one for another agent
    // that disallows everything.
    const QByteArray groups = "User-agent: *\nDisallow: /private\n\n"
                              "User-agent: trawlix\nDisallow: /mine\n\n"
                              "User-agent: otherbot\nDisallow: /\n";
    QTest::newRow("the group that names the agent, in any case") << groups << QByteArray("/mine/x") << false;
    // Once a group names the agent, the star group is ignored, so /private is allowed.
    QTest::newRow("and not the star group then") << groups << QByteArray("/private") << true;
    QTest::newRow("another agent's group counts for nothing") << groups << QByteArray("/other") << true;
    QTest::newRow("the star group when none names the agent")
        << QByteArray("User-agent: otherbot\nDisallow: /\nUser-agent: *\nDisallow: /private\n")
        << QByteArray("/private/a") << false;
    // Rules from every group that names the agent are merged, so the second group's /b applies.
    QTest::newRow("groups that name the agent are taken together")
        << QByteArray("User-agent: trawlix\nDisallow: /a\nUser-agent: Mozilla\nDisallow: /b\n")
        << QByteArray("/b") << false;
    // Consecutive User-agent lines open one group that shares the rules after them.
    QTest::newRow("lines of agents share their rules")
        << QByteArray("User-agent: x\nUser-agent: Trawlix\nDisallow: /x\n") << QByteArray("/x") << false;
    QTest::newRow("a rule before any group belongs to none")
        << QByteArray("Disallow: /\n") << QByteArray("/a") << true;
    // Rules are prefixes, so /dir covers /directory.
    QTest::newRow("prefix match") << QByteArray("User-agent: *\nDisallow: /dir\n") << QByteArray("/directory")
                                  << false;
    QTest::newRow("case-sensitive paths")
        << QByteArray("User-agent: *\nDisallow: /Dir\n") << QByteArray("/dir") << true;
    // The matching rules are /a (2 characters) and /a/b (4), so the longer Allow decides.
    QTest::newRow("the longest rule wins")
        << QByteArray("User-agent: *\nDisallow: /a\nAllow: /a/b\n") << QByteArray("/a/b/c") << true;
    QTest::newRow("the longest rule wins, whichever comes first")
        << QByteArray("User-agent: *\nAllow: /a\nDisallow: /a/b\n") << QByteArray("/a/b/c") << false;
    // Both rules are 2 characters long; on a tie, Allow wins.
    QTest::newRow("allow wins a tie")
        << QByteArray("User-agent: *\nDisallow: /a\nAllow: /a\n") << QByteArray("/a") << true;
    QTest::newRow("a star matches any run")
        << QByteArray("User-agent: *\nDisallow: /*.pdf\n") << QByteArray("/docs/x.pdf?v=1") << false;
    // $ anchors at the end of the URL, and "?v=1" follows .pdf, so the rule does not match.
    QTest::newRow("a dollar ends the URL")
        << QByteArray("User-agent: *\nDisallow: /*.pdf$\n") << QByteArray("/docs/x.pdf?v=1") << true;
    QTest::newRow("a dollar at the end matches the end")
        << QByteArray("User-agent: *\nDisallow: /*.pdf$\n") << QByteArray("/docs/x.pdf") << false;
    // A first star that stops at the first x fails at the end; the match needs / then x, a, then
    // xbxa for the second star, then the final b at the end.
    QTest::newRow("stars that must backtrack")
        << QByteArray("User-agent: *\nDisallow: /*a*b$\n") << QByteArray("/xaxbxab") << false;
    QTest::newRow("a query is part of the URL")
        << QByteArray("User-agent: *\nDisallow: /*?sort=\n") << QByteArray("/list?sort=up&page=2") << false;
    // An empty Disallow value matches no path.
    QTest::newRow("an empty disallow allows everything")
        << QByteArray("User-agent: *\nDisallow:\n") << QByteArray("/anything") << true;
    QTest::newRow("slash disallows everything")
        << QByteArray("User-agent: *\nDisallow: /\n") << QByteArray("/") << false;
    // /robots.txt is exempt even from Disallow: /.
    QTest::newRow("robots.txt itself is always allowed")
        << QByteArray("User-agent: *\nDisallow: /\n") << QByteArray("/robots.txt") << true;
    // Text after # is dropped, blanks around the colon and the value are trimmed, CR LF ends lines
    // and keys match in any case.
    QTest::newRow("comments, blanks, CR LF and key case")
        << QByteArray("# site rules\r\nUSER-AGENT : * # all\r\n  DISALLOW :  /x  # not x\r\n")
        << QByteArray("/x/y") << false;
    // %7E encodes the unreserved ~, so the rule matches the literal ~ in the path.
    QTest::newRow("an encoded unreserved character is the character")
        << QByteArray("User-agent: *\nDisallow: /%7Euser\n") << QByteArray("/~user/a") << false;
    // The rule's raw UTF-8 bytes match their percent-encoded form written in lower-case hex.
    QTest::newRow("non-ASCII in a rule matches its encoding")
        << QByteArray("User-agent: *\nDisallow: /caf\xC3\xA9\n") << QByteArray("/caf%c3%a9/menu") << false;
    // A Sitemap line between User-agent and Disallow does not end the group.
    QTest::newRow("other lines keep the group")
        << QByteArray("User-agent: *\nSitemap: /s.xml\nDisallow: /x\n") << QByteArray("/x") << false;
}

void tst_RobotsTxt::allows()
{
    QFETCH(QByteArray, robots);
    QFETCH(QByteArray, path);
    QFETCH(bool, allowed);
    QCOMPARE(crawl::RobotsTxt::parse(robots, Agent).allows(path), allowed);
}

void tst_RobotsTxt::crawlDelay_data()
{
    QTest::addColumn<QByteArray>("robots");
    QTest::addColumn<int>("delayMs"); // -1: none
    QTest::newRow("none") << QByteArray("User-agent: *\nDisallow: /x\n") << -1;
    QTest::newRow("seconds") << QByteArray("User-agent: *\nCrawl-delay: 2\n") << 2000;
    // Seconds become milliseconds, fractions included: 0.5 gives 500.
    QTest::newRow("a fraction") << QByteArray("User-agent: *\nCrawl-delay: 0.5\n") << 500;
    // A delay in another agent's group does not apply.
    QTest::newRow("another agent's") << QByteArray("User-agent: otherbot\nCrawl-delay: 9\n") << -1;
    QTest::newRow("not a number") << QByteArray("User-agent: *\nCrawl-delay: soon\n") << -1;
}

void tst_RobotsTxt::crawlDelay()
{
    QFETCH(QByteArray, robots);
    QFETCH(int, delayMs);
    const std::optional<std::chrono::milliseconds> delay =
        crawl::RobotsTxt::parse(robots, Agent).crawlDelay();
    QCOMPARE(delay ? int(delay->count()) : -1, delayMs);
}

void tst_RobotsTxt::withoutRules()
{
    // A default-built RobotsTxt allows every path.
    QVERIFY(crawl::RobotsTxt().allows("/anything"));
    QVERIFY(!crawl::RobotsTxt::disallowingAll().allows("/anything"));
    // Even the object that disallows all still allows /robots.txt.
    QVERIFY(crawl::RobotsTxt::disallowingAll().allows("/robots.txt"));
    // Half a megabyte of rules that never match is read in time that grows with its size.
    QByteArray many = "User-agent: *\n";
    // Each line is 25 bytes, so about 20000 rules are parsed. A path of 200 a's with no b matches
    // none of them, and each must be rejected without trying every way to split the a's among the
    // five stars.
    while (many.size() < 500 * 1024)
        many += "Disallow: /*a*a*a*a*a*b$\n";
    QVERIFY(crawl::RobotsTxt::parse(many, Agent).allows("/" + QByteArray(200, 'a')));
}

QTEST_GUILESS_MAIN(tst_RobotsTxt)
#include "tst_robotstxt.moc"
