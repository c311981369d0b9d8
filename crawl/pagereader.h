#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QString>

#include "crawl/linkrules.h"
#include "crawl/pagedecoder.h"

namespace crawl
{

class WildcardMask;

// Reads the pages of a run on a thread of its own, ahead of their visit: decodes each body
// (decodePage()), finds its base (findBaseHref(), LinkRules::pageBase()), its link texts
// (scanPage()) and what the link rules that look at a link and its base alone make of each
// (LinkRules::resolve()), with Settings::findsResources the URLs of its resources
// (scanResources(), LinkRules::resourceUrl()), and, when asked, whether its text matches
// the content filter. What a page holds depends on its body alone, so the run gets the same
// pages as if it read each one at its visit, while its own thread offers the links of the
// page before.
//
// Pages come back from next() in the order they were given. A next() that has to wait
// returns once a few pages are read, or all of those given, so that the two threads do not
// take turns page by page. The bodies given and not yet taken back are counted by
// heldBytes(), so that the run can bound what it reads ahead.
// The stop flag ends the reading of a page early, as it ends a scan; destroying the reader
// ends its thread and drops what it had not handed back.
// Tested by: tst_pagereader, tst_crawlrun
class PageReader
{
public:
    struct Settings
    {
        const LinkRules *rules = nullptr; // whose resolve() the reader's thread asks
        LineEnds lineEnds = LineEnds::AsTheyStand;
        bool findsResources = false;
        const WildcardMask *contentMask = nullptr; // used by the reader's thread alone
        const std::atomic<bool> *stop = nullptr;
    };

    struct Page
    {
        // Each link of the page, in page order, as LinkRules::resolve() judged it against
        // the page's base.
        std::vector<LinkRules::Decision> links;
        std::vector<QString> resources; // the URLs of its resources, in page order
        bool matchesContent = false;
    };

    explicit PageReader(Settings settings);
    ~PageReader();
    PageReader(const PageReader &) = delete;
    PageReader &operator=(const PageReader &) = delete;

    // Lines up BODY (with its CONTENT_TYPE) for reading; PAGE_URL is the address it came
    // from, which its links are relative to. With MATCHES_CONTENT the content filter reads
    // its text.
    void give(QByteArray body, QByteArray contentType, QString pageUrl, bool matchesContent);
    // The page given first of those not yet taken, once it is read. Rethrows what its
    // reading threw past its decoding: InvalidMaskError from the content filter.
    Page next();
    // Hands a page taken back, once visited, to the reader's thread, which frees its room:
    // memory is given back fastest by the thread that took it.
    void recycle(Page page);
    // The pages given and not yet taken.
    qsizetype pending() const;
    // The bytes of the bodies given and not yet taken.
    qint64 heldBytes() const;

private:
    struct Job
    {
        QByteArray body;
        QByteArray contentType;
        QString pageUrl;
        bool matchesContent = false;
    };
    struct Done
    {
        Page page;
        std::exception_ptr error;
    };

    // The pages read that wake a next() that waits, unless fewer are left to read.
    static constexpr std::size_t WakeBatch = 4;

    void run();
    bool wakesCaller() const;
    Done read(Job job) const;

    const Settings m_settings;
    std::atomic<bool> m_quit{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_jobGiven;
    std::condition_variable m_pageRead;
    std::deque<Job> m_jobs;
    std::deque<Done> m_done;
    std::vector<Page> m_recycled;
    std::deque<qint64> m_bytes; // of each page given and not yet taken, in order
    qint64 m_heldBytes = 0;     // their sum
    std::thread m_thread;
};

} // namespace crawl
