#pragma once

#include <functional>

#include <QString>
#include <QStringList>
#include <QStringView>

namespace crawl
{

// Finds the link texts of a page, in the order in which the crawl offers them.
//
// Two passes, the first for values quoted with '"', the second with "'". Each pass finds
// every " href=" followed by the quote (ASCII letters without regard to case; a space, not
// a tab or a line break, in front; no blanks around "=") and offers the text up to the next
// quote (the empty text when no quote follows; the search then goes on right behind the
// " href=" and its quote). Then, on the text behind the last attribute of the pass, every
// "<loc>" offers the text up to the next "<". Link texts are offered exactly as they stand:
// nothing is trimmed or decoded. STOP is asked before every search; once it answers true,
// nothing more is offered.
// Tested by: tst_pagescan
void scanPage(QStringView page,
              const std::function<bool()> &stop,
              const std::function<void(QStringView link)> &offer);

// The link texts of PAGE, all of them, in order.
QStringList scanPage(QStringView page);

} // namespace crawl
