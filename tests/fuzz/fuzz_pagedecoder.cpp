// The page decoder: any body comes out as lines ended by CR LF, with no NUL, and well-formed
// UTF-16 (after its byte-order mark) never comes out with a lone surrogate. Its text with
// the line ends as they stand is the same text but for them.

#include <cstdio>
#include <cstdlib>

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

// Whether the UTF-16 code units of BYTES (BIGENDIAN or not) pair every surrogate.
bool isWellFormedUtf16(QByteArrayView bytes, bool bigEndian)
{
    if (bytes.size() % 2 != 0)
        return false;
    bool expectLow = false;
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        const auto high = uchar(bytes[i + (bigEndian ? 0 : 1)]);
        const bool isHigh = high >= 0xD8 && high <= 0xDB;
        const bool isLow = high >= 0xDC && high <= 0xDF;
        if (expectLow != isLow || (expectLow && isHigh))
            return false;
        expectLow = isHigh;
    }
    return !expectLow;
}

bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate()) {
            if (i + 1 >= text.size() || !text[i + 1].isLowSurrogate())
                return true;
            ++i;
        } else if (text[i].isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

// TEXT with every line end (CR LF, CR or LF) made CR LF, the last line's included.
QString withCrLf(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += QLatin1String("\r\n");
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = crawl::decodePage(body);

    check(!text.contains(QChar(0)), "a NUL in the text");
    check(text.isEmpty() || text.endsWith(QLatin1String("\r\n")), "a last line without CR LF");
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r')
            check(i + 1 < text.size() && text[i + 1] == u'\n', "a CR without LF");
        else if (text[i] == u'\n')
            check(i > 0 && text[i - 1] == u'\r', "an LF without CR");
    }
    const bool littleEndian = body.startsWith("\xFF\xFE");
    const bool bigEndian = !body.startsWith("\xEF\xBB\xBF") && !littleEndian && body.startsWith("\xFE\xFF");
    if ((littleEndian || bigEndian) && isWellFormedUtf16(QByteArrayView(body).sliced(2), bigEndian)) {
        // A NUL cut can split a pair only after a NUL, which is whole code units: never.
        check(!hasLoneSurrogate(text), "a lone surrogate from well-formed UTF-16");
    }
    const QString asTheyStand = crawl::decodePage(body, {}, crawl::LineEnds::AsTheyStand);
    check(!asTheyStand.contains(QChar(0)), "a NUL in the text with its line ends as they stand");
    check(withCrLf(asTheyStand) == text, "the line ends as they stand change more than the line ends");
    return 0;
}
