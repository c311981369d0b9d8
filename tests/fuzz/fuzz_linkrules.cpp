// The link rules on their own: a link text and a base in, a decision out. Besides not
// crashing: a listed URL never holds a blank a browser drops, never carries a scheme other
// than http or https, fits the length limit, and is its own fixed point (resolving it
// against anything gives it back, and its dot segments are gone for good).

#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

#include "crawl/htmltext.h"
#include "crawl/linkrules.h"
#include "crawl/urllist.h"
#include "crawl/urltext.h"

namespace
{

void check(bool condition, const char *what, const QString &detail = {})
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s %s\n", what, qPrintable(detail));
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    crawl::CrawlOptions options;
    options.startUrl = QString::fromUtf8(input.ConsumeRandomLengthString(60));
    options.ignoreExtensions = QStringLiteral("pdf zip");
    crawl::LiveOptions::Values live;
    live.scope = input.PickValueInArray(
        {crawl::Scope::DomainNameOnly, crawl::Scope::SubdomainNameOnly, crawl::Scope::AllDomainNames});
    live.removeAnchors = input.ConsumeBool();
    const QString page = QString::fromUtf8(input.ConsumeRandomLengthString(80));
    const QString baseHref = QString::fromUtf8(input.ConsumeRandomLengthString(40));
    const QString link = QString::fromUtf8(input.ConsumeRemainingBytesAsString());

    const crawl::LinkRules rules(options);
    const QString base = crawl::LinkRules::pageBase(page, baseHref);
    crawl::UrlList listed(16);
    const crawl::LinkRules::Decision decision =
        rules.judge(link, crawl::LinkSource::Page, base, live, listed);
    QStringList trace;
    check(rules.judge(link, crawl::LinkSource::Page, base, live, listed, &trace).verdict == decision.verdict,
          "a trace that changes the verdict",
          link);

    if (decision.verdict == crawl::LinkRules::Verdict::Accepted) {
        const QString &url = decision.url;
        check(crawl::utf8Length(url) <= crawl::LinkRules::MaxUrlBytes, "a URL over the limit", url);
        check(!url.contains(QLatin1Char('\t')) && !url.contains(QLatin1Char('\n'))
                  && !url.contains(QLatin1Char('\r')),
              "a URL with a tab or a line break",
              url);
        if (crawl::webPrefixLength(base) > 0) {
            check(crawl::webPrefixLength(url) > 0, "a relative link left relative", url);
            check(crawl::removeDotSegments(url) == url, "dot segments left", url);
            check(crawl::resolveReference(url, page) == url, "an absolute URL that moved", url);
        }
        if (live.removeAnchors)
            check(!url.contains(QLatin1Char('#')), "a fragment left", url);
    }

    // Decoding never grows a text, and removing blanks leaves none at the ends.
    check(crawl::decodeCharacterReferences(link).size() <= link.size(), "a decoded text that grew", link);
    const QString trimmed = crawl::removeUrlBlanks(link);
    check(trimmed.isEmpty() || (trimmed.front().unicode() > 0x20 && trimmed.back().unicode() > 0x20),
          "blanks left at an end",
          trimmed);
    return 0;
}
