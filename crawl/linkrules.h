#pragma once

#include <cstring>

#include <QString>
#include <QStringList>
#include <QStringView>

namespace crawl
{

// The pure rules that turn a raw link text into the text the full list receives. Every
// test of a text's beginning or end compares UTF-16 code units one by one and is
// case-sensitive unless a function says otherwise. Positions in comments are 1-based.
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

// The scheme and host part of URL: for "http://" or "https://" (exactly so, case-sensitive)
// followed by a path, everything before the first "/" after the scheme; for a URL without
// a "/" after the host the whole URL (a query right behind the host stays in). One trailing
// "/" is removed. Any other text, a scheme in capitals included, gives the empty text.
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
// host's own letter case; empty when nothing matches (an IP address, a top-level label
// of more than six letters, no host at all).
QString domainOf(QStringView url);

// Resolves a link text that is ".." or begins with "../" against PAGE: climbs one folder
// per leading "..", never above the page's site root.
QString resolveParentPath(QStringView link, QStringView page);

// LINK made absolute against PAGE (the empty text for the start link): a leading "/" goes
// behind the site root, "." is the page's folder, ".." and "../" climb, absolute http and
// https links stay, anything else goes behind the page's folder. A page that is no http or
// https URL leaves the link as it is. The result then loses its dot segments
// (removeDotSegments()), so "./x.html" on http://h/a/p.html gives http://h/a/x.html and a
// site linked by "./" forms stays finite. The fragment is untouched.
QString resolveLink(QStringView link, QStringView page);

// URL with the "." and ".." segments of its path removed as RFC 3986 (5.2.4) removes them,
// for a URL that begins with "http://" or "https://" (case-sensitive); any other text comes
// back unchanged. The path runs from the first "/" behind the host up to the first "?" or
// "#"; a "?" or "#" before any "/" leaves no path. Nothing else changes: no letter case is
// folded and nothing is decoded ("%2E" is no dot), empty segments ("//") stay, the query
// and the fragment stay as they are, "..." and "..x" are ordinary names, and ".." never
// climbs above the host ("http://h/../x" gives "http://h/x").
QString removeDotSegments(const QString &url);

// The extension words of the Ignore Extensions text: the text up to the first space is a
// word, then the rest is trimmed and read again, so runs of spaces separate words too.
QStringList extensionWords(const QString &ignoreExtensions);

// The first of WORDS that LINK ends with, behind a "." (case-sensitive, on the raw text);
// null when there is none.
const QString *ignoredExtensionOf(QStringView link, const QStringList &words);
inline bool hasIgnoredExtension(QStringView link, const QStringList &words)
{
    return ignoredExtensionOf(link, words) != nullptr;
}

// The entries of the Ignore URLs text: the text trimmed of blanks and line breaks at its
// ends, split at CR LF, CR or LF. Inner empty lines are entries; an empty text gives none.
QStringList ignoreUrlEntries(const QString &ignoreUrlsText);

// The first of ENTRIES that is a prefix of URL (case-sensitive); null when there is none.
// An empty entry is a prefix of every text.
const QString *ignoringEntryOf(QStringView url, const QStringList &entries);
inline bool isIgnoredUrl(QStringView url, const QStringList &entries)
{
    return ignoringEntryOf(url, entries) != nullptr;
}

} // namespace crawl
