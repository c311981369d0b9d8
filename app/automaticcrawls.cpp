/*
 * Names, lists, prunes and scans the automatic crawl files of a folder. automaticFiles gives the
 * shared order: newest first, by the later of the file's own write time and its -wal's. Pruning
 * and the search for a broken-off run both walk that order and skip any path that isCrawlFileInUse
 * reports, so a file being recorded into is neither removed nor offered.
 */
#include "app/automaticcrawls.h"

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/crawlfilelock.h"
#include "crawl/urltext.h"

using namespace Qt::StringLiterals;

namespace app
{
namespace
{

const QString Suffix = u".trawlix"_s;
// The longest host a file name takes.
constexpr qsizetype LongestHost = 64;

// The automatic files of FOLDER, the newest first: by the last write to the file or to the
// -wal beside it, where a running recorder writes.
QFileInfoList automaticFiles(const QString &folder)
{
    QFileInfoList files =
        QDir(folder).entryInfoList({u"*"_s + Suffix}, QDir::Files | QDir::Hidden, QDir::NoSort);
    const auto lastWrite = [](const QFileInfo &file) {
        const QFileInfo log(file.filePath() + u"-wal"_s);
        // A missing -wal gives a null QDateTime, which compares below any valid time, so the
        // file's own time is used.
        return std::max(file.lastModified(), log.exists() ? log.lastModified() : QDateTime());
    };
    QList<std::pair<QDateTime, QFileInfo>> dated;
    for (const QFileInfo &file : files)
        dated.append({lastWrite(file), file});
    // Equal times fall back to file names in descending order; names from newAutomaticCrawl begin
    // with the time, so "20240501-093012-a.trawlix" comes before "20240501-093011-a.trawlix".
    std::stable_sort(dated.begin(), dated.end(), [](const auto &left, const auto &right) {
        return left.first != right.first ? left.first > right.first
                                         : left.second.fileName() > right.second.fileName();
    });
    files.clear();
    for (const auto &[time, file] : dated)
        files.append(file);
    return files;
}

} // namespace

QString automaticCrawlFolder(const shell::Identity &identity)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/' + identity.company
           + u'/' + identity.product;
}

QString newAutomaticCrawl(const QString &folder, const QString &startUrl)
{
    QDir().mkpath(folder);
    // The host as a file name: letters, digits, dots and dashes; anything else becomes "_".
    QString host = crawl::hostOf(startUrl).left(LongestHost).toString();
    // Only ASCII letters and digits are kept, so "bücher.de" becomes "b_cher.de".
    for (QChar &character : host) {
        if (!(character.isLetterOrNumber() && character.unicode() < 128) && character != u'.'
            && character != u'-')
            character = u'_';
    }
    const QString stem = QDir(folder).filePath(QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s)
                                               + (host.isEmpty() ? QString() : u'-' + host));
    QString path = stem + Suffix;
    // Numbering starts at 2: "…-example.org.trawlix", then "…-example.org-2.trawlix". A path that
    // is locked but has no file yet counts as taken.
    for (int number = 2; QFileInfo::exists(path) || isCrawlFileInUse(path); ++number)
        path = stem + u'-' + QString::number(number) + Suffix;
    return path;
}

void pruneAutomaticCrawls(const QString &folder, int keep)
{
    const QFileInfoList files = automaticFiles(folder);
    for (qsizetype index = keep; index < files.size(); ++index) {
        const QString path = files[index].filePath();
        if (isCrawlFileInUse(path))
            continue;
        // The -wal and -shm go with their file. A removal that fails is not checked.
        for (const QString &file : {path, path + u"-wal"_s, path + u"-shm"_s})
            QFile::remove(file);
    }
}

std::optional<BrokenOffCrawl> newestBrokenOffCrawl(const QString &folder)
{
    for (const QFileInfo &file : automaticFiles(folder)) {
        const QString path = file.filePath();
        if (isCrawlFileInUse(path))
            continue;
        try {
            const crawlfile::SavedCrawl saved = crawlfile::readCrawlFile(path);
            // Only a file still marked Running counts as broken off. Since the walk runs newest
            // first, the first match is the newest.
            if (saved.summary.state == crawlfile::RunState::Running)
                return BrokenOffCrawl{path, saved.summary};
        } catch (const crawlfile::CrawlFileError &) {
            // Not a crawl to offer: Open Crawl says what is wrong with it.
        }
    }
    return std::nullopt;
}

} // namespace app
