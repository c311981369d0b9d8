#include "crawl/pagescan.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace crawl
{
namespace
{

constexpr qsizetype Nowhere = std::numeric_limits<qsizetype>::max();

// ASCII white space as HTML counts it.
bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r';
}

char16_t lowered(QChar c)
{
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? char16_t(u + (u'a' - u'A')) : u;
}

// Whether PAGE holds the lower-case ASCII WORD at AT, its letters in any case.
bool holdsWordAt(QStringView page, qsizetype at, QStringView word)
{
    if (at < 0 || page.size() - at < word.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (lowered(page[at + i]) != word[i].unicode())
            return false;
    }
    return true;
}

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
        if (holdsWordAt(page, at, marker))
            return at;
    }
    return -1;
}

// Whether the tag name that begins at AT, NAME long, ends there: a tag name is followed by
// white space, "/" or ">" (or the end of the page).
bool endsTagName(QStringView page, qsizetype at)
{
    return at >= page.size() || isHtmlSpace(page[at]) || page[at] == u'/' || page[at] == u'>';
}

// Walks a page once, front to back, and tells whether a place lies inside a script, a
// style sheet or a comment: the text that holds no attributes. Asked about places that
// never go back.
class RawTextRanges
{
public:
    explicit RawTextRanges(QStringView page)
        : m_page(page)
    {
    }

    bool contains(qsizetype at)
    {
        while (at >= m_end)
            findNext(m_end);
        return at >= m_begin;
    }
    // Whether AT lies inside a range and is not its first place (a script's own "<").
    bool containsBehindStart(qsizetype at) { return contains(at) && at > m_begin; }

private:
    // The next range that begins at or behind FROM; none puts both ends out of reach.
    void findNext(qsizetype from)
    {
        for (qsizetype open = m_page.indexOf(u'<', from); open >= 0; open = m_page.indexOf(u'<', open + 1)) {
            qsizetype end = -1;
            if (holdsWordAt(m_page, open, u"<!--")) {
                // "<!-->" and "<!--->" are comments that close at once.
                const qsizetype close = m_page.indexOf(u"-->", open + 2);
                end = close < 0 ? m_page.size() : close + 3;
            } else {
                for (const QStringView name : {u"script", u"style"}) {
                    if (holdsWordAt(m_page, open + 1, name) && endsTagName(m_page, open + 1 + name.size())) {
                        end = closingTagEnd(name, open + 1 + name.size());
                        break;
                    }
                }
            }
            if (end >= 0) {
                m_begin = open;
                m_end = end;
                return;
            }
        }
        m_begin = m_end = Nowhere;
    }

    // Behind the "</NAME" that closes an element whose text begins at FROM; the end of the
    // page when none does.
    qsizetype closingTagEnd(QStringView name, qsizetype from) const
    {
        for (qsizetype close = m_page.indexOf(u"</", from); close >= 0;
             close = m_page.indexOf(u"</", close + 2)) {
            if (holdsWordAt(m_page, close + 2, name) && endsTagName(m_page, close + 2 + name.size()))
                return close + 2 + name.size();
        }
        return m_page.size();
    }

    QStringView m_page;
    qsizetype m_begin = 0;
    qsizetype m_end = 0;
};

// Walks a page once, front to back, and tells whether a place lies inside a tag: the last
// "<" before it stands after the last ">" before it. Asked about places that never go back.
class TagBounds
{
public:
    explicit TagBounds(QStringView page)
        : m_page(page)
    {
    }

    bool isInsideTag(qsizetype at)
    {
        for (; m_walked < at; ++m_walked) {
            const QChar c = m_page[m_walked];
            if (c == u'<')
                m_lastOpen = m_walked;
            else if (c == u'>')
                m_lastClose = m_walked;
        }
        return m_lastOpen > m_lastClose;
    }

private:
    QStringView m_page;
    qsizetype m_walked = 0;
    qsizetype m_lastOpen = -1;
    qsizetype m_lastClose = -1;
};

// Where the value of an attribute whose "=" stands at EQUALS begins, when the attribute is
// an href one: "href" behind white space, then white space up to the "="; -1 otherwise.
// NAME is set to where "href" begins.
qsizetype hrefValueAt(QStringView page, qsizetype equals, qsizetype &name)
{
    qsizetype nameEnd = equals;
    while (nameEnd > 0 && isHtmlSpace(page[nameEnd - 1]))
        --nameEnd;
    name = nameEnd - 4;
    if (name < 1 || !isHtmlSpace(page[name - 1]) || !holdsWordAt(page, name, u"href"))
        return -1;
    qsizetype value = equals + 1;
    while (value < page.size() && isHtmlSpace(page[value]))
        ++value;
    return value;
}

// The "=" of an href attribute outside scripts, style sheets and comments, with a value
// behind it: where its name and its value begin.
struct HrefAttribute
{
    qsizetype equals = 0;
    qsizetype name = 0;
    qsizetype value = 0;
};

// Every href attribute of PAGE, front to back: what both passes of scanPage() look at.
std::vector<HrefAttribute> hrefAttributes(QStringView page, const std::function<bool()> &stop)
{
    std::vector<HrefAttribute> attributes;
    RawTextRanges rawText(page);
    for (qsizetype equals = page.indexOf(u'='); equals >= 0 && !stop();
         equals = page.indexOf(u'=', equals + 1)) {
        qsizetype name = 0;
        const qsizetype value = hrefValueAt(page, equals, name);
        if (value >= 0 && value < page.size() && !rawText.contains(name))
            attributes.push_back({equals, name, value});
    }
    return attributes;
}

} // namespace

void scanPage(QStringView page,
              const std::function<bool()> &stop,
              const std::function<void(QStringView link)> &offer)
{
    // The page is searched as it is, without a lowered copy: a page near the size limit
    // would otherwise take twice its room while it is scanned.
    const std::vector<HrefAttribute> attributes = hrefAttributes(page, stop);
    for (const char16_t quote : {u'"', u'\''}) {
        const bool takesUnquoted = quote == u'"';
        TagBounds tags(page);
        qsizetype searchFrom = 0;      // a value read is not searched for attributes
        qsizetype behindLastValue = 0; // where the search for "<loc>" begins
        for (const HrefAttribute &attribute : attributes) {
            if (stop())
                return;
            if (attribute.equals < searchFrom)
                continue;
            const qsizetype name = attribute.name;
            const qsizetype value = attribute.value;
            searchFrom = attribute.equals + 1;
            const QChar first = page[value];
            if (first == quote) {
                const qsizetype close = page.indexOf(QChar(quote), value + 1);
                if (close < 0) {
                    offer(QStringView());
                    behindLastValue = searchFrom = value + 1;
                } else {
                    offer(page.sliced(value + 1, close - value - 1));
                    behindLastValue = searchFrom = close + 1;
                }
            } else if (takesUnquoted && first != u'"' && first != u'\'' && first != u'\\'
                       && tags.isInsideTag(name)) {
                qsizetype end = value;
                while (end < page.size() && !isHtmlSpace(page[end]) && page[end] != u'>')
                    ++end;
                offer(page.sliced(value, end - value));
                behindLastValue = searchFrom = end;
            }
        }
        // Every "<loc>" behind the last value, the text up to the next "<"; a last one
        // without it offers the empty text.
        for (qsizetype from = behindLastValue;;) {
            if (stop())
                return;
            const qsizetype found = indexOfMarker(page, u"<loc>", 0, from);
            if (found < 0)
                break;
            const qsizetype entry = found + 5;
            const qsizetype close = page.indexOf(u'<', entry);
            if (close < 0) {
                offer(QStringView());
                from = entry;
            } else {
                offer(page.sliced(entry, close - entry));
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

namespace
{

// Reads the attributes of a tag as a browser does, from AT behind its name up to the ">"
// that ends it (a "<" ends it too, so that no text is read twice), and calls
// ATTRIBUTE(name, value) for each one that has a value, while it returns true. Returns
// where the reading stopped, or Nowhere when a quoted value runs to the end of the page.
template <typename Attribute> qsizetype readAttributes(QStringView page, qsizetype at, Attribute &&attribute)
{
    while (at < page.size()) {
        while (at < page.size() && (isHtmlSpace(page[at]) || page[at] == u'/'))
            ++at;
        if (at == page.size() || page[at] == u'>' || page[at] == u'<')
            break;
        const qsizetype nameBegin = at;
        while (at < page.size() && !isHtmlSpace(page[at]) && page[at] != u'/' && page[at] != u'>'
               && page[at] != u'<' && page[at] != u'=')
            ++at;
        const QStringView name = page.sliced(nameBegin, at - nameBegin);
        while (at < page.size() && isHtmlSpace(page[at]))
            ++at;
        if (at == page.size() || page[at] != u'=')
            continue;
        ++at;
        while (at < page.size() && isHtmlSpace(page[at]))
            ++at;
        qsizetype valueBegin = at;
        qsizetype valueEnd = at;
        if (at < page.size() && (page[at] == u'"' || page[at] == u'\'')) {
            const qsizetype close = page.indexOf(page[at], at + 1);
            if (close < 0)
                return Nowhere; // the rest of the page is this value
            valueBegin = at + 1;
            valueEnd = close;
            at = close + 1;
        } else {
            while (at < page.size() && !isHtmlSpace(page[at]) && page[at] != u'>' && page[at] != u'<')
                ++at;
            valueEnd = at;
        }
        if (!attribute(name, page.sliced(valueBegin, valueEnd - valueBegin)))
            return at;
    }
    return at;
}

bool isNamed(QStringView name, QStringView lowerCaseName)
{
    return name.size() == lowerCaseName.size() && holdsWordAt(name, 0, lowerCaseName);
}

// The candidates' addresses of a srcset value, as a browser splits it: each runs up to
// white space, commas at its end dropped, and its descriptors up to the next comma
// outside parentheses follow it.
void offerSrcset(QStringView value, const std::function<void(QStringView)> &offer)
{
    qsizetype at = 0;
    while (at < value.size()) {
        while (at < value.size() && (isHtmlSpace(value[at]) || value[at] == u','))
            ++at;
        if (at == value.size())
            break;
        const qsizetype begin = at;
        while (at < value.size() && !isHtmlSpace(value[at]))
            ++at;
        qsizetype end = at;
        const bool endsCandidate = value[end - 1] == u',';
        while (end > begin && value[end - 1] == u',')
            --end;
        if (end > begin)
            offer(value.sliced(begin, end - begin));
        if (endsCandidate)
            continue;
        for (int depth = 0; at < value.size(); ++at) { // the descriptors
            if (value[at] == u'(')
                ++depth;
            else if (value[at] == u')')
                depth = std::max(0, depth - 1);
            else if (value[at] == u',' && depth == 0)
                break;
        }
    }
}

} // namespace

QStringView findBaseHref(QStringView page)
{
    RawTextRanges rawText(page);
    for (qsizetype open = indexOfMarker(page, u"<base", 0, 0); open >= 0;) {
        qsizetype at = open + 5;
        if (!endsTagName(page, at) || rawText.contains(open)) {
            open = indexOfMarker(page, u"<base", 0, open + 1);
            continue;
        }
        std::optional<QStringView> href;
        at = readAttributes(page, at, [&href](QStringView name, QStringView value) {
            if (isNamed(name, u"href"))
                href = value;
            return !href;
        });
        if (href)
            return *href;
        if (at == Nowhere)
            return {};
        open = indexOfMarker(page, u"<base", 0, std::max(at, open + 1));
    }
    return {};
}

void scanResources(QStringView page,
                   const std::function<bool()> &stop,
                   const std::function<void(QStringView address)> &offer)
{
    static constexpr QStringView Elements[] = {
        u"img", u"script", u"iframe", u"source", u"audio", u"video", u"embed", u"track"};
    RawTextRanges rawText(page);
    for (qsizetype open = page.indexOf(u'<'); open >= 0 && open + 1 < page.size();) {
        if (stop())
            return;
        qsizetype nameEnd = open + 1;
        while (nameEnd < page.size() && !endsTagName(page, nameEnd) && page[nameEnd] != u'<')
            ++nameEnd;
        const QStringView name = page.sliced(open + 1, nameEnd - open - 1);
        const auto element = std::find_if(std::begin(Elements),
                                          std::end(Elements),
                                          [name](QStringView known) { return isNamed(name, known); });
        // A script's own tag opens the text that holds no tags, so only what stands behind
        // its start is inside it.
        if (element == std::end(Elements) || rawText.containsBehindStart(open)) {
            open = page.indexOf(u'<', nameEnd);
            continue;
        }
        const bool takesSrcset = *element == u"img" || *element == u"source";
        const qsizetype end = readAttributes(page, nameEnd, [&](QStringView attribute, QStringView value) {
            if (isNamed(attribute, u"src"))
                offer(value);
            else if (takesSrcset && isNamed(attribute, u"srcset"))
                offerSrcset(value, offer);
            return true;
        });
        if (end == Nowhere)
            return;
        open = page.indexOf(u'<', std::max(end, open + 1));
    }
}

} // namespace crawl
