/*
 * Parses a robots.txt body into the rules that apply to one User-Agent and answers whether a path
 * may be fetched. parse splits the text into lines and collects consecutive user-agent lines into
 * a group with the rules that follow them. It then keeps only the groups that name the agent, or
 * else the "*" groups, and merges their rules and their largest crawl delay into one RobotsTxt.
 * allows normalizes the request path the same way the rule patterns were normalized at parse time.
 * It then lets the matching rule with the longest written length decide, with Allow winning a tie,
 * using the wildcard matcher below.
 */
#include "crawl/robotstxt.h"

#include <algorithm>

namespace crawl
{
namespace
{

// RFC 3986's unreserved set: the only characters whose percent-encoding normalized() decodes.
bool isUnreserved(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

// -1 marks a non-hex character, which leaves a "%" not followed by two hex digits as a literal
// byte.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// TEXT as both sides are compared: "%XX" of an unreserved character decoded, other "%xx"
// with upper-case digits, and every byte a URL cannot hold as it is (controls, blanks,
// non-ASCII) encoded. "*" stays, for patterns.
QByteArray normalized(QByteArrayView text)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // i + 2 < size keeps both digits in range. "%7e" decodes to "~" because it is unreserved,
        // while "%2f" stays encoded and becomes "%2F".
        if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            const char decoded = char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            if (isUnreserved(decoded)) {
                out += decoded;
            } else {
                out += '%';
                out += Hex[hexValue(text[i + 1])];
                out += Hex[hexValue(text[i + 2])];
            }
            // Skips the two digits just consumed.
            i += 2;
        } else if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
            out += '%';
            out += Hex[static_cast<unsigned char>(c) >> 4];
            out += Hex[static_cast<unsigned char>(c) & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// Whether PATTERN ("*" for any run of bytes) matches the beginning of TEXT, or all of TEXT
// when ANCHORED. Greedy with one backtrack point, so the time stays within the product of
// the two lengths.
bool matches(QByteArrayView pattern, QByteArrayView text, bool anchored)
{
    // star is the position of the last "*" seen; resume is the text position up to which that "*"
    // currently stretches.
    qsizetype p = 0;
    qsizetype t = 0;
    qsizetype star = -1;
    qsizetype resume = 0;
    while (true) {
        // An unanchored pattern that is used up matches a prefix. An anchored one also needs the
        // text used up, or else it falls through to backtrack.
        if (p == pattern.size()) {
            if (!anchored || t == text.size())
                return true;
        } else if (pattern[p] == '*') {
            // The "*" first matches nothing; a later mismatch widens it.
            star = p++;
            resume = t;
            continue;
        } else if (t < text.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
            continue;
        }
        // On a mismatch the last "*" swallows one more text byte and matching restarts after it.
        // Tracing "/a*c" on "/abc": the "*" starts empty, "c" meets "b" and fails, resume goes to
        // 3, and "c" matches "c".
        if (star < 0 || resume >= text.size())
            return false;
        p = star + 1;
        t = ++resume;
    }
}

QByteArrayView trimmed(QByteArrayView text)
{
    return text.trimmed();
}

} // namespace

// m_disallowsAll makes allows() refuse everything except "/robots.txt", whatever the rules.
RobotsTxt RobotsTxt::disallowingAll()
{
    RobotsTxt robots;
    robots.m_disallowsAll = true;
    return robots;
}

RobotsTxt RobotsTxt::parse(QByteArrayView text, QStringView userAgent)
{
    // The agent is lowered once here and every token is lowered as it is read, so token matching
    // ignores ASCII letter case.
    const QByteArray agent = userAgent.toUtf8().toLower();
    struct Group
    {
        std::vector<QByteArray> tokens;
        std::vector<Rule> rules;
        std::optional<std::chrono::milliseconds> delay;
    };
    std::vector<Group> groups;
    bool inAgentLines = false;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype end = at;
        // Either CR or LF ends a line. A CR LF pair leaves an empty line between them, which has
        // no colon and is skipped.
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        QByteArrayView line = text.sliced(at, end - at);
        at = end + 1;
        // The comment is cut before the colon is sought, so "# Disallow: /x" yields nothing.
        if (const qsizetype hash = line.indexOf('#'); hash >= 0)
            line.truncate(hash);
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = trimmed(line.first(colon)).toByteArray().toLower();
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        if (key == "user-agent") {
            // Consecutive user-agent lines share one group. A user-agent line after an allow,
            // disallow or crawl-delay line starts a new group.
            if (!inAgentLines)
                groups.emplace_back();
            inAgentLines = true;
            groups.back().tokens.push_back(value.toByteArray().toLower());
            continue;
        }
        if (groups.empty())
            continue; // a rule before any group belongs to none
        if (key == "allow" || key == "disallow") {
            inAgentLines = false;
            // An empty value is dropped only after inAgentLines has been cleared, so a bare
            // "Disallow:" still ends the group's agent lines.
            if (value.isEmpty())
                continue;
            Rule rule;
            rule.allow = key == "allow";
            // octets is the length as written, counting a trailing "$" and measured before
            // normalization: "/a$" counts 3, and "/%41" counts 4 though it normalizes to "/A".
            rule.octets = value.size();
            QByteArrayView pattern = value;
            if (pattern.endsWith('$')) {
                rule.anchored = true;
                pattern.chop(1);
            }
            rule.pattern = normalized(pattern);
            groups.back().rules.push_back(std::move(rule));
        } else if (key == "crawl-delay") {
            inAgentLines = false;
            bool isNumber = false;
            const double seconds = value.toByteArray().toDouble(&isNumber);
            // Non-numeric, negative or huge values are ignored; "1.5" gives 1500 ms.
            // value_or(delay) makes a group's first delay compare with itself, so the largest
            // delay in the group wins.
            if (isNumber && seconds >= 0 && seconds < 1e6) {
                const auto delay = std::chrono::milliseconds(qint64(seconds * 1000));
                groups.back().delay = std::max(groups.back().delay.value_or(delay), delay);
            }
        }
    }

    // The groups that name the agent, or else those of "*".
    const auto namesAgent = [&agent](const QByteArray &token) {
        // A substring test: token "bot" names agent "MyBot/1.0", since "mybot/1.0" contains "bot".
        // Empty and "*" tokens never name the agent.
        return !token.isEmpty() && token != "*" && agent.contains(token);
    };
    // When any group names the agent, the "*" groups are left out entirely.
    bool named = std::any_of(groups.begin(), groups.end(), [&](const Group &group) {
        return std::any_of(group.tokens.begin(), group.tokens.end(), namesAgent);
    });
    RobotsTxt robots;
    for (Group &group : groups) {
        const bool taken =
            named ? std::any_of(group.tokens.begin(), group.tokens.end(), namesAgent)
                  : std::find(group.tokens.begin(), group.tokens.end(), "*") != group.tokens.end();
        if (!taken)
            continue;
        // Rules from all taken groups are appended together. Order does not change allows(), which
        // keeps the longest match and lets Allow win ties.
        std::move(group.rules.begin(), group.rules.end(), std::back_inserter(robots.m_rules));
        if (group.delay)
            robots.m_crawlDelay = std::max(robots.m_crawlDelay.value_or(*group.delay), *group.delay);
    }
    return robots;
}

bool RobotsTxt::allows(QByteArrayView pathAndQuery) const
{
    // Tested before m_disallowsAll, so the robots.txt stays fetchable even when everything else is
    // refused.
    if (pathAndQuery == "/robots.txt")
        return true;
    if (m_disallowsAll)
        return false;
    if (m_rules.empty())
        return true;
    // An empty path is read as "/".
    const QByteArray path = normalized(pathAndQuery.isEmpty() ? QByteArrayView("/") : pathAndQuery);
    qsizetype bestOctets = -1;
    bool allowed = true;
    for (const Rule &rule : m_rules) {
        // A rule is skipped when it cannot change the result: shorter than the best match so far,
        // or a Disallow as long as it, since a tie goes to Allow.
        if (rule.octets < bestOctets || (rule.octets == bestOctets && !rule.allow))
            continue;
        if (!matches(rule.pattern, path, rule.anchored))
            continue;
        // With "Disallow: /a" (2 octets) and "Allow: /a/b" (4) on "/a/b/c", both match and the
        // 4-octet Allow decides: allowed. At equal length, any Allow makes the result true.
        allowed = rule.octets > bestOctets ? rule.allow : (allowed || rule.allow);
        bestOctets = rule.octets;
    }
    return allowed;
}

} // namespace crawl
