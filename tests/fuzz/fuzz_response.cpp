// A server's response, headers and body as bytes on the wire, read by libcurl into the page
// fetcher's callbacks over a socket pair: the status line, Content-Length,
// Content-Encoding (gzip and deflate bodies that inflate), Transfer-Encoding and
// Retry-After. A kept body stays within the cap and only a 2xx body is kept; a body that
// cannot become the page is read no further than its limit; the budget holds what the
// bodies hold; a Retry-After never asks for a negative wait.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

#include <curl/curl.h>

#include "crawl/httptext.h"
#include "crawl/pagefetcher.h"
#include "crawl/transfer.h"

namespace
{

using crawl::transfer::FetchState;

// Small, so that inputs reach the cap.
constexpr qsizetype MaxBodyBytes = qsizetype(64) << 10;

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// libcurl's socket for the request: the end of the pair that the response was written to.
curl_socket_t givenSocket(void *socket, curlsocktype, curl_sockaddr *)
{
    return *static_cast<int *>(socket);
}

int alreadyConnected(void *, curl_socket_t, curlsocktype)
{
    return CURL_SOCKOPT_ALREADY_CONNECTED;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool initialized = [] {
        crawl::initializeNetwork();
        return true;
    }();
    (void)initialized;
    // The whole response must fit in the socket's buffer, written before the request.
    if (size > 64 * 1024)
        return 0;

    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0)
        std::abort();
    const int bufferSize = 256 * 1024;
    ::setsockopt(sockets[1], SOL_SOCKET, SO_SNDBUF, &bufferSize, sizeof bufferSize);
    if (size > 0 && ::write(sockets[1], data, size) != ssize_t(size))
        std::abort();
    ::shutdown(sockets[1], SHUT_WR); // the response ends where the input does

    const std::atomic<bool> stop{false};
    crawl::transfer::BodyBudget budget;
    budget.limit = qint64(1) << 30;
    FetchState state;
    state.stop = &stop;
    state.budget = &budget;
    state.deadline = crawl::transfer::Clock::now() + std::chrono::hours(1);
    state.maxBodyBytes = MaxBodyBytes;
    state.awaited = true; // one transfer alone: it never waits for the budget

    CURL *easy = curl_easy_init();
    state.easy = easy;
    // A numeric address: no name is looked up, and the socket given stands for it.
    curl_easy_setopt(easy, CURLOPT_URL, "http://127.0.0.1:9/");
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, givenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &sockets[0]);
    curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, alreadyConnected);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 2000L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, crawl::transfer::writeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, crawl::transfer::readHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, crawl::transfer::reportProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_perform(easy);
    curl_easy_cleanup(easy); // closes sockets[0]
    ::close(sockets[1]);

    check(state.body.size() <= MaxBodyBytes, "a body over the cap is kept");
    check(state.heldBytes == state.body.size() && budget.held == state.heldBytes,
          "the budget does not hold what the body holds");
    if (!state.body.isEmpty())
        check(crawl::transfer::isSuccess(state.status), "a body that is not 2xx is kept");
    if (state.headersComplete && !crawl::transfer::isSuccess(state.status))
        check(state.bodyBytes <= crawl::transfer::UnneededBodyLimit + CURL_MAX_WRITE_SIZE,
              "an unneeded body is read beyond its limit");
    if (state.tooLarge)
        check(state.body.isEmpty(), "a body over the cap keeps some of it");
    check(state.announcedLength >= -1, "a negative Content-Length");
    if (const auto delay = crawl::retryAfterDelay(state.retryAfter, std::time_t(784111777)))
        check(delay->count() >= 0, "a Retry-After that asks for a negative wait");
    return 0;
}
