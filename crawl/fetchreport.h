#pragma once

#include <atomic>
#include <optional>
#include <utility>

#include <QString>

#include "crawl/linklog.h"
#include "crawl/pagefetcher.h"
#include "crawl/segmentedrows.h"
#include "crawl/urllist.h"

namespace crawl
{

// How a fetch failed, when its row shows no HTTP status of its own.
enum class FetchFailure : quint8
{
    None,                 // the row shows the status of the last response
    Timeout,              // "timeout": connecting, a wait for bytes or the whole fetch lasted too long
    Refused,              // "refused": the server did not take the connection
    TooLarge,             // "too large": the body went over the fetcher's limit
    Tls,                  // "TLS": the secure connection failed
    Dns,                  // "DNS": the host name was not found
    CutOff,               // "cut off": the connection broke before the response was whole
    Stopped,              // "stopped": Stop ended the transfer
    NotFetched,           // "not fetched": no http or https URL
    BadResponse,          // "bad response": the server's answer could not be read as HTTP
    TooManyRedirects,     // shows the last status: one redirect more than the fetcher follows
    RedirectedOutOfScope, // "redirected out of scope (STATUS)": a redirect led out of the run's scope
    DepthLimit,           // "depth limit": deeper than the run's Max Depth, so not fetched
    Robots,               // "robots": the site's robots.txt does not allow it, so not fetched
    Other,                // "failed"
};

// What a row of the fetch report is of.
enum class RowKind : quint8
{
    Page,     // "page": a listed URL, fetched as a page (or not, as its status says)
    Outside,  // "outside": a link that only the scope kept off the list, checked
    Resource, // "resource": what a page loads (an image, a script, a frame, ...), checked
};
// A kind's word, as the report writes it, and the kind a word stands for.
QString kindWord(RowKind kind);
std::optional<RowKind> kindNamed(QStringView word);

// The columns of the fetch report, in the order of its CSV and of the window's table.
enum class ReportColumn
{
    Url,
    Status,
    FinalUrl,
    ContentType,
    Bytes,
    Depth,
    Referrer,
    Milliseconds,
    Certificate,
    Kind,
    Redirects, // how many redirects were followed
    Referrers, // on how many pages the link stands
};

// How the fetch that RESULT tells of failed: its ending, and for a transfer error the
// kind of libcurl error. None for a fetch that ended with an HTTP status, 2xx or not.
// Tested by: tst_fetchreport
FetchFailure failureOf(const PageFetcher::Result &result);

// A failure's name, the word that files keep it under ("timeout", "too many redirects",
// "redirected out of scope"; empty for None), and the failure a name stands for.
// Tested by: tst_fetchreport
QString failureName(FetchFailure failure);
std::optional<FetchFailure> failureNamed(QStringView name);

// The fetch report of one run: a row for every page the run visited, in visiting order,
// and a row for every link it checked (outside links, page resources), in the order in
// which they were found. The run visits the full list's entries in list order, so page
// row N belongs to entry N; check row N is FetchReport::checkRow(N), so that one number
// names any row (a row id), and the page rows' ids are their entries.
//
// Every row knows each page on which its link stands (links()), and the redirects that its
// fetch followed.
// Each row keeps numbers only: the status or failure, the body's size, the fetch time, the
// depth, the referrer's row, where the page's links begin in the full list (which gives the
// referrer of every listed entry), and entry numbers of a final URL that differs from the
// listed one and of the content type, both kept once in stores of their own.
//
// The run's thread appends; any thread reads rows below size() without a lock, as the
// URL lists are read. Owned by the run, beside the full list it refers to.
// Tested by: tst_fetchreport, tst_crawlrun
class FetchReport
{
public:
    // A report on the entries of FULL, which must outlive it.
    explicit FetchReport(const UrlList &full);
    FetchReport(const FetchReport &) = delete;
    FetchReport &operator=(const FetchReport &) = delete;

    // The id of check row N, and whether an id names a check row.
    static constexpr qsizetype CheckRows = qsizetype(1) << 32;
    static constexpr qsizetype checkRow(qsizetype check) { return CheckRows + check; }
    static constexpr bool isCheckRow(qsizetype id) { return id >= CheckRows; }

    // Writer side: the row of the next entry of the full list, whose page was fetched as
    // RESULT tells; LINKS_FROM is the full list's size before the page's links are offered.
    void append(const PageFetcher::Result &result, qsizetype linksFrom);

    // Writer side: lists URL (an absolute URL without fragment) for a check of KIND, found
    // first on the page of entry REFERRER; its row comes with appendCheck(). Returns its
    // check number, a new one or the one it had; -1 when no more checks can be listed.
    qsizetype listCheck(const QString &url, RowKind kind, qsizetype referrer);
    // The next listed check's row, fetched as RESULT tells.
    void appendCheck(const PageFetcher::Result &result);

    // Writer side: the pages' links, for each row on which pages it stands.
    LinkLog &links() { return m_links; }

    // What a row keeps of its fetch, as a crawl file stores it; the referrer and the depth
    // follow from the rows before.
    struct StoredRow
    {
        long status = 0;
        FetchFailure failure = FetchFailure::None;
        QString finalUrl; // empty when no redirect led away
        QString contentType;
        qint64 bodyBytes = 0;
        qint64 milliseconds = 0;
        qsizetype linksFrom = 0; // of a page row
        CertificateVerdict certificate = CertificateVerdict::None;
        std::vector<PageFetcher::Hop> redirects;
    };
    // Writer side: the row of the next entry as a run that is resumed had it.
    void appendStored(const StoredRow &row);
    // Writer side: the row of the next listed check as a run that is resumed had it.
    void appendStoredCheck(const StoredRow &row);

    // Reader side, from any thread.
    // The page rows.
    qsizetype size() const { return m_size.load(std::memory_order_acquire); }
    // The check rows, and the checks listed (those with a row, and those still running).
    qsizetype checkCount() const { return m_checkCount.load(std::memory_order_acquire); }
    qsizetype checksListed() const { return m_checkUrls.size(); }
    // Of any listed check, its URL, its kind and the entry of the page it was found on first.
    QString checkUrl(qsizetype check) const { return m_checkUrls.at(check); }
    RowKind checkKind(qsizetype check) const { return RowKind(m_checkSources.at(check) & 3); }
    qsizetype checkReferrer(qsizetype check) const { return qsizetype(m_checkSources.at(check) >> 2); }
    // Rows that are broken (Row::isBroken()), pages and checks, among those published or a few more.
    qsizetype brokenCount() const { return m_brokenCount.load(std::memory_order_acquire); }

    struct Row
    {
        long status = 0; // of the last response; 0 when none arrived
        FetchFailure failure = FetchFailure::None;
        bool redirected = false; // the final URL differs from the listed one
        qint64 bodyBytes = 0;    // of the last response, after decompression, as far as read
        qint64 milliseconds = 0; // from the first request to the end
        qsizetype depth = 0;     // 0 for the start URL, the referrer's depth + 1 otherwise
        qsizetype referrer = -1; // the full-list entry whose page listed it; -1 for the start URL
        CertificateVerdict certificate = CertificateVerdict::None; // of the last response's server
        RowKind kind = RowKind::Page;
        int redirects = 0; // followed

        // A failure, or a status from 400 to 599; a stop, a redirect out of the run's scope
        // and a URL the run's limits or the site's robots.txt keep it from fetching are no
        // broken links, unless a status from 400 to 599 had come.
        bool isBroken() const;
        // The status as a number, or the failure's word, followed by the status in
        // parentheses when one was read before the failure ("cut off (302)").
        QString statusText() const;
        // The failure's word alone; empty for a row that shows its status.
        QString failureWord() const;
    };
    // The rows by id: a page row's entry, or a checkRow().
    Row row(qsizetype row) const;
    // row(ROW).isBroken(), without finding the referrer.
    bool isBroken(qsizetype row) const;
    // How rows LEFT and RIGHT compare in COLUMN, for sorting: negative, 0 or positive. Bytes,
    // Depth and Milliseconds by number; Certificate by its word; Status by the status, all statuses before
    // all failures, failures by their word, then by the status read before them; the texts by code point (an
    // empty content type and the start URL's empty referrer first), read from the stores without decoding
    // them.
    int compareRows(qsizetype left, qsizetype right, ReportColumn column) const;
    // The URL of ROW: the full-list entry of a page row, a check's URL.
    QString url(qsizetype row) const
    {
        return isCheckRow(row) ? m_checkUrls.at(row - CheckRows) : m_full.at(row);
    }
    // Appends ROW's URL to BYTES as QString::toUtf8() gives it, from the stored bytes.
    void appendUrlUtf8(qsizetype row, QByteArray &bytes) const
    {
        if (isCheckRow(row))
            m_checkUrls.appendUtf8(row - CheckRows, bytes);
        else
            m_full.appendUtf8(row, bytes);
    }
    // The URL that the last response came from: the listed one when no redirect led away.
    QString finalUrl(qsizetype row) const;
    // The redirects that ROW's fetch followed, in order.
    std::vector<PageFetcher::Hop> redirects(qsizetype row) const;
    // The pages (their entries) on which ROW's link stands, in list order, and how many.
    std::vector<qsizetype> referrers(qsizetype row) const { return m_links.pagesWith(targetOf(row)); }
    quint32 referrerCount(qsizetype row) const { return m_links.count(targetOf(row)); }
    const LinkLog &links() const { return m_links; }
    // The full list's size when ROW's page began to offer its links.
    qsizetype linksFrom(qsizetype row) const { return record(row).linksFrom; }
    // As the server sent it, cut at MaxContentTypeLength characters; empty when none came.
    QString contentType(qsizetype row) const;
    static constexpr qsizetype MaxContentTypeLength = 256;

    // For any entry of the full list, fetched or not: the entry whose page listed it (-1 for
    // the start URL), and its depth (0 for the start URL, the referrer's depth + 1).
    qsizetype referrerOf(qsizetype entry) const;
    qsizetype depthOf(qsizetype entry) const;

    const UrlList &fullList() const { return m_full; }

private:
    // 48 bytes for every row.
    struct Record
    {
        qint64 bodyBytes = 0;
        quint32 linksFrom = 0; // of a page: the first full-list entry that its links took
        quint32 referrer = 0;  // the row of the page that listed this one + 1; 0: the start URL
        quint32 depth = 0;
        quint32 finalUrl = 0;    // entry + 1 in m_finalUrls; 0: the listed URL
        quint32 contentType = 0; // entry + 1 in m_contentTypes; 0: none
        quint32 milliseconds = 0;
        quint32 redirects = 0; // entry + 1 in m_redirects; 0: none followed
        quint16 status = 0;
        FetchFailure failure = FetchFailure::None;
        CertificateVerdict certificate = CertificateVerdict::None;
        RowKind kind = RowKind::Page;
        quint8 hops = 0; // redirects followed, up to 255
    };
    static_assert(sizeof(Record) == 48);

    const Record &record(qsizetype row) const
    {
        return isCheckRow(row) ? m_checkRecords.at(row - CheckRows) : m_records.at(row);
    }
    static LinkLog::Target targetOf(qsizetype row)
    {
        return isCheckRow(row) ? LinkLog::checkTarget(row - CheckRows) : LinkLog::pageTarget(row);
    }
    static Record recordOf(const PageFetcher::Result &result);
    // A stored row's record, its redirects kept; the referrer, the depth and the texts are
    // still to be found.
    Record recordOf(const StoredRow &row);
    void appendRecord(Record record, const QString &finalUrl, QStringView contentType);
    void storeTexts(Record &record, const QString &finalUrl, QStringView contentType);
    void storeRedirects(Record &record, const std::vector<PageFetcher::Hop> &hops);
    void publishCheck(Record record, const QString &finalUrl, QStringView contentType);
    qsizetype referrerRow(qsizetype entry, qsizetype rows) const;
    static quint32 storedEntry(UrlList &store, const QString &text);

    const UrlList &m_full;
    SegmentedRows<Record> m_records;
    // Final URLs, content types and redirect chains ("STATUS URL" lines), each text once.
    UrlList m_finalUrls;
    UrlList m_contentTypes;
    UrlList m_redirects;
    std::atomic<qsizetype> m_size{0};
    // The checks: their URLs, where each was found (the referrer's entry << 2 | kind), and
    // the rows of those that have ended, in the order listed.
    UrlList m_checkUrls;
    SegmentedRows<quint64> m_checkSources;
    SegmentedRows<Record> m_checkRecords;
    std::atomic<qsizetype> m_checkCount{0};
    LinkLog m_links;
    std::atomic<qsizetype> m_brokenCount{0};

    // The writer's shortcuts: the referrer of the last row appended (the next row's is the
    // same or later), and the content type stored last, as it came.
    qsizetype m_lastReferrer = -1;
    QByteArray m_lastContentType;
    quint32 m_lastContentTypeEntry = 0;
};

} // namespace crawl
