// The page scan with the link rules behind it: a page text and a page URL in, the full list
// out. The list never holds a text twice, and under a limited scope every accepted link has
// the start URL's domain or host. The page's resources resolve to URLs without fragment,
// within the length limit.

#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

#include <QSet>

#include "crawl/crawlrun.h"
#include "crawl/linkrules.h"
#include "crawl/pagescan.h"
#include "crawl/urltext.h"

namespace
{

// More links than an input of libFuzzer's usual length holds; a run at the lists' full
// capacity would spend most of each input making and freeing the room of its rows.
constexpr qsizetype ListCapacity = qsizetype(1) << 12;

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
    crawl::LiveOptions::Values live;
    live.scope = input.PickValueInArray(
        {crawl::Scope::DomainNameOnly, crawl::Scope::SubdomainNameOnly, crawl::Scope::AllDomainNames});
    live.removeAnchors = input.ConsumeBool();
    crawl::CrawlOptions options;
    options.startUrl = QString::fromUtf8(input.ConsumeRandomLengthString(80));
    const QString pageUrl = QString::fromUtf8(input.ConsumeRandomLengthString(80));
    const QString page = QString::fromUtf8(input.ConsumeRemainingBytesAsString());

    options.ignoreExtensions = QStringLiteral("ico jpg png css js pdf");
    crawl::CrawlRun run(options, std::make_shared<crawl::LiveOptions>(live), ListCapacity);
    try {
        run.offerLink(options.startUrl, QString());
        const QString base = crawl::LinkRules::pageBase(pageUrl, crawl::findBaseHref(page));
        crawl::scanPage(
            page, [] { return false; }, [&](QStringView link) { run.offerLink(link.toString(), base); });
    } catch (const crawl::UrlListFullError &) {
        check(run.fullList().isFull(), "a list that is not full refused a link");
    }

    const QStringList listed = run.fullList().toList();
    check(QSet<QString>(listed.begin(), listed.end()).size() == listed.size(), "a text listed twice");
    const QString domain = crawl::domainOf(options.startUrl);
    const QString site = crawl::stripScheme(crawl::siteRoot(options.startUrl));
    for (const QString &url : listed) {
        if (url.size() > crawl::LinkRules::MaxUrlBytes)
            check(
                crawl::utf8Length(url) <= crawl::LinkRules::MaxUrlBytes, "a link over the length limit", url);
        if (live.scope == crawl::Scope::DomainNameOnly && !domain.isEmpty()
            && !crawl::domainOf(url).isEmpty())
            check(crawl::domainOf(url) == domain, "a link outside the domain", url);
        else if (live.scope == crawl::Scope::DomainNameOnly)
            check(crawl::hostOf(url).compare(crawl::hostOf(options.startUrl), Qt::CaseInsensitive) == 0,
                  "a link outside the host",
                  url);
        else if (live.scope == crawl::Scope::SubdomainNameOnly)
            check(crawl::stripScheme(crawl::siteRoot(url)) == site, "a link outside the host", url);
    }

    // What the page loads: each address a URL without fragment, within the limit.
    crawl::scanResources(
        page,
        [] { return false; },
        [&](QStringView address) {
            const QString url = crawl::LinkRules::resourceUrl(address, pageUrl);
            if (url.isEmpty())
                return;
            check(!url.contains(u'#'), "a resource with a fragment", url);
            check(crawl::utf8Length(url) <= crawl::LinkRules::MaxUrlBytes,
                  "a resource over the length limit",
                  url);
        });
    return 0;
}
