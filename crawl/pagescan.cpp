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
        qsizetype from = 0; // where what is left of the page begins
        // Offers every value that MARKER opens and END closes, from where the last one
        // ended; a value without its END is offered empty and the search goes on behind
        // the marker.
        const auto offerValues = [&](const QStringMatcher &marker, char16_t end) {
            const qsizetype markerLength = marker.pattern().size();
            for (;;) {
                if (stop())
                    return false;
                const qsizetype found = marker.indexIn(lowered, from);
                if (found < 0)
                    return true;
                const qsizetype value = found + markerLength;
                const qsizetype close = page.indexOf(QChar(end), value);
                if (close < 0) {
                    offer(QStringView());
                    from = value;
                } else {
                    offer(page.sliced(value, close - value));
                    from = close + 1;
                }
            }
        };
        if (!offerValues(hrefs[pass], quotes[pass]) || !offerValues(locTag, u'<'))
            return;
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
