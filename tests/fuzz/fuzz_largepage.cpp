// The page decoder's path for bodies over 1 MiB without a byte-order mark, which writes the
// text from its end while it gives the body's room back: the input, repeated past 1 MiB
// and perhaps cut by a NUL further on, decodes to the same text as a body that is shared,
// which the decoder writes from its start.

#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QString>

#include "crawl/pagedecoder.h"

namespace
{

// Where the decoder starts to give a body's room back, and a little more.
constexpr qsizetype LargeBody = (qsizetype(1) << 20) + 1;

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
    const qsizetype extra = input.ConsumeIntegralInRange<qsizetype>(0, 1 << 16);
    const bool cutByNul = input.ConsumeBool();
    const std::string rest = input.ConsumeRemainingBytesAsString();
    QByteArray unit(rest.data(), qsizetype(rest.size()));
    unit.replace('\0', ' '); // a NUL comes only where the input puts one
    if (unit.isEmpty())
        return 0;
    const auto first = static_cast<unsigned char>(unit.front());
    if (first == 0xEF || first == 0xFF || first == 0xFE)
        unit.prepend('x'); // no byte-order mark: every byte is a character

    const qsizetype length = LargeBody + extra;
    QByteArray body = unit.repeated(length / unit.size() + 1);
    body.truncate(length);
    if (cutByNul)
        body += QByteArray(1, '\0') + unit;

    const QByteArray shared = body; // decoded as it stands, written from its start
    const QString expected = crawl::decodePage(shared);
    const QString released = crawl::decodePage(std::move(body));
    check(released == expected, "a large body handed over decodes differently");
    check(expected.size() >= length && expected.endsWith(QLatin1String("\r\n")), "text lost");
    return 0;
}
