#include "crawl/linkrules.h"

#include <cstring>

#include <QRegularExpression>

#include "base/text.h"
#include "crawl/crawloptions.h"

using namespace Qt::StringLiterals;

namespace crawl
{
namespace
{

constexpr QStringView Http = u"http://";
constexpr QStringView Https = u"https://";

// Length of the "http://" or "https://" scheme that TEXT begins with (case-sensitive), or 0.
qsizetype schemeLength(QStringView text)
{
    if (hasPrefix(text, Http))
        return Http.size();
    if (hasPrefix(text, Https))
        return Https.size();
    return 0;
}

// Whether the characters of URL from just behind its scheme up to its next-to-last
// character hold a "/", i.e. whether the URL has a path beyond a lone trailing "/".
bool hasPathBehindHost(QStringView url, qsizetype scheme)
{
    const qsizetype length = url.size() - scheme - 1;
    return length > 0 && url.sliced(scheme, length).contains(u'/');
}

// Whether TEXT begins with the lower-case ASCII PREFIX once its ASCII letters are lowered;
// no other character is folded.
bool hasPrefixIgnoringAsciiCase(QStringView text, QStringView prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (base::toLowerAscii(text[i].unicode()) != prefix[i].unicode())
            return false;
    }
    return true;
}

// URL up to and including its last "/"; the empty text when it holds none.
QStringView folderOf(QStringView url)
{
    return url.first(url.lastIndexOf(u'/') + 1);
}

} // namespace

namespace
{

// siteRoot() as a part of URL.
QStringView siteRootOf(QStringView url)
{
    const qsizetype scheme = schemeLength(url);
    if (scheme == 0)
        return {};
    QStringView root = hasPathBehindHost(url, scheme) ? url.first(url.indexOf(u'/', scheme)) : url;
    if (root.endsWith(u'/'))
        root.chop(1);
    return root;
}

// FIRST, SECOND and THIRD in one text, made in one allocation.
QString joined(QStringView first, QStringView second, QStringView third = {})
{
    QString text(first.size() + second.size() + third.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const QStringView part : {first, second, third}) {
        if (!part.isEmpty())
            std::memcpy(out, part.data(), size_t(part.size()) * sizeof(QChar));
        out += part.size();
    }
    return text;
}

} // namespace

QString siteRoot(QStringView url)
{
    return siteRootOf(url).toString();
}

QString stripScheme(QStringView text)
{
    if (hasPrefixIgnoringAsciiCase(text, Http))
        return text.sliced(Http.size()).toString();
    if (hasPrefixIgnoringAsciiCase(text, Https))
        return text.sliced(Https.size()).toString();
    return text.toString();
}

QStringView hostOf(QStringView url)
{
    const qsizetype separator = url.indexOf(u"://");
    if (separator < 0)
        return {};
    QStringView authority = url.sliced(separator + 3);
    for (qsizetype i = 0; i < authority.size(); ++i) {
        const QChar c = authority[i];
        if (c == u'/' || c == u'?' || c == u'#') {
            authority.truncate(i);
            break;
        }
    }
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.sliced(at + 1);
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        return close < 0 ? authority.sliced(1) : authority.sliced(1, close - 1);
    }
    const qsizetype colon = authority.indexOf(u':');
    return colon < 0 ? authority : authority.first(colon);
}

QString domainOf(QStringView url)
{
    static const QRegularExpression domain = [] {
        QRegularExpression expression(u"([a-z0-9][a-z0-9\\-]{1,63}\\.[a-z\\.]{2,6})$"_s,
                                      QRegularExpression::CaseInsensitiveOption);
        expression.optimize(); // compiled here, so that readers on other threads share it as is
        return expression;
    }();
    const QStringView host = hostOf(url);
    if (host.isEmpty())
        return {};
    const QRegularExpressionMatch match = domain.match(host);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString resolveParentPath(QStringView link, QStringView page)
{
    const QString root = siteRoot(page);
    QString path = page.toString();
    QStringView rest = link;
    while (rest.startsWith(u"..")) {
        path.truncate(std::max<qsizetype>(0, path.lastIndexOf(u'/')));
        path.truncate(path.lastIndexOf(u'/') + 1);
        if (root.size() > path.size())
            path = root + u'/';
        rest = rest.sliced(2);
        if (rest.startsWith(u'/'))
            rest = rest.sliced(1);
    }
    path += rest;
    return path;
}

namespace
{

// LINK made absolute against PAGE, its dot segments still in.
QString joinLink(QStringView link, QStringView page)
{
    if (hasPrefix(link, u"/"))
        return joined(siteRootOf(page), link);
    if (link.size() == 1 && link[0] == u'.')
        return folderOf(page).toString();
    if ((link.size() == 2 && hasPrefix(link, u"..")) || hasPrefix(link, u"../"))
        return resolveParentPath(link, page);
    if (schemeLength(link) > 0)
        return link.toString();
    const qsizetype scheme = schemeLength(page);
    if (scheme == 0)
        return link.toString();
    if (hasPathBehindHost(page, scheme))
        return joined(folderOf(page), link);
    return joined(siteRootOf(page), u"/", link);
}

// Whether SEGMENT, the text from one "/" up to the next "/" or the end of the path (the
// leading "/" included), is "/." or "/..".
bool isDotSegment(QStringView segment)
{
    return segment == u"/." || segment == u"/..";
}

} // namespace

QString resolveLink(QStringView link, QStringView page)
{
    return removeDotSegments(joinLink(link, page));
}

QString removeDotSegments(const QString &url)
{
    const qsizetype scheme = schemeLength(url);
    if (scheme == 0)
        return url;
    qsizetype pathBegin = scheme;
    while (pathBegin < url.size() && url[pathBegin] != u'/' && url[pathBegin] != u'?'
           && url[pathBegin] != u'#')
        ++pathBegin;
    if (pathBegin == url.size() || url[pathBegin] != u'/')
        return url;
    qsizetype pathEnd = pathBegin;
    while (pathEnd < url.size() && url[pathEnd] != u'?' && url[pathEnd] != u'#')
        ++pathEnd;
    const QStringView path = QStringView(url).sliced(pathBegin, pathEnd - pathBegin);
    // Every dot segment starts with "/." since the path starts with "/": most links have
    // none and stay as they are.
    qsizetype dot = path.indexOf(u'.');
    while (dot > 0 && path[dot - 1] != u'/')
        dot = path.indexOf(u'.', dot + 1);
    if (dot < 0)
        return url;

    // The path always begins with "/" here, so of the RFC's steps only these remain: a
    // "/." segment is dropped, a "/.." segment drops itself and the last segment written,
    // and any other segment is written with its leading "/". A dot segment at the end of
    // the path leaves the path ending in "/".
    QString result = url.first(pathBegin);
    const qsizetype root = result.size();
    qsizetype at = 0;
    while (at < path.size()) {
        qsizetype next = path.indexOf(u'/', at + 1);
        if (next < 0)
            next = path.size();
        const QStringView segment = path.sliced(at, next - at);
        if (isDotSegment(segment)) {
            if (segment.size() == 3)
                result.truncate(std::max(root, result.lastIndexOf(u'/')));
            if (next == path.size())
                result += u'/';
        } else {
            result += segment;
        }
        at = next;
    }
    result += QStringView(url).sliced(pathEnd);
    return result;
}

QStringList extensionWords(const QString &ignoreExtensions)
{
    QStringList words;
    QString rest = base::trimBlanks(ignoreExtensions);
    while (!rest.isEmpty()) {
        const qsizetype space = rest.indexOf(u' ');
        if (space < 0) {
            words.append(rest);
            break;
        }
        words.append(rest.first(space));
        rest = base::trimBlanks(rest.sliced(space + 1));
    }
    return words;
}

const QString *ignoredExtensionOf(QStringView link, const QStringList &words)
{
    // A word without a dot can only be what follows the link's last dot: the one compare
    // most words need.
    const qsizetype lastDot = link.lastIndexOf(u'.');
    if (lastDot < 0)
        return nullptr;
    const QStringView tail = link.sliced(lastDot + 1);
    for (const QString &word : words) {
        if (word.size() == tail.size()) {
            if (tail == word)
                return &word;
        } else if (word.size() > tail.size() && link.size() > word.size()
                   && link[link.size() - word.size() - 1] == u'.' && hasSuffix(link, word)) {
            return &word;
        }
    }
    return nullptr;
}

QStringList ignoreUrlEntries(const QString &ignoreUrlsText)
{
    // Trimmed first: no empty entry stands at either end.
    return base::splitLines(base::trimBlanks(ignoreUrlsText));
}

const QString *ignoringEntryOf(QStringView url, const QStringList &entries)
{
    for (const QString &entry : entries) {
        if (hasPrefix(url, entry))
            return &entry;
    }
    return nullptr;
}

} // namespace crawl
