#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

namespace crawl
{

// What a site's robots.txt allows a crawler with a given User-Agent, as RFC 9309 reads it:
//  - the groups whose user-agent line names a token that the Agent text holds (without
//    regard to ASCII letter case) are taken together; when none does, the "*" groups; when
//    there are none either, everything is allowed;
//  - a URL is allowed unless a Disallow rule matches its path and query, and an Allow rule
//    that matches with as many octets or more wins ("*" matches any run of characters, "$"
//    at the end of a rule the end of the URL); a rule with an empty value matches nothing;
//  - "/robots.txt" itself is always allowed;
//  - percent-encoding is compared as a server reads it: "%41" is "A", and a character that
//    a URL must encode matches its encoding.
// Crawl-delay, which the RFC leaves open, is read from the groups taken: the largest value.
// Tested by: tst_robotstxt
class RobotsTxt
{
public:
    // Everything allowed: no robots.txt (a 4xx answer), or one without rules for the agent.
    RobotsTxt() = default;
    // Nothing allowed: the robots.txt could not be had (5xx, a timeout, no connection).
    static RobotsTxt disallowingAll();
    // The rules of TEXT, the body of a robots.txt, for a crawler that sends USER_AGENT.
    static RobotsTxt parse(QByteArrayView text, QStringView userAgent);

    // Whether the crawler may fetch PATH_AND_QUERY ("/a/b?c", as the request line sends it).
    bool allows(QByteArrayView pathAndQuery) const;
    // The time the groups taken ask to wait between two requests, if they ask for one.
    std::optional<std::chrono::milliseconds> crawlDelay() const { return m_crawlDelay; }

private:
    struct Rule
    {
        QByteArray pattern; // normalised, without a "$" at its end
        bool anchored = false;
        bool allow = false;
        qsizetype octets = 0; // as the rule was written, for the longest match
    };

    std::vector<Rule> m_rules;
    bool m_disallowsAll = false;
    std::optional<std::chrono::milliseconds> m_crawlDelay;
};

} // namespace crawl
