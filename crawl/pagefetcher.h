#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringView>

#include "crawl/certificate.h"

namespace crawl
{

// Runs libcurl's global set-up once; call it from main() before any thread starts.
// Further calls do nothing.
void initializeNetwork();

// The transfer engine of one crawl run: fetches pages on a thread of its own, several at
// once over libcurl's multi interface, and hands each result over when asked. Its calls
// belong to the thread that created it.
//
// queue() lines a fetch up; it starts once fewer than Settings::connections transfers
// are in flight and its server has not asked for a pause, in the order of queueing. The
// transfers go on while the caller works; take() waits until the fetch asked for has
// ended. A single fetch() does both.
//
// Each fetch has a client of its own, a new one or one that an ended fetch left with its
// cookies erased: nothing (no cookie, no header) passes from one page to the next, only
// the open connections, which the next page to the same server may reuse. Every fetch sends GET with the
// captured user agent and "gzip, deflate", follows up to 14 redirects (cookies set on the way go with the
// later hops of that fetch only), and reads any certificate (no verification) over TLS 1.0 to 1.3.
// Over TLS it speaks HTTP/2 when the server offers it, and then the fetches to one server
// go as streams of one connection; plain HTTP is HTTP/1.1, a connection for each fetch in
// flight.
//
// A body longer than Settings::maxBodyBytes (64 MiB), counted after decompression, is a
// failed fetch (TooLarge) that keeps nothing: a Content-Length over the limit ends the
// fetch before any of the body is read, otherwise the count of the bytes that arrive
// does. A compressed body that does not arrive whole (broken off, timed out, stopped)
// keeps nothing either; a plain one keeps what had arrived. The body of a response that
// is not 2xx (a redirect, an error page) cannot become the page: it is counted up to
// 256 KiB and no further read, and whatever ends it (that limit, a timeout, a connection
// broken off) leaves the response standing as it came, its redirect followed, its status
// an HttpError; only a stop ends such a fetch as Stopped.
//
// The bodies of the fetches queued ahead of the one being taken share a budget,
// Settings::prefetchBudgetBytes (256 MiB): while they hold it, their transfers pause, and
// their time limits with them, until take() hands bodies over; the fetch being taken
// never waits for it.
//
// A 429 or 503 answer with a Retry-After of at most Settings::maxRetryAfter (120 s) holds
// every new request to that server (host and port) for the time asked, and the fetch
// starts once more from its listed URL when that time has passed; a second refusal of
// the same fetch, a longer Retry-After or none at all make it an HttpError, as any answer
// that is not 2xx.
//
// Time limits: the connection timeout bounds each connection set-up (name lookup, TCP and
// TLS handshakes), the response timeout each wait for the server's next bytes once the
// request can go out. The whole fetch, all its redirects included, ends as TimedOut once
// it has lasted ten response timeouts, so a server that sends a byte now and then cannot
// hold it either. A timeout of 0 or less sets no limit of that kind, but the whole fetch
// stays bounded: by ten response timeouts, or when that one is 0 or less too, by ten
// times the default response timeout (50 s). A fetch started again after a pause gets
// its limits afresh. Stop (the flag given, with wakeUp() from any thread) ends every
// transfer and every pause within a tenth of a second, also while connecting or inflating
// a body, and each fetch that had not ended reports Stopped whatever the status of the
// response being read.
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
        int connections = 1; // transfers in flight at most; below 1 counts as 1
        std::chrono::seconds maxRetryAfter{120};
        // Whether a redirect to TARGET (an absolute URL) is followed, asked on the fetcher's
        // own thread, before each redirect; unset, every redirect is.
        std::function<bool(const QString &target)> followsRedirect;
        // Each site's robots.txt is read once before its first request (and counts as a
        // request to it), and a URL it does not allow for userAgent is not fetched
        // (Disallowed): a 4xx answer allows everything; a 5xx, a timeout or a connection
        // broken off disallows everything; a site that cannot be reached at all (no such
        // host, refused, no TLS session, no connection within the time) is left to its
        // pages' fetches, which fail with the reason; a file is read up to maxRobotsBytes.
        bool obeyRobots = false;
        qsizetype maxRobotsBytes = qsizetype(500) << 10;
        // The least time from the end of a request to a site to the start of the next one;
        // with one (this, or the site's Crawl-delay up to maxCrawlDelay), a site gets one
        // request at a time.
        std::chrono::milliseconds delay{0};
        std::chrono::milliseconds maxCrawlDelay{30000};
        // An HTTPS server whose certificate does not verify for its name is refused
        // (TransferError) rather than read.
        bool verifyCertificates = false;
        // The certificate authorities that certificates are verified against, as a PEM
        // file; empty: the system's store.
        QByteArray certificateAuthorities;
        qint64 prefetchBudgetBytes = qint64(256) << 20;
    };

    enum class Ending
    {
        Complete,         // the final response arrived whole
        HttpError,        // the final response came with a status not 2xx, its body whole or not
        TooManyRedirects, // one redirect more than the limit
        TransferError,    // no connection, TLS failure, a connection broken off
        TooLarge,         // the body is longer than maxBodyBytes
        TimedOut,         // a wait for bytes, or the whole fetch, lasted too long
        Stopped,          // the stop flag ended the transfer
        NotFetched,       // no http or https URL
        RedirectRefused,  // Settings::followsRedirect refused a redirect: finalUrl is its target
        Disallowed,       // the site's robots.txt does not allow the URL (or a redirect's target)
    };

    // A response that redirected: the URL asked for and its status.
    struct Hop
    {
        QString url;
        long status = 0;

        bool operator==(const Hop &) const = default;
    };

    struct Result
    {
        // Empty for HttpError, TooManyRedirects, TooLarge and RedirectRefused and for a
        // compressed body that did not arrive whole; else what had arrived.
        QByteArray body;
        Ending ending = Ending::NotFetched;
        // Of the last response, 0 when none arrived; also kept when a failure cut it short.
        long status = 0;
        QString finalUrl; // after redirects
        QByteArray contentType;
        int redirects = 0;
        // The redirects followed, in order: redirects of them.
        std::vector<Hop> hops;
        // Bytes of the last response's body that were read, after decompression, whether
        // they were kept or not.
        qint64 bodyBytes = 0;
        // From the first request to the end, the wait of a pause that the server asked
        // for included; 0 for a fetch that never started.
        std::chrono::milliseconds fetchTime{0};
        bool retried = false; // a server asked for a pause: the fetch waited to start once more
        // libcurl's result code (CURLcode) for the transfer that ended the fetch: 0 when it
        // ended without one of its errors, or through a limit of this fetcher's own.
        int transferCode = 0;
        // What the certificate of the last response's HTTPS server is worth; None for plain
        // HTTP. Judged once for each server, whether or not it is verified.
        CertificateVerdict certificate = CertificateVerdict::None;
    };

    using Ticket = quint64;

    // What take() is waiting on, for a progress display.
    struct Activity
    {
        int transfersInFlight = 0;
        // The time left of the pause that holds the fetch being taken, in whole seconds
        // rounded up; 0 when none holds it.
        int pauseSecondsLeft = 0;
        // Who asked for that pause: the server (Retry-After), or its robots.txt (Crawl-delay).
        bool robotsDelay = false;

        bool operator==(const Activity &) const = default;
    };

    PageFetcher(Settings settings, const std::atomic<bool> &stop);
    ~PageFetcher();
    PageFetcher(const PageFetcher &) = delete;
    PageFetcher &operator=(const PageFetcher &) = delete;

    // Which redirects a fetch follows.
    enum class Redirects
    {
        AsSettingsSay, // those that Settings::followsRedirect accepts
        All,
    };

    // Lines up a fetch of URL and returns its ticket. A URL that is no http or https URL
    // ends at once as NotFetched.
    Ticket queue(const QString &url, Redirects redirects = Redirects::AsSettingsSay);
    // Waits until TICKET's fetch has ended and returns its result; the fetch being taken
    // starts even when every transfer is taken, and its body never waits for the budget.
    // Each ticket is taken once.
    Result take(Ticket ticket);
    // Lines up a check of the link URL: is it there? A HEAD request, a GET when the server
    // answers 405 or 501 to it (its body read up to maxCheckBytes and not kept), every
    // redirect followed. A check starts only on a transfer that no page fetch can take
    // (the fetches queued with queue() go first, whenever they may start), and a server
    // gets one check at a time; robots.txt and the delay hold for it as for any request.
    // take() hands its result over, without a body.
    Ticket queueCheck(const QString &url);
    static constexpr qsizetype MaxCheckBytes = qsizetype(64) << 10;
    // Whether TICKET's fetch has ended, so that take() returns at once.
    bool hasEnded(Ticket ticket) const;

    // queue() and take() in one.
    Result fetch(const QString &url);

    // The caller's thread, from within take(): the Activity changed, or a pause holds the
    // fetch being taken (then every 50 ms at least).
    std::function<void(const Activity &)> onActivity;

    // Any thread: makes a waiting take() look at the stop flag at once.
    void wakeUp();

    // The bytes of the bodies held for fetches that have not been taken.
    qint64 heldBodyBytes() const;

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace crawl
