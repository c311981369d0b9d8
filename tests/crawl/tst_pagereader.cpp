/*
 * Checks crawl::PageReader, which takes raw page bodies with give() and hands back parsed pages
 * with next() in the order they were given. Each page holds the links judged by LinkRules, the
 * resource addresses found and whether the content mask matched. The tests give several pages
 * before taking any, so per-page bases, pending() and heldBytes() are checked across a queue. They
 * also check that a bad content mask throws at its own page's next(), and that a stop flag or a
 * reader destroyed with untaken pages does not hang.
 */
#include <QTest>

#include "crawl/crawloptions.h"
#include "crawl/linkrules.h"
#include "crawl/pagereader.h"
#include "crawl/wildcardmask.h"

using namespace Qt::StringLiterals;

class tst_PageReader : public QObject
{
    Q_OBJECT

private slots:
    void pagesComeBackInOrder();
    void contentFilterErrorEndsAtItsPage();
    void stopAndEarlyEndDoNotHang();
};

namespace
{

// The URLs of the links that the rules resolved, and "-" for those they turned down.
QStringList urlsOf(const crawl::PageReader::Page &page)
{
    QStringList urls;
    // Keeps the order of page.links, so the tests compare positions as well as verdicts.
    for (const crawl::LinkRules::Decision &link : page.links)
        urls.append(link.verdict == crawl::LinkRules::Verdict::Accepted ? link.url : u"-"_s);
    return urls;
}

} // namespace

void tst_PageReader::pagesComeBackInOrder()
{
    // Each page is read against its own base, whatever pages are read around it, and what
    // is held is counted until it is taken.
    crawl::CrawlOptions options;
    options.startUrl = u"http://a.test/"_s;
    options.ignoreExtensions = u"pdf"_s;
    const crawl::LinkRules rules(options);
    const crawl::WildcardMask mask = crawl::WildcardMask::forFilter(u"needle"_s);
    const std::atomic<bool> stop{false};
    crawl::PageReader reader({&rules, crawl::LineEnds::CrLf, true, &mask, &stop});

    reader.give("<a href=\"b.html\">needle</a><img src='i.png'> <a href=x.pdf>"_ba,
                "text/html"_ba,
                u"http://a.test/dir/"_s,
                true);
    reader.give("<base href=\"http://b.test/\"><a href='c'><a href=\"mailto:x@a.test\">"_ba,
                {},
                u"http://a.test/"_s,
                true);
    reader.give("caf\xE9 <a href=\"&#x2F;d\nx#f\">needle"_ba, {}, u"http://a.test/e/f"_s, false);
    // An empty body still takes a place in the queue, so pending() counts four pages.
    reader.give({}, {}, u"http://a.test/failed"_s, true);
    QCOMPARE(reader.pending(), 4);
    // Only a lower bound is checked: the three non-empty bodies together pass 100 bytes.
    QVERIFY(reader.heldBytes() > 100);

    const crawl::PageReader::Page first = reader.next();
    QCOMPARE(urlsOf(first), (QStringList{u"http://a.test/dir/b.html"_s, u"-"_s}));
    QCOMPARE(first.resources, (std::vector<QString>{u"http://a.test/dir/i.png"_s}));
    QVERIFY(first.matchesContent);
    const crawl::PageReader::Page second = reader.next();
    QCOMPARE(urlsOf(second), (QStringList{u"http://b.test/"_s, u"-"_s, u"http://b.test/c"_s}));
    QVERIFY(!second.matchesContent);
    const crawl::PageReader::Page third = reader.next();
    QCOMPARE(urlsOf(third), QStringList{u"http://a.test/dx#f"_s}); // not asked about its content
    QVERIFY(!third.matchesContent);
    const crawl::PageReader::Page failed = reader.next();
    QVERIFY(failed.links.empty());
    QVERIFY(!failed.matchesContent);
    // Taking every page brings both counters back to zero.
    QCOMPARE(reader.pending(), 0);
    QCOMPARE(reader.heldBytes(), 0);
}

void tst_PageReader::contentFilterErrorEndsAtItsPage()
{
    const crawl::LinkRules rules(crawl::CrawlOptions{});
    // "[abc" opens a set that never closes. Building the mask does not throw here; the error only
    // surfaces when a page is tested against it.
    const crawl::WildcardMask mask = crawl::WildcardMask::forFilter(u"[abc"_s);
    const std::atomic<bool> stop{false};
    crawl::PageReader reader({&rules, crawl::LineEnds::CrLf, false, &mask, &stop});
    // Given with false, this page is read without the mask, so its one link comes back.
    reader.give("<a href=\"http://a.test/\">"_ba, {}, u"http://a.test/"_s, false);
    reader.give("text"_ba, {}, u"http://a.test/"_s, true);
    QCOMPARE(reader.next().links.size(), size_t(1));
    // This page asked for the content test, so its next() throws InvalidMaskError.
    QVERIFY_THROWS_EXCEPTION(crawl::InvalidMaskError, reader.next());
}

void tst_PageReader::stopAndEarlyEndDoNotHang()
{
    // A stopped run still gets every page it gave (with what was read of it), and a reader
    // that ends with pages given and not taken ends at once.
    const crawl::LinkRules rules(crawl::CrawlOptions{});
    std::atomic<bool> stop{false};
    // 200000 copies of one link make a body long enough that a stop set beforehand is seen before
    // every link is read, so fewer than 200000 come back.
    const QByteArray large = QByteArray("<a href=\"http://a.test/\">").repeated(200000);
    {
        // With no mask, the content test is turned off by passing false beside it.
        crawl::PageReader reader({&rules, crawl::LineEnds::AsTheyStand, true, nullptr, &stop});
        stop.store(true);
        reader.give(large, {}, u"http://a.test/"_s, false);
        QVERIFY(reader.next().links.size() < 200000);
    }
    // Cleared so the second reader is not stopped.
    stop.store(false);
    crawl::PageReader reader({&rules, crawl::LineEnds::AsTheyStand, true, nullptr, &stop});
    // Eight large pages are given and none taken; leaving scope at the end of the test must end
    // the reader at once.
    for (int page = 0; page < 8; ++page)
        reader.give(large, {}, u"http://a.test/"_s, false);
}

QTEST_GUILESS_MAIN(tst_PageReader)
#include "tst_pagereader.moc"
