/*
 * Turns listed URLs into request-line bytes and reads Retry-After values. requestUrl() checks the
 * scheme, cuts the fragment, keeps scheme and authority as UTF-8 and passes the path and query
 * through appendPercentEncoded(), whose per-byte test is isRequestLineSafe(); serverOf() then
 * takes the host and port back out of that result. retryAfterDelay() reads either a count of
 * seconds or a date that curl_getdate() parses.
 */
#include "crawl/httptext.h"

#include <algorithm>

#include <curl/curl.h>

namespace crawl
{
namespace
{

bool isRequestLineSafe(unsigned char byte)
{
    // Testing bytes rather than characters means each byte of a non-ASCII UTF-8 sequence is
    // encoded on its own.
    if (byte <= 0x20 || byte >= 0x7F)
        return false;
    switch (byte) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return false;
    default:
        return true;
    }
}

} // namespace

QByteArray requestUrl(QStringView listedUrl)
{
    const qsizetype separator = listedUrl.indexOf(u"://");
    if (separator < 0)
        return {};
    const QStringView scheme = listedUrl.first(separator);
    if (scheme.compare(u"http", Qt::CaseInsensitive) != 0
        && scheme.compare(u"https", Qt::CaseInsensitive) != 0)
        return {};
    QStringView url = listedUrl;
    if (const qsizetype fragment = url.indexOf(u'#'); fragment >= 0)
        url.truncate(fragment);

    const QByteArray utf8 = url.toUtf8();
    const qsizetype authorityBegin = utf8.indexOf("://") + 3;
    qsizetype authorityEnd = authorityBegin;
    while (authorityEnd < utf8.size() && utf8[authorityEnd] != '/' && utf8[authorityEnd] != '?')
        ++authorityEnd;

    QByteArray request = utf8.first(authorityEnd);
    request.reserve(utf8.size() + 16);
    if (authorityEnd < utf8.size() && utf8[authorityEnd] == '?')
        request += '/';
    appendPercentEncoded(QByteArrayView(utf8).sliced(authorityEnd), request);
    return request;
}

QByteArray serverOf(const QByteArray &requestUrl)
{
    // Expects a "://" as requestUrl() always writes; the authority runs to the first '/' or '?'.
    const qsizetype begin = requestUrl.indexOf("://") + 3;
    qsizetype end = begin;
    while (end < requestUrl.size() && requestUrl[end] != '/' && requestUrl[end] != '?')
        ++end;
    QByteArray authority = requestUrl.sliced(begin, end - begin);
    if (const qsizetype at = authority.lastIndexOf('@'); at >= 0)
        authority.remove(0, at + 1);
    return authority.toLower();
}

void appendPercentEncoded(QByteArrayView bytes, QByteArray &out)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (const char byte : bytes) {
        const auto unit = static_cast<unsigned char>(byte);
        if (isRequestLineSafe(unit)) {
            out += byte;
        } else {
            out += '%';
            out += Hex[unit >> 4];
            // Upper-case hex: a space becomes "%20", the byte 0xC3 becomes "%C3".
            out += Hex[unit & 0xF];
        }
    }
}

std::optional<std::chrono::seconds> retryAfterDelay(const QByteArray &value, std::time_t now)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (std::all_of(text.cbegin(), text.cend(), [](char c) { return c >= '0' && c <= '9'; })) {
        // The cap is checked after every digit, so a long run of digits returns the cap instead of
        // overflowing.
        constexpr qint64 Longest = qint64(1) << 40; // far beyond any limit, and no overflow
        qint64 seconds = 0;
        for (const char digit : text) {
            seconds = seconds * 10 + (digit - '0');
            if (seconds >= Longest)
                return std::chrono::seconds(Longest);
        }
        return std::chrono::seconds(seconds);
    }
    // Every HTTP date names its month; curl_getdate() alone would take a bare time of day.
    if (std::none_of(
            text.cbegin(), text.cend(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }))
        return std::nullopt;
    const std::time_t date = curl_getdate(text.constData(), nullptr);
    if (date == -1)
        return std::nullopt;
    // curl_getdate() returns -1 for text it cannot parse; a date before NOW is clamped to a zero
    // wait.
    return std::chrono::seconds(std::max<std::time_t>(0, date - now));
}

} // namespace crawl
