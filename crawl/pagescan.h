#pragma once

#include <functional>

#include <QString>
#include <QStringList>
#include <QStringView>

namespace crawl
{

// Finds the link texts of a page, in the order in which the crawl offers them.
//
// Two passes: the first takes href values in double quotes and unquoted ones, the second
// those in apostrophes. An href attribute is "href" (ASCII letters in any case) behind
// ASCII white space (space, tab, LF, FF or CR), then "=", with ASCII white space allowed
// on either side of it, then the value:
//  - a quoted value runs up to the next quote of its kind; without one the empty text is
//    offered and the search goes on right behind the opening quote;
//  - an unquoted value runs up to the next ASCII white space or ">". It counts only inside
//    a tag (the last "<" before the attribute stands after the last ">" before it), and
//    never when it begins with "\", so that markup quoted in a page's text or in a
//    script's strings is no link.
// Attributes inside <script>...</script>, <style>...</style> and <!-- ... --> are not
// taken (an unclosed one runs to the end of the page). Then, on the text behind the last
// attribute of the pass, every "<loc>" (in any letter case, wherever it stands) offers the
// text up to the next "<". Link texts are offered exactly as they stand: decoding their
// character references and dropping their blanks is the link rules' work. STOP is asked
// before every search; once it answers true, nothing more is offered. The time taken
// grows with the page's length alone.
// Tested by: tst_pagescan
void scanPage(QStringView page,
              const std::function<bool()> &stop,
              const std::function<void(QStringView link)> &offer);

// The link texts of PAGE, all of them, in order.
QStringList scanPage(QStringView page);

// The href value of the first <base> element of PAGE that has one, outside scripts,
// styles and comments, exactly as it stands; a null view when there is none. The page's
// relative links are resolved against it (once decoded and resolved against the page).
// Tested by: tst_pagescan
QStringView findBaseHref(QStringView page);

// Finds the addresses of what a page loads, in page order: the src of img, script,
// iframe, source, audio, video, embed and track elements, and each candidate of the srcset
// of img and source ("a.png 1x, b.png 2x" offers "a.png" and "b.png"). Attributes are read
// as a browser reads a tag's, quoted or not, and none inside scripts, style sheets and
// comments; the addresses are offered exactly as they stand. STOP is asked before every
// tag; once it answers true, nothing more is offered. The time taken grows with the
// page's length alone.
// Tested by: tst_pagescan
void scanResources(QStringView page,
                   const std::function<bool()> &stop,
                   const std::function<void(QStringView address)> &offer);

} // namespace crawl
