#pragma once

#include <chrono>

#include <QByteArray>
#include <QHash>

#include "crawl/robotstxt.h"

namespace crawl
{

// What the page fetcher keeps of each site it sends requests to (a site is a scheme, a host
// and a port, as robots.txt counts them): the site's robots.txt, read once before its first
// request, and the spacing of its requests. With a delay (the user's, or a Crawl-delay of
// the site's robots.txt, at most a ceiling), a site gets one request at a time, each the
// delay after the end of the one before. The fetcher's thread alone uses it.
// Tested by: tst_pagefetcher
class FetchSites
{
public:
    using Clock = std::chrono::steady_clock;

    FetchSites(bool obeyRobots, std::chrono::milliseconds delay, std::chrono::milliseconds maxCrawlDelay);

    // Whether a request to TARGET (a request URL) may go out now.
    enum class Gate
    {
        Open,
        ReadRobots, // the site's robots.txt is to be read first: the caller fetches robotsUrl()
        Waiting,    // for the site's robots.txt, the site's request in flight, or its delay
        Disallowed, // the site's robots.txt does not allow it
    };
    struct Decision
    {
        Gate gate = Gate::Open;
        // Waiting for the delay: when it ends (the clock's epoch otherwise), and whether it
        // is the site's robots.txt that asks for it.
        Clock::time_point until;
        bool robotsDelay = false;
    };
    // Looking changes nothing: the caller that goes on to read the robots.txt says so with
    // readingRobots().
    Decision gate(const QByteArray &target, Clock::time_point now) const;
    void readingRobots(const QByteArray &site);

    // The site's robots.txt has been read (or could not be): ROBOTS holds for the site.
    void setRobots(const QByteArray &site, const RobotsTxt &robots);

    // A request to TARGET went out, or ended: the spacing counts from its end.
    void requestStarted(const QByteArray &target);
    void requestEnded(const QByteArray &target, Clock::time_point now);

    // The site of TARGET ("https://host:port", lower case, without user information, the
    // port written out), and the URL of its robots.txt.
    static QByteArray siteOf(const QByteArray &target);
    static QByteArray robotsUrlOf(const QByteArray &site) { return site + "/robots.txt"; }

private:
    struct Site
    {
        enum class Robots
        {
            Unknown,
            Reading,
            Known,
        };
        Robots robots = Robots::Unknown;
        RobotsTxt rules;
        std::chrono::milliseconds crawlDelay{0};
        int inFlight = 0;
        Clock::time_point readyAt;
    };
    std::chrono::milliseconds delayOf(const Site &site) const;

    const bool m_obeyRobots;
    const std::chrono::milliseconds m_delay;
    const std::chrono::milliseconds m_maxCrawlDelay;
    QHash<QByteArray, Site> m_sites;
};

} // namespace crawl
