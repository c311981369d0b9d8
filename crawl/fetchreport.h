#pragma once

#include <atomic>
#include <optional>
#include <utility>

#include <QString>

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

// The fetch report of one run: a row for every page the run visited, in visiting order.
// The run visits the full list's entries in list order, so row N belongs to entry N.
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

    // Writer side: the row of the next entry of the full list, whose page was fetched as
    // RESULT tells; LINKS_FROM is the full list's size before the page's links are offered.
    void append(const PageFetcher::Result &result, qsizetype linksFrom);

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
        qsizetype linksFrom = 0;
        CertificateVerdict certificate = CertificateVerdict::None;
    };
    // Writer side: the row of the next entry as a run that is resumed had it.
    void appendStored(const StoredRow &row);

    // Reader side, from any thread.
    qsizetype size() const { return m_size.load(std::memory_order_acquire); }
    // Rows that are broken (Row::isBroken()), among the first size() or a few more.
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
    Row row(qsizetype row) const;
    // row(ROW).isBroken(), without finding the referrer.
    bool isBroken(qsizetype row) const;
    // How rows LEFT and RIGHT compare in COLUMN, for sorting: negative, 0 or positive. Bytes,
    // Depth and Milliseconds by number; Certificate by its word; Status by the status, all statuses before
    // all failures, failures by their word, then by the status read before them; the texts by code point (an
    // empty content type and the start URL's empty referrer first), read from the stores without decoding
    // them.
    int compareRows(qsizetype left, qsizetype right, ReportColumn column) const;
    // The full-list entry of ROW.
    QString url(qsizetype row) const { return m_full.at(row); }
    // The URL that the last response came from: the listed one when no redirect led away.
    QString finalUrl(qsizetype row) const;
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
    // 40 bytes for every row.
    struct Record
    {
        qint64 bodyBytes = 0;
        quint32 linksFrom = 0; // the first full-list entry that the page's links took
        quint32 referrer = 0;  // the row of the page that listed this one + 1; 0: the start URL
        quint32 depth = 0;
        quint32 finalUrl = 0;    // entry + 1 in m_finalUrls; 0: the listed URL
        quint32 contentType = 0; // entry + 1 in m_contentTypes; 0: none
        quint32 milliseconds = 0;
        quint16 status = 0;
        FetchFailure failure = FetchFailure::None;
        CertificateVerdict certificate = CertificateVerdict::None;
    };
    static_assert(sizeof(Record) == 40);

    const Record &record(qsizetype row) const { return m_records.at(row); }
    void appendRecord(Record record, const QString &finalUrl, QStringView contentType);
    qsizetype referrerRow(qsizetype entry, qsizetype rows) const;
    static quint32 storedEntry(UrlList &store, const QString &text);

    const UrlList &m_full;
    SegmentedRows<Record> m_records;
    // Final URLs and content types, each text once.
    UrlList m_finalUrls;
    UrlList m_contentTypes;
    std::atomic<qsizetype> m_size{0};
    std::atomic<qsizetype> m_brokenCount{0};

    // The writer's shortcuts: the referrer of the last row appended (the next row's is the
    // same or later), and the content type stored last, as it came.
    qsizetype m_lastReferrer = -1;
    QByteArray m_lastContentType;
    quint32 m_lastContentTypeEntry = 0;
};

} // namespace crawl
