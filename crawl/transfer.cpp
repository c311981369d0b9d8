#include "crawl/transfer.h"

#include <algorithm>

namespace crawl::transfer
{
namespace
{

// Whether the transfer must end at once: the stop flag is set, or the whole fetch has
// lasted too long. Says which in STATE.
bool mustEnd(FetchState &state, Clock::time_point now)
{
    if (state.stop->load(std::memory_order_relaxed))
        state.stopped = true;
    else if (now >= state.deadline)
        state.timedOut = true;
    return state.stopped || state.timedOut;
}

} // namespace

void FetchState::dropBody()
{
    body = QByteArray();
    if (budget)
        budget->held -= heldBytes;
    heldBytes = 0;
}

bool isSuccess(long status)
{
    return status >= 200 && status <= 299;
}

long responseStatus(CURL *easy)
{
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

size_t writeBody(char *data, size_t size, size_t count, void *userData)
{
    auto *state = static_cast<FetchState *>(userData);
    const size_t bytes = size * count;
    const Clock::time_point now = Clock::now();
    if (mustEnd(*state, now))
        return 0; // ends the transfer
    state->lastActivity = now;
    if (!isSuccess(state->status)) {
        // Only a 2xx body can become the page.
        state->bodyBytes += qint64(bytes);
        if (state->bodyBytes > UnneededBodyLimit) {
            state->bodyUnneeded = true;
            return 0;
        }
        return bytes;
    }
    if (qsizetype(bytes) > state->maxBodyBytes - state->body.size() && state->keepsTruncatedBody) {
        const qsizetype room = state->maxBodyBytes - state->body.size();
        state->bodyBytes += room;
        state->body.append(data, room);
        state->heldBytes += room;
        state->budget->held += room;
        state->truncated = true;
        return 0; // ends the transfer, its body whole as far as it is wanted
    }
    if (qsizetype(bytes) > state->maxBodyBytes - state->body.size()) {
        state->bodyBytes += qint64(bytes);
        state->tooLarge = true;
        state->dropBody(); // nothing of it is kept, so its room goes at once
        return 0;
    }
    BodyBudget &budget = *state->budget;
    if (!state->awaited && budget.held >= budget.limit) {
        // libcurl keeps these bytes and hands them over again once the transfer goes on.
        state->paused = true;
        state->pausedSince = now;
        return CURL_WRITEFUNC_PAUSE;
    }
    state->bodyBytes += qint64(bytes);
    state->body.append(data, qsizetype(bytes));
    state->heldBytes += qint64(bytes);
    budget.held += qint64(bytes);
    return bytes;
}

size_t readHeader(char *data, size_t size, size_t count, void *userData)
{
    auto *state = static_cast<FetchState *>(userData);
    const size_t bytes = size * count;
    const Clock::time_point now = Clock::now();
    if (mustEnd(*state, now))
        return 0;
    state->lastActivity = now;
    const QByteArrayView line = QByteArrayView(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/")) { // a new response, after an interim one or a redirect
        if (state->checksCertificate && state->certificate == CertificateVerdict::None)
            state->certificate = verdictOfConnection(state->easy, state->host);
        state->headersComplete = false;
        state->status = 0;
        state->announcedLength = -1;
        state->encoded = false;
        state->chunked = false;
        state->retryAfter.clear();
        state->bodyBytes = 0;
        return bytes;
    }
    if (line.isEmpty()) {
        state->headersComplete = true;
        state->status = responseStatus(state->easy);
        // A plain body of a known length is judged before any of it is read, and gets its
        // room in one piece.
        if (isSuccess(state->status) && !state->encoded && !state->chunked && state->announcedLength >= 0) {
            if (state->announcedLength > state->maxBodyBytes && !state->keepsTruncatedBody) {
                state->tooLarge = true;
                return 0; // ends the transfer
            }
            state->body.reserve(qsizetype(std::min<qint64>(state->announcedLength, state->maxBodyBytes)));
        }
        return bytes;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon < 0)
        return bytes;
    const QByteArrayView name = line.first(colon).trimmed();
    const QByteArrayView value = line.sliced(colon + 1).trimmed();
    const auto is = [](QByteArrayView text, QByteArrayView lowerCase) {
        return text.compare(lowerCase, Qt::CaseInsensitive) == 0;
    };
    if (is(name, "content-length")) {
        bool isNumber = false;
        const qint64 length = value.toLongLong(&isNumber);
        state->announcedLength = isNumber && length >= 0 ? length : -1;
    } else if (is(name, "content-encoding")) {
        state->encoded = !value.isEmpty() && !is(value, "identity");
    } else if (is(name, "transfer-encoding")) {
        state->chunked = value.toByteArray().toLower().contains("chunked");
    } else if (is(name, "retry-after")) {
        state->retryAfter = value.toByteArray();
    }
    return bytes;
}

int connectionReady(void *userData, char *, char *, int, int)
{
    auto *state = static_cast<FetchState *>(userData);
    state->connected = true;
    state->lastActivity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

int reportProgress(void *userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *state = static_cast<FetchState *>(userData);
    if (state->paused) { // its time limits wait with it
        state->stopped = state->stop->load(std::memory_order_relaxed);
        return state->stopped ? 1 : 0;
    }
    return mustEnd(*state, Clock::now()) ? 1 : 0;
}

} // namespace crawl::transfer
