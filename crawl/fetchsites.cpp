/*
 * Decides, site by site, whether a request may go out now, from the site's robots.txt state and
 * the spacing of its requests. gate() only reads: ReadRobots for an unseen site, Waiting while its
 * robots.txt is read or its delay holds, Disallowed when the rules refuse the path. The caller
 * marks the read with readingRobots() and records its outcome with setRobots(), and brackets each
 * request with requestStarted() and requestEnded(). Without a delay and without obeying robots, no
 * site is tracked.
 */
#include "crawl/fetchsites.h"

#include <algorithm>

#include "crawl/httptext.h"

namespace crawl
{
namespace
{

// The path and query of TARGET, a request URL, as robots.txt rules see them: "/" when the
// URL has no path.
QByteArrayView pathAndQueryOf(const QByteArray &target)
{
    const qsizetype authority = target.indexOf("://") + 3;
    qsizetype path = authority;
    while (path < target.size() && target[path] != '/' && target[path] != '?')
        ++path;
    return path == target.size() ? QByteArrayView("/") : QByteArrayView(target).sliced(path);
}

} // namespace

FetchSites::FetchSites(bool obeyRobots,
                       std::chrono::milliseconds delay,
                       std::chrono::milliseconds maxCrawlDelay)
    : m_obeyRobots(obeyRobots)
    , m_delay(delay)
    , m_maxCrawlDelay(maxCrawlDelay)
{
}

QByteArray FetchSites::siteOf(const QByteArray &target)
{
    const QByteArray scheme = target.first(std::max<qsizetype>(0, target.indexOf("://"))).toLower();
    QByteArray authority = serverOf(target);
    // The default port written out, so that "h" and "h:80" are one site.
    const qsizetype bracket = authority.lastIndexOf(']');
    const qsizetype colon = authority.lastIndexOf(':');
    // A colon before the last ']' lies inside an IPv6 literal, so "[::1]" still gets its default
    // port, while "h:8080" keeps its own.
    if (colon < 0 || colon < bracket)
        authority += scheme == "https" ? ":443" : ":80";
    return scheme + "://" + authority;
}

std::chrono::milliseconds FetchSites::delayOf(const Site &site) const
{
    return std::max(m_delay, site.crawlDelay);
}

FetchSites::Decision FetchSites::gate(const QByteArray &target, Clock::time_point now) const
{
    Decision decision;
    const bool spaced = m_delay.count() > 0 || m_obeyRobots;
    if (!spaced)
        return decision;
    // An unseen site reads as a default Site: robots Unknown, no delay, nothing in flight.
    static const Site unknown;
    const auto known = m_sites.constFind(siteOf(target));
    const Site &site = known == m_sites.cend() ? unknown : *known;
    if (m_obeyRobots) {
        switch (site.robots) {
        case Site::Robots::Unknown:
            decision.gate = Gate::ReadRobots;
            return decision;
        case Site::Robots::Reading:
            decision.gate = Gate::Waiting;
            return decision;
        case Site::Robots::Known:
            if (!site.rules.allows(pathAndQueryOf(target))) {
                decision.gate = Gate::Disallowed;
                return decision;
            }
            break;
        }
    }
    // Example: a 1000 ms delay and a request that ended at T give readyAt T+1000, so at T+400 the
    // answer is Waiting until T+1000; while a request is in flight, until stays at the epoch.
    if (delayOf(site).count() > 0 && (site.inFlight > 0 || now < site.readyAt)) {
        decision.gate = Gate::Waiting;
        if (site.inFlight == 0) {
            decision.until = site.readyAt;
            decision.robotsDelay = site.crawlDelay > m_delay;
        }
    }
    return decision;
}

void FetchSites::readingRobots(const QByteArray &site)
{
    m_sites[site].robots = Site::Robots::Reading;
}

void FetchSites::setRobots(const QByteArray &site, const RobotsTxt &robots)
{
    Site &known = m_sites[site];
    known.robots = Site::Robots::Known;
    known.rules = robots;
    // A Crawl-delay of 30 s under a 10 s ceiling counts as 10 s; none counts as 0, so the user's
    // delay alone holds.
    known.crawlDelay = std::min(robots.crawlDelay().value_or(std::chrono::milliseconds(0)), m_maxCrawlDelay);
}

void FetchSites::requestStarted(const QByteArray &target)
{
    if (m_delay.count() > 0 || m_obeyRobots)
        ++m_sites[siteOf(target)].inFlight;
}

void FetchSites::requestEnded(const QByteArray &target, Clock::time_point now)
{
    if (m_delay.count() == 0 && !m_obeyRobots)
        return;
    Site &site = m_sites[siteOf(target)];
    // Clamped at 0 so that an end without a matching start cannot make the count negative.
    site.inFlight = std::max(0, site.inFlight - 1);
    site.readyAt = now + delayOf(site);
}

} // namespace crawl
