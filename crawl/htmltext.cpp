/*
 * Decodes HTML character references in link text and strips the blanks a browser drops from a URL.
 * decodeCharacterReferences() walks from one '&' to the next, copies the text between them
 * unchanged and lets decodeReferenceAt() append the decoded reference, either numeric (mapped by
 * numericReferenceValue()) or named (found by binary search in the included table). A '&' that
 * starts no complete reference is copied as it stands. removeUrlBlanks() trims both ends and drops
 * inner tabs and line breaks, and returns a plain copy when nothing inside needs dropping.
 */
#include "crawl/htmltext.h"

#include <algorithm>
#include <string_view>

#include "base/windows1252.h"

namespace crawl
{
namespace
{

// One row of the named-reference table; a few references stand for two code points, hence the
// second field.
struct NamedReference
{
    std::string_view name; // without its ";"
    char32_t first;
    char32_t second; // 0 for a reference to one code point
};

// std::lower_bound in decodeReferenceAt() needs these rows sorted by name in std::string_view
// order, or lookups miss.
constexpr NamedReference NamedReferences[] = {
#include "crawl/htmlentities.inc"
};

// The longest name in the table, so that a lookup never reads a long run of letters.
constexpr qsizetype LongestName = 32;

// Named references are matched only over ASCII letters and digits, so any other character ends the
// name.
bool isAsciiAlphanumeric(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// A code point above U+FFFF, such as U+1F600, takes two UTF-16 units, a high then a low surrogate.
void appendCodePoint(QString &out, char32_t codePoint)
{
    if (QChar::requiresSurrogates(codePoint)) {
        out += QChar(QChar::highSurrogate(codePoint));
        out += QChar(QChar::lowSurrogate(codePoint));
    } else {
        out += QChar(char16_t(codePoint));
    }
}

// The code point a numeric reference to VALUE stands for.
char32_t numericReferenceValue(char32_t value)
{
    // The value was clamped to at most 0x110000 while parsing, so any huge reference lands here as
    // U+FFFD.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0xFFFD;
    // Bytes 0x80-0x9F are looked up in base::Windows1252 by the value itself.
    if (value >= 0x80 && value <= 0x9F)
        return base::Windows1252[value];
    return value;
}

// The reference that begins with the "&" at AT, decoded onto OUT: returns the length it
// took, or 0 when no reference stands there.
qsizetype decodeReferenceAt(QStringView text, qsizetype at, QString &out)
{
    // Example "&#x41;" at 0: '#' at 1, 'x' at 2, digits 4 and 1 give 0x41, ';' at 5, so "A" is
    // appended and 6 is returned.
    qsizetype i = at + 1;
    if (i < text.size() && text[i] == u'#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
        if (hex)
            ++i;
        const qsizetype digits = i;
        char32_t value = 0;
        for (; i < text.size(); ++i) {
            const int digit = hex ? hexValue(text[i].unicode())
                                  : (text[i] >= u'0' && text[i] <= u'9' ? text[i].unicode() - u'0' : -1);
            if (digit < 0)
                break;
            // Past U+10FFFF the value only needs to stay past it.
            value = std::min<char32_t>(value * (hex ? 16 : 10) + char32_t(digit), 0x110000);
        }
        // At least one digit and a closing ';' are required: "&#;" and "&#65" both give 0 and are
        // left as text.
        if (i == digits || i == text.size() || text[i] != u';')
            return 0;
        appendCodePoint(out, numericReferenceValue(value));
        return i + 1 - at;
    }
    const qsizetype nameBegin = i;
    // The scan stops one letter past LongestName, so an over-long run is rejected without reading
    // to its end.
    while (i < text.size() && i - nameBegin <= LongestName && isAsciiAlphanumeric(text[i].unicode()))
        ++i;
    if (i == nameBegin || i == text.size() || text[i] != u';' || i - nameBegin > LongestName)
        return 0;
    // Names longer than LongestName were rejected above, so the buffer holds any that reach here,
    // and the ASCII check makes the char cast lossless.
    char name[LongestName];
    for (qsizetype k = nameBegin; k < i; ++k)
        name[k - nameBegin] = char(text[k].unicode());
    const std::string_view key(name, size_t(i - nameBegin));
    const auto *found = std::lower_bound(
        std::begin(NamedReferences),
        std::end(NamedReferences),
        key,
        [](const NamedReference &entry, std::string_view wanted) { return entry.name < wanted; });
    if (found == std::end(NamedReferences) || found->name != key)
        return 0;
    appendCodePoint(out, found->first);
    if (found->second != 0)
        appendCodePoint(out, found->second);
    return i + 1 - at;
}

} // namespace

// Without any '&' the text is copied once and nothing else is scanned.
QString decodeCharacterReferences(QStringView text)
{
    qsizetype amp = text.indexOf(u'&');
    if (amp < 0)
        return text.toString();
    QString decoded;
    decoded.reserve(text.size());
    qsizetype copied = 0;
    for (; amp >= 0; amp = text.indexOf(u'&', amp + 1)) {
        decoded += text.sliced(copied, amp - copied);
        const qsizetype taken = decodeReferenceAt(text, amp, decoded);
        // After a reference, copying resumes behind it and the next search starts past it; after a
        // failed one the '&' itself is copied with the following text. Example "a&amp;b": taken is
        // 5, copying resumes at 6 and the result is "a&b".
        copied = taken > 0 ? amp + taken : amp;
        if (taken > 0)
            amp += taken - 1;
    }
    decoded += text.sliced(copied);
    return decoded;
}

// Everything up to U+0020 counts as blank at the ends, but only tab, LF and CR are dropped inside.
QString removeUrlBlanks(QStringView text)
{
    const auto isBlank = [](QChar c) { return c.unicode() <= 0x20; };
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    const auto isInnerBlank = [](QChar c) { return c == u'\t' || c == u'\n' || c == u'\r'; };
    if (std::none_of(text.begin(), text.end(), isInnerBlank))
        return text.toString();
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!isInnerBlank(c))
            result += c;
    }
    return result;
}

} // namespace crawl
