#pragma once

#include <cstring>

#include <QString>
#include <QStringView>

namespace crawl
{

// The pieces of URL text that the link rules, the scope test and the sitemap cut and join.
// Every test of a text's beginning or end compares UTF-16 code units one by one and is
// case-sensitive unless a function says otherwise; nothing here decodes or normalises
// more than it says, since the lists keep URLs as the pages wrote them.
// Tested by: tst_linkrules

// Whether TEXT begins, or ends, with PART, compared code unit by code unit: the tests
// that every link goes through, kept inline.
inline bool hasPrefix(QStringView text, QStringView part)
{
    // An empty view may have no data at all, which memcmp must not see.
    return part.isEmpty()
           || (text.size() >= part.size()
               && std::memcmp(text.utf16(), part.utf16(), size_t(part.size()) * sizeof(char16_t)) == 0);
}
inline bool hasSuffix(QStringView text, QStringView part)
{
    return part.isEmpty()
           || (text.size() >= part.size()
               && std::memcmp(text.utf16() + (text.size() - part.size()),
                              part.utf16(),
                              size_t(part.size()) * sizeof(char16_t))
                      == 0);
}

// The length of the scheme that TEXT begins with, the ":" behind it included: an ASCII
// letter, then letters, digits, "+", "-" or ".", then ":". 0 when TEXT begins with none.
qsizetype schemeLength(QStringView text);

// Whether TEXT begins with "http://" or "https://" exactly so (case-sensitive), and the
// length of that prefix; 0 otherwise.
qsizetype webPrefixLength(QStringView text);

// The scheme and host part of URL: for "http://" or "https://" (exactly so, case-sensitive)
// followed by a path, a query or a fragment, everything before the first "/", "?" or "#"
// after the scheme; for a URL that ends behind its host the whole URL. One trailing "/" is
// removed. Any other text, a scheme in capitals included, gives the empty text.
QString siteRoot(QStringView url);

// TEXT without a leading "http://" or "https://", the scheme compared without regard to
// ASCII letter case; other texts unchanged.
QString stripScheme(QStringView text);

// The host of URL as the link rules cut it: the text after the first "://" up to the first
// "/", "?" or "#", without user information (up to the last "@") and without ":" and the
// port; for a host in square brackets, the text between them. Empty without "://".
// Letter case is kept.
QStringView hostOf(QStringView url);

// The domain of URL's host: the tail of the host that the expression
// ([a-z0-9][a-z0-9\-]{1,63}\.[a-z\.]{2,6})$ matches without regard to letter case, in the
// host's own letter case; empty when nothing matches (an IP address, "localhost", a
// top-level label of more than six letters, no host at all).
QString domainOf(QStringView url);

// REFERENCE, a link as a page writes it once its character references are decoded and
// its blanks removed, made absolute against BASE as a browser makes it (RFC 3986, 5.2):
//  - "http:" and "https:" in any letter case begin an absolute link, its scheme lowered;
//    written without "//" ("http:x.html") the rest is a relative link when BASE has the
//    same scheme, and the host otherwise;
//  - "//host/path" takes BASE's scheme;
//  - "/path" goes behind BASE's scheme and host; "?query" behind BASE's path; "#name"
//    behind BASE's path and query; the empty link is BASE without its fragment;
//  - any other link goes behind BASE's folder (BASE up to the last "/" of its path, or "/"
//    when its path is empty).
// In the path of an http or https link, "\" is taken as "/", and the "." and ".." segments
// go (removeDotSegments()). A BASE that is no http or https URL (the start link has none)
// leaves a relative REFERENCE as it is. Links of other schemes are the caller's to refuse:
// they come back as they are.
QString resolveReference(QStringView reference, QStringView base);

// URL with the "." and ".." segments of its path removed as RFC 3986 (5.2.4) removes them,
// for a URL that begins with "http://" or "https://" (case-sensitive); any other text comes
// back unchanged. The path runs from the first "/" behind the host up to the first "?" or
// "#"; a "?" or "#" before any "/" leaves no path. Nothing else changes: no letter case is
// folded and nothing is decoded ("%2E" is no dot), empty segments ("//") stay, the query
// and the fragment stay as they are, "..." and "..x" are ordinary names, and ".." never
// climbs above the host ("http://h/../x" gives "http://h/x").
QString removeDotSegments(const QString &url);

// The length of URL in UTF-8 bytes.
qsizetype utf8Length(QStringView url);

} // namespace crawl
