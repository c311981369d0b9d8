#include "app/crawlfilelock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include "app/namedmutex.h"

using namespace Qt::StringLiterals;

namespace app
{
namespace
{

// The name of PATH's lock: the same for every way of writing the path, and short enough for
// any platform's names.
QString lockName(const QString &path)
{
    const QFileInfo file(path);
    const QString folder = QDir(file.absolutePath()).canonicalPath();
    const QString where = (folder.isEmpty() ? file.absolutePath() : folder) + u'/' + file.fileName();
    const QByteArray hash = QCryptographicHash::hash(where.toUtf8(), QCryptographicHash::Sha256).toHex();
    return u"ZELMORA_Trawlix_crawl_"_s + QString::fromLatin1(hash.left(40));
}

} // namespace

CrawlFileLock::CrawlFileLock(const QString &path)
    : m_mutex(std::make_unique<NamedMutex>(lockName(path)))
{
}

CrawlFileLock::~CrawlFileLock() = default;

bool CrawlFileLock::isHeld() const
{
    return m_mutex->isOwned();
}

bool isCrawlFileInUse(const QString &path)
{
    return !CrawlFileLock(path).isHeld();
}

} // namespace app
