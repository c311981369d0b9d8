#pragma once

#include <vector>

#include <QString>
#include <QStringList>
#include <QStringView>

#include "crawl/crawloptions.h"
#include "crawl/liveoptions.h"

namespace crawl
{

class UrlList;

// Where a link text comes from, which decides how much of HTML's reading it goes through.
enum class LinkSource
{
    StartUrl, // typed by the user: taken as it stands
    Page,     // an attribute value or a sitemap entry: read as a browser reads it
};

// The rules that decide, for one link text, whether and in what form it enters the full
// URL list, in this order:
//  1. character references are decoded (a page's links only; decodeCharacterReferences());
//  2. blanks are dropped: white space and control characters at the ends, tabs and line
//     breaks within (a page's links only; removeUrlBlanks());
//  3. Ignore Extensions: a link that ends with "." and one of the words is dropped
//     (case-sensitive; anything behind the extension, a query or a fragment, keeps it);
//  4. scheme: "http:" and "https:" in any letter case make an absolute link; any other
//     scheme ("mailto:", "tel:", "javascript:", "data:", "file:", ...) is no web link and is
//     dropped;
//  5. resolution against the page's base (resolveReference()): the page's <base href>, the
//     URL its redirects reached, or the page's URL;
//  6. Remove # Anchors cuts the fragment;
//  7. a link longer than MaxUrlBytes of UTF-8 is dropped: no server takes it;
//  8. duplicates: a link that the full list holds already (exact, case-sensitive) is dropped;
//  9. Ignore URLs: a link that an entry is a prefix of (case-sensitive) is dropped;
// 10. scope (isInScope()).
// A link that passes them all is accepted, in its final form. With a trace, each rule adds
// a line that says what it found; without one the rules cost nothing more. The scope's
// reference is the start URL as the run began, or where the start URL redirected.
//
// Made by a run for its options and used on the run's thread (resolve() also on its page
// reader's); the explanations of the window and of trawlix-crawl make one of their own.
// Tested by: tst_linkrules, tst_crawlrun
class LinkRules
{
public:
    // The longest URL listed, in UTF-8 bytes: the request line limit of common servers.
    static constexpr qsizetype MaxUrlBytes = 8192;

    enum class Verdict
    {
        Accepted,
        IgnoredExtension, // Ignore Extensions
        NoWebLink,        // a scheme other than http and https
        TooLong,          // over MaxUrlBytes
        Duplicate,        // the full list holds it already
        IgnoredUrl,       // Ignore URLs
        OutOfScope,
    };

    struct Decision
    {
        Verdict verdict = Verdict::Accepted;
        QString url; // the link as far as the rules took it; the URL to list when accepted
    };

    // Rules for a run with OPTIONS, whose start URLs are the scope's references.
    explicit LinkRules(const CrawlOptions &options);

    // What the rules make of LINK_TEXT from SOURCE, found on a page whose base is BASE (empty
    // for the start link), with the live choices of LIVE and the full list LISTED.
    Decision judge(QStringView linkText,
                   LinkSource source,
                   QStringView base,
                   const LiveOptions::Values &live,
                   const UrlList &listed,
                   QStringList *trace = nullptr) const;
    // judge() in two halves. resolve() applies rules 1 to 5, which look at the link, its
    // base and the run's options alone, so that any thread may ask it while the run's
    // thread judges: a decision that it accepts holds the resolved URL. judgeResolved()
    // applies rules 6 to 10 to that URL.
    Decision
    resolve(QStringView linkText, LinkSource source, QStringView base, QStringList *trace = nullptr) const;
    Decision judgeResolved(QString url,
                           const LiveOptions::Values &live,
                           const UrlList &listed,
                           QStringList *trace = nullptr) const;

    // Whether URL is in SCOPE against any of the references:
    //  - Domain Name Only: domainOf() of both are equal (exact, case-sensitive); when either
    //    has no domain (an IP address, "localhost", a long top-level label), their hosts
    //    are compared instead, without regard to ASCII letter case;
    //  - Subdomain Name Only: stripScheme(siteRoot()) of both are equal (exact);
    //  - All Domain Names: always.
    bool isInScope(QStringView url, Scope scope, QStringList *trace = nullptr) const;

    // The scope's references: the start URLs, in their order, until setScopeReference()
    // moves one where that start URL redirected.
    QStringList scopeReferences() const;
    void setScopeReference(qsizetype index, const QString &url);

    // Where a page resource's address (a src, a srcset candidate) found on a page whose
    // base is BASE leads: decoded and without blanks as a link, resolved against BASE,
    // without its fragment, which no request carries; empty when it is no http or https
    // URL, or is longer than MaxUrlBytes. Ignore Extensions, Ignore URLs and the scope are
    // the lists' rules and keep no resource from its check.
    static QString resourceUrl(QStringView address, QStringView base);
    // The URL that a check of URL asks for: without its fragment.
    static QString checkedUrl(QString url);

    // The base against which the links of a page at PAGE_URL (where its redirects led, read
    // as a browser reads an address: without tabs and line breaks, "\" in its path a "/")
    // are resolved: its <base href> (BASE_HREF as the page writes it, decoded and resolved
    // against PAGE_URL) when that is an http or https URL, PAGE_URL otherwise.
    static QString pageBase(const QString &pageUrl, QStringView baseHref);

private:
    // A reference, with the parts of it that the scope test compares.
    struct Reference
    {
        QString url;
        QString domain;
        QString host;
        QString site;
    };
    static Reference referenceOf(const QString &url);
    bool isInScopeOf(const Reference &reference, QStringView url, Scope scope, QStringList *trace) const;

    QStringList m_extensionWords;
    QStringList m_ignoredUrlPrefixes;
    std::vector<Reference> m_references;
};

// The extension words of the Ignore Extensions text: the text up to the first space is a
// word, then the rest is trimmed and read again, so runs of spaces separate words too.
// Tested by: tst_linkrules
QStringList extensionWords(const QString &ignoreExtensions);

// The first of WORDS that LINK ends with, behind a "." (case-sensitive); null when there
// is none.
const QString *ignoredExtensionOf(QStringView link, const QStringList &words);

// The entries of the Ignore URLs text: the text trimmed of blanks and line breaks at its
// ends, split at CR LF, CR or LF. Inner empty lines are entries; an empty text gives none.
QStringList ignoreUrlEntries(const QString &ignoreUrlsText);

// The first of ENTRIES that is a prefix of URL (case-sensitive); null when there is none.
// An empty entry is a prefix of every text.
const QString *ignoringEntryOf(QStringView url, const QStringList &entries);

} // namespace crawl
