#pragma once

#include <QString>
#include <QStringList>

namespace crawl
{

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
    // Whether each distinct link that only the scope keeps off the list is checked, and
    // each address a fetched page loads (images, scripts, frames, ...), each with a report
    // row of its own; the lists stay as they are.
    bool checkOutside = false;
    bool checkResources = false;
    // Start URLs after startUrl, offered after it in this order; a link is in scope when it
    // is in the scope of any start URL.
    QStringList moreStartUrls;
};

} // namespace crawl
