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
    , m_ignoredUrlPrefixes(ignoreUrlEntries(m_options.ignoreUrlsText))
    , m_fullList(listCapacity)
    , m_filteredList(m_fullList, listCapacity)
    , m_report(m_fullList)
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

namespace
{

QString quoted(QStringView text)
{
    QString result;
    result.reserve(text.size() + 2);
    result += u'\'';
    result += text;
    result += u'\'';
    return result;
}

// "scope NAME: 'VALUE' is 'REFERENCE' → in scope", or "is not" and "out of scope".
QString scopeLine(QStringView name, const QString &value, const QString &reference, bool inScope)
{
    return u"scope %1: %2 %3 %4 → %5"_s.arg(name,
                                            quoted(value),
                                            inScope ? u"is"_s : u"is not"_s,
                                            quoted(reference),
                                            inScope ? u"in scope"_s : u"out of scope"_s);
}

// The rule that gave VERDICT, as the explanation names it.
QString ruleOf(CrawlRun::LinkVerdict verdict)
{
    switch (verdict) {
    case CrawlRun::LinkVerdict::IgnoredExtension:
        return u"Ignore Extensions"_s;
    case CrawlRun::LinkVerdict::ScriptLink:
        return u"a \"javascript:\" link"_s;
    case CrawlRun::LinkVerdict::Duplicate:
        return u"listed already"_s;
    case CrawlRun::LinkVerdict::IgnoredUrl:
        return u"Ignore URLs"_s;
    case CrawlRun::LinkVerdict::OutOfScope:
        return u"out of scope"_s;
    case CrawlRun::LinkVerdict::Listed:
        break;
    }
    return QString();
}

} // namespace

bool CrawlRun::isInScope(const QString &url, QStringList *trace)
{
    switch (m_liveValues.scope) {
    case Scope::DomainNameOnly: {
        const QString domain = domainOf(url);
        const bool inScope = domain == m_referenceDomain;
        if (trace)
            trace->append(scopeLine(u"Domain Name Only", domain, m_referenceDomain, inScope));
        return inScope;
    }
    case Scope::SubdomainNameOnly: {
        const QString site = stripScheme(siteRoot(url));
        const bool inScope = site == m_referenceSite;
        if (trace)
            trace->append(scopeLine(u"Subdomain Name Only", site, m_referenceSite, inScope));
        return inScope;
    }
    case Scope::AllDomainNames:
        break;
    }
    if (trace)
        trace->append(u"scope All Domain Names → in scope"_s);
    return true;
}

CrawlRun::LinkVerdict
CrawlRun::applyLinkRules(QStringView linkText, const QString &pageUrl, QStringList *trace)
{
    // Every line of the trace is made behind "if (trace)": a crawl pays for nothing more
    // than those tests.
    if (const QString *extension = ignoredExtensionOf(linkText, m_extensionWords)) {
        if (trace)
            trace->append(u"Ignore Extensions: ends with '.%1' → rejected"_s.arg(*extension));
        return LinkVerdict::IgnoredExtension;
    }
    if (trace) {
        switch (m_extensionWords.size()) {
        case 0:
            trace->append(u"Ignore Extensions: none set → passes"_s);
            break;
        case 1:
            trace->append(
                u"Ignore Extensions: does not end with '.%1' → passes"_s.arg(m_extensionWords.first()));
            break;
        default:
            trace->append(u"Ignore Extensions: ends with none of the %1 extensions → passes"_s.arg(
                m_extensionWords.size()));
        }
    }
    if (hasPrefix(linkText, u"javascript:")) {
        if (trace)
            trace->append(u"script links: begins with 'javascript:' → rejected"_s);
        return LinkVerdict::ScriptLink;
    }
    if (trace)
        trace->append(u"script links: does not begin with 'javascript:' → passes"_s);

    QString link = resolveLink(linkText, pageUrl);
    if (trace) {
        trace->append(pageUrl.isEmpty() ? u"resolved as the start link: %1"_s.arg(quoted(link))
                                        : u"resolved against %1: %2"_s.arg(quoted(pageUrl), quoted(link)));
    }
    refreshLiveOptions();
    if (m_liveValues.removeAnchors) {
        if (const qsizetype hash = link.indexOf(u'#'); hash >= 0) {
            if (trace)
                trace->append(u"Remove # Anchors: on, cuts %1 → %2"_s.arg(
                    quoted(QStringView(link).sliced(hash)), quoted(QStringView(link).first(hash))));
            link.truncate(hash);
        } else if (trace) {
            trace->append(u"Remove # Anchors: on, no fragment"_s);
        }
    } else if (trace) {
        trace->append(u"Remove # Anchors: off"_s);
    }
    if (m_fullList.contains(link)) {
        if (trace)
            trace->append(u"duplicates: %1 is listed already → rejected"_s.arg(quoted(link)));
        return LinkVerdict::Duplicate;
    }
    if (trace)
        trace->append(u"duplicates: not listed yet → passes"_s);
    if (const QString *entry = ignoringEntryOf(link, m_ignoredUrlPrefixes)) {
        if (trace) {
            trace->append(entry->isEmpty() ? u"Ignore URLs: an empty line matches every URL → rejected"_s
                                           : u"Ignore URLs: begins with %1 → rejected"_s.arg(quoted(*entry)));
        }
        return LinkVerdict::IgnoredUrl;
    }
    if (trace) {
        switch (m_ignoredUrlPrefixes.size()) {
        case 0:
            trace->append(u"Ignore URLs: none set → passes"_s);
            break;
        case 1:
            trace->append(
                u"Ignore URLs: does not begin with %1 → passes"_s.arg(quoted(m_ignoredUrlPrefixes.first())));
            break;
        default:
            trace->append(u"Ignore URLs: begins with none of the %1 entries → passes"_s.arg(
                m_ignoredUrlPrefixes.size()));
        }
    }
    if (!isInScope(link, trace))
        return LinkVerdict::OutOfScope;
    if (m_fullList.isFull())
        throw UrlListFullError(m_fullList.capacity());
    m_fullList.append(link);
    if (trace)
        trace->append(u"listed as "_s + link);
    if (onAppended)
        onAppended(link);
    checkUrlFilter(link, trace);
    return LinkVerdict::Listed;
}

QStringList CrawlRun::explainLink(const CrawlOptions &options,
                                  const LiveOptions::Values &live,
                                  const QString &link,
                                  const QString &page)
{
    CrawlRun run(options, std::make_shared<const LiveOptions>(live));
    QStringList lines;
    // The crawl lists the start URL first, and the page was listed before it was visited.
    LinkVerdict start = LinkVerdict::Listed;
    try {
        start = run.applyLinkRules(live.startUrl, QString(), nullptr);
    } catch (const InvalidMaskError &error) {
        // The start URL was listed before the filter ran.
        lines.append(
            u"Note: Filter Text in URLs: %1: a crawl ends with this error once START is listed"_s.arg(
                QString::fromUtf8(error.what())));
    }
    if (start != LinkVerdict::Listed) {
        lines.append(u"Note: START %1 is not listed itself (%2): a crawl from it fetches nothing"_s.arg(
            quoted(live.startUrl), ruleOf(start)));
    }
    if (!page.isEmpty())
        run.m_fullList.append(page);
    lines.append(page.isEmpty() ? u"Link %1 as the start link"_s.arg(quoted(link))
                                : u"Link %1 on the page %2"_s.arg(quoted(link), quoted(page)));
    try {
        run.applyLinkRules(link, page, &lines);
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

void CrawlRun::checkContentFilter(const QString &url)
{
    if (m_options.contentFilter.isEmpty())
        return;
    if (!m_options.urlFilter.isEmpty() && !m_urlMask.matches(url))
        return;
    if (m_contentMask.matches(m_pageText, &m_stopRequested))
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
    // The page of the entry being visited, decoded, with its row of the report; a failed
    // fetch is an empty page.
    const auto takePage = [this, &fetcher](PageFetcher::Ticket ticket) {
        PageFetcher::Result page;
        try {
            page = fetcher.take(ticket);
        } catch (const std::exception &) {
            page = PageFetcher::Result();
            page.ending = PageFetcher::Ending::TransferError;
        }
        m_report.append(page, m_fullList.size());
        try {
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
