/*
 * Converts between Windows-1252 bytes and UTF-16 text, one byte per character each way.
 */
#include "base/windows1252.h"

#include <algorithm>

namespace base
{

QString decodeWindows1252(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (const char byte : bytes)
        *out++ = Windows1252[static_cast<unsigned char>(byte)];
    return text;
}

std::optional<QByteArray> encodeWindows1252(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        // Below 80, and from A0 to FF, a character's code is its byte.
        if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
            *out++ = char(code);
            continue;
        }
        // Others must match one of the table's high entries; the match's index is the byte.
        const auto *high = std::find(Windows1252.begin() + 0x80, Windows1252.begin() + 0xA0, code);
        if (high == Windows1252.begin() + 0xA0)
            return std::nullopt;
        *out++ = char(high - Windows1252.begin());
    }
    return bytes;
}

} // namespace base
