#include "crawl/crawlrun.h"

#include <algorithm>
#include <deque>

#include <QScopeGuard>

#include "crawl/linkrules.h"
#include "crawl/pagedecoder.h"
#include "crawl/pagefetcher.h"
#include "crawl/pagescan.h"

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
    , m_extensionWords(extensionWords(m_options.ignoreExtensions))
    , m_urlMask(WildcardMask::forFilter(m_options.urlFilter))
    , m_contentMask(WildcardMask::forFilter(m_options.contentFilter))
    , m_fullList(listCapacity)
    , m_filteredList(m_fullList, listCapacity)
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
    if (m_liveValues.startUrl != m_referenceText || !m_referenceKnown) {
        m_referenceText = m_liveValues.startUrl;
        m_referenceDomain = domainOf(m_referenceText);
        m_referenceSite = stripScheme(siteRoot(m_referenceText));
        m_referenceKnown = true;
    }
}

bool CrawlRun::isInScope(const QString &url)
{
    switch (m_liveValues.scope) {
    case Scope::DomainNameOnly:
        return domainOf(url) == m_referenceDomain;
    case Scope::SubdomainNameOnly:
        return stripScheme(siteRoot(url)) == m_referenceSite;
    case Scope::AllDomainNames:
        break;
    }
    return true;
}

void CrawlRun::offerLink(QStringView linkText, const QString &pageUrl)
{
    if (hasIgnoredExtension(linkText, m_extensionWords) || hasPrefix(linkText, u"javascript:"))
        return;
    QString link = resolveLink(linkText, pageUrl);
    refreshLiveOptions();
    if (m_liveValues.removeAnchors) {
        if (const qsizetype hash = link.indexOf(u'#'); hash >= 0)
            link.truncate(hash);
    }
    if (m_fullList.contains(link) || isIgnoredUrl(link, m_ignoredUrlPrefixes))
        return;
    if (!isInScope(link))
        return;
    if (m_fullList.isFull())
        throw UrlListFullError(m_fullList.capacity());
    m_fullList.append(link);
    if (onAppended)
        onAppended(link);
    checkUrlFilter(link);
}

void CrawlRun::checkUrlFilter(const QString &url)
{
    if (!m_options.contentFilter.isEmpty() || m_options.urlFilter.isEmpty())
        return;
    if (m_urlMask.matches(url))
        m_filteredList.append(url);
}

void CrawlRun::checkContentFilter(const QString &url)
{
    if (m_options.contentFilter.isEmpty())
        return;
    if (!m_options.urlFilter.isEmpty() && !m_urlMask.matches(url))
        return;
    if (m_contentMask.matches(m_pageText))
        m_filteredList.append(url);
}

void CrawlRun::collect()
{
    m_ignoredUrlPrefixes = ignoreUrlEntries(m_options.ignoreUrlsText);
    const bool recursive = m_options.recursive;
    const qsizetype connections =
        std::clamp(m_options.connections, defaults::MinConnections, defaults::MaxConnections);

    PageFetcher::Settings settings;
    settings.userAgent = m_options.userAgent;
    settings.connectionTimeout = std::chrono::milliseconds(m_options.connectionTimeoutMs);
    settings.responseTimeout = std::chrono::milliseconds(m_options.responseTimeoutMs);
    settings.connections = int(connections);
    PageFetcher fetcher(settings, m_stopRequested);
    fetcher.onActivity = [this](const PageFetcher::Activity &activity) {
        {
            QMutexLocker locker(&m_mutex);
            m_progress.transfersInFlight = activity.transfersInFlight;
            m_progress.waitSeconds = activity.pauseSecondsLeft;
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
    // The page of the entry being visited, decoded; a failed fetch is an empty page.
    const auto takePage = [this, &fetcher](PageFetcher::Ticket ticket) {
        try {
            PageFetcher::Result page = fetcher.take(ticket);
            if (page.ending == PageFetcher::Ending::Stopped && onTransferAborted)
                onTransferAborted();
            return decodePage(std::move(page.body)); // the body's room goes as the text grows
        } catch (const std::exception &) {
            return QString();
        }
    };
    const auto stop = [this] { return m_stopRequested.load(std::memory_order_relaxed); };

    refreshLiveOptions();
    const QString start = m_liveValues.startUrl;
    offerLink(start, QString());

    // The tickets of the entries from m_visitIndex up to (not including) fetchedUpTo, in
    // list order.
    std::deque<PageFetcher::Ticket> tickets;
    qsizetype fetchedUpTo = 0;
    for (m_visitIndex = 0; m_visitIndex < m_fullList.size() && !stopRequested();) {
        const qsizetype listed = m_fullList.size();
        for (const qsizetype end = std::min(listed, m_visitIndex + connections); fetchedUpTo < end;
             ++fetchedUpTo)
            tickets.push_back(fetcher.queue(m_fullList.at(fetchedUpTo)));
        m_pageUrl = m_fullList.at(m_visitIndex);
        setProgress(listed, &m_pageUrl);
        m_pageText.clear(); // the last page's text goes before the next one arrives
        m_pageText = takePage(tickets.front());
        tickets.pop_front();
        checkContentFilter(m_pageUrl);
        if (stopRequested())
            break;
        scanPage(m_pageText, stop, [this](QStringView link) { offerLink(link, m_pageUrl); });
        setProgress(m_fullList.size(), nullptr);
        if (!recursive)
            break;
        ++m_visitIndex;
    }
    m_pageText.clear();
}

} // namespace crawl
