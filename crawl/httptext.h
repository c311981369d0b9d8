#pragma once

#include <chrono>
#include <ctime>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

// The page fetcher's rules for the text of HTTP: the request URL of a listed URL and the
// server it goes to, the percent-encoding of a request line and the delay of a Retry-After
// header.

namespace crawl
{

// The bytes that the request for a listed URL asks for: only "http" and "https" URLs (the
// scheme without regard to case) are fetched; the fragment is not sent; a "?" right behind
// the host becomes "/?"; in the path and query, characters that cannot stand in a request
// line (blanks, controls, non-ASCII, '"' '<' '>' '\' '^' '`' '{' '|' '}') are
// percent-encoded as UTF-8. Empty for anything else.
// Tested by: tst_pagefetcher
QByteArray requestUrl(QStringView listedUrl);

// The server REQUEST_URL (a requestUrl()) goes to: its host and port as written, without
// user information, in lower case.
// Tested by: tst_pagefetcher
QByteArray serverOf(const QByteArray &requestUrl);

// Appends BYTES to OUT with every byte that cannot stand in a request line (blanks,
// controls, non-ASCII, '"' '<' '>' '\' '^' '`' '{' '|' '}') written as %XX.
// Tested by: tst_pagefetcher (through requestUrl), tst_fetchreport (sitemap addresses)
void appendPercentEncoded(QByteArrayView bytes, QByteArray &out);

// How long a server asks the client to wait, from the value of a Retry-After header: a
// number of seconds (digits only, blanks around them allowed) or an HTTP date (the three
// forms HTTP knows), measured from NOW; a date that has passed asks for no wait. Nothing
// for any other text, a negative number among them. A number too large to hold gives the
// longest duration.
// Tested by: tst_pagefetcher
std::optional<std::chrono::seconds> retryAfterDelay(const QByteArray &value, std::time_t now);

} // namespace crawl
