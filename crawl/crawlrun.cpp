#include "crawl/crawlrun.h"

#include <algorithm>
#include <deque>

#include <QScopeGuard>

#include "crawl/pagefetcher.h"
#include "crawl/urltext.h"

using namespace Qt::StringLiterals;

namespace crawl
{

UrlListFullError::UrlListFullError(qsizetype capacity)
    : std::runtime_error(
        u"The Full URL List is full: it cannot take more than %1 URLs."_s.arg(capacity).toStdString())
{
}

CrawlRun::CrawlRun(CrawlOptions options, std::shared_ptr<const LiveOptions> live, qsizetype listCapacity)
    : m_options(std::move(options))
    , m_live(live ? std::move(live) : std::make_shared<const LiveOptions>())
    , m_urlMask(WildcardMask::forFilter(m_options.urlFilter))
    , m_contentMask(WildcardMask::forFilter(m_options.contentFilter))
    , m_rules(m_options)
    , m_fullList(listCapacity)
    , m_filteredList(m_fullList, listCapacity)
    , m_report(m_fullList)
    , m_scopeReferences(m_rules.scopeReferences())
{
}

CrawlRun::~CrawlRun() = default;

void CrawlRun::requestStop()
{
    m_stopRequested.store(true, std::memory_order_release);
    QMutexLocker locker(&m_mutex);
    if (m_fetcher)
        m_fetcher->wakeUp();
}

CrawlRun::Progress CrawlRun::progress() const
{
    QMutexLocker locker(&m_mutex);
    return m_progress;
}

QStringList CrawlRun::scopeReferences() const
{
    QMutexLocker locker(&m_mutex);
    return m_scopeReferences;
}

void CrawlRun::setProgress(qsizetype total, const QString *loading)
{
    {
        QMutexLocker locker(&m_mutex);
        m_progress.total = total;
        if (loading)
            m_progress.loading = *loading;
    }
    if (onProgress)
        onProgress();
}

void CrawlRun::refreshLiveOptions()
{
    const quint64 generation = m_live->generation();
    if (generation == m_liveGeneration)
        return;
    m_liveGeneration = generation;
    m_liveValues = m_live->values();
}

void CrawlRun::restorePosition(qsizetype visitedPages, const QStringList &scopeReferences)
{
    m_resumed = true;
    m_visitedPages.store(std::min(visitedPages, m_fullList.size()), std::memory_order_release);
    const QStringList starts = m_rules.scopeReferences();
    for (qsizetype index = 0; index < std::min(starts.size(), scopeReferences.size()); ++index) {
        if (!scopeReferences[index].isEmpty() && scopeReferences[index] != starts[index])
            moveScopeReference(index, scopeReferences[index]);
    }
}

void CrawlRun::moveScopeReference(qsizetype index, const QString &url)
{
    const QString site = siteRoot(m_rules.scopeReferences().value(index));
    {
        QMutexLocker locker(&m_scopeMutex);
        m_rules.setScopeReference(index, url);
    }
    QMutexLocker locker(&m_mutex);
    m_scopeReferences = m_rules.scopeReferences();
    if (siteRoot(url) != site && m_progress.scopeNote.isEmpty())
        m_progress.scopeNote = u"Scope: %1 (the start URL redirects)"_s.arg(hostOf(url));
}

void CrawlRun::findStartEntries()
{
    // The start links are listed first, in their order; one that the rules drop, or that
    // another one listed already, holds no entry of its own.
    const QStringList starts = QStringList{m_options.startUrl} + m_options.moreStartUrls;
    const UrlList none(1);
    m_startReference.clear();
    qsizetype count = 0;
    for (qsizetype index = 0; index < starts.size(); ++index) {
        const LinkRules::Decision decision =
            m_rules.judge(starts[index], LinkSource::StartUrl, QString(), m_liveValues, none);
        const qsizetype entry = m_fullList.indexOf(decision.url);
        if (decision.verdict == LinkRules::Verdict::Accepted && entry >= 0 && entry < starts.size()
            && !m_startReference.contains(entry)) {
            m_startReference.insert(entry, index);
            count = std::max(count, entry + 1);
        }
    }
    m_startEntryCount.store(count, std::memory_order_release);
}

void CrawlRun::offerLink(QStringView linkText, const QString &base)
{
    refreshLiveOptions();
    takeDecision(m_rules.judge(
        linkText, base.isEmpty() ? LinkSource::StartUrl : LinkSource::Page, base, m_liveValues, m_fullList));
}

void CrawlRun::offerResolvedLink(const LinkRules::Decision &resolved)
{
    if (resolved.verdict != LinkRules::Verdict::Accepted)
        return; // no web link, or an ignored extension: nothing to note
    refreshLiveOptions();
    takeDecision(m_rules.judgeResolved(resolved.url, m_liveValues, m_fullList));
}

void CrawlRun::takeDecision(const LinkRules::Decision &decision)
{
    switch (decision.verdict) {
    case LinkRules::Verdict::Accepted:
        break;
    case LinkRules::Verdict::Duplicate:
        if (m_visiting)
            m_report.links().add(LinkLog::pageTarget(m_fullList.indexOf(decision.url)));
        return;
    case LinkRules::Verdict::OutOfScope:
        if (m_visiting && m_options.checkOutside) {
            const qsizetype check =
                m_report.listCheck(LinkRules::checkedUrl(decision.url), RowKind::Outside, m_visitIndex);
            if (check >= 0)
                m_report.links().add(LinkLog::checkTarget(check));
        }
        return;
    default:
        return;
    }
    if (m_fullList.isFull())
        throw UrlListFullError(m_fullList.capacity());
    m_fullList.append(decision.url);
    if (m_visiting)
        m_report.links().add(LinkLog::pageTarget(m_fullList.size() - 1));
    if (onAppended)
        onAppended(decision.url);
    checkUrlFilter(decision.url);
    if (m_options.maxUrls > 0 && m_fullList.size() >= m_options.maxUrls) {
        m_urlLimitReached.store(true, std::memory_order_release);
        requestStop();
    }
}

namespace
{

// Whether FETCHED came from another address than the one asked for, its redirects
// followed: its links are relative to that one, and a start page's scope moves there.
bool arrivedElsewhere(const PageFetcher::Result &fetched)
{
    return fetched.redirects > 0 && !fetched.finalUrl.isEmpty()
           && fetched.ending != PageFetcher::Ending::RedirectRefused;
}

QString quoted(const QString &text)
{
    return u"'"_s + text + u"'"_s;
}

// The rule that gave VERDICT, as the explanation names it.
QString ruleOf(LinkRules::Verdict verdict)
{
    switch (verdict) {
    case LinkRules::Verdict::IgnoredExtension:
        return u"Ignore Extensions"_s;
    case LinkRules::Verdict::NoWebLink:
        return u"no web link"_s;
    case LinkRules::Verdict::TooLong:
        return u"too long"_s;
    case LinkRules::Verdict::Duplicate:
        return u"listed already"_s;
    case LinkRules::Verdict::IgnoredUrl:
        return u"Ignore URLs"_s;
    case LinkRules::Verdict::OutOfScope:
        return u"out of scope"_s;
    case LinkRules::Verdict::Accepted:
        break;
    }
    return QString();
}

} // namespace

QStringList CrawlRun::explainLink(const CrawlOptions &options,
                                  const LiveOptions::Values &live,
                                  const QString &link,
                                  const QString &page,
                                  const UrlList *listed)
{
    CrawlRun run(options, std::make_shared<const LiveOptions>(live));
    QStringList lines;
    if (!listed) {
        // The crawl lists the start URL first, and the page was listed before it was visited.
        const LinkRules::Decision start =
            run.m_rules.judge(options.startUrl, LinkSource::StartUrl, QString(), live, run.m_fullList);
        if (start.verdict == LinkRules::Verdict::Accepted) {
            run.m_fullList.append(start.url);
            try {
                run.checkUrlFilter(start.url);
            } catch (const InvalidMaskError &error) {
                lines.append(
                    u"Note: Filter Text in URLs: %1: a crawl ends with this error once START is listed"_s.arg(
                        QString::fromUtf8(error.what())));
            }
        } else {
            lines.append(u"Note: START %1 is not listed itself (%2): a crawl from it fetches nothing"_s.arg(
                quoted(options.startUrl), ruleOf(start.verdict)));
        }
        if (!page.isEmpty() && !run.m_fullList.contains(page))
            run.m_fullList.append(page);
    }
    lines.append(page.isEmpty() ? u"Link %1 as the start link"_s.arg(quoted(link))
                                : u"Link %1 on the page %2"_s.arg(quoted(link), quoted(page)));
    const LinkRules::Decision decision =
        run.m_rules.judge(link,
                          page.isEmpty() ? LinkSource::StartUrl : LinkSource::Page,
                          page,
                          live,
                          listed ? *listed : run.m_fullList,
                          &lines);
    if (decision.verdict != LinkRules::Verdict::Accepted)
        return lines;
    lines.append(u"listed as "_s + decision.url);
    try {
        run.checkUrlFilter(decision.url, &lines);
    } catch (const InvalidMaskError &error) {
        lines.append(u"Filter Text in URLs: %1 → the crawl ends with this error"_s.arg(
            QString::fromUtf8(error.what())));
    }
    return lines;
}

void CrawlRun::checkUrlFilter(const QString &url, QStringList *trace)
{
    if (!m_options.contentFilter.isEmpty()) {
        if (trace) {
            trace->append(u"Filter Text in Contents: set, so the Filtered URL List takes the URL once its "
                          "page is fetched, if the page's text matches"_s);
        }
        return;
    }
    if (m_options.urlFilter.isEmpty())
        return;
    const bool matches = m_urlMask.matches(url);
    if (trace) {
        trace->append(u"Filter Text in URLs %1: %2"_s.arg(quoted(m_options.urlFilter),
                                                          matches ? u"matches → on the Filtered URL List"_s
                                                                  : u"does not match → not filtered"_s));
    }
    if (matches)
        m_filteredList.append(url);
}

void CrawlRun::collect()
{
    const bool recursive = m_options.recursive;
    const qsizetype connections =
        std::clamp(m_options.connections, defaults::MinConnections, defaults::MaxConnections);

    PageFetcher::Settings settings;
    settings.userAgent = m_options.userAgent;
    settings.connectionTimeout = std::chrono::milliseconds(m_options.connectionTimeoutMs);
    settings.responseTimeout = std::chrono::milliseconds(m_options.responseTimeoutMs);
    settings.connections = int(connections);
    settings.obeyRobots = m_options.obeyRobots;
    settings.delay = std::chrono::milliseconds(std::clamp(m_options.delayMs, 0, defaults::MaxDelayMs));
    settings.verifyCertificates = m_options.verifyCertificates;
    // Asked on the fetcher's thread, while this one may move a scope reference.
    settings.followsRedirect = [this](const QString &target) {
        const Scope scope = m_live->values().scope;
        QMutexLocker locker(&m_scopeMutex);
        return m_rules.isInScope(target, scope);
    };
    PageFetcher fetcher(settings, m_stopRequested);
    fetcher.onActivity = [this](const PageFetcher::Activity &activity) {
        {
            QMutexLocker locker(&m_mutex);
            m_progress.transfersInFlight = activity.transfersInFlight;
            m_progress.waitSeconds = activity.pauseSecondsLeft;
            m_progress.waitForRobots = activity.robotsDelay;
        }
        if (onProgress)
            onProgress();
    };
    {
        QMutexLocker locker(&m_mutex);
        m_fetcher = &fetcher;
    }
    const auto forgetFetcher = qScopeGuard([this] {
        QMutexLocker locker(&m_mutex);
        m_fetcher = nullptr;
        m_progress.transfersInFlight = 0;
        m_progress.waitSeconds = 0;
    });
    // Entries deeper than Max Depth are listed and not fetched: their ticket is this one.
    constexpr PageFetcher::Ticket NotFetched = 0;
    const auto isTooDeep = [this](qsizetype entry) {
        return m_options.maxDepth > 0 && m_report.depthOf(entry) > m_options.maxDepth;
    };

    // A run taken up before its first page was visited may have listed not all of its
    // start URLs: they are offered again, and those listed are duplicates.
    if (!m_resumed || m_visitedPages.load(std::memory_order_relaxed) == 0) {
        offerLink(m_options.startUrl, QString());
        for (const QString &start : m_options.moreStartUrls)
            offerLink(start, QString());
    }
    refreshLiveOptions();
    findStartEntries();
    const qsizetype firstVisit = m_visitedPages.load(std::memory_order_relaxed);
    // The start page is all a run without recursion visits; taken up, only its checks are left.
    const bool visitsPages = recursive || firstVisit == 0;

    // The tickets of the entries from m_visitIndex + taken.size() up to (not including)
    // fetchedUpTo, in list order. The fetcher runs `connections` of them at once; queueing a
    // few times more lets the transfers go on past a page that is slow to come, while the
    // visit waits for it (the bodies that wait share the fetcher's budget).
    const qsizetype fetchAhead = 4 * connections;
    std::deque<PageFetcher::Ticket> tickets;
    // The pages are read (decoded and scanned) on the reader's thread as they arrive, while
    // the fetcher's thread goes on with the transfers and this one offers the links of the
    // pages before them; each page's links are offered at its visit, in list order. TAKEN
    // holds the fetches of the entries from m_visitIndex on that were handed to the reader,
    // their bodies with it.
    PageReader reader({&m_rules,
                       m_options.contentFilter.isEmpty() ? LineEnds::AsTheyStand : LineEnds::CrLf,
                       m_options.checkResources,
                       &m_contentMask,
                       &m_stopRequested});
    struct Taken
    {
        bool fetched = false;
        PageFetcher::Result result; // without its body
    };
    std::deque<Taken> taken;
    // Hands the fetch of the next entry to the reader: with WAIT once it has ended, without
    // it only when it has, and the reader is not holding ReadAheadBytes already.
    constexpr qint64 ReadAheadBytes = qint64(16) << 20;
    const auto handOver = [&](bool wait) {
        const PageFetcher::Ticket ticket = tickets.front();
        if (!wait && (reader.heldBytes() >= ReadAheadBytes || !fetcher.hasEnded(ticket)))
            return false;
        tickets.pop_front();
        const qsizetype entry = m_visitIndex + qsizetype(taken.size());
        const QString listedUrl = m_fullList.at(entry);
        Taken page;
        if (ticket != NotFetched) {
            try {
                page.result = fetcher.take(ticket);
            } catch (const std::exception &) {
                page.result = PageFetcher::Result();
                page.result.ending = PageFetcher::Ending::TransferError;
            }
            page.fetched = true;
        }
        const bool filtersContent = !m_options.contentFilter.isEmpty()
                                    && (m_options.urlFilter.isEmpty() || m_urlMask.matches(listedUrl));
        reader.give(std::move(page.result.body),
                    page.result.contentType,
                    arrivedElsewhere(page.result) ? page.result.finalUrl : listedUrl,
                    filtersContent);
        taken.push_back(std::move(page));
        return true;
    };
    // The checks, lined up a few at a time in the order listed, their rows in that order.
    struct Checks
    {
        CrawlRun &run;
        PageFetcher &fetcher;
        qsizetype ahead;
        std::deque<PageFetcher::Ticket> tickets;
        qsizetype queued = run.m_report.checkCount();

        bool pending() const { return queued < run.m_report.checksListed() || !tickets.empty(); }
        // Gives the checks that have ended their rows, or with WAIT the next one once it ends.
        void settle(bool wait)
        {
            for (;;) {
                for (; queued < run.m_report.checksListed() && qsizetype(tickets.size()) < ahead; ++queued)
                    tickets.push_back(fetcher.queueCheck(run.m_report.checkUrl(queued)));
                if (tickets.empty() || (!wait && !fetcher.hasEnded(tickets.front())))
                    return;
                const PageFetcher::Result result = fetcher.take(tickets.front());
                if (run.stopRequested())
                    return; // a check that the stop cut short is made again when the run is taken up
                tickets.pop_front();
                run.m_report.appendCheck(result);
                wait = false;
            }
        }
    } checks{*this, fetcher, 16 * connections, {}};
    qsizetype fetchedUpTo = firstVisit;
    for (m_visitIndex = firstVisit; visitsPages && m_visitIndex < m_fullList.size() && !stopRequested();) {
        const qsizetype listed = m_fullList.size();
        for (const qsizetype end = std::min(listed, m_visitIndex + fetchAhead); fetchedUpTo < end;
             ++fetchedUpTo)
            tickets.push_back(isTooDeep(fetchedUpTo)
                                  ? NotFetched
                                  : fetcher.queue(m_fullList.at(fetchedUpTo),
                                                  m_startReference.contains(fetchedUpTo)
                                                      ? PageFetcher::Redirects::All
                                                      : PageFetcher::Redirects::AsSettingsSay));
        m_pageUrl = m_fullList.at(m_visitIndex);
        setProgress(listed, &m_pageUrl);
        if (taken.empty())
            handOver(true);
        while (!tickets.empty() && handOver(false)) {
        }
        Taken page = std::move(taken.front());
        taken.pop_front();
        visitPage(page.fetched ? &page.result : nullptr, reader);
        if (stopRequested()) {
            if (m_visiting)
                m_report.links().dropPage(); // the page's links may not all be offered
            m_visiting = false;
            break;
        }
        m_visiting = false;
        setProgress(m_fullList.size(), nullptr);
        m_report.links().endPage();
        m_visitedPages.store(m_visitIndex + 1, std::memory_order_release);
        checks.settle(false);
        if (!recursive)
            break;
        ++m_visitIndex;
    }
    m_visiting = false;
    // The checks go on once every page is visited, until the last has ended.
    while (checks.pending() && !stopRequested()) {
        const QString url = m_report.checkUrl(m_report.checkCount());
        setProgress(m_fullList.size(), &url);
        checks.settle(true);
    }
}

void CrawlRun::visitPage(const PageFetcher::Result *fetched, PageReader &reader)
{
    if (!fetched) {
        FetchReport::StoredRow row;
        row.failure = FetchFailure::DepthLimit;
        row.linksFrom = m_fullList.size();
        m_report.appendStored(row);
    } else {
        m_report.append(*fetched, m_fullList.size());
        if (fetched->ending == PageFetcher::Ending::Stopped && onTransferAborted)
            onTransferAborted();
        // Where a start page's redirects led becomes the scope's reference.
        const bool redirected = arrivedElsewhere(*fetched) && fetched->ending != PageFetcher::Ending::Stopped;
        if (const auto start = m_startReference.constFind(m_visitIndex);
            redirected && start != m_startReference.cend())
            moveScopeReference(*start, fetched->finalUrl);
    }
    PageReader::Page page = reader.next();
    const auto recycle = qScopeGuard([&reader, &page] { reader.recycle(std::move(page)); });
    if (page.matchesContent)
        m_filteredList.append(m_pageUrl);
    if (stopRequested())
        return;
    m_visiting = true;
    for (const LinkRules::Decision &link : page.links) {
        if (stopRequested())
            return;
        offerResolvedLink(link);
    }
    if (m_options.checkResources)
        offerResources(page.resources);
}

void CrawlRun::offerResources(const std::vector<QString> &urls)
{
    for (const QString &url : urls) {
        if (stopRequested())
            return;
        // A listed URL is checked as a page already.
        if (const qsizetype entry = m_fullList.indexOf(url); entry >= 0) {
            m_report.links().add(LinkLog::pageTarget(entry));
            continue;
        }
        const qsizetype check = m_report.listCheck(url, RowKind::Resource, m_visitIndex);
        if (check >= 0)
            m_report.links().add(LinkLog::checkTarget(check));
    }
}

} // namespace crawl
