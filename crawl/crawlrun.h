#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "crawl/crawloptions.h"
#include "crawl/fetchreport.h"
#include "crawl/linkrules.h"
#include "crawl/liveoptions.h"
#include "crawl/pagefetcher.h"
#include "crawl/pagereader.h"
#include "crawl/urllist.h"
#include "crawl/wildcardmask.h"

namespace crawl
{

// The error that ends a run whose full list cannot take one more link.
class UrlListFullError : public std::runtime_error
{
public:
    explicit UrlListFullError(qsizetype capacity);
};

// One crawl run: its captured options, its two lists and its stop flag. collect() runs
// on one thread (the worker's, or trawlix-crawl's main thread) and appends to the lists
// there; the window reads the lists, progress() and stopRequested() from its own thread.
// Owned through a shared_ptr by the worker and by the window, which goes on showing the
// lists after the worker has gone. A run is used once.
// Tested by: tst_crawlrun
class CrawlRun
{
public:
    // LIST_CAPACITY bounds the two lists; the run ends with an error when the full list
    // is full and one more link is to be listed.
    CrawlRun(CrawlOptions options,
             std::shared_ptr<const LiveOptions> live,
             qsizetype listCapacity = UrlList::MaxCapacity);
    ~CrawlRun();
    CrawlRun(const CrawlRun &) = delete;
    CrawlRun &operator=(const CrawlRun &) = delete;

    // The run, on the calling thread: offers the start URL to the link rules, then visits the full list's
    // entries in list order, each page's links going through offerLink, until the list is exhausted, the stop
    // flag is seen or, without Recursive URL Scan, after the first page. Throws InvalidMaskError for an
    // ill-formed filter text at the first match that uses it, and UrlListFullError when a
    // link is to be listed in a full list, which ends the run.
    //
    // While the run visits entry K, the entries after it that are listed already, up to
    // K + connections - 1, are being fetched, and those that have arrived are read (decoded,
    // scanned, matched against the content filter) on a thread of their own (PageReader);
    // a page's links are offered and its URL filtered only when its turn comes, so both
    // lists, and their order, are those of one fetch at a time, whatever the timing.
    // Nothing is fetched that is not listed, and without Recursive URL Scan only the start
    // page is. A run that ends early (a stop, an error) drops the pages it fetched ahead. A
    // listed URL deeper than Max Depth is not fetched (its row says so), and the run ends,
    // as a stop does, once the full list holds Max URLs entries.
    //
    // A page's links are resolved against its base: its <base href>, else the URL its
    // redirects reached, else its own. The start page follows every redirect, and where it
    // leads becomes the scope's reference; any other page follows a redirect only into the
    // scope, and a redirect out of it ends its fetch (RedirectRefused).
    void collect();

    // Any thread. A running transfer ends within about a tenth of a second, also while
    // connecting; the run then finishes its turn (the content filter sees the part of the
    // page that had arrived) and ends.
    void requestStop();
    bool stopRequested() const { return m_stopRequested.load(std::memory_order_acquire); }
    // Any thread: the full list reached Max URLs, which ended the run as a stop does; such a
    // run has ended by itself.
    bool urlLimitReached() const { return m_urlLimitReached.load(std::memory_order_acquire); }

    // Any thread: the pages whose links have all been offered, in list order: where a run
    // that takes this one up begins.
    qsizetype visitedPages() const { return m_visitedPages.load(std::memory_order_acquire); }

    // Before collect(), for a run that takes up an earlier run of the same options: that
    // run's full list, filtered list (as entries of the full list) and report rows, and how
    // many pages it had visited, from which collect() goes on instead of offering the start
    // URL. A page whose links were offered in part is visited again: its links must not be
    // restored, nor its row, nor what the content filter made of it. SCOPE_REFERENCE is
    // where the start URL had led.
    bool restoreUrl(const QString &url) { return m_fullList.append(url); }
    bool restoreFiltered(qsizetype entry) { return m_filteredList.appendEntry(entry); }
    void restoreReportRow(const FetchReport::StoredRow &row) { m_report.appendStored(row); }
    // The links of the next visited page, as FetchReport::links() encoded them.
    bool restorePageLinks(QByteArrayView encoded) { return m_report.links().restorePage(encoded); }
    // A check listed on a visited page, and the rows of the first ones that had ended; the
    // others are checked again.
    void restoreCheck(const QString &url, RowKind kind, qsizetype referrer)
    {
        m_report.listCheck(url, kind, referrer);
    }
    void restoreCheckRow(const FetchReport::StoredRow &row) { m_report.appendStoredCheck(row); }
    void restorePosition(qsizetype visitedPages, const QStringList &scopeReferences);
    bool isResumed() const { return m_resumed; }

    const UrlList &fullList() const { return m_fullList; }         // the work queue and result
    const UrlList &filteredList() const { return m_filteredList; } // the result of the filters
    const FetchReport &report() const { return m_report; }         // a row for every page visited

    struct Progress
    {
        qsizetype total = -1;      // the full list's count; -1 until the first turn
        QString loading;           // the page being visited: fetched, filtered and scanned
        int transfersInFlight = 0; // pages being fetched at this moment
        // While the page being visited waits for the time its server asked for (a 429 or
        // 503 with Retry-After): the seconds left, rounded up, for "Waiting N s: the
        // server asked to slow down". 0 otherwise.
        int waitSeconds = 0;
        // The wait is the one the site's robots.txt asks for (Crawl-delay): "Waiting N s:
        // robots.txt asks for a delay".
        bool waitForRobots = false;
        // Once the start URL has redirected to another site: "Scope: HOST (the start URL
        // redirects)". Empty otherwise.
        QString scopeNote;
    };
    // Any thread: "Total URLs: " and "Loading: " as of the last turn step, the transfers
    // and the wait as of the last change.
    Progress progress() const;

    // Run's thread: a stop cut a transfer short (the window returns to idle at once).
    std::function<void()> onTransferAborted;
    // Run's thread: after each append to the full list.
    std::function<void(const QString &url)> onAppended;
    // Run's thread: after each change of progress(), and while the run waits for the time
    // a server asked for, several times a second.
    std::function<void()> onProgress;

    // Adds a link to the full list when the link rules accept it (LinkRules::judge()),
    // found on a page whose base is BASE (empty: LINK_TEXT is the start link), then runs the
    // URL filter. A link that a full list cannot take is neither listed nor filtered:
    // UrlListFullError. A link found on the page being visited is noted as standing there,
    // and one that only the scope keeps off the list is listed for a check when the run
    // checks outside links.
    void offerLink(QStringView linkText, const QString &base);

    // The scope's references: the start URLs, or where they redirected.
    QStringList scopeReferences() const;
    // Any thread: how many of the full list's first entries are start URLs.
    qsizetype startEntries() const { return m_startEntryCount.load(std::memory_order_acquire); }

    // How the link rules of a crawl with OPTIONS and LIVE treat LINK found on PAGE (empty:
    // LINK is the start link), without fetching anything: a line for each rule in the
    // order the crawl applies them, with its outcome ("Ignore Extensions: ends with '.pdf'
    // → rejected"), up to the rule that rejects the link or to "listed as URL", then what
    // the URL filter makes of it. The same rules as the crawl's offerLink(). LISTED, when
    // given, is the full list that the duplicate test looks at (a running crawl's, which
    // may be growing on another thread); without it, as in a crawl, the start URL is
    // offered first and PAGE is listed, so a link to either is "listed already", and a
    // first line says so when the start URL itself is not listed. An ill-formed filter
    // text gives its message as the last line.
    // Tested by: tst_crawlrun, tst_trawlixcrawl
    static QStringList explainLink(const CrawlOptions &options,
                                   const LiveOptions::Values &live,
                                   const QString &link,
                                   const QString &page,
                                   const UrlList *listed = nullptr);

    // URL filter check: puts a URL just appended to the full list on the filtered list when
    // it matches the URL filter and no content filter is set.
    void checkUrlFilter(const QString &url, QStringList *trace = nullptr);

private:
    void refreshLiveOptions();
    void setProgress(qsizetype total, const QString *loading);
    // Visits the entry at m_visitIndex: its row of the report from FETCHED (null: deeper
    // than Max Depth, not fetched), then the page that READER read from it, filtered by its
    // content and its links offered (m_visiting once the first may be).
    void visitPage(const PageFetcher::Result *fetched, PageReader &reader);
    // A link of the page being visited, as LinkRules::resolve() left it, through the rest
    // of the rules, as offerLink() does.
    void offerResolvedLink(const LinkRules::Decision &resolved);
    // What offerLink() does with what the rules decided.
    void takeDecision(const LinkRules::Decision &decision);
    // Lists the resources of the page being visited, at URLS, for their checks.
    void offerResources(const std::vector<QString> &urls);
    // Finds which entries hold the start URLs, offered or restored: the scope reference
    // that each one's redirects move.
    void findStartEntries();
    void moveScopeReference(qsizetype index, const QString &url);

    const CrawlOptions m_options;
    const std::shared_ptr<const LiveOptions> m_live;
    const WildcardMask m_urlMask;
    const WildcardMask m_contentMask;
    LinkRules m_rules;

    // The run's own copy of the live options, refreshed when their generation moves on.
    quint64 m_liveGeneration = ~quint64(0);
    LiveOptions::Values m_liveValues;

    qint64 m_visitIndex = 0; // the full-list entry whose page is crawled
    QString m_pageUrl;       // the full-list entry at m_visitIndex
    bool m_visiting = false; // links offered now stand on the page being visited
    std::atomic<qsizetype> m_visitedPages{0};
    bool m_resumed = false;
    QHash<qsizetype, qsizetype> m_startReference; // the reference index of each start entry
    std::atomic<qsizetype> m_startEntryCount{0};

    UrlList m_fullList;
    UrlList m_filteredList;
    FetchReport m_report;
    std::atomic<bool> m_stopRequested{false};
    std::atomic<bool> m_urlLimitReached{false};

    // Guards the scope's references in m_rules while they move: the fetcher's thread reads
    // them to judge a redirect.
    QMutex m_scopeMutex;
    mutable QMutex m_mutex; // guards m_progress, m_fetcher and m_scopeReferences
    QStringList m_scopeReferences;
    Progress m_progress;
    PageFetcher *m_fetcher = nullptr;
};

} // namespace crawl
