#include "crawl/pagescan.h"

using namespace Qt::StringLiterals;

namespace crawl
{
namespace
{

// The first place at or behind FROM where PAGE holds MARKER, its ASCII letters A to Z taken
// as a to z and nothing else folded, so that positions are those of PAGE itself; -1 when
// there is none. MARKER is in lower case; its character at ANCHOR is no letter and is the
// one searched for, so the rarer it is in pages the fewer places are compared whole.
qsizetype indexOfMarker(QStringView page, QStringView marker, qsizetype anchor, qsizetype from)
{
    const QChar anchorCharacter = marker[anchor];
    const qsizetype last = page.size() - marker.size();
    for (qsizetype at = page.indexOf(anchorCharacter, from + anchor) - anchor; at >= from && at <= last;
         at = page.indexOf(anchorCharacter, at + anchor + 1) - anchor) {
        qsizetype i = 0;
        for (; i < marker.size(); ++i) {
            const char16_t c = page[at + i].unicode();
            if ((c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c) != marker[i].unicode())
                break;
        }
        if (i == marker.size())
            return at;
    }
    return -1;
}

} // namespace

void scanPage(QStringView page,
              const std::function<bool()> &stop,
              const std::function<void(QStringView link)> &offer)
{
    static constexpr QStringView hrefs[] = {u" href=\"", u" href='"};
    static constexpr qsizetype HrefAnchor = 5; // the "=": far rarer in pages than the space
    static constexpr char16_t quotes[] = {u'"', u'\''};

    // The page is searched as it is, without a lowered copy: a page near the size limit
    // would otherwise take twice its room while it is scanned.
    for (int pass = 0; pass < 2; ++pass) {
        qsizetype from = 0; // where what is left of the page begins
        // Offers every value that MARKER opens and END closes, from where the last one
        // ended; a value without its END is offered empty and the search goes on behind
        // the marker.
        const auto offerValues = [&](QStringView marker, qsizetype anchor, char16_t end) {
            for (;;) {
                if (stop())
                    return false;
                const qsizetype found = indexOfMarker(page, marker, anchor, from);
                if (found < 0)
                    return true;
                const qsizetype value = found + marker.size();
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
        if (!offerValues(hrefs[pass], HrefAnchor, quotes[pass]) || !offerValues(u"<loc>", 0, u'<'))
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
