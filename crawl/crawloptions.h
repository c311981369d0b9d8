#pragma once

#include <atomic>

#include <QMutex>
#include <QString>
#include <QStringList>

namespace crawl
{

// Which links a crawl keeps, measured against the start URL as the run began.
enum class Scope
{
    DomainNameOnly,
    SubdomainNameOnly,
    AllDomainNames,
};

// The values the window starts with, before any stored setting is loaded.
namespace defaults
{
QString ignoreExtensions();
QString ignoreUrls();
QString userAgent();
QStringList userAgents(); // the Agent box's drop-down list, the default first
constexpr qint64 TimeoutMs = 5000;
// Pages fetched at once: the Connections setting and trawlix-crawl's --connections.
constexpr int Connections = 4;
constexpr int MinConnections = 1;
constexpr int MaxConnections = 16;
// The longest Delay between two requests to one site.
constexpr int MaxDelayMs = 60000;
} // namespace defaults

// The options that Start captures before the run begins; the run reads only these copies.
struct CrawlOptions
{
    // The start link, and the scope's reference until the start URL redirects elsewhere.
    QString startUrl;
    QString ignoreExtensions; // space-separated extension words, trimmed
    qint64 connectionTimeoutMs = defaults::TimeoutMs;
    qint64 responseTimeoutMs = defaults::TimeoutMs;
    QString userAgent;      // sent unchanged
    QString contentFilter;  // not trimmed; empty: not set
    QString urlFilter;      // not trimmed; empty: not set
    QString ignoreUrlsText; // the Ignore URLs box's whole text
    bool recursive = true;
    // Transfers in flight, MinConnections to MaxConnections (the run keeps a value out of
    // range within them); the lists are the same for every value.
    int connections = defaults::Connections;
    // The deepest page fetched: the start URL has depth 0, a URL one more than the page that
    // listed it first. Deeper URLs are listed but not fetched. 0: no limit.
    int maxDepth = 0;
    // The run ends once the full list holds this many entries. 0: no limit.
    qsizetype maxUrls = 0;
    // Whether each site's robots.txt is read first, and what it disallows left unfetched.
    bool obeyRobots = true;
    // The least time between two requests to one site; with one, a site gets one request
    // at a time. 0: none.
    int delayMs = 0;
    // Whether an HTTPS page whose certificate does not verify is refused (a TLS failure)
    // rather than read.
    bool verifyCertificates = false;
    // Start URLs after startUrl, offered after it in this order; a link is in scope when it
    // is in the scope of any start URL.
    QStringList moreStartUrls;
};

// What the window's controls tell a running crawl, read for every link: the scope buttons
// and Remove # Anchors. The controls' change handlers write it on the window's thread; the
// run reads it on its own.
class LiveOptions
{
public:
    struct Values
    {
        Scope scope = Scope::AllDomainNames;
        bool removeAnchors = true;
    };

    LiveOptions() = default;
    explicit LiveOptions(Values values)
        : m_values(std::move(values))
    {
    }

    void setScope(Scope scope);
    void setRemoveAnchors(bool on);

    Values values() const;
    // Grows with every change, so a reader can keep its own copy until the next one.
    quint64 generation() const { return m_generation.load(std::memory_order_acquire); }

private:
    mutable QMutex m_mutex;
    Values m_values;
    std::atomic<quint64> m_generation{0};
};

// What a start is made of, as the window's boxes hold it or trawlix-crawl's options spell it.
struct StartInput
{
    QString startUrl;
    QString ignoreExtensions;
    QString connectionTimeout; // milliseconds, as typed
    QString responseTimeout;   // milliseconds, as typed
    QString userAgent;
    QString contentFilter;
    QString urlFilter;
    QString ignoreUrlsText;
    bool recursive = true;
    int connections = defaults::Connections; // pages fetched at once, as chosen
    int maxDepth = 0;                        // 0: no limit
    qsizetype maxUrls = 0;                   // 0: no limit
    bool obeyRobots = true;
    int delayMs = 0; // 0 to defaults::MaxDelayMs
    bool verifyCertificates = false;
};

// Why the start rules refuse a start, by the box at fault.
enum class StartRefusal
{
    None,
    BlankStartUrl,            // nothing to start from
    InvalidConnectionTimeout, // a timeout that is no whole number
    InvalidResponseTimeout,
    InvalidUrlFilter, // a filter text that makes an ill-formed mask
    InvalidContentFilter,
};

// A start as the start rules judge it.
struct StartPlan
{
    StartRefusal refusal = StartRefusal::None;
    QString message;      // why the start is refused, in the words the user sees
    QString startUrl;     // what is crawled; set unless the start URL is blank
    CrawlOptions options; // the captured options, startUrl among them; complete when the start is not refused
};

// The start rules that the window and trawlix-crawl share, in their order. A start URL that
// is empty once white space and control characters are cut from its ends is refused with
// "Please enter Start URL!"; otherwise those blanks go. A scheme "http://" or "https://"
// written in capitals is lowered ("HTTP://x" gives "http://x"), and "http://" goes in
// front of the text unless its first four characters are "http". The Ignore Extensions
// text is trimmed. Each timeout must read as a signed 32-bit decimal integer without blanks
// around it, or the start is refused with "'TEXT' is not a valid integer value" for the
// first one that does not. A filter text whose mask is ill-formed is refused with the
// mask's error, "'*TEXT*' is an invalid mask at (N)", the URL filter's before the content
// filter's, so that a run never begins with a filter that would end it. The other texts
// are taken as they are.
// Tested by: tst_startrules
StartPlan applyStartRules(const StartInput &input);

} // namespace crawl
