#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace crawl
{

// Runs libcurl's global set-up once; call it from main() before any thread starts.
// Further calls do nothing.
void initializeNetwork();

// The bytes that the request for a listed URL asks for: only "http" and "https" URLs (the
// scheme without regard to case) are fetched; the fragment is not sent; a "?" right behind
// the host becomes "/?"; in the path and query, characters that cannot stand in a request
// line (blanks, controls, non-ASCII, '"' '<' '>' '\' '^' '`' '{' '|' '}') are
// percent-encoded as UTF-8. Empty for anything else.
// Tested by: tst_pagefetcher
QByteArray requestUrl(QStringView listedUrl);

// Fetches pages one at a time for one crawl run, on the thread that created it.
//
// Each fetch has a client of its own: nothing (no cookie, no header) passes from one page
// to the next, only the open connection to a host, which the next page to the same host
// may reuse. Every fetch sends GET with the captured user agent and "gzip, deflate",
// follows up to 14 redirects (cookies set on the way go with the later hops of that fetch
// only), and reads any certificate (no verification) over TLS 1.0 to 1.3.
//
// A body longer than Settings::maxBodyBytes (64 MiB), counted after decompression, is a
// failed fetch (TooLarge) that keeps nothing: a Content-Length over the limit ends the
// fetch before any of the body is read, otherwise the count of the bytes that arrive
// does. A compressed body that does not arrive whole (broken off, timed out, stopped)
// keeps nothing either; a plain one keeps what had arrived.
//
// Time limits: the connection timeout bounds each connection set-up (name lookup, TCP and
// TLS handshakes), the response timeout each wait for the server's next bytes once the
// request can go out. The whole fetch, all its redirects included, ends as TimedOut once
// it has lasted ten response timeouts, so a server that sends a byte now and then cannot
// hold it either. A timeout of 0 or less sets no limit of that kind, but the whole fetch
// stays bounded: by ten response timeouts, or when that one is 0 or less too, by ten
// times the default response timeout (50 s). Stop (the flag given, with wakeUp() from any
// thread) ends a transfer within a tenth of a second, also while connecting, and reports
// Stopped whatever the status of the response being read.
// Tested by: tst_pagefetcher
class PageFetcher
{
public:
    static constexpr qsizetype DefaultMaxBodyBytes = qsizetype(64) << 20;

    struct Settings
    {
        QString userAgent;
        std::chrono::milliseconds connectionTimeout{5000};
        std::chrono::milliseconds responseTimeout{5000};
        qsizetype maxBodyBytes = DefaultMaxBodyBytes;
        int maxRedirects = 14;
    };

    enum class Ending
    {
        Complete,         // the final response arrived whole
        HttpError,        // the final response came, or broke off, with a status not 2xx
        TooManyRedirects, // one redirect more than the limit
        TransferError,    // no connection, TLS failure, a connection broken off
        TooLarge,         // the body is longer than maxBodyBytes
        TimedOut,         // a wait for bytes, or the whole fetch, lasted too long
        Stopped,          // the stop flag ended the transfer
        NotFetched,       // no http or https URL
    };

    struct Result
    {
        // Empty for HttpError, TooManyRedirects and TooLarge and for a compressed body that
        // did not arrive whole; else what had arrived.
        QByteArray body;
        Ending ending = Ending::NotFetched;
        long status = 0;  // of the last response, 0 when none arrived
        QString finalUrl; // after redirects
        QByteArray contentType;
        int redirects = 0;
    };

    PageFetcher(Settings settings, const std::atomic<bool> &stop);
    ~PageFetcher();
    PageFetcher(const PageFetcher &) = delete;
    PageFetcher &operator=(const PageFetcher &) = delete;

    Result fetch(const QString &url);

    // Any thread: makes a waiting fetch look at the stop flag at once.
    void wakeUp();

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace crawl
