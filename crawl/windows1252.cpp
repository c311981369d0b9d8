/*
 * Converts between Windows-1252 bytes and UTF-16 text, one character per byte both ways. Decoding
 * reads bytes 80 to 9F through the HighControls table and any other byte as the code point of its
 * value. Encoding reverses this and gives nothing for a character that neither Latin-1 nor the
 * table holds.
 */
#include "crawl/windows1252.h"

#include <array>

namespace crawl {
namespace {

// Code points of the bytes 80 to 9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> HighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

QString decodeWindows1252(QByteArrayView bytes)
{
    // The text is sized to the byte count up front because each byte becomes exactly one UTF-16
    // unit, which is written through out.
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char byte : bytes) {
        // The cast stops bytes of 80 and above from reading as negative chars, which would index
        // the table out of range; byte 0x80 gives HighControls[0], U+20AC.
        const auto value = static_cast<unsigned char>(byte);
        *out++ = value >= 0x80 && value < 0xA0 ? HighControls[value - 0x80] : char16_t(value);
    }
    return text;
}

std::optional<QByteArray> encodeWindows1252(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // Code points 80 to 9F fall through to the table search, since those byte values stand for
        // other characters.
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            *out++ = char(code);
            continue;
        }
        // The table index gives the byte: U+2026, at index 5, becomes 0x85.
        const auto *found = std::find(HighControls.begin(), HighControls.end(), code);
        if (found == HighControls.end())
            return std::nullopt;
        *out++ = char(0x80 + (found - HighControls.begin()));
    }
    return bytes;
}

} // namespace crawl
