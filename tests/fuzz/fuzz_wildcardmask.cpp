// The wildcard masks: a filter text and a text. Matching ends (libFuzzer's timeout catches a
// blow-up), an ill-formed mask fails only with its own error, a filter without any
// wildcard character matches exactly the texts that hold it, ASCII letters in either case,
// and a filter of literals, "*" and "?" matches as a plain table of every way of matching
// says (on inputs small enough for that table).

#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <vector>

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

// Whether MASK (literals, "*" and "?") matches the whole of TEXT, by a table of which
// prefixes of the mask match which prefixes of the text. In a run of "*" and "?", the "?"
// behind a "*" of the same run are ignored and the stars act as one.
bool matchesByTable(const QString &mask, const QString &text)
{
    QString tokens; // '*', '?' or a lowered literal; a literal '*' or '?' cannot occur
    for (qsizetype i = 0; i < mask.size();) {
        if (mask[i] != u'*' && mask[i] != u'?') {
            tokens += asciiLowered(QString(mask[i++]));
            continue;
        }
        bool star = false;
        for (; i < mask.size() && (mask[i] == u'*' || mask[i] == u'?'); ++i) {
            if (mask[i] == u'*')
                star = true;
            else if (!star)
                tokens += u'?';
        }
        if (star)
            tokens += u'*';
    }
    const QString lowered = asciiLowered(text);
    const qsizetype n = lowered.size();
    std::vector<char> row(size_t(n + 1), 0); // text prefixes the tokens so far match
    row[0] = 1;
    for (const QChar token : tokens) {
        std::vector<char> next(size_t(n + 1), 0);
        for (qsizetype j = 0; j <= n; ++j) {
            if (token == u'*')
                next[size_t(j)] = row[size_t(j)] || (j > 0 && next[size_t(j - 1)]);
            else if (j > 0)
                next[size_t(j)] = row[size_t(j - 1)] && (token == u'?' || lowered[j - 1] == token);
        }
        row = std::move(next);
    }
    return row[size_t(n)] != 0;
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
    const QString maskText = u'*' + filter + u'*';
    if (!filter.contains(u'[') && (text.size() + 1) * (maskText.size() + 1) <= 100000
        && matched != matchesByTable(maskText, text)) {
        std::fprintf(
            stderr, "the mask matched %s\n", matched ? "where no way of matching exists" : "nowhere");
        std::abort();
    }
    return 0;
}
