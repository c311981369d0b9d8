#include "crawl/pagescan.h"

#include <QStringMatcher>

using namespace Qt::StringLiterals;

namespace crawl
{
namespace
{

// PAGE with only the ASCII letters A to Z lowered, so that positions stay the same.
QString asciiLowered(QStringView page)
{
    QString lowered(page.size(), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(lowered.data());
    const char16_t *in = reinterpret_cast<const char16_t *>(page.utf16());
    for (qsizetype i = 0; i < page.size(); ++i) {
        const char16_t c = in[i];
        out[i] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    }
    return lowered;
}

} // namespace

void scanPage(QStringView page,
              const std::function<bool()> &stop,
              const std::function<void(QStringView link)> &offer)
{
    static const QStringMatcher locTag(u"<loc>"_s);
    static const QStringMatcher hrefs[] = {QStringMatcher(u" href=\""_s), QStringMatcher(u" href='"_s)};
    static constexpr char16_t quotes[] = {u'"', u'\''};

    const QString lowered = asciiLowered(page);
    for (int pass = 0; pass < 2; ++pass) {
        const char16_t quote = quotes[pass];
        qsizetype from = 0; // where what is left of the page begins
        for (;;) {
            if (stop())
                return;
            const qsizetype found = hrefs[pass].indexIn(lowered, from);
            if (found < 0)
                break;
            const qsizetype value = found + 7;
            const qsizetype close = page.indexOf(quote, value);
            if (close < 0) {
                offer(QStringView());
                from = value;
            } else {
                offer(page.sliced(value, close - value));
                from = close + 1;
            }
        }
        for (;;) {
            if (stop())
                return;
            const qsizetype found = locTag.indexIn(lowered, from);
            if (found < 0)
                break;
            const qsizetype value = found + 5;
            const qsizetype close = page.indexOf(u'<', value);
            if (close < 0) {
                offer(QStringView());
                from = value;
            } else {
                offer(page.sliced(value, close - value));
                from = close + 1;
            }
        }
    }
}

QStringList scanPage(QStringView page)
{
    QStringList links;
    scanPage(
        page, [] { return false; }, [&links](QStringView link) { links.append(link.toString()); });
    return links;
}

} // namespace crawl
