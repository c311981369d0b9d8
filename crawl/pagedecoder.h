#pragma once

#include <QByteArray>
#include <QString>

namespace crawl
{

// The text of a fetched body. A byte-order mark selects the encoding and is dropped
// (EF BB BF UTF-8, FF FE UTF-16 little-endian, FE FF UTF-16 big-endian, tested in this
// order); without one every byte is a Windows-1252 character, the five bytes that code
// page leaves undefined (81 8D 8F 90 9D) becoming the characters of the same codes. The
// charset of the response and any declaration in the page are ignored. The text is cut at
// its first NUL, split into lines at CR LF, CR or LF and joined again with CR LF after
// every line, the last one included; an empty text stays empty.
//
// A body handed over with std::move, and held by no one else, gives its memory back as the
// text grows, so that a page takes little more than the room of its text at any moment; a
// body that is shared stays as it is.
// Tested by: tst_pagedecoder
QString decodePage(QByteArray body);

// How much of a body that is handed over is turned into text before the body shrinks.
inline constexpr qsizetype PageReleaseStep = qsizetype(1) << 20;
// decodePage() with another step than PageReleaseStep, so that its fuzz target reaches that
// path with small bodies.
QString decodePage(QByteArray body, qsizetype releaseStep);

} // namespace crawl
