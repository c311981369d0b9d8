/*
 * Turns what was typed for a crawl start into a StartPlan: either a refusal with its reason and
 * message, or the cleaned start URL with a complete CrawlOptions. applyStartRules checks in a
 * fixed order (blank start URL, the two timeouts, then the URL and content filters) and returns at
 * the first refusal, so a refused plan's options may be only partly filled. readTimeout reads each
 * timeout strictly.
 */
#include "crawl/startrules.h"

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "crawl/wildcardmask.h"

using namespace Qt::StringLiterals;

namespace crawl
{

namespace
{

// TEXT read as a signed 32-bit decimal integer, or nothing when it is none.
std::optional<qint64> readTimeout(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // toInt() also takes blanks around the digits; a timeout box never holds them.
    if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        return std::nullopt;
    return value;
}

} // namespace

StartPlan applyStartRules(const StartInput &input)
{
    StartPlan plan;
    QString startUrl = base::trimBlanks(input.startUrl);
    if (startUrl.isEmpty()) {
        plan.refusal = StartRefusal::BlankStartUrl;
        plan.message = u"Please enter Start URL!"_s;
        return plan;
    }
    // A scheme typed in capitals is lowered, ASCII letters only.
    for (const QStringView scheme : {u"http://", u"https://"}) {
        if (startUrl.size() >= scheme.size()
            && std::equal(scheme.begin(), scheme.end(), startUrl.cbegin(), [](QChar lower, QChar typed) {
                   return lower.unicode() == base::toLowerAscii(typed.unicode());
               })) {
            for (qsizetype i = 0; i < scheme.size(); ++i)
                startUrl[i] = QChar(base::toLowerAscii(startUrl[i].unicode()));
            break;
        }
    }
    plan.startUrl = startUrl.startsWith(u"http"_s) ? startUrl : u"http://"_s + startUrl;

    CrawlOptions &options = plan.options;
    options.startUrl = plan.startUrl;
    options.ignoreExtensions = base::trimBlanks(input.ignoreExtensions);
    const std::optional<qint64> connectionTimeout = readTimeout(input.connectionTimeout);
    const std::optional<qint64> responseTimeout = readTimeout(input.responseTimeout);
    if (!connectionTimeout || !responseTimeout) {
        // When both timeouts fail, connectionTimeout is empty, so the connection timeout is the
        // one reported.
        plan.refusal =
            connectionTimeout ? StartRefusal::InvalidResponseTimeout : StartRefusal::InvalidConnectionTimeout;
        plan.message = u"'%1' is not a valid integer value"_s.arg(
            connectionTimeout ? input.responseTimeout : input.connectionTimeout);
        return plan;
    }
    // The order in which a run would first match them.
    const std::pair<const QString &, StartRefusal> filters[] = {
        {input.urlFilter, StartRefusal::InvalidUrlFilter},
        {input.contentFilter, StartRefusal::InvalidContentFilter},
    };
    for (const auto &[filter, refusal] : filters) {
        // The masks are only built to be checked here; the options keep the filter texts.
        if (const WildcardMask mask = WildcardMask::forFilter(filter); !mask.isValid()) {
            plan.refusal = refusal;
            plan.message = mask.errorMessage();
            return plan;
        }
    }
    options.connectionTimeoutMs = *connectionTimeout;
    options.responseTimeoutMs = *responseTimeout;
    options.userAgent = input.userAgent;
    options.contentFilter = input.contentFilter;
    options.urlFilter = input.urlFilter;
    options.ignoreUrlsText = input.ignoreUrlsText;
    options.recursive = input.recursive;
    // Out-of-range choices are pulled into range rather than refused; a negative depth or URL
    // count becomes 0, which means no limit.
    options.connections = std::clamp(input.connections, defaults::MinConnections, defaults::MaxConnections);
    options.maxDepth = std::max(0, input.maxDepth);
    options.maxUrls = std::max<qsizetype>(0, input.maxUrls);
    options.obeyRobots = input.obeyRobots;
    options.delayMs = std::clamp(input.delayMs, 0, defaults::MaxDelayMs);
    options.verifyCertificates = input.verifyCertificates;
    options.checkOutside = input.checkOutside;
    options.checkResources = input.checkResources;
    return plan;
}

} // namespace crawl
