/*
 * Trims text's blank ends and splits it into lines.
 */
#include "base/text.h"

namespace base
{

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

QStringList splitLines(QStringView text)
{
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.sliced(start, i - start).toString());
        // Skips the LF of a CR LF pair, so "a\r\nb" gives two lines, not three with an empty one.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // A trailing break leaves start at the end, so no empty line follows.
    if (start < text.size())
        lines.append(text.sliced(start).toString());
    return lines;
}

} // namespace base
