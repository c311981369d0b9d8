#pragma once

#include <QString>

#include "crawl/crawloptions.h"

namespace crawl
{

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
    int maxDepth = 0;                        // 0: no limit
    qsizetype maxUrls = 0;                   // 0: no limit
    bool obeyRobots = true;
    int delayMs = 0; // 0 to defaults::MaxDelayMs
    bool verifyCertificates = false;
    bool checkOutside = false;
    bool checkResources = false;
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
    CrawlOptions options; // the captured options, startUrl among them; complete when the start is not refused
};

// The start rules that the window and trawlix-crawl share, in their order. A start URL that
// is empty once white space and control characters are cut from its ends is refused with
// "Please enter Start URL!"; otherwise those blanks go. A scheme "http://" or "https://"
// written in capitals is lowered ("HTTP://x" gives "http://x"), and "http://" goes in
// front of the text unless its first four characters are "http". The Ignore Extensions
// text is trimmed. Each timeout must read as a signed 32-bit decimal integer without blanks
// around it, or the start is refused with "'TEXT' is not a valid integer value" for the
// first one that does not. A filter text whose mask is ill-formed is refused with the
// mask's error, "'*TEXT*' is an invalid mask at (N)", the URL filter's before the content
// filter's, so that a run never begins with a filter that would end it. The other texts
// are taken as they are.
// Tested by: tst_startrules
StartPlan applyStartRules(const StartInput &input);

} // namespace crawl
