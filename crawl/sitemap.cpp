/*
 * Writes an XML sitemap of the crawled pages, split into numbered files with an index file when
 * limits require it. writeSitemap reads the report three times through AddressReading over a row
 * count fixed at the start. The first reading collects addresses that differ from their listed URL
 * text. The second lays out how many entries each file gets under the URL and byte limits. The
 * third writes the entries through SitemapFile, which buffers them into chunks and commits each
 * file through the export-file helpers. Progress covers the three readings as one range of three
 * times the row count.
 */
#include "crawl/sitemap.h"

#include <memory>
#include <vector>

#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QUrl>

#include "crawl/fetchreport.h"
#include "crawl/httptext.h"
#include "crawl/urltext.h"

using namespace Qt::StringLiterals;

namespace crawl
{

namespace
{

// How often, in rows, progress is told and may abandon the export.
constexpr qsizetype RowsPerProgress = 4096;

constexpr QByteArrayView XmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr QByteArrayView UrlsetHead = "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
constexpr QByteArrayView UrlsetTail = "</urlset>\n";
constexpr QByteArrayView IndexHead = "<sitemapindex xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
constexpr QByteArrayView IndexTail = "</sitemapindex>\n";

bool isHtml(QStringView contentType)
{
    if (const qsizetype parameters = contentType.indexOf(u';'); parameters >= 0)
        contentType.truncate(parameters);
    contentType = contentType.trimmed();
    return contentType.compare(u"text/html", Qt::CaseInsensitive) == 0
           || contentType.compare(u"application/xhtml+xml", Qt::CaseInsensitive) == 0;
}

void appendXmlEscaped(QByteArrayView text, QByteArray &out)
{
    for (const char byte : text) {
        switch (byte) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += byte;
        }
    }
}

// "  <ELEMENT><loc>ADDRESS</loc></ELEMENT>\n"
void appendEntry(QByteArrayView element, QByteArrayView address, QByteArray &out)
{
    out += "  <";
    out += element;
    out += "><loc>";
    appendXmlEscaped(address, out);
    out += "</loc></";
    out += element;
    out += ">\n";
}

// One reading of the report: the addresses of the pages that belong in the sitemap, each
// once, in list order, told to TAKE. SHARED holds the addresses that differ from their
// listed URL's text, the only ones that two listed URLs can have in common. Returns false
// when the progress abandoned the export.
class AddressReading
{
public:
    // The site is computed once here from the report's first row and used by all three readings.
    AddressReading(const FetchReport &report, qsizetype rows, const ExportProgress &progress)
        : m_report(report)
        , m_rows(rows)
        , m_site(sitemapSite(report))
        , m_progress(progress)
    {
    }

    const QString &site() const { return m_site; }

    // reading (0, 1 or 2) places this pass within the progress range. An empty SHARED means no
    // address is checked for duplicates.
    template <typename Take> bool read(int reading, const QSet<QByteArray> &shared, Take take)
    {
        QSet<QByteArray> taken;
        for (qsizetype row = 0; row < m_rows; ++row) {
            if (row % RowsPerProgress == 0 && !tell(reading, row))
                return false;
            if (!belongsInSitemap(m_report, row, m_site))
                continue;
            const QByteArray address = sitemapAddress(m_report.url(row));
            if (address.isEmpty())
                continue;
            // The first row carrying a shared address keeps it, and later rows with the same
            // address are skipped.
            if (!shared.isEmpty() && shared.contains(address)) {
                if (taken.contains(address))
                    continue;
                taken.insert(address);
            }
            take(row, address);
        }
        // A last call reports the reading as complete and gives one more chance to abandon.
        return tell(reading, m_rows);
    }

private:
    bool tell(int reading, qsizetype row) const
    {
        // With 10000 rows, reading 2 at row 4096 reports 24096 of 30000. With no progress callback
        // the export is never abandoned.
        return !m_progress || m_progress(reading * m_rows + row, 3 * m_rows);
    }

    const FetchReport &m_report;
    const qsizetype m_rows;
    const QString m_site;
    const ExportProgress &m_progress;
};

// A sitemap file being written in chunks.
class SitemapFile
{
public:
    explicit SitemapFile(const QString &path)
        : m_file(path)
    {
        openExportFile(m_file);
    }

    QByteArray &bytes() { return m_chunk; }
    void flushIfFull()
    {
        // A chunk is written once it reaches ExportChunkSize, so memory stays near one chunk plus
        // one entry.
        if (m_chunk.size() >= ExportChunkSize)
            flush();
    }
    void commit()
    {
        flush();
        commitExportFile(m_file);
    }

private:
    void flush()
    {
        writeExportBytes(m_file, m_chunk);
        if (m_chunk.capacity() > 2 * ExportChunkSize)
            m_chunk = QByteArray(); // a very long address's room goes with it
        m_chunk.resize(0);
    }

    QSaveFile m_file;
    QByteArray m_chunk;
};

} // namespace

QString sitemapSite(const FetchReport &report)
{
    // The site comes from row 0's final URL, after redirects, so a start URL redirected to another
    // host makes that host's root the site.
    return report.size() == 0 ? QString() : siteRoot(report.finalUrl(0));
}

bool belongsInSitemap(const FetchReport &report, qsizetype row, QStringView site)
{
    const FetchReport::Row fetched = report.row(row);
    // Only 200 answers without failure or redirect, with an HTML type, on the site's root compared
    // case-insensitively. A "text/html; charset=utf-8" page qualifies, since isHtml drops the
    // parameters.
    return fetched.failure == FetchFailure::None && fetched.status == 200 && !fetched.redirected
           && isHtml(report.contentType(row))
           && QStringView(siteRoot(report.url(row))).compare(site, Qt::CaseInsensitive) == 0;
}

QByteArray sitemapAddress(QStringView listedUrl)
{
    const QByteArray request = requestUrl(listedUrl);
    // The request leaves the host as it stands.
    QByteArray address;
    address.reserve(request.size());
    appendPercentEncoded(request, address);
    return address;
}

QString sitemapPartPath(const QString &path, int number)
{
    const QString suffix = u'-' + QString::number(number);
    // lastIndexOf returns -1 when there is no "/", so nameStart is then 0.
    const qsizetype nameStart = path.lastIndexOf(u'/') + 1;
    const qsizetype dot = path.lastIndexOf(u'.');
    // "out/sitemap.xml" with 2 gives "out/sitemap-2.xml"; "out.d/sitemap" gives "out.d/sitemap-2",
    // because that dot lies before the name; "out/.xml" gives "out/.xml-2".
    if (dot > nameStart) // a name that is only an extension (".xml") has none
        return path.first(dot) + suffix + path.sliced(dot);
    return path + suffix;
}

bool writeSitemap(const QString &path,
                  const FetchReport &report,
                  const SitemapLimits &limits,
                  const ExportProgress &progress)
{
    // The row count is read once, so all three readings see the same rows even while the run
    // appends more.
    const qsizetype rows = report.size();
    AddressReading reading(report, rows, progress);

    // The addresses that differ from their listed text: a fragment dropped, characters
    // encoded. Few sites have many.
    QSet<QByteArray> shared;
    QByteArray listed;
    const bool read = reading.read(0, {}, [&](qsizetype row, const QByteArray &address) {
        listed.resize(0);
        report.fullList().appendUtf8(row, listed);
        // The comparison is with the listed URL's UTF-8 text, so only addresses changed by
        // dropping a fragment or by encoding land in shared.
        if (address != listed)
            shared.insert(address);
    });
    if (!read)
        return false;

    // How many addresses each file takes.
    const qint64 frame = XmlDeclaration.size() + UrlsetHead.size() + UrlsetTail.size();
    std::vector<qsizetype> parts{0};
    qint64 partBytes = frame;
    QByteArray entry;
    const bool laidOut = reading.read(1, shared, [&](qsizetype, const QByteArray &address) {
        entry.resize(0);
        appendEntry("url", address, entry);
        // A new file starts when the current one has entries and either holds maxUrls or would
        // pass maxBytes. The parts.back() > 0 test gives even an entry larger than maxBytes a file
        // of its own. With maxUrls 2 and three entries, parts is {2, 1}.
        if (parts.back() > 0
            && (parts.back() >= limits.maxUrls || partBytes + entry.size() > limits.maxBytes)) {
            parts.push_back(0);
            partBytes = frame;
        }
        ++parts.back();
        partBytes += entry.size();
    });
    if (!laidOut)
        return false;

    // The files, the numbered ones before PATH.
    const bool split = parts.size() > 1;
    std::unique_ptr<SitemapFile> file;
    int part = 0;
    qsizetype taken = 0;
    const auto open = [&] {
        // Part files are numbered from 1, so part 0 is written to sitemapPartPath(path, 1).
        file = std::make_unique<SitemapFile>(split ? sitemapPartPath(path, part + 1) : path);
        file->bytes() += XmlDeclaration;
        file->bytes() += UrlsetHead;
        taken = 0;
    };
    const auto close = [&] {
        file->bytes() += UrlsetTail;
        file->commit();
        file.reset();
        ++part;
    };
    open();
    // Readings 1 and 2 get the same rows and the same shared set, so they take the same addresses,
    // and the counts in parts match what is written here.
    const bool written = reading.read(2, shared, [&](qsizetype, const QByteArray &address) {
        // Once the current file holds its laid-out count, it is closed and the next one opened.
        // With no addresses at all, parts stays {0} and the close() below writes an empty urlset
        // to PATH.
        if (taken == parts[size_t(part)]) {
            close();
            open();
        }
        appendEntry("url", address, file->bytes());
        ++taken;
        file->flushIfFull();
    });
    if (!written)
        return false;
    // Closes and commits the last file, which is still open after the reading.
    close();
    if (!split)
        return true;

    SitemapFile index(path);
    index.bytes() += XmlDeclaration;
    index.bytes() += IndexHead;
    // The index entries place every part file directly under the site root. If the root yields no
    // address, the site's own text is used instead.
    QByteArray root = sitemapAddress(reading.site());
    if (root.isEmpty())
        root = reading.site().toUtf8();
    for (int number = 1; number <= int(parts.size()); ++number) {
        const QString name = QFileInfo(sitemapPartPath(path, number)).fileName();
        // The part's file name is percent-encoded and appended after a "/", giving root +
        // "/sitemap-1.xml" for "sitemap.xml".
        const QByteArray address = root + '/' + QUrl::toPercentEncoding(name);
        appendEntry("sitemap", address, index.bytes());
        index.flushIfFull();
    }
    index.bytes() += IndexTail;
    // The index at PATH is committed only after every part file has been committed.
    index.commit();
    return true;
}

} // namespace crawl
