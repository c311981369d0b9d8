#pragma once

#include <optional>

#include <QByteArray>
#include <QByteArrayView>

namespace crawl
{

// The encoding a page without a byte-order mark is read in.
struct PageCharset
{
    enum class Kind
    {
        Utf8,
        Utf16LittleEndian,
        Utf16BigEndian,
        Windows1252,
        Other, // a converter's name in `name`
    };
    Kind kind = Kind::Windows1252;
    QByteArray name; // the charset as the page or its server named it; empty when sniffed
};

// The charset named by a Content-Type value ("text/html; charset=ISO-8859-2"), or by a
// <meta charset=...> or <meta http-equiv="Content-Type" content="...; charset=..."> within
// the first 1,024 bytes of BODY (outside comments), in that order: the first name that a
// converter knows wins; an unknown name counts as none. Names are read as browsers read
// them, so "latin1", "ISO-8859-1" and "US-ASCII" are Windows-1252, and a page that names a
// UTF-16 charset in its own bytes, which it cannot be read in, is UTF-8. Without a name, a
// body whose bytes up to END are well-formed UTF-8 is UTF-8, any other Windows-1252.
// Tested by: tst_pagedecoder
PageCharset choosePageCharset(QByteArrayView body, QByteArrayView contentType, qsizetype end);

// The charset of a name as it stands in a Content-Type value or a page, when one is known.
// Tested by: tst_pagedecoder
std::optional<PageCharset> charsetNamed(QByteArrayView name);

// The length of BYTES in UTF-16 code units when they are well-formed UTF-8 (no overlong
// form, no surrogate, nothing beyond U+10FFFF, no sequence cut off); -1 otherwise.
qsizetype utf16LengthOfUtf8(QByteArrayView bytes);

} // namespace crawl
