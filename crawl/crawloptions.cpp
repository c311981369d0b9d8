#include "crawl/crawloptions.h"

#include <stdexcept>

#include <QStringList>

#include "buildconfig.h"

using namespace Qt::StringLiterals;

namespace crawl
{

void LiveOptions::setStartUrl(const QString &text)
{
    QMutexLocker locker(&m_mutex);
    m_values.startUrl = text;
    m_generation.fetch_add(1, std::memory_order_release);
}

void LiveOptions::setScope(Scope scope)
{
    QMutexLocker locker(&m_mutex);
    m_values.scope = scope;
    m_generation.fetch_add(1, std::memory_order_release);
}

void LiveOptions::setRemoveAnchors(bool on)
{
    QMutexLocker locker(&m_mutex);
    m_values.removeAnchors = on;
    m_generation.fetch_add(1, std::memory_order_release);
}

LiveOptions::Values LiveOptions::values() const
{
    QMutexLocker locker(&m_mutex);
    return m_values;
}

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

bool isBlankStart(const QString &text)
{
    return trimBlanks(text).isEmpty();
}

QString withHttpPrefix(const QString &text)
{
    return text.startsWith(u"http"_s) ? text : u"http://"_s + text;
}

qint64 toTimeout(const QString &text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    // toInt() also takes blanks around the digits; a timeout box never holds them.
    if (!ok || text.isEmpty() || text.front().isSpace() || text.back().isSpace())
        throw std::runtime_error(u"'%1' is not a valid integer value"_s.arg(text).toStdString());
    return value;
}

namespace defaults
{

QString startUrl()
{
    return u"http://"_s + QString::fromUtf8(TRAWLIX_WEB_HOST); // the maker's home page
}

QString ignoreExtensions()
{
    return u"ico jpg jpeg png gif bmp svg css js exe zip rar 7z apk pdf doc docx xls xlsx ppt pptx"_s;
}

QString ignoreUrls()
{
    return u"http://www.google.com/\nhttps://www.google.com/"_s;
}

QString userAgent()
{
    return u"Mozilla/5.0 (Windows NT 6.1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/41.0.2228.0 Safari/537.36"_s;
}

QStringList userAgents()
{
    return {
        userAgent(),
        u"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)"_s,
        u"Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)"_s,
        u"Mozilla/5.0 (compatible; Yahoo! Slurp; http://help.yahoo.com/help/us/ysearch/slurp)"_s,
    };
}

} // namespace defaults
} // namespace crawl
