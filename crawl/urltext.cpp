#include "crawl/urltext.h"

#include <QRegularExpression>

#include "base/text.h"

using namespace Qt::StringLiterals;

namespace crawl
{
namespace
{

constexpr QStringView Http = u"http://";
constexpr QStringView Https = u"https://";

bool isAsciiLetter(char16_t c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool isSlash(QChar c)
{
    return c == u'/' || c == u'\\';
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

// The first place at or behind FROM where TEXT holds one of the characters of ANY; the end
// of TEXT when it holds none. ANY is a few characters: each is compared in place, which
// costs far less than a search of ANY for every character of TEXT.
qsizetype indexOfAny(QStringView text, QStringView any, qsizetype from = 0)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        for (const QChar wanted : any) {
            if (wanted.unicode() == c)
                return i;
        }
    }
    return text.size();
}

// "http" or "https" for a scheme of LENGTH (the ":" included) at the start of TEXT, in any
// letter case; empty for any other scheme.
QStringView webSchemeName(QStringView text, qsizetype length)
{
    if (length == 5 && hasPrefixIgnoringAsciiCase(text, u"http:"))
        return u"http";
    if (length == 6 && hasPrefixIgnoringAsciiCase(text, u"https:"))
        return u"https";
    return {};
}

// An absolute http or https URL cut into its parts: "scheme:" ends at AUTHORITY - 2 (the
// "//" stands between), the path runs from PATH up to QUERY (where a "?" stands, or the
// fragment or the end), the query up to FRAGMENT (where a "#" stands, or the end).
struct WebUrl
{
    qsizetype authority = 0;
    qsizetype path = 0;
    qsizetype query = 0;
    qsizetype fragment = 0;
};

// URL cut into its parts, when it is an absolute http or https URL in any letter case.
std::optional<WebUrl> cutWebUrl(QStringView url)
{
    const qsizetype scheme = schemeLength(url);
    if (webSchemeName(url, scheme).isEmpty() || !hasPrefix(url.sliced(scheme), u"//"))
        return std::nullopt;
    WebUrl parts;
    parts.authority = scheme + 2;
    parts.path = indexOfAny(url, u"/?#", parts.authority);
    parts.query = indexOfAny(url, u"?#", parts.path);
    parts.fragment = url.indexOf(u'#', parts.query);
    if (parts.fragment < 0)
        parts.fragment = url.size();
    return parts;
}

// Appends LINK with every "\" of its path (before any "?" or "#") written as "/", as
// browsers read the paths of http and https URLs.
void appendWithSlashes(QString &out, QStringView link)
{
    const qsizetype pathEnd = indexOfAny(link, u"?#");
    const qsizetype begin = out.size();
    out += link;
    QChar *path = out.data() + begin;
    for (qsizetype i = 0; i < pathEnd; ++i) {
        if (path[i] == u'\\')
            path[i] = u'/';
    }
}

// REFERENCE, a link without a scheme, against BASE, an absolute http or https URL cut
// into BASE_PARTS.
QString resolveRelative(QStringView reference, QStringView base, const WebUrl &baseParts)
{
    QString result;
    result.reserve(base.size() + reference.size() + 1);
    const auto schemeOfBase = [&] {
        for (const QChar c : base.first(baseParts.authority - 2))
            result += QChar(base::toLowerAscii(c.unicode()));
    };
    if (reference.size() >= 2 && isSlash(reference[0]) && isSlash(reference[1])) {
        schemeOfBase();
        result += u"//";
        appendWithSlashes(result, reference.sliced(2));
    } else if (reference.isEmpty()) {
        result += base.first(baseParts.fragment);
    } else if (isSlash(reference[0])) {
        result += base.first(baseParts.path);
        appendWithSlashes(result, reference);
    } else if (reference[0] == u'?') {
        result += base.first(baseParts.query);
        result += reference;
    } else if (reference[0] == u'#') {
        result += base.first(baseParts.fragment);
        result += reference;
    } else {
        const QStringView path = base.sliced(baseParts.path, baseParts.query - baseParts.path);
        if (path.isEmpty()) {
            result += base.first(baseParts.path);
            result += u'/';
        } else {
            result += base.first(baseParts.path + path.lastIndexOf(u'/') + 1);
        }
        appendWithSlashes(result, reference);
    }
    // The base's scheme may be written in capitals; removeDotSegments() wants it lowered.
    if (!hasPrefix(result, Http) && !hasPrefix(result, Https)) {
        const qsizetype scheme = schemeLength(result);
        for (qsizetype i = 0; i < scheme; ++i)
            result[i] = QChar(base::toLowerAscii(result[i].unicode()));
    }
    return removeDotSegments(result);
}

} // namespace

qsizetype schemeLength(QStringView text)
{
    if (text.isEmpty() || !isAsciiLetter(text[0].unicode()))
        return 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u':')
            return i + 1;
        if (!isAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return 0;
    }
    return 0;
}

qsizetype webPrefixLength(QStringView text)
{
    if (hasPrefix(text, Http))
        return Http.size();
    if (hasPrefix(text, Https))
        return Https.size();
    return 0;
}

QString siteRoot(QStringView url)
{
    const qsizetype prefix = webPrefixLength(url);
    if (prefix == 0)
        return {};
    return url.first(indexOfAny(url, u"/?#", prefix)).toString();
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
    authority.truncate(indexOfAny(authority, u"/?#"));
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

QString resolveReference(QStringView reference, QStringView base)
{
    const qsizetype scheme = schemeLength(reference);
    if (scheme > 0) {
        const QStringView name = webSchemeName(reference, scheme);
        if (name.isEmpty())
            return reference.toString();
        QStringView rest = reference.sliced(scheme);
        if (rest.size() < 2 || !isSlash(rest[0]) || !isSlash(rest[1])) {
            // "http:x.html" is relative to a page of the same scheme; otherwise what follows
            // the colon, slashes aside, is the host.
            const std::optional<WebUrl> baseParts = cutWebUrl(base);
            if (baseParts && webSchemeName(base, baseParts->authority - 2) == name)
                return resolveRelative(rest, base, *baseParts);
            while (!rest.isEmpty() && isSlash(rest[0]))
                rest = rest.sliced(1);
        } else {
            rest = rest.sliced(2);
        }
        QString absolute;
        absolute.reserve(name.size() + 3 + rest.size());
        absolute += name;
        absolute += u"://";
        appendWithSlashes(absolute, rest);
        return removeDotSegments(absolute);
    }
    const std::optional<WebUrl> baseParts = cutWebUrl(base);
    if (!baseParts)
        return reference.toString();
    return resolveRelative(reference, base, *baseParts);
}

namespace
{

// Whether SEGMENT, the text from one "/" up to the next "/" or the end of the path (the
// leading "/" included), is "/." or "/..".
bool isDotSegment(QStringView segment)
{
    return segment == u"/." || segment == u"/..";
}

} // namespace

QString removeDotSegments(const QString &url)
{
    const qsizetype scheme = webPrefixLength(url);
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

qsizetype utf8Length(QStringView url)
{
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < url.size(); ++i) {
        const char16_t c = url[i].unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < url.size()
                   && QChar::isLowSurrogate(url[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

} // namespace crawl
