#pragma once

#include <atomic>
#include <chrono>

#include <QByteArray>

#include <curl/curl.h>

// The response side of one transfer: what libcurl's callbacks of a fetch's client learn of
// the response being read, and the callbacks themselves. The page fetcher's own; nothing
// else includes this.

namespace crawl::transfer
{

using Clock = std::chrono::steady_clock;

// What one fetch's callbacks share with the engine.
// What one fetch's callbacks share with the engine.
struct FetchState
{
    CURL *easy = nullptr;
    const std::atomic<bool> *stop = nullptr;
    QByteArray body;
    qsizetype maxBodyBytes = 0;
    qint64 bodyBytes = 0; // of the response being read, kept or not
    bool tooLarge = false;
    bool connected = false;
    Clock::time_point lastActivity;

    // What the headers of the response being read say about its body.
    qint64 announcedLength = -1; // Content-Length; -1 when none
    bool encoded = false;        // a Content-Encoding other than identity
    bool chunked = false;        // Transfer-Encoding chunked: the Content-Length does not count
    QByteArray retryAfter;       // the Retry-After value; empty when none
};

bool isSuccess(long status);
long responseStatus(CURL *easy);

// libcurl's callbacks; their user data is the fetch's FetchState. A 2xx body is kept up to
// the cap, and a body over the cap ends the transfer before its bytes are held.
size_t writeBody(char *data, size_t size, size_t count, void *userData);
// Called with every header line, the status line and the empty line that ends the
// headers included.
size_t readHeader(char *data, size_t size, size_t count, void *userData);
// Called once the connection for a request is ready (new or reused): from here on the
// response timeout measures the waits for the server.
int connectionReady(void *userData, char *, char *, int, int);
// Ends the transfer once the stop flag is set.
int reportProgress(void *userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

} // namespace crawl::transfer
