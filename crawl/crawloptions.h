#pragma once

#include <atomic>

#include <QMutex>
#include <QString>

namespace crawl
{

// Which links a crawl keeps, measured against the start URL box.
enum class Scope
{
    DomainNameOnly,
    SubdomainNameOnly,
    AllDomainNames,
};

// The values the window starts with, before any stored setting is loaded.
namespace defaults
{
QString startUrl();
QString ignoreExtensions();
QString ignoreUrls();
QString userAgent();
QStringList userAgents(); // the Agent box's drop-down list, the default first
constexpr qint64 TimeoutMs = 5000;
// Pages fetched at once: the Connections setting and trawlix-crawl's --connections.
constexpr int Connections = 4;
constexpr int MinConnections = 1;
constexpr int MaxConnections = 16;
} // namespace defaults

// The options that Start captures before the run begins; the run reads only these copies.
struct CrawlOptions
{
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
};

// What the window's controls tell a running crawl, read for every link: the start URL box
// (the scope's reference), the scope buttons and Remove # Anchors. The controls' change
// handlers write it on the window's thread; the run reads it on its own.
class LiveOptions
{
public:
    struct Values
    {
        QString startUrl;
        Scope scope = Scope::AllDomainNames;
        bool removeAnchors = true;
    };

    LiveOptions() = default;
    explicit LiveOptions(Values values)
        : m_values(std::move(values))
    {
    }

    void setStartUrl(const QString &text);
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
    CrawlOptions options; // the captured options; complete when the start is not refused
};

// The start rules that the window and trawlix-crawl share, in their order. A start URL that
// is empty once white space and control characters are cut from its ends is refused with
// "Please enter Start URL!". "http://" goes in front of it unless its first four characters
// are exactly "http" (case-sensitive, so "HTTP://x" becomes "http://HTTP://x"); the text is
// not trimmed. The Ignore Extensions text is trimmed. Each timeout must read as a signed
// 32-bit decimal integer without blanks around it, or the start is refused with
// "'TEXT' is not a valid integer value" for the first one that does not. A filter text
// whose mask is ill-formed is refused with the mask's error, "'*TEXT*' is an invalid mask at
// (N)", the URL filter's before the content filter's, so that a run never begins with a
// filter that would end it. The other texts are taken as they are.
// Tested by: tst_startrules
StartPlan applyStartRules(const StartInput &input);

} // namespace crawl
