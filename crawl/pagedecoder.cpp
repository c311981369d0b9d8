#include "crawl/pagedecoder.h"

#include <algorithm>
#include <cstring>

#include <QStringDecoder>

#include "base/windows1252.h"
#include "crawl/pagecharset.h"

namespace crawl
{
namespace
{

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

// normalizedSize() of a body, with the line ends found by memchr(): most pages have one
// every few dozen bytes, and many no CR at all.
qsizetype normalizedByteSize(const char *in, qsizetype size)
{
    if (size == 0)
        return 0;
    qsizetype length = size;
    const char *end = in + size;
    for (const char *at = in; (at = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at)))); ++at)
        ++length;
    // A CR LF pair stays two characters: its LF was counted above.
    for (const char *at = in; (at = static_cast<const char *>(std::memchr(at, '\r', size_t(end - at)))); ++at)
        length += at + 1 < end && at[1] == '\n' ? -1 : 1;
    return isLineEnd(end[-1]) ? length : length + 2;
}

// Writes IN[0..END) as Windows-1252 characters from OUT on, every line end as CR LF, and
// returns the end of what it wrote. The stretches between line ends are found with
// memchr() and copied in one go.
char16_t *writeForwards(const char *in, qsizetype end, char16_t *out)
{
    // The next CR and LF at or behind AT; END when there is none.
    const auto next = [in, end](char c, qsizetype at) {
        const void *found = std::memchr(in + at, c, size_t(end - at));
        return found ? static_cast<const char *>(found) - in : end;
    };
    qsizetype nextCr = next('\r', 0);
    qsizetype nextLf = next('\n', 0);
    qsizetype at = 0;
    while (at < end) {
        if (nextCr < at)
            nextCr = next('\r', at);
        if (nextLf < at)
            nextLf = next('\n', at);
        for (const qsizetype lineEnd = std::min(nextCr, nextLf); at < lineEnd; ++at)
            *out++ = base::Windows1252[static_cast<unsigned char>(in[at])];
        if (at == end)
            break;
        *out++ = u'\r';
        *out++ = u'\n';
        at += in[at] == '\r' && at + 1 < end && in[at + 1] == '\n' ? 2 : 1;
    }
    return out;
}

// Writes IN[STOP..END) mapped through MAP, with CRLF every line end as CR LF, backwards so
// that the characters end right before OUT, and returns where they begin. A CR LF pair that
// STOP splits is written whole; END becomes the first character not yet written.
//
// Since no character becomes shorter, the text written never reaches the characters still
// to be read: IN and OUT may be the same buffer.
template <typename Char, typename Map>
char16_t *writeBackwards(const Char *in, qsizetype &end, qsizetype stop, char16_t *out, bool crlf, Map map)
{
    qsizetype i = end;
    if (!crlf) {
        while (i > stop)
            *--out = map(in[--i]);
        end = i;
        return out;
    }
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

QString withLineEnds(QString text, LineEnds lineEnds);

// Writes BODY[0..END) into a text of LENGTH characters from its end, a step of about
// RELEASE_STEP bytes at a time, cutting the body behind each step, so that the body and the
// text are never both whole. STEP_TEXT writes BODY[STOP..END) backwards so that it ends
// right before OUT, and returns where it begins; ALIGN moves a step's STOP back to where a
// character begins. With CRLF, a CR LF pair is never split between two steps and a last
// line end is added where the body has none.
template <typename StepText, typename Align>
QString decodeReleasing(QByteArray &body,
                        qsizetype end,
                        qsizetype length,
                        qsizetype releaseStep,
                        bool crlf,
                        StepText stepText,
                        Align align)
{
    const bool addsLineEnd = crlf && !isLineEnd(body[end - 1]);
    const auto shrink = [&body, &end] {
        body.truncate(end);
        body.squeeze();
    };
    shrink();
    QString text(length, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data()) + length;
    if (addsLineEnd) {
        *--out = u'\n';
        *--out = u'\r';
    }
    while (end > 0) {
        qsizetype stop = align(std::max<qsizetype>(0, end - releaseStep));
        if (crlf && stop > 0 && body[stop] == '\n' && body[stop - 1] == '\r')
            --stop;
        out = stepText(stop, end, out);
        end = stop;
        shrink();
    }
    Q_ASSERT(out == reinterpret_cast<char16_t *>(text.data()));
    return text;
}

// A body in Windows-1252, one character per byte, up to END.
QString decodeSingleBytes(QByteArray &body, qsizetype end, qsizetype releaseStep, bool crlf)
{
    const qsizetype length = crlf ? normalizedByteSize(body.constData(), end) : end;
    if (length == 0)
        return {};

    // A large body held alone gives its room back as the text grows; a smaller one is
    // written from its start, with CRLF in stretches between line ends.
    if (!(body.isDetached() && end > releaseStep)) {
        QString text(length, Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(text.data());
        if (!crlf) {
            for (qsizetype at = 0; at < end; ++at)
                *out++ = base::Windows1252[static_cast<unsigned char>(body[at])];
            return text;
        }
        out = writeForwards(body.constData(), end, out);
        if (!isLineEnd(body[end - 1])) {
            *out++ = u'\r';
            *out++ = u'\n';
        }
        Q_ASSERT(out == reinterpret_cast<char16_t *>(text.data()) + length);
        return text;
    }
    return decodeReleasing(
        body,
        end,
        length,
        releaseStep,
        crlf,
        [&body, crlf](qsizetype stop, qsizetype stepEnd, char16_t *out) {
            return writeBackwards(reinterpret_cast<const unsigned char *>(body.constData()),
                                  stepEnd,
                                  stop,
                                  out,
                                  crlf,
                                  [](unsigned char byte) { return base::Windows1252[byte]; });
        },
        [](qsizetype stop) { return stop; });
}

// A body in UTF-8 up to END (where no NUL stands before).
QString decodeUtf8(QByteArray &body, qsizetype end, qsizetype releaseStep, bool crlf)
{
    // Decoded whole, ill-formed bytes become U+FFFD; no NUL stands before END to be cut.
    const auto whole = [&body, end, crlf] {
        QString text = QString::fromUtf8(body.constData(), end);
        return crlf ? withLineEnds(std::move(text), LineEnds::CrLf) : text;
    };
    if (!(body.isDetached() && end > releaseStep))
        return whole();
    const qsizetype units = utf16LengthOfUtf8(QByteArrayView(body).first(end));
    if (units < 0)
        return whole();
    const qsizetype length = crlf ? units + normalizedByteSize(body.constData(), end) - end : units;
    return decodeReleasing(
        body,
        end,
        length,
        releaseStep,
        crlf,
        [&body, crlf](qsizetype stop, qsizetype stepEnd, char16_t *out) {
            const QString step = QString::fromUtf8(body.constData() + stop, stepEnd - stop);
            qsizetype stepLength = step.size();
            return writeBackwards(reinterpret_cast<const char16_t *>(step.constData()),
                                  stepLength,
                                  0,
                                  out,
                                  crlf,
                                  [](char16_t c) { return c; });
        },
        [&body](qsizetype stop) {
            while (stop > 0 && (static_cast<unsigned char>(body[stop]) & 0xC0) == 0x80)
                --stop;
            return stop;
        });
}

// TEXT cut at its first NUL, with LineEnds::CrLf its line ends made CR LF in its own buffer.
QString withLineEnds(QString text, LineEnds lineEnds)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    qsizetype end = nul < 0 ? text.size() : nul;
    if (lineEnds == LineEnds::AsTheyStand) {
        text.truncate(end);
        return text;
    }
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
    out = writeBackwards(data, end, 0, out, true, [](char16_t c) { return c; });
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

QString decodePage(QByteArray body, QByteArrayView contentType, LineEnds lineEnds, qsizetype releaseStep)
{
    const bool crlf = lineEnds == LineEnds::CrLf;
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
        const qsizetype nul = body.indexOf('\0');
        const qsizetype end = nul < 0 ? body.size() : nul;
        const PageCharset charset = choosePageCharset(body, contentType, end);
        switch (charset.kind) {
        case PageCharset::Kind::Windows1252:
            return decodeSingleBytes(body, end, releaseStep, crlf);
        case PageCharset::Kind::Utf8:
            return decodeUtf8(body, end, releaseStep, crlf);
        case PageCharset::Kind::Utf16LittleEndian:
            text = QStringDecoder(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless).decode(body);
            break;
        case PageCharset::Kind::Utf16BigEndian:
            text = QStringDecoder(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless).decode(body);
            break;
        case PageCharset::Kind::Other:
            text = QStringDecoder(charset.name.constData(), QStringDecoder::Flag::Stateless).decode(body);
            break;
        }
    }
    body = QByteArray(); // the text holds it all now
    return withLineEnds(std::move(text), lineEnds);
}

} // namespace crawl
