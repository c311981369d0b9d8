#include "crawl/pagedecoder.h"

#include <array>

#include <QStringDecoder>

namespace crawl
{
namespace
{

// Windows-1252 for every byte; the five bytes that code page leaves undefined keep their codes.
constexpr auto Windows1252 = [] {
    constexpr char16_t High[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    std::array<char16_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        table[size_t(byte)] = byte >= 0x80 && byte < 0xA0 ? High[byte - 0x80] : char16_t(byte);
    return table;
}();

// The characters IN[0..SIZE) mapped through MAP, cut at the first NUL, with every line end
// made CR LF and a CR LF behind the last line. One pass to measure, one to write.
template <typename Char, typename Map> QString normalizedLines(const Char *in, qsizetype size, Map map)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (in[i] == 0) {
            size = i;
            break;
        }
    }
    if (size == 0)
        return {};

    // Every lone CR or LF grows by one character; a missing final line end by two.
    qsizetype loneLineEnds = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (in[i] == '\r' && i + 1 < size && in[i + 1] == '\n')
            ++i;
        else if (in[i] == '\r' || in[i] == '\n')
            ++loneLineEnds;
    }
    const bool endsWithLineEnd = in[size - 1] == '\r' || in[size - 1] == '\n';

    QString result(size + loneLineEnds + (endsWithLineEnd ? 0 : 2), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    for (qsizetype i = 0; i < size; ++i) {
        const Char c = in[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < size && in[i + 1] == '\n')
                ++i;
            *out++ = u'\r';
            *out++ = u'\n';
        } else {
            *out++ = map(c);
        }
    }
    if (!endsWithLineEnd) {
        *out++ = u'\r';
        *out++ = u'\n';
    }
    Q_ASSERT(out == reinterpret_cast<char16_t *>(result.data()) + result.size());
    return result;
}

QString normalizedLines(const QString &text)
{
    return normalizedLines(
        reinterpret_cast<const char16_t *>(text.constData()), text.size(), [](char16_t c) { return c; });
}

} // namespace

QString decodePage(const QByteArray &body)
{
    const auto startsWith = [&body](std::initializer_list<unsigned char> mark) {
        if (body.size() < qsizetype(mark.size()))
            return false;
        qsizetype i = 0;
        for (unsigned char byte : mark) {
            if (static_cast<unsigned char>(body[i++]) != byte)
                return false;
        }
        return true;
    };

    QString text;
    if (startsWith({0xEF, 0xBB, 0xBF})) {
        text = QString::fromUtf8(body.constData() + 3, body.size() - 3);
    } else if (startsWith({0xFF, 0xFE})) {
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        text = decoder.decode(QByteArrayView(body).sliced(2));
    } else if (startsWith({0xFE, 0xFF})) {
        QStringDecoder decoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        text = decoder.decode(QByteArrayView(body).sliced(2));
    } else {
        return normalizedLines(reinterpret_cast<const unsigned char *>(body.constData()),
                               body.size(),
                               [](unsigned char byte) { return Windows1252[byte]; });
    }
    return normalizedLines(text);
}

} // namespace crawl
