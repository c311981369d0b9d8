/*
 * Supplies the window's starting values. Each call builds a fresh string or list, so callers may
 * change what they get.
 */
#include "crawl/crawloptions.h"

using namespace Qt::StringLiterals;

namespace crawl
{

namespace defaults
{

QString ignoreExtensions()
{
    // Space-separated words, in the form that CrawlOptions::ignoreExtensions holds.
    return u"ico jpg jpeg png gif bmp svg css js exe zip rar 7z apk pdf doc docx xls xlsx ppt pptx"_s;
}

QString ignoreUrls()
{
    // One URL per line, like the text of the Ignore URLs box.
    return u"http://www.google.com/\nhttps://www.google.com/"_s;
}

QString userAgent()
{
    return u"Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/41.0.2228.0 Safari/537.36"_s;
}

QStringList userAgents()
{
    // The default stays first, so entry 0 equals userAgent().
    return {
        userAgent(),
        u"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)"_s,
        u"Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)"_s,
        u"Mozilla/5.0 (compatible; Yahoo! Slurp; http://help.yahoo.com/help/us/ysearch/slurp)"_s,
    };
}

} // namespace defaults
} // namespace crawl
