// The page decoder's path for bodies over its release step (1 MiB in a crawl) without a
// byte-order mark, which writes the text from its end while it gives the body's room back,
// a step at a time: with a small step chosen by the input, a body handed over decodes to
// the same text as the same body shared, which the decoder writes from its start.

#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>

#include "crawl/pagedecoder.h"

namespace
{

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const qsizetype step = input.ConsumeIntegralInRange<qsizetype>(1, 300);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    QByteArray body(rest.data(), qsizetype(rest.size()));
    if (!body.isEmpty()) {
        const auto first = static_cast<unsigned char>(body.front());
        if (first == 0xEF || first == 0xFF || first == 0xFE)
            body.prepend('x'); // no byte-order mark: every byte is a character
    }

    const QByteArray shared = body; // decoded as it stands, written from its start
    for (const crawl::LineEnds lineEnds : {crawl::LineEnds::CrLf, crawl::LineEnds::AsTheyStand}) {
        QByteArray alone(body.constData(), body.size());
        const QString expected = crawl::decodePage(shared, {}, lineEnds, step);
        const QString released = crawl::decodePage(std::move(alone), {}, lineEnds, step);
        check(released == expected, "a body handed over decodes differently");
        check(expected == crawl::decodePage(shared, {}, lineEnds), "the step changes the text");
    }
    return 0;
}
