#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace crawl {

// The Windows-1252 code page, with its five undefined bytes (81, 8D, 8F, 90, 9D) read as
// the code points of the same number, so that every byte sequence decodes and encodes back.
// Tested by: tst_windows1252
QString decodeWindows1252(QByteArrayView bytes);

// TEXT in Windows-1252, or nothing when a character of it has no place in the code page.
std::optional<QByteArray> encodeWindows1252(QStringView text);

} // namespace crawl
