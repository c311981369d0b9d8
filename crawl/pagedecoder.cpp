#include "crawl/pagedecoder.h"

#include <QStringDecoder>

#include "crawl/windows1252.h"

namespace crawl
{
namespace
{

// How much of a body that is handed over is turned into text before the body shrinks.
constexpr qsizetype ReleaseStep = qsizetype(1) << 20;

template <typename Char> bool isLineEnd(Char c)
{
    return c == '\r' || c == '\n';
}

// The length of the text IN[0..SIZE) becomes once every line end is CR LF and the last line
// has one: a lone CR or LF grows by one character, a missing final line end adds two.
template <typename Char> qsizetype normalizedSize(const Char *in, qsizetype size)
{
    if (size == 0)
        return 0;
    qsizetype length = size;
    for (qsizetype i = 0; i < size; ++i) {
        if (in[i] == '\r' && i + 1 < size && in[i + 1] == '\n')
            ++i;
        else if (isLineEnd(in[i]))
            ++length;
    }
    return isLineEnd(in[size - 1]) ? length : length + 2;
}

// Writes IN[STOP..END) mapped through MAP, every line end as CR LF, backwards so that the
// characters end right before OUT, and returns where they begin. A CR LF pair that STOP
// splits is written whole; END becomes the first character not yet written.
//
// Since no character becomes shorter, the text written never reaches the characters still
// to be read: IN and OUT may be the same buffer.
template <typename Char, typename Map>
char16_t *writeBackwards(const Char *in, qsizetype &end, qsizetype stop, char16_t *out, Map map)
{
    qsizetype i = end;
    while (i > stop) {
        const Char c = in[--i];
        if (isLineEnd(c)) {
            if (c == '\n' && i > 0 && in[i - 1] == '\r')
                --i;
            *--out = u'\n';
            *--out = u'\r';
        } else {
            *--out = map(c);
        }
    }
    end = i;
    return out;
}

// A body without a byte-order mark, one Windows-1252 character per byte.
QString decodeSingleBytes(QByteArray &body)
{
    const qsizetype nul = body.indexOf('\0');
    qsizetype end = nul < 0 ? body.size() : nul;
    const auto *bytes = reinterpret_cast<const unsigned char *>(body.constData());
    const qsizetype length = normalizedSize(bytes, end);
    if (length == 0)
        return {};
    const bool endsWithLineEnd = isLineEnd(bytes[end - 1]);

    // The text is written from its end, and a body held alone is cut behind the bytes
    // already written, one step at a time: the body and the text are never both whole.
    const bool release = body.isDetached();
    const auto shrink = [&body, &end] {
        body.truncate(end);
        body.squeeze();
    };
    if (release)
        shrink();
    QString text(length, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data()) + length;
    if (!endsWithLineEnd) {
        *--out = u'\n';
        *--out = u'\r';
    }
    while (end > 0) {
        const qsizetype stop = release ? std::max<qsizetype>(0, end - ReleaseStep) : 0;
        out = writeBackwards(reinterpret_cast<const unsigned char *>(body.constData()),
                             end,
                             stop,
                             out,
                             [](unsigned char byte) { return Windows1252[byte]; });
        if (release)
            shrink();
    }
    Q_ASSERT(out == reinterpret_cast<char16_t *>(text.data()));
    return text;
}

// TEXT cut at its first NUL, with its line ends made CR LF in its own buffer.
QString normalizedLines(QString text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    qsizetype end = nul < 0 ? text.size() : nul;
    const qsizetype length = normalizedSize(reinterpret_cast<const char16_t *>(text.constData()), end);
    if (length == 0)
        return {};
    if (length == end && end == text.size())
        return text; // CR LF line ends already, and a last one
    if (length > text.size()) {
        text.reserve(length); // exactly: resize() alone would leave room for growth to come
        text.resize(length);
    }
    char16_t *data = reinterpret_cast<char16_t *>(text.data());
    char16_t *out = data + length;
    if (!isLineEnd(data[end - 1])) {
        *--out = u'\n';
        *--out = u'\r';
    }
    out = writeBackwards(data, end, 0, out, [](char16_t c) { return c; });
    Q_ASSERT(out == data);
    text.truncate(length);
    return text;
}

bool startsWith(const QByteArray &body, std::initializer_list<unsigned char> mark)
{
    if (body.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char byte : mark) {
        if (static_cast<unsigned char>(body[i++]) != byte)
            return false;
    }
    return true;
}

} // namespace

QString decodePage(QByteArray body)
{
    QString text;
    if (startsWith(body, {0xEF, 0xBB, 0xBF})) {
        text = QString::fromUtf8(body.constData() + 3, body.size() - 3);
    } else if (startsWith(body, {0xFF, 0xFE})) {
        QStringDecoder decoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        text = decoder.decode(QByteArrayView(body).sliced(2));
    } else if (startsWith(body, {0xFE, 0xFF})) {
        QStringDecoder decoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        text = decoder.decode(QByteArrayView(body).sliced(2));
    } else {
        return decodeSingleBytes(body);
    }
    body = QByteArray(); // the text holds it all now
    return normalizedLines(std::move(text));
}

} // namespace crawl
