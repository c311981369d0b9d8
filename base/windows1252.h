#pragma once

#include <array>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace base
{

// The Windows-1252 code page, with its five undefined bytes (81, 8D, 8F, 90, 9D) read as
// the code points of the same number, so that every byte sequence decodes and encodes back.
inline constexpr std::array<char16_t, 256> Windows1252 = [] {
    constexpr char16_t High[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::array<char16_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        table[size_t(byte)] = byte >= 0x80 && byte < 0xA0 ? High[byte - 0x80] : char16_t(byte);
    return table;
}();

// BYTES read as Windows-1252.
// Tested by: tst_pagedecoder
QString decodeWindows1252(QByteArrayView bytes);

// TEXT in Windows-1252, or nothing when a character of it has no place in the code page.
std::optional<QByteArray> encodeWindows1252(QStringView text);

} // namespace base
