#pragma once

#include <QString>
#include <QStringView>

namespace crawl
{

// How HTML text becomes the value a browser reads, for link texts (attribute values and
// sitemap entries).
// Tested by: tst_linkrules

// TEXT with its character references decoded as HTML decodes them in an attribute value:
// "&#NNN;" (decimal), "&#xHHHH;" (hex, "x" in either case) and the named references of
// HTML ("&amp;", "&quot;", "&nbsp;", ...; the full table, names case-sensitive), each only
// when it ends with ";". A numeric reference to 0, to a surrogate or beyond U+10FFFF
// gives U+FFFD, and one to 0x80-0x9F the Windows-1252 character of that byte, as browsers
// read them. A reference that is none of these ("&amp" without ";", "&bogus;", "& ")
// stays as it stands.
QString decodeCharacterReferences(QStringView text);

// TEXT without the blanks a browser drops from a URL: the ASCII white space and C0 control
// characters at its ends, and every tab, LF and CR within it.
QString removeUrlBlanks(QStringView text);

} // namespace crawl
