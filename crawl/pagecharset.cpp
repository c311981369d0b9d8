/*
 * Chooses the encoding in which a page without a byte-order mark is read. choosePageCharset()
 * tries, in order, the Content-Type value's charset parameter and then a meta element within the
 * first DeclarationWindow bytes. Each name goes through charsetNamed(), which maps the labels
 * browsers use to the fixed kinds and hands any other name to Qt's converters. When no name is
 * usable, the body counts as UTF-8 only when utf16LengthOfUtf8() finds it well-formed, a length a
 * decoder can also size its text by. The helpers in the anonymous namespace work on bytes and fold
 * ASCII letter case only.
 */
#include "crawl/pagecharset.h"

#include <cstring>

#include <QStringDecoder>

namespace crawl
{
namespace
{

// How many bytes of a page may declare its charset.
constexpr qsizetype DeclarationWindow = 1024;

// The five ASCII blanks HTML knows; a vertical tab is not one of them.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Only A to Z are lowered; every other byte, including those above 0x7F, passes as it stands.
char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// Returns false for a negative AT or when too few bytes remain, so callers index without their own
// bounds checks; only TEXT's side is lowered, so the word must be passed in lower case.
bool holdsWordAt(QByteArrayView text, qsizetype at, QByteArrayView lowerCaseWord)
{
    if (at < 0 || text.size() - at < lowerCaseWord.size())
        return false;
    for (qsizetype i = 0; i < lowerCaseWord.size(); ++i) {
        if (lowered(text[at + i]) != lowerCaseWord[i])
            return false;
    }
    return true;
}

// An exact byte comparison: the caller lowers the name first.
bool isOneOf(QByteArrayView lowerCaseName, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (lowerCaseName == QByteArrayView(name))
            return true;
    }
    return false;
}

// The value of the "charset" parameter in TEXT (a Content-Type value, or a meta element's
// content attribute): behind "charset", blanks, "=" and blanks, quoted or up to the next
// blank or ";". Empty when there is none.
QByteArrayView charsetParameter(QByteArrayView text)
{
    // "charset" is looked for at every position, not only at a word's start; a match not followed
    // by blanks and "=" moves on to the next, so "text/html; charset = \"UTF-8\"" gives UTF-8.
    for (qsizetype at = 0; at + 7 <= text.size(); ++at) {
        if (!holdsWordAt(text, at, "charset"))
            continue;
        qsizetype i = at + 7;
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i == text.size() || text[i] != '=')
            continue;
        ++i;
        while (i < text.size() && isSpace(text[i]))
            ++i;
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
            const char quote = text[i];
            const qsizetype close = text.indexOf(quote, i + 1);
            // A quote that never closes gives an empty value rather than the rest of the text.
            return close < 0 ? QByteArrayView() : text.sliced(i + 1, close - i - 1);
        }
        qsizetype end = i;
        // An unquoted value stops at a blank or ";": "charset=utf-8;x" gives "utf-8".
        while (end < text.size() && !isSpace(text[end]) && text[end] != ';')
            ++end;
        return text.sliced(i, end - i);
    }
    return {};
}

// The charset that a <meta> element within the first bytes of BODY declares, read as a
// browser's first look at a page reads it; empty when none does.
QByteArrayView declaredCharset(QByteArrayView body)
{
    // A meta element behind the window is never seen.
    const QByteArrayView head = body.first(std::min(body.size(), DeclarationWindow));
    qsizetype at = 0;
    while ((at = head.indexOf('<', at)) >= 0) {
        // A comment is skipped whole; one not closed within the window ends the search with no
        // charset, as everything behind it is comment.
        if (holdsWordAt(head, at, "<!--")) {
            const qsizetype close = head.indexOf("-->", at + 2);
            if (close < 0)
                return {};
            at = close + 3;
            continue;
        }
        // "<meta" must be followed by a blank or "/", so "<metadata" is passed over; the size test
        // keeps head[at + 5] in range.
        if (!holdsWordAt(head, at, "<meta") || at + 5 >= head.size()
            || !(isSpace(head[at + 5]) || head[at + 5] == '/')) {
            ++at;
            continue;
        }
        // The element's attributes up to its ">".
        at += 5;
        QByteArrayView charset;
        QByteArrayView content;
        bool contentType = false;
        // Reads name=value pairs until ">" or the window's end; a name without "=" gets an empty
        // value.
        while (at < head.size()) {
            while (at < head.size() && (isSpace(head[at]) || head[at] == '/'))
                ++at;
            if (at == head.size() || head[at] == '>')
                break;
            const qsizetype nameBegin = at;
            while (at < head.size() && !isSpace(head[at]) && head[at] != '/' && head[at] != '>'
                   && head[at] != '=')
                ++at;
            const QByteArrayView name = head.sliced(nameBegin, at - nameBegin);
            while (at < head.size() && isSpace(head[at]))
                ++at;
            QByteArrayView value;
            if (at < head.size() && head[at] == '=') {
                ++at;
                while (at < head.size() && isSpace(head[at]))
                    ++at;
                if (at < head.size() && (head[at] == '"' || head[at] == '\'')) {
                    const qsizetype close = head.indexOf(head[at], at + 1);
                    // A quoted value cut off by the window ends the search with no charset.
                    if (close < 0)
                        return {};
                    value = head.sliced(at + 1, close - at - 1);
                    at = close + 1;
                } else {
                    const qsizetype valueBegin = at;
                    while (at < head.size() && !isSpace(head[at]) && head[at] != '>')
                        ++at;
                    value = head.sliced(valueBegin, at - valueBegin);
                }
            }
            // A later attribute of the same name overwrites an earlier one; after the element,
            // charset wins over content whatever their order, and an element with neither lets the
            // search go on at the next "<".
            if (name.size() == 7 && holdsWordAt(name, 0, "charset"))
                charset = value;
            else if (name.size() == 7 && holdsWordAt(name, 0, "content"))
                content = value;
            else if (name.size() == 10 && holdsWordAt(name, 0, "http-equiv"))
                contentType = value.size() == 12 && holdsWordAt(value, 0, "content-type");
        }
        if (!charset.isEmpty())
            return charset;
        if (contentType && !content.isEmpty()) {
            if (const QByteArrayView named = charsetParameter(content); !named.isEmpty())
                return named;
        }
    }
    return {};
}

} // namespace

std::optional<PageCharset> charsetNamed(QByteArrayView name)
{
    // Blanks around the name are ignored; an empty name, or one over 64 bytes, names nothing.
    name = name.trimmed();
    if (name.isEmpty() || name.size() > 64)
        return std::nullopt;
    // Labels are matched in lower case, and the lowered name is the one kept in the result.
    QByteArray lower = name.toByteArray().toLower();
    using Kind = PageCharset::Kind;
    // The labels browsers give these encodings; the others go to Qt's converters.
    if (isOneOf(lower,
                {"utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8"}))
        return PageCharset{Kind::Utf8, lower};
    if (isOneOf(lower,
                {"windows-1252",
                 "cp1252",
                 "x-cp1252",
                 "iso-8859-1",
                 "iso8859-1",
                 "iso88591",
                 "iso_8859-1",
                 "iso_8859-1:1987",
                 "iso-ir-100",
                 "latin1",
                 "l1",
                 "csisolatin1",
                 "ibm819",
                 "cp819",
                 "us-ascii",
                 "ascii",
                 "ansi_x3.4-1968"}))
        return PageCharset{Kind::Windows1252, lower};
    if (isOneOf(lower,
                {"utf-16le", "utf-16", "unicode", "unicodefeff", "ucs-2", "iso-10646-ucs-2", "csunicode"}))
        return PageCharset{Kind::Utf16LittleEndian, lower};
    if (isOneOf(lower, {"utf-16be", "unicodefffe"}))
        return PageCharset{Kind::Utf16BigEndian, lower};
    // Any other name is accepted only when a QStringDecoder can be made for it; Kind::Other keeps
    // that name for the decoder to come.
    const QStringDecoder converter(lower.constData());
    if (!converter.isValid())
        return std::nullopt;
    return PageCharset{Kind::Other, lower};
}

PageCharset choosePageCharset(QByteArrayView body, QByteArrayView contentType, qsizetype end)
{
    // An unknown name in Content-Type falls through to the page's own declaration.
    if (std::optional<PageCharset> named = charsetNamed(charsetParameter(contentType)))
        return *named;
    if (std::optional<PageCharset> declared = charsetNamed(declaredCharset(body))) {
        // Bytes that name a charset are not UTF-16.
        if (declared->kind == PageCharset::Kind::Utf16LittleEndian
            || declared->kind == PageCharset::Kind::Utf16BigEndian)
            declared->kind = PageCharset::Kind::Utf8;
        return *declared;
    }
    // Only the bytes before END are checked: "caf\xC3\xA9" is UTF-8, while "caf\xE9" is ill-formed
    // (0xE9 wants two more bytes) and so is Windows-1252.
    if (utf16LengthOfUtf8(body.first(end)) >= 0)
        return PageCharset{PageCharset::Kind::Utf8, {}};
    return PageCharset{PageCharset::Kind::Windows1252, {}};
}

qsizetype utf16LengthOfUtf8(QByteArrayView bytes)
{
    const auto *in = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype length = 0;
    qsizetype i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time: most of a page.
        if (size - i >= 8) {
            quint64 word;
            std::memcpy(&word, in + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                length += 8;
                continue;
            }
        }
        const unsigned char lead = in[i];
        if (lead < 0x80) {
            ++i;
            ++length;
            continue;
        }
        // COUNT is the number of continuation bytes; LOW and HIGH bound only the first of them,
        // where overlong forms, surrogates and code points beyond U+10FFFF show; the rest need
        // only be 10xxxxxx. Leads 0xC0, 0xC1, 0xF5 to 0xFF and stray continuation bytes give -1.
        qsizetype count = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            count = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            count = 2;
            if (lead == 0xE0)
                low = 0xA0; // no overlong form
            else if (lead == 0xED)
                high = 0x9F; // no surrogate
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            count = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F; // nothing beyond U+10FFFF
        } else {
            return -1;
        }
        // A sequence cut off by the end of BYTES is ill-formed.
        if (size - i <= count)
            return -1;
        if (in[i + 1] < low || in[i + 1] > high)
            return -1;
        for (qsizetype k = 2; k <= count; ++k) {
            if ((in[i + k] & 0xC0) != 0x80)
                return -1;
        }
        i += count + 1;
        // A four-byte sequence is a surrogate pair, two units: E2 82 AC gives 1, F0 9F 98 80 gives
        // 2.
        length += count == 3 ? 2 : 1;
    }
    return length;
}

} // namespace crawl
