#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace base
{

// TEXT without the characters up to U+0020 (blanks and control characters) at its ends.
// Tested by: tst_text
QString trimBlanks(const QString &text);

// C with the ASCII letters A to Z lowered; every other character, any non-ASCII letter
// included, stays as it is.
// Tested by: tst_text
constexpr char16_t toLowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// The lines of TEXT, split at CR, LF and CR LF; a line break at the very end adds no line,
// so an empty text has none.
// Tested by: tst_text
QStringList splitLines(QStringView text);

} // namespace base
