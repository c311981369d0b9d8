/*
 * Turns fetch results into compact records of a crawl report and reads them back as rows. Failures
 * are classed from a result's ending and, for transfer errors, its libcurl code, with a table of
 * words for reading and writing them. FetchReport keeps one Record per entry of the full list,
 * appended strictly in list order, and a second table of check rows listed by listCheck and then
 * filled in the same order. Final URLs, content types and redirect chains are interned in UrlList
 * stores, and a record holds a 1-based entry, 0 meaning none. A page's referrer is the last row
 * whose links begin at or before its entry: the record holds it once the row is appended, and a
 * binary search over linksFrom finds it before that.
 */
#include "crawl/fetchreport.h"

#include <algorithm>
#include <limits>

#include <curl/curl.h>

using namespace Qt::StringLiterals;

namespace crawl
{

namespace
{

// The kind of libcurl error that ended a transfer.
FetchFailure transferFailure(int code)
{
    // Groups libcurl codes into the report's kinds; any code not listed, CURLE_OK included, is
    // Other.
    switch (CURLcode(code)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return FetchFailure::Dns;
    case CURLE_COULDNT_CONNECT:
        return FetchFailure::Refused;
    case CURLE_OPERATION_TIMEDOUT: // the connection timeout
        return FetchFailure::Timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
        return FetchFailure::Tls;
    // A connection that broke off in mid-response, whether on HTTP/1 or on an HTTP/2 or HTTP/3
    // stream.
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
        return FetchFailure::CutOff;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return FetchFailure::BadResponse;
    default:
        return FetchFailure::Other;
    }
}

// Gives -1, 0 or 1 without subtracting, so unsigned and narrow fields cannot wrap or overflow.
template <typename Number> int compareNumbers(Number left, Number right)
{
    return left < right ? -1 : left > right ? 1 : 0;
}

// Negative times become 0, and times beyond 4294967295 ms (about 49.7 days) saturate instead of
// wrapping.
quint32 clampedToUnsigned(qint64 value)
{
    return quint32(std::clamp<qint64>(value, 0, std::numeric_limits<quint32>::max()));
}

} // namespace

// Complete and HttpError both count as no failure, because the status alone tells a 404 from a
// 200. Only TransferError consults the libcurl code.
FetchFailure failureOf(const PageFetcher::Result &result)
{
    using Ending = PageFetcher::Ending;
    switch (result.ending) {
    case Ending::Complete:
    case Ending::HttpError:
        return FetchFailure::None;
    case Ending::TooManyRedirects:
        return FetchFailure::TooManyRedirects;
    case Ending::TransferError:
        return transferFailure(result.transferCode);
    case Ending::TooLarge:
        return FetchFailure::TooLarge;
    case Ending::TimedOut:
        return FetchFailure::Timeout;
    case Ending::Stopped:
        return FetchFailure::Stopped;
    case Ending::NotFetched:
        return FetchFailure::NotFetched;
    case Ending::RedirectRefused:
        return FetchFailure::RedirectedOutOfScope;
    case Ending::Disallowed:
        return FetchFailure::Robots;
    }
    // Reached only for a value outside the enum, since every case returns.
    return FetchFailure::Other;
}

namespace
{

// The word of VALUE in TABLE, a list of (value, word) pairs; empty when it has none.
template <typename Value, size_t Size>
QString wordOf(const std::pair<Value, QStringView> (&table)[Size], Value value)
{
    // A linear scan, since the tables hold at most fourteen pairs.
    for (const auto &[known, word] : table) {
        if (known == value)
            return word.toString();
    }
    return QString();
}

// The value that WORD stands for in TABLE.
template <typename Value, size_t Size>
std::optional<Value> valueNamed(const std::pair<Value, QStringView> (&table)[Size], QStringView word)
{
    for (const auto &[value, known] : table) {
        if (known == word)
            return value;
    }
    return std::nullopt;
}

// The failures by the names files keep them under.
constexpr std::pair<FetchFailure, QStringView> FailureNames[] = {
    {FetchFailure::Timeout, u"timeout"},
    {FetchFailure::Refused, u"refused"},
    {FetchFailure::TooLarge, u"too large"},
    {FetchFailure::Tls, u"TLS"},
    {FetchFailure::Dns, u"DNS"},
    {FetchFailure::CutOff, u"cut off"},
    {FetchFailure::Stopped, u"stopped"},
    {FetchFailure::NotFetched, u"not fetched"},
    {FetchFailure::BadResponse, u"bad response"},
    {FetchFailure::TooManyRedirects, u"too many redirects"},
    {FetchFailure::RedirectedOutOfScope, u"redirected out of scope"},
    {FetchFailure::DepthLimit, u"depth limit"},
    {FetchFailure::Robots, u"robots"},
    {FetchFailure::Other, u"failed"},
};

} // namespace

// None has no pair, so it gives the empty string, which failureNamed reads back as None.
QString failureName(FetchFailure failure)
{
    return wordOf(FailureNames, failure);
}

std::optional<FetchFailure> failureNamed(QStringView name)
{
    // The empty name is None, mirroring failureName; an unknown word gives nullopt, so a caller
    // can reject it.
    if (name.isEmpty())
        return FetchFailure::None;
    return valueNamed(FailureNames, name);
}

bool FetchReport::Row::isBroken() const
{
    // Failures that speak of the crawl rather than the link make a row broken only with a 4xx or
    // 5xx status: Robots with status 0 is not broken, Stopped after a 404 is. Every other failure
    // is broken whatever the status.
    switch (failure) {
    case FetchFailure::None:
    case FetchFailure::Stopped:
    case FetchFailure::RedirectedOutOfScope:
    case FetchFailure::DepthLimit:
    case FetchFailure::Robots:
        // A stop says nothing of the link, unless its status had come.
        return status >= 400 && status <= 599;
    default:
        return true;
    }
}

QString FetchReport::Row::statusText() const
{
    // Example: None with 200 gives "200", TooManyRedirects gives its last status, as "301",
    // Timeout with status 0 gives "timeout", and Stopped after a 404 gives "stopped (404)".
    if (failure == FetchFailure::None || failure == FetchFailure::TooManyRedirects)
        return QString::number(status);
    const QString word = failureWord();
    return status == 0 ? word : u"%1 (%2)"_s.arg(word).arg(status);
}

QString FetchReport::Row::failureWord() const
{
    // TooManyRedirects has no word, since its column shows the number alone; statusText and the
    // Status ordering rely on that.
    return failure == FetchFailure::TooManyRedirects ? QString() : failureName(failure);
}

namespace
{

// The row kinds with their words, read both ways by kindWord and kindNamed.
constexpr std::pair<RowKind, QStringView> KindWords[] = {
    {RowKind::Page, u"page"},
    {RowKind::Outside, u"outside"},
    {RowKind::Resource, u"resource"},
};

} // namespace

QString kindWord(RowKind kind)
{
    return wordOf(KindWords, kind);
}

std::optional<RowKind> kindNamed(QStringView word)
{
    return valueNamed(KindWords, word);
}

// Page records and the check tables each take the full list's capacity; the text stores serve
// pages and checks alike, hence twice that, capped at MaxCapacity.
FetchReport::FetchReport(const UrlList &full)
    : m_full(full)
    , m_records(full.capacity())
    // A row, of a page or of a check, has one of each at most.
    , m_finalUrls(std::min(2 * full.capacity(), UrlList::MaxCapacity))
    , m_contentTypes(std::min(2 * full.capacity(), UrlList::MaxCapacity))
    , m_redirects(std::min(2 * full.capacity(), UrlList::MaxCapacity))
    , m_checkUrls(full.capacity())
    , m_checkSources(full.capacity())
    , m_checkRecords(full.capacity())
    , m_links(full.capacity())
{
}

// Entries are 1-based so that a Record's 0 stays free for no text; when append refuses the text,
// its entry is looked up instead.
quint32 FetchReport::storedEntry(UrlList &store, const QString &text)
{
    if (store.append(text))
        return quint32(store.size());
    // Held already, or (beyond a quarter of a billion texts) not kept.
    return quint32(store.indexOf(text) + 1);
}

// Rebuilds a record from a stored row, redirect chain included. A status is clamped to 0..65535 so
// that a negative or huge value cannot wrap in the 16-bit field.
FetchReport::Record FetchReport::recordOf(const StoredRow &row)
{
    Record record;
    record.bodyBytes = row.bodyBytes;
    record.milliseconds = clampedToUnsigned(row.milliseconds);
    record.status = quint16(std::clamp<long>(row.status, 0, std::numeric_limits<quint16>::max()));
    record.failure = row.failure;
    record.certificate = row.certificate;
    storeRedirects(record, row.redirects);
    return record;
}

// Leaves the redirect chain and the texts to the caller: append and appendCheck store the hops,
// and appendRecord or publishCheck store the texts.
FetchReport::Record FetchReport::recordOf(const PageFetcher::Result &result)
{
    Record record;
    record.bodyBytes = result.bodyBytes;
    record.milliseconds = clampedToUnsigned(result.fetchTime.count());
    record.status = quint16(std::clamp<long>(result.status, 0, std::numeric_limits<quint16>::max()));
    record.failure = failureOf(result);
    record.certificate = result.certificate;
    return record;
}

void FetchReport::storeRedirects(Record &record, const std::vector<PageFetcher::Hop> &hops)
{
    if (hops.empty())
        return;
    QString chain;
    for (const PageFetcher::Hop &hop : hops) {
        if (!chain.isEmpty())
            chain += u'\n';
        chain += QString::number(hop.status) + u' ' + hop.url;
    }
    record.redirects = storedEntry(m_redirects, chain);
    // The count saturates at 255 for the 8-bit field, while the chain keeps every hop.
    record.hops = quint8(std::min<size_t>(hops.size(), 255));
}

// Fills row m_size, the next entry of the full list, so calls must come in list order. LINKS_FROM
// is where this page's own links begin in the list, which the referrer searches rely on.
void FetchReport::append(const PageFetcher::Result &result, qsizetype linksFrom)
{
    Record record = recordOf(result);
    record.linksFrom = quint32(linksFrom);
    storeRedirects(record, result.hops);
    const qsizetype row = m_size.load(std::memory_order_relaxed);
    Q_ASSERT(row < m_full.size());
    // A refused redirect counts too, since endHop sets finalUrl to the refused target after
    // finish.
    const bool redirected = result.redirects > 0 || result.ending == PageFetcher::Ending::RedirectRefused;
    // A final URL is kept only when it differs from the listed one; otherwise the entry stays 0
    // and finalUrl() falls back to the row's URL.
    const bool leftTheUrl = redirected && !result.finalUrl.isEmpty() && result.finalUrl != m_full.at(row);
    if (result.contentType.isEmpty()) {
        appendRecord(record, leftTheUrl ? result.finalUrl : QString(), {});
    } else if (result.contentType == m_lastContentType) { // most pages of a site share their content type
        record.contentType = m_lastContentTypeEntry;
        appendRecord(record, leftTheUrl ? result.finalUrl : QString(), {});
    } else {
        m_lastContentType = result.contentType;
        // With the entry at 0, storeTexts stores the new type instead of reusing the old entry.
        m_lastContentTypeEntry = 0;
        // Types longer than MaxContentTypeLength are cut, and the bytes are read as Latin-1 one
        // for one.
        const QByteArrayView kept = QByteArrayView(result.contentType)
                                        .first(std::min(result.contentType.size(), MaxContentTypeLength));
        appendRecord(record, leftTheUrl ? result.finalUrl : QString(), QString::fromLatin1(kept));
        // Read back only after the append; if the store refused the text, the entry is 0, and
        // later rows with the same type get none either.
        m_lastContentTypeEntry = m_records.at(row).contentType;
    }
}

void FetchReport::appendStored(const StoredRow &row)
{
    Record record = recordOf(row);
    record.linksFrom = quint32(row.linksFrom);
    m_lastContentType.clear(); // the shortcut knows texts as they came, not as they were kept
    appendRecord(record,
                 row.finalUrl,
                 QStringView(row.contentType).first(std::min(row.contentType.size(), MaxContentTypeLength)));
}

// Returns the check index of URL, the index of its earlier listing when it is a duplicate. The
// source packs the referrer row above two bits of kind: referrer 5 with kind value 2 gives 5 << 2
// | 2 = 22.
qsizetype FetchReport::listCheck(const QString &url, RowKind kind, qsizetype referrer)
{
    const qsizetype check = m_checkUrls.size();
    // When the table is full, nothing is written and the index indexOf finds is returned.
    if (m_checkUrls.isFull())
        return m_checkUrls.indexOf(url);
    // Where it was found is in place before the list publishes it.
    m_checkSources.set(check, (quint64(referrer) << 2) | quint64(kind));
    if (m_checkUrls.append(url))
        return check;
    return m_checkUrls.indexOf(url);
}

// Fills check m_checkCount, the next listed check in order, so its URL must have been listed by
// listCheck.
void FetchReport::appendCheck(const PageFetcher::Result &result)
{
    Record record = recordOf(result);
    storeRedirects(record, result.hops);
    const qsizetype check = m_checkCount.load(std::memory_order_relaxed);
    const bool leftTheUrl =
        result.redirects > 0 && !result.finalUrl.isEmpty() && result.finalUrl != checkUrl(check);
    const QByteArrayView kept =
        QByteArrayView(result.contentType).first(std::min(result.contentType.size(), MaxContentTypeLength));
    publishCheck(record, leftTheUrl ? result.finalUrl : QString(), QString::fromLatin1(kept));
}

void FetchReport::appendStoredCheck(const StoredRow &row)
{
    publishCheck(recordOf(row),
                 row.finalUrl,
                 QStringView(row.contentType).first(std::min(row.contentType.size(), MaxContentTypeLength)));
}

// Kind and referrer come from what listCheck packed, and the depth is one below the referrer's.
// depthOf also serves a referrer whose own row is not yet appended.
void FetchReport::publishCheck(Record record, const QString &finalUrl, QStringView contentType)
{
    const qsizetype check = m_checkCount.load(std::memory_order_relaxed);
    Q_ASSERT(check < checksListed());
    record.kind = checkKind(check);
    const qsizetype referrer = checkReferrer(check);
    record.referrer = quint32(referrer + 1);
    record.depth = quint32(depthOf(referrer) + 1);
    storeTexts(record, finalUrl, contentType);
    m_checkRecords.set(check, record);
    Row shown;
    shown.status = record.status;
    shown.failure = record.failure;
    if (shown.isBroken())
        m_brokenCount.fetch_add(1, std::memory_order_release);
    // The record is set before the count is stored with release order, so the count covers only
    // written records.
    m_checkCount.store(check + 1, std::memory_order_release);
}

// A content type reused through append's shortcut arrives with its entry set and is not stored
// again.
void FetchReport::storeTexts(Record &record, const QString &finalUrl, QStringView contentType)
{
    if (!finalUrl.isEmpty())
        record.finalUrl = storedEntry(m_finalUrls, finalUrl);
    if (record.contentType == 0 && !contentType.isEmpty())
        record.contentType = storedEntry(m_contentTypes, contentType.toString());
}

// Appends RECORD, whose referrer, depth and stored texts are still to be found: FINAL_URL
// when it is not empty, CONTENT_TYPE when RECORD has none yet and it is not empty.
void FetchReport::appendRecord(Record record, const QString &finalUrl, QStringView contentType)
{
    const qsizetype row = m_size.load(std::memory_order_relaxed);
    Q_ASSERT(row < m_full.size());
    // referrerRow(row, row), found from the last row's referrer: rows are appended in list
    // order, so their referrers never go back.
    while (m_lastReferrer + 1 < row && qsizetype(m_records.at(m_lastReferrer + 1).linksFrom) <= row)
        ++m_lastReferrer;
    // Example: rows 0 and 1 list links from 10 and 14. For row 12 the loop stops at row 0, since
    // row 1's links begin at 14 > 12, so 1 is stored and the depth is row 0's plus one.
    record.referrer = quint32(m_lastReferrer + 1);
    // Rows before the first page's links, the starting URLs, have no referrer and depth 0.
    record.depth = m_lastReferrer < 0 ? 0 : m_records.at(m_lastReferrer).depth + 1;
    storeTexts(record, finalUrl, contentType);
    m_records.set(row, record);
    Row shown;
    shown.status = record.status;
    shown.failure = record.failure;
    if (shown.isBroken())
        m_brokenCount.fetch_add(1, std::memory_order_release);
    m_size.store(row + 1, std::memory_order_release);
}

// Check rows are numbered from CheckRows and keep their referrer in their record, while page rows
// find theirs through referrerOf.
FetchReport::Row FetchReport::row(qsizetype row) const
{
    Q_ASSERT(isCheckRow(row) ? row - CheckRows < checkCount() : row >= 0 && row < size());
    const Record &stored = record(row);
    Row shown;
    shown.status = stored.status;
    shown.failure = stored.failure;
    // Redirected only when a differing final URL was kept.
    shown.redirected = stored.finalUrl != 0;
    shown.bodyBytes = stored.bodyBytes;
    shown.milliseconds = stored.milliseconds;
    shown.depth = stored.depth;
    shown.referrer = isCheckRow(row) ? qsizetype(stored.referrer) - 1 : referrerOf(row);
    shown.certificate = stored.certificate;
    shown.kind = stored.kind;
    shown.redirects = stored.hops;
    return shown;
}

bool FetchReport::isBroken(qsizetype row) const
{
    const Record &stored = record(row);
    Row shown;
    shown.status = stored.status;
    shown.failure = stored.failure;
    return shown.isBroken();
}

// Three-way comparison of two rows, page or check, by COLUMN.
int FetchReport::compareRows(qsizetype left, qsizetype right, ReportColumn column) const
{
    const Record &leftRecord = record(left);
    const Record &rightRecord = record(right);
    switch (column) {
    case ReportColumn::Url: {
        const auto store = [this](qsizetype row) { return isCheckRow(row) ? &m_checkUrls : &m_full; };
        const auto index = [](qsizetype row) { return isCheckRow(row) ? row - CheckRows : row; };
        return store(left)->compare(index(left), *store(right), index(right));
    }
    case ReportColumn::Status: {
        // After too many redirects a row shows its last status.
        const auto showsStatus = [](const Record &stored) {
            return stored.failure == FetchFailure::None || stored.failure == FetchFailure::TooManyRedirects;
        };
        // Rows showing a status sort before rows showing a failure word. Among failures, equal
        // kinds order by status, so "stopped" comes before "stopped (404)", and differing kinds
        // order by word.
        const bool leftStatus = showsStatus(leftRecord);
        const bool rightStatus = showsStatus(rightRecord);
        if (leftStatus && rightStatus)
            return compareNumbers(leftRecord.status, rightRecord.status);
        if (leftStatus != rightStatus)
            return leftStatus ? -1 : 1;
        if (leftRecord.failure == rightRecord.failure)
            return compareNumbers(leftRecord.status, rightRecord.status);
        return row(left).failureWord().compare(row(right).failureWord());
    }
    // A row without a kept final URL compares by its own URL, as finalUrl() shows it.
    case ReportColumn::FinalUrl: {
        const auto store = [this](qsizetype row, quint32 entry) {
            return entry != 0 ? &m_finalUrls : isCheckRow(row) ? &m_checkUrls : &m_full;
        };
        const auto index = [](qsizetype row, quint32 entry) {
            return entry != 0 ? qsizetype(entry) - 1 : isCheckRow(row) ? row - CheckRows : row;
        };
        return store(left, leftRecord.finalUrl)
            ->compare(index(left, leftRecord.finalUrl),
                      *store(right, rightRecord.finalUrl),
                      index(right, rightRecord.finalUrl));
    }
    case ReportColumn::ContentType:
        // Rows without a content type sort first: compareNumbers(false, true) gives -1.
        if (leftRecord.contentType == 0 || rightRecord.contentType == 0)
            return compareNumbers(leftRecord.contentType != 0, rightRecord.contentType != 0);
        return m_contentTypes.compare(
            leftRecord.contentType - 1, m_contentTypes, rightRecord.contentType - 1);
    case ReportColumn::Bytes:
        return compareNumbers(leftRecord.bodyBytes, rightRecord.bodyBytes);
    case ReportColumn::Depth:
        return compareNumbers(leftRecord.depth, rightRecord.depth);
    // Rows without a referrer sort first, and the others order by the referrer's URL, not its row
    // number.
    case ReportColumn::Referrer: {
        const qsizetype leftReferrer =
            isCheckRow(left) ? qsizetype(leftRecord.referrer) - 1 : referrerOf(left);
        const qsizetype rightReferrer =
            isCheckRow(right) ? qsizetype(rightRecord.referrer) - 1 : referrerOf(right);
        if (leftReferrer == rightReferrer)
            return 0;
        if (leftReferrer < 0 || rightReferrer < 0)
            return compareNumbers(leftReferrer >= 0, rightReferrer >= 0);
        return m_full.compare(leftReferrer, m_full, rightReferrer);
    }
    case ReportColumn::Milliseconds:
        return compareNumbers(leftRecord.milliseconds, rightRecord.milliseconds);
    case ReportColumn::Certificate:
        return certificateWord(leftRecord.certificate).compare(certificateWord(rightRecord.certificate));
    case ReportColumn::Kind:
        return compareNumbers(leftRecord.kind, rightRecord.kind);
    case ReportColumn::Redirects:
        return compareNumbers(leftRecord.hops, rightRecord.hops);
    case ReportColumn::Referrers:
        return compareNumbers(referrerCount(left), referrerCount(right));
    }
    return 0;
}

QString FetchReport::finalUrl(qsizetype row) const
{
    const quint32 entry = record(row).finalUrl;
    return entry == 0 ? url(row) : m_finalUrls.at(entry - 1);
}

std::vector<PageFetcher::Hop> FetchReport::redirects(qsizetype row) const
{
    std::vector<PageFetcher::Hop> hops;
    const quint32 entry = record(row).redirects;
    if (entry == 0)
        return hops;
    const QString chain = m_redirects.at(entry - 1);
    for (const QStringView line : QStringView(chain).tokenize(u'\n')) {
        const qsizetype space = line.indexOf(u' ');
        hops.push_back(
            {line.sliced(space + 1).toString(), line.first(std::max<qsizetype>(space, 0)).toLong()});
    }
    return hops;
}

QString FetchReport::contentType(qsizetype row) const
{
    const quint32 entry = record(row).contentType;
    return entry == 0 ? QString() : m_contentTypes.at(entry - 1);
}

// The last of the first ROWS rows whose page's links begin at or before ENTRY: the page
// that listed ENTRY, since pages are visited, and their links listed, in list order.
qsizetype FetchReport::referrerRow(qsizetype entry, qsizetype rows) const
{
    // Example: with linksFrom 3, 5 and 9 for rows 0 to 2, entry 6 ends the search at low 2, the
    // first row whose links begin after 6, and row 1 is returned. An entry before row 0's links
    // gives -1.
    qsizetype low = 0;
    qsizetype high = rows; // the answer is below high
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (qsizetype(m_records.at(middle).linksFrom) <= entry)
            low = middle + 1;
        else
            high = middle;
    }
    return low - 1;
}

// Appended rows keep their referrer in their record, and later entries, not yet fetched, are found
// by the search over the rows so far.
qsizetype FetchReport::referrerOf(qsizetype entry) const
{
    const qsizetype rows = size();
    return entry < rows ? qsizetype(record(entry).referrer) - 1 : referrerRow(entry, rows);
}

qsizetype FetchReport::depthOf(qsizetype entry) const
{
    const qsizetype rows = size();
    if (entry < rows)
        return record(entry).depth;
    const qsizetype referrer = referrerRow(entry, rows);
    // An entry with no referrer, a starting URL, is at depth 0.
    return referrer < 0 ? 0 : qsizetype(record(referrer).depth) + 1;
}

} // namespace crawl
