// The wildcard masks: a filter text and a text. Matching ends (libFuzzer's timeout catches a
// blow-up), an ill-formed mask fails only with its own error, and a filter without any
// wildcard character matches exactly the texts that hold it, ASCII letters in either case.

#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

#include "crawl/wildcardmask.h"

namespace
{

QString asciiLowered(QString text)
{
    for (QChar &c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const QString filter = QString::fromUtf8(input.ConsumeRandomLengthString(256));
    const QString text = QString::fromUtf8(input.ConsumeRemainingBytesAsString());

    const crawl::WildcardMask mask = crawl::WildcardMask::forFilter(filter);
    bool matched = false;
    try {
        matched = mask.matches(text);
    } catch (const crawl::InvalidMaskError &) {
        if (mask.isValid())
            std::abort(); // a well-formed mask never fails
        return 0;
    }
    if (!mask.isValid())
        std::abort(); // an ill-formed mask always fails
    const bool plain = !filter.contains(u'*') && !filter.contains(u'?') && !filter.contains(u'[');
    if (plain && matched != asciiLowered(text).contains(asciiLowered(filter))) {
        std::fprintf(stderr, "a plain filter matched %s\n", matched ? "where it does not occur" : "nowhere");
        std::abort();
    }
    return 0;
}
