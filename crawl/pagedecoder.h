#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace crawl
{

// The text of a fetched body. A byte-order mark selects the encoding and is dropped
// (EF BB BF UTF-8, FF FE UTF-16 little-endian, FE FF UTF-16 big-endian, tested in this
// order). Without one, the charset of CONTENT_TYPE (the response's Content-Type value)
// decides, else a <meta> declaration within the body's first 1,024 bytes, else the bytes
// themselves: UTF-8 when they are well-formed UTF-8, Windows-1252 otherwise
// (choosePageCharset()). In Windows-1252 the five bytes that the code page leaves undefined
// (81 8D 8F 90 9D) become the characters of the same codes; bytes that their charset
// cannot read become U+FFFD. The text is cut at its first NUL. With LineEnds::CrLf it is
// split into lines at CR LF, CR or LF and joined again with CR LF after every line, the
// last one included, as the content filter reads a page; an empty text stays empty. With
// LineEnds::AsTheyStand the line ends are left as they are, which costs a page nothing:
// the links found in either text are the same, since the link rules drop every CR and LF.
//
// A body handed over with std::move, and held by no one else, gives its memory back as the
// text grows, so that a page in UTF-8 or Windows-1252 takes little more than the room of
// its text at any moment; a body that is shared stays as it is.
//
// RELEASE_STEP is how much of a body handed over is turned into text before the body
// shrinks; another value than PageReleaseStep lets a fuzz target reach that path with small
// bodies.
// Tested by: tst_pagedecoder
inline constexpr qsizetype PageReleaseStep = qsizetype(1) << 20;
enum class LineEnds
{
    CrLf,
    AsTheyStand,
};
QString decodePage(QByteArray body,
                   QByteArrayView contentType = {},
                   LineEnds lineEnds = LineEnds::CrLf,
                   qsizetype releaseStep = PageReleaseStep);

} // namespace crawl
