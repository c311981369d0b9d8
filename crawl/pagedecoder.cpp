#include "crawl/pagedecoder.h"

#include <QStringDecoder>

namespace crawl {
namespace {

// Windows-1252 from 0x80 to 0x9F; the undefined bytes keep their own codes.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString fromWindows1252(const char *bytes, qsizetype size)
{
    QString text(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        out[i] = byte >= 0x80 && byte < 0xA0 ? Windows1252High[byte - 0x80] : char16_t(byte);
    }
    return text;
}

// TEXT cut at its first NUL, with every line end made CR LF and a CR LF behind the last line.
QString normalizedLines(const QString &text)
{
    const char16_t *in = reinterpret_cast<const char16_t *>(text.constData());
    qsizetype size = 0;
    while (size < text.size() && in[size] != 0)
        ++size;
    if (size == 0)
        return {};

    // Every lone CR or LF grows by one character; a missing final line end by two.
    qsizetype loneLineEnds = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (in[i] == u'\r' && i + 1 < size && in[i + 1] == u'\n')
            ++i;
        else if (in[i] == u'\r' || in[i] == u'\n')
            ++loneLineEnds;
    }
    const bool endsWithLineEnd = in[size - 1] == u'\r' || in[size - 1] == u'\n';
    if (loneLineEnds == 0 && endsWithLineEnd && size == text.size())
        return text;

    QString result(size + loneLineEnds + (endsWithLineEnd ? 0 : 2), Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(result.data());
    qsizetype o = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = in[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < size && in[i + 1] == u'\n')
                ++i;
            out[o++] = u'\r';
            out[o++] = u'\n';
        } else {
            out[o++] = c;
        }
    }
    if (!endsWithLineEnd) {
        out[o++] = u'\r';
        out[o++] = u'\n';
    }
    Q_ASSERT(o == result.size());
    return result;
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
        text = fromWindows1252(body.constData(), body.size());
    }
    return normalizedLines(text);
}

} // namespace crawl
