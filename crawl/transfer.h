#pragma once

#include <atomic>
#include <chrono>

#include <QByteArray>

#include <curl/curl.h>

#include "crawl/certificate.h"

// The response side of one transfer: what libcurl's callbacks of a fetch's client learn of
// the response being read, and the callbacks themselves. The page fetcher's own; nothing
// else includes this but its fuzz target.

namespace crawl::transfer
{

using Clock = std::chrono::steady_clock;

// Of a body that cannot become the page (a redirect's, an error page's), the most that is
// read: enough for the report to tell its size as most servers send it, and for the
// connection to serve the next request; beyond it the body is no longer read.
inline constexpr qint64 UnneededBodyLimit = qint64(256) << 10;

// The bodies of the fetches that have not been taken yet share one budget of bytes: a
// fetch other than the one being taken pauses while they have spent it. Each block that
// libcurl hands over is at most CURL_MAX_WRITE_SIZE (16 KiB), so the bodies go over the
// limit by no more than a block for each transfer. The transfers' thread adds to what is
// held; the thread that takes a body gives its share back.
struct BodyBudget
{
    qint64 limit = 0;
    std::atomic<qint64> held{0};
};

// What one fetch's callbacks share with the engine.
struct FetchState
{
    CURL *easy = nullptr;
    const std::atomic<bool> *stop = nullptr;
    BodyBudget *budget = nullptr;
    Clock::time_point deadline; // of the whole fetch; not set until its request goes out
    QByteArray body;
    qsizetype maxBodyBytes = 0;
    qint64 bodyBytes = 0; // of the response being read, kept or not
    qint64 heldBytes = 0; // of the body, counted in the budget
    bool tooLarge = false;
    bool connected = false;
    Clock::time_point lastActivity;
    // The fetch is the one being taken: its body never waits for the budget.
    bool awaited = false;
    // The body waits for room in the budget; the time limits do not run meanwhile.
    bool paused = false;
    Clock::time_point pausedSince;
    // Why a callback ended the transfer.
    bool stopped = false;      // the stop flag was set
    bool timedOut = false;     // the deadline had passed
    bool bodyUnneeded = false; // a body that cannot become the page went over UnneededBodyLimit
    // A body over maxBodyBytes is kept up to it and ends the transfer as a whole one (a
    // robots.txt is read up to its limit), instead of failing as too large.
    bool keepsTruncatedBody = false;
    bool truncated = false;

    // The certificate of an HTTPS connection is judged for HOST with the first response
    // read over it, when asked for; the verdict stays.
    bool checksCertificate = false;
    QByteArray host;
    CertificateVerdict certificate = CertificateVerdict::None;
    // The first fault of the chain of a connection this transfer set up (X509_V_ERR_).
    CertificateFault certificateFault;

    // What the headers of the response being read say about its body.
    bool headersComplete = false; // the empty line that ends them has arrived
    long status = 0;              // of the response, once its headers are complete
    qint64 announcedLength = -1;  // Content-Length; -1 when none
    bool encoded = false;         // a Content-Encoding other than identity
    bool chunked = false;         // Transfer-Encoding chunked: the Content-Length does not count
    QByteArray retryAfter;        // the Retry-After value; empty when none

    // Gives the body's room, and its share of the budget, back.
    void dropBody();
};

bool isSuccess(long status);
long responseStatus(CURL *easy);

// libcurl's callbacks; their user data is the fetch's FetchState. Each ends the transfer
// once the stop flag is set or the deadline has passed: libcurl calls the write callback
// for every block of inflated data, so neither has to wait for the rest of a body. A 2xx
// body is kept up to the cap, and a body over the cap ends the transfer before its bytes
// are held; any other body is counted up to UnneededBodyLimit and no further read.
size_t writeBody(char *data, size_t size, size_t count, void *userData);
// Called with every header line, the status line and the empty line that ends the
// headers included.
size_t readHeader(char *data, size_t size, size_t count, void *userData);
// Called once the connection for a request is ready (new or reused): from here on the
// response timeout measures the waits for the server.
int connectionReady(void *userData, char *, char *, int, int);
// Called now and then while the transfer runs, also while nothing arrives.
int reportProgress(void *userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

} // namespace crawl::transfer
