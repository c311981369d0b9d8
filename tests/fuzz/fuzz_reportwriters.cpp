// The fetch report's writers: a report of fuzzed rows (URLs, statuses, failures, content
// types, final URLs, redirects, links and checks) written as CSV and as a sitemap with small limits. The CSV
// reads back, field for field, as the report shows the rows, a field that a spreadsheet would take for a
// formula behind an apostrophe; the sitemap's files are well-formed XML in the sitemap
// namespace, and list the addresses of the pages that belong in one, each once, in order.

#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include "crawl/certificate.h"
#include "crawl/fetchreport.h"
#include "crawl/reportcsv.h"
#include "crawl/sitemap.h"
#include "crawl/urllist.h"

namespace
{

constexpr qsizetype ListCapacity = 64;

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

QString fuzzedText(FuzzedDataProvider &input, size_t length)
{
    return QString::fromUtf8(input.ConsumeRandomLengthString(length));
}

// The records of CSV (RFC 4180, after the byte-order mark), each a list of its fields as
// UTF-8 text; nothing when the bytes are not well-formed CSV.
std::optional<QList<QStringList>> parseCsv(QByteArrayView csv)
{
    if (!csv.startsWith("\xEF\xBB\xBF"))
        return std::nullopt;
    csv = csv.sliced(3);
    QList<QStringList> records;
    QStringList record;
    QByteArray field;
    qsizetype i = 0;
    while (i < csv.size()) {
        field.clear();
        if (csv[i] == '"') {
            for (++i;; ++i) {
                if (i >= csv.size())
                    return std::nullopt;
                if (csv[i] == '"') {
                    if (i + 1 < csv.size() && csv[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += csv[i];
            }
        } else {
            for (; i < csv.size() && csv[i] != ',' && csv[i] != '\r' && csv[i] != '"'; ++i)
                field += csv[i];
        }
        record.append(QString::fromUtf8(field));
        if (i < csv.size() && csv[i] == ',') {
            ++i;
            continue;
        }
        if (!csv.sliced(i).startsWith("\r\n"))
            return std::nullopt;
        i += 2;
        records.append(record);
        record.clear();
    }
    return records;
}

// TEXT as a spreadsheet reads it back from the report: an apostrophe before what could
// be a formula, and in UTF-8's round trip.
QString asWritten(const QString &text)
{
    const QString roundTrip = QString::fromUtf8(text.toUtf8());
    if (!roundTrip.isEmpty() && QStringLiteral("=+-@\t\r").contains(roundTrip.front()))
        return u'\'' + roundTrip;
    return roundTrip;
}

// The <loc> texts of a sitemap file and its root element's name; fails unless it is
// well-formed XML in the sitemap namespace.
QStringList locationsOf(const QString &path, QString &root)
{
    QFile file(path);
    check(file.open(QIODevice::ReadOnly), "a sitemap file is missing");
    QXmlStreamReader xml(&file);
    QStringList locations;
    root.clear();
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        check(xml.namespaceUri() == u"http://www.sitemaps.org/schemas/sitemap/0.9", "outside the namespace");
        if (root.isEmpty())
            root = xml.name().toString();
        if (xml.name() == u"loc")
            locations.append(xml.readElementText());
    }
    check(!xml.hasError(), "a sitemap file that is not well-formed XML");
    return locations;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Kept in memory where the system has a folder for it: every file written is committed
    // to its disk.
    static QTemporaryDir folder(
        (QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath())
        + QStringLiteral("/fuzz_reportwriters-XXXXXX"));
    using crawl::PageFetcher;

    FuzzedDataProvider input(data, size);
    crawl::UrlList full(ListCapacity);
    crawl::FetchReport report(full);
    const int rows = input.ConsumeIntegralInRange(0, 12);
    for (int row = 0; row < rows; ++row) {
        QString url = input.ConsumeBool() ? QStringLiteral("http://h.example/") + fuzzedText(input, 24)
                                          : fuzzedText(input, 24);
        while (!full.append(url))
            url += u'x';
    }
    qsizetype linksFrom = 0;
    for (qsizetype row = 0; row < full.size(); ++row) {
        PageFetcher::Result result;
        if (input.ConsumeBool()) { // a page that may belong in the sitemap
            result.ending = PageFetcher::Ending::Complete;
            result.status = 200;
            result.contentType = "text/html; charset=utf-8";
            linksFrom = std::min(std::max(linksFrom, row + 1), full.size());
            report.append(result, linksFrom);
            continue;
        }
        result.ending = input.PickValueInArray({PageFetcher::Ending::Complete,
                                                PageFetcher::Ending::HttpError,
                                                PageFetcher::Ending::TooManyRedirects,
                                                PageFetcher::Ending::TransferError,
                                                PageFetcher::Ending::TooLarge,
                                                PageFetcher::Ending::TimedOut,
                                                PageFetcher::Ending::Stopped,
                                                PageFetcher::Ending::NotFetched});
        result.status = input.ConsumeIntegralInRange<long>(0, 700);
        result.transferCode = input.ConsumeIntegralInRange(0, 100);
        result.contentType = QByteArray::fromStdString(input.ConsumeRandomLengthString(24));
        if (input.ConsumeBool()) {
            result.redirects = 1;
            result.finalUrl = fuzzedText(input, 24);
            result.hops.push_back({fuzzedText(input, 24), input.ConsumeIntegralInRange<long>(300, 399)});
        }
        result.bodyBytes = input.ConsumeIntegral<qint64>();
        result.fetchTime = std::chrono::milliseconds(input.ConsumeIntegral<qint32>());
        // A page's links come after it, and after those of the pages before it.
        linksFrom = std::clamp<qsizetype>(
            std::max(linksFrom, row + 1) + input.ConsumeIntegralInRange(0, 2), 0, full.size());
        report.append(result, linksFrom);
    }
    // The pages' links, and checks found on them, with rows of their own.
    for (qsizetype page = 0; page < full.size(); ++page) {
        for (int link = input.ConsumeIntegralInRange(0, 3); link > 0; --link)
            report.links().add(
                crawl::LinkLog::pageTarget(input.ConsumeIntegralInRange<qsizetype>(0, full.size() - 1)));
        if (input.ConsumeBool()) {
            const qsizetype check =
                report.listCheck(fuzzedText(input, 24),
                                 input.ConsumeBool() ? crawl::RowKind::Outside : crawl::RowKind::Resource,
                                 page);
            if (check >= 0)
                report.links().add(crawl::LinkLog::checkTarget(check));
        }
        report.links().endPage();
    }
    while (report.checkCount() < report.checksListed()) {
        PageFetcher::Result result;
        result.ending = PageFetcher::Ending::HttpError;
        result.status = input.ConsumeIntegralInRange<long>(0, 700);
        report.appendCheck(result);
    }

    QByteArray csv = crawl::reportCsvHeader();
    crawl::appendReportCsv(report, 0, report.size(), csv);
    crawl::appendReportCsv(
        report, crawl::FetchReport::checkRow(0), crawl::FetchReport::checkRow(report.checkCount()), csv);
    const std::optional<QList<QStringList>> records = parseCsv(csv);
    check(records.has_value(), "the CSV is not well-formed");
    check(records->size() == report.size() + report.checkCount() + 1, "a row is missing from the CSV");
    for (qsizetype line = 0; line < report.size() + report.checkCount(); ++line) {
        const qsizetype row =
            line < report.size() ? line : crawl::FetchReport::checkRow(line - report.size());
        const crawl::FetchReport::Row shown = report.row(row);
        const QStringList expected{
            asWritten(report.url(row)),
            asWritten(shown.statusText()),
            asWritten(report.finalUrl(row)),
            asWritten(report.contentType(row)),
            QString::number(shown.bodyBytes),
            QString::number(shown.depth),
            shown.referrer < 0 ? QString() : asWritten(full.at(shown.referrer)),
            QString::number(shown.milliseconds),
            crawl::certificateWord(shown.certificate),
            crawl::kindWord(shown.kind),
            QString::number(shown.redirects),
            QString::number(report.referrerCount(row)),
        };
        check(records->at(line + 1) == expected, "a row does not read back as the report shows it");
        check(report.referrers(row).size() == report.referrerCount(row),
              "a row's referrers are not its count");
    }

    crawl::SitemapLimits limits;
    limits.maxUrls = input.ConsumeIntegralInRange(2, 8);
    limits.maxBytes = input.ConsumeIntegralInRange(300, 3000);
    const QString path = folder.filePath(QStringLiteral("sitemap.xml"));
    // The index names its parts under the site of the start URL.
    const QString siteRoot = crawl::sitemapSite(report);
    crawl::writeSitemap(path, report, limits);
    QStringList expected;
    QSet<QString> seen;
    for (qsizetype row = 0; row < report.size(); ++row) {
        if (!crawl::belongsInSitemap(report, row, siteRoot))
            continue;
        const QString address = QString::fromUtf8(crawl::sitemapAddress(report.url(row)));
        if (!address.isEmpty() && !seen.contains(address)) {
            seen.insert(address);
            expected.append(address);
        }
    }
    QString root;
    QStringList listed = locationsOf(path, root);
    if (root == u"sitemapindex") {
        const QStringList parts = listed;
        listed.clear();
        for (const QString &part : parts) {
            check(part.startsWith(siteRoot + u'/'), "an index entry outside the site's root");
            const QString partPath = folder.filePath(part.sliced(siteRoot.size() + 1));
            QString partRoot;
            listed += locationsOf(partPath, partRoot);
            check(partRoot == u"urlset", "a part that is no urlset");
            QFile::remove(partPath);
        }
    } else {
        check(root == u"urlset", "a sitemap that is no urlset");
    }
    check(listed == expected, "the sitemap does not list the pages that belong in it");
    QFile::remove(path);
    return 0;
}
