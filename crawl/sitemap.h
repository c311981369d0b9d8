#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "crawl/exportfile.h"

namespace crawl
{

class FetchReport;

// How much one sitemap file may hold; the protocol's limits by default.
struct SitemapLimits
{
    qsizetype maxUrls = 50000;
    qint64 maxBytes = qint64(50) << 20; // uncompressed, the whole file
};

// The site a sitemap of REPORT is for, as siteRoot() gives it: the scheme and host of the
// start URL (its row is the first), or of where its redirects led. Empty for an empty
// report.
// Tested by: tst_fetchreport
QString sitemapSite(const FetchReport &report);

// Whether a fetched page belongs in a sitemap of SITE (see sitemapSite()): its URL is on
// SITE (the host's letter case aside), since a sitemap lists the pages of one site, and it
// answered 200 with an HTML content type (text/html or application/xhtml+xml, parameters
// and letter case aside) from its own address. A URL that redirected elsewhere is not a
// page's own address and is left out; the page it led to is in when the crawl listed and
// fetched it.
// Tested by: tst_fetchreport
bool belongsInSitemap(const FetchReport &report, qsizetype row, QStringView site);

// The address a sitemap gives for a listed URL: the URL that its fetch asked for (see
// requestUrl(): no fragment, a "?" right behind the host becomes "/?", what cannot stand
// in a URI percent-encoded as UTF-8, the host included). Empty for a URL that is no http
// or https URL.
// Tested by: tst_fetchreport
QByteArray sitemapAddress(QStringView listedUrl);

// Writes the sitemap (sitemaps.org 0.9, UTF-8) of the pages of REPORT that belong in one
// of its site (sitemapSite()), as the report stands when it starts: each address once, in
// list order, XML-escaped. When they do not fit in one file within LIMITS, they go into
// numbered files beside PATH ("site.xml" gives "site-1.xml", "site-2.xml", ...) and PATH
// becomes a sitemap index that lists them at the site + "/" + the file's name (the
// protocol wants absolute addresses). Every file is replaced
// atomically; the numbered files go first, PATH last, so an export that fails or is
// abandoned leaves PATH as it was. No page that belongs gives an empty urlset.
//
// The report is read three times (to find the addresses that two URLs share, to lay out
// the files, to write them); PROGRESS is told the rows read in all and 3 * size(), and
// returns false to abandon the export. Returns false when it was abandoned; throws
// std::runtime_error as writeExportFile() does.
// Tested by: tst_fetchreport
bool writeSitemap(const QString &path,
                  const FetchReport &report,
                  const SitemapLimits &limits = {},
                  const ExportProgress &progress = {});

// The numbered file of PATH for part NUMBER: "-NUMBER" before the extension of PATH's
// file name, or at its end when it has none.
QString sitemapPartPath(const QString &path, int number);

} // namespace crawl
