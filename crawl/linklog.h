#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>

#include "crawl/segmentedrows.h"

namespace crawl
{

// Every place a link stands: for each visited page, the set of links found on it, so that
// each link knows every page it stands on, not only the first. A link is a target: a
// full-list entry, or one of the run's checked links (outside links and page resources),
// as LinkLog::pageTarget() and LinkLog::checkTarget() number them.
//
// A page's targets are kept sorted, each as the varint of its distance from the one
// before, in blocks that never move: a link that a site's pages all carry costs a byte or
// two on each. The run's thread adds a page's links and publishes the page once they are
// all in; any thread reads the published pages without a lock.
// Tested by: tst_crawlrun, tst_crawlfile
class LinkLog
{
public:
    using Target = quint64;
    static Target pageTarget(qsizetype entry) { return Target(entry) << 1; }
    static Target checkTarget(qsizetype check) { return (Target(check) << 1) | 1; }

    // A log of up to CAPACITY pages, each full-list entries and checks below CAPACITY.
    explicit LinkLog(qsizetype capacity);
    LinkLog(const LinkLog &) = delete;
    LinkLog &operator=(const LinkLog &) = delete;

    // Writer side: a link of the page being visited; the same one again counts once.
    void add(Target target) { m_current.push_back(target); }
    // The links of the page being visited are all in: they become the page's, the next
    // one of pages().
    void endPage();
    // A stop cut the page being visited short: its links so far go.
    void dropPage() { m_current.clear(); }
    // The next page's links as encodedPage() gave them, for a run taken up again; false
    // when they cannot be read or name a target beyond the capacity, and the page then has
    // none.
    bool restorePage(QByteArrayView encoded);

    // Reader side, from any thread.
    qsizetype pages() const { return m_pages.load(std::memory_order_acquire); }
    // On how many published pages TARGET stands.
    quint32 count(Target target) const;
    // The published pages on which TARGET stands, in list order.
    std::vector<qsizetype> pagesWith(Target target) const;
    // The targets of a published PAGE, in their order.
    std::vector<Target> targetsOf(qsizetype page) const;
    // PAGE's links as a crawl file keeps them.
    QByteArray encodedPage(qsizetype page) const;

private:
    QByteArrayView pageBytes(qsizetype page) const;
    void publish(QByteArrayView encoded, const std::vector<Target> &targets);

    const qsizetype m_capacity;
    std::atomic<qsizetype> m_pages{0};
    SegmentedRows<const char *> m_pageData; // a varint of the length, then the bytes
    SegmentedCounts m_pageCounts;           // by entry
    SegmentedCounts m_checkCounts;          // by check
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_free = nullptr;
    const char *m_end = nullptr;
    std::vector<Target> m_current;
    QByteArray m_encoded; // the writer's room for a page's bytes
};

} // namespace crawl
