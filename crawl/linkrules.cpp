/*
 * Decides which links a crawl follows and how each decision is traced. The constructor derives the
 * extension words, the Ignore URLs entries and one scope reference per start URL from the options.
 * judge() runs resolve(), which decodes page text, drops blanks, applies Ignore Extensions and the
 * scheme test and resolves the link against a base from pageBase(), then judgeResolved(), which
 * cuts anchors and applies length, duplicate, Ignore URLs and scope tests in that order. The first
 * failing rule sets the verdict, and when a trace list is given each rule appends one line.
 * resourceUrl() applies the same decoding and scheme rules to page resources without the crawl's
 * filters.
 */
#include "crawl/linkrules.h"

#include "base/text.h"
#include "crawl/htmltext.h"
#include "crawl/urllist.h"
#include "crawl/urltext.h"

using namespace Qt::StringLiterals;

namespace crawl
{
namespace
{

QString quoted(QStringView text)
{
    QString result;
    result.reserve(text.size() + 2);
    result += u'\'';
    result += text;
    result += u'\'';
    return result;
}

// "'VALUE' is 'REFERENCE' → in scope", or "is not" and "out of scope".
QString comparison(QStringView value, QStringView reference, bool inScope)
{
    return u"%1 %2 %3 → %4"_s.arg(quoted(value),
                                  inScope ? u"is"_s : u"is not"_s,
                                  quoted(reference),
                                  inScope ? u"in scope"_s : u"out of scope"_s);
}

// Matches exactly the cases removeUrlBlanks() would change, so callers copy the text only when
// needed; empty text has none.
bool hasUrlBlanks(QStringView text)
{
    if (text.isEmpty())
        return false;
    if (text.front().unicode() <= 0x20 || text.back().unicode() <= 0x20)
        return true;
    for (const QChar c : text) {
        if (c == u'\t' || c == u'\n' || c == u'\r')
            return true;
    }
    return false;
}

} // namespace

// The start URL is reference 0 and the further start URLs follow in order; isInScope() relies on
// front() being the start URL.
LinkRules::LinkRules(const CrawlOptions &options)
    : m_extensionWords(extensionWords(options.ignoreExtensions))
    , m_ignoredUrlPrefixes(ignoreUrlEntries(options.ignoreUrlsText))
{
    m_references.push_back(referenceOf(options.startUrl));
    for (const QString &start : options.moreStartUrls)
        m_references.push_back(referenceOf(start));
}

// Domain, host and site are worked out once here so each scope test only compares stored strings.
LinkRules::Reference LinkRules::referenceOf(const QString &url)
{
    return Reference{url, domainOf(url), hostOf(url).toString(), stripScheme(siteRoot(url))};
}

QStringList LinkRules::scopeReferences() const
{
    QStringList urls;
    for (const Reference &reference : m_references)
        urls.append(reference.url);
    return urls;
}

// An index outside the references is ignored.
void LinkRules::setScopeReference(qsizetype index, const QString &url)
{
    if (index >= 0 && index < qsizetype(m_references.size()))
        m_references[size_t(index)] = referenceOf(url);
}

// A null baseHref means no base is given and the page's own address is the base; a base whose
// resolved form has a webPrefixLength() of 0 is dropped in favour of the page.
QString LinkRules::pageBase(const QString &pageUrl, QStringView baseHref)
{
    // A listed URL is read as it stands; the address redirects reached is read as a browser
    // reads it (no tabs or line breaks, "\" in its path a "/").
    const QString page = resolveReference(removeUrlBlanks(pageUrl), QStringView());
    if (baseHref.isNull())
        return page;
    const QString base = resolveReference(removeUrlBlanks(decodeCharacterReferences(baseHref)), page);
    return webPrefixLength(base) > 0 ? base : page;
}

bool LinkRules::isInScope(QStringView url, Scope scope, QStringList *trace) const
{
    // With All Domain Names, isInScopeOf() returns true, so one reference suffices.
    if (m_references.size() == 1 || scope == Scope::AllDomainNames)
        return isInScopeOf(m_references.front(), url, scope, trace);
    // With several start URLs, the first whose scope holds the link tells; when none does,
    // the trace says so in one line.
    for (const Reference &reference : m_references) {
        // The test runs first without a trace and, for the reference that passes, again with it,
        // so the trace holds only the deciding reference. Example with start URLs on a.com and
        // b.org under Domain Name Only: a link on b.org fails the first silently and is traced
        // against the second.
        if (isInScopeOf(reference, url, scope, nullptr))
            return isInScopeOf(reference, url, scope, trace);
    }
    if (trace) {
        trace->append(
            u"scope %1: in the scope of none of the %2 start URLs → out of scope"_s
                .arg(scope == Scope::DomainNameOnly ? u"Domain Name Only"_s : u"Subdomain Name Only"_s)
                .arg(m_references.size()));
    }
    return false;
}

bool LinkRules::isInScopeOf(const Reference &reference,
                            QStringView url,
                            Scope scope,
                            QStringList *trace) const
{
    switch (scope) {
    case Scope::DomainNameOnly: {
        const QString domain = domainOf(url);
        // When either side has no domain, the hosts are compared case-insensitively instead;
        // domains are otherwise compared exactly.
        if (domain.isEmpty() || reference.domain.isEmpty()) {
            // Hosts without a domain are equal only to themselves: no two IP addresses, or
            // two long top-level labels, share a domain.
            const QStringView host = hostOf(url);
            const bool inScope = host.compare(reference.host, Qt::CaseInsensitive) == 0;
            if (trace) {
                trace->append(
                    u"scope Domain Name Only: %1 has no domain, so the hosts are compared: %2"_s.arg(
                        domain.isEmpty() ? quoted(host) : quoted(reference.host),
                        comparison(host, reference.host, inScope)));
            }
            return inScope;
        }
        const bool inScope = domain == reference.domain;
        if (trace)
            trace->append(u"scope Domain Name Only: "_s + comparison(domain, reference.domain, inScope));
        return inScope;
    }
    case Scope::SubdomainNameOnly: {
        // Site roots are compared without their scheme, so http and https pages of one host share
        // a scope.
        const QString site = stripScheme(siteRoot(url));
        const bool inScope = site == reference.site;
        if (trace)
            trace->append(u"scope Subdomain Name Only: "_s + comparison(site, reference.site, inScope));
        return inScope;
    }
    case Scope::AllDomainNames:
        break;
    }
    if (trace)
        trace->append(u"scope All Domain Names → in scope"_s);
    return true;
}

LinkRules::Decision LinkRules::judge(QStringView linkText,
                                     LinkSource source,
                                     QStringView base,
                                     const LiveOptions::Values &live,
                                     const UrlList &listed,
                                     QStringList *trace) const
{
    // A rejection during resolve() returns at once, keeping the link text it was rejected in.
    Decision resolved = resolve(linkText, source, base, trace);
    if (resolved.verdict != Verdict::Accepted)
        return resolved;
    return judgeResolved(std::move(resolved.url), live, listed, trace);
}

// Only rejections set a verdict here; a link that passes every rule returns the decision with its
// default verdict and the resolved URL.
LinkRules::Decision
LinkRules::resolve(QStringView linkText, LinkSource source, QStringView base, QStringList *trace) const
{
    // Every line of the trace is made behind "if (trace)": a crawl pays for nothing more
    // than those tests. The link is copied only where a rule changes it.
    Decision decision;
    QString changed;
    QStringView link = linkText;
    // The rejected decision carries the link as far as decoding and blank removal changed it.
    const auto reject = [&](Verdict verdict) {
        decision.verdict = verdict;
        if (decision.url.isNull())
            decision.url = link.toString();
        return decision;
    };

    // Only links taken from page text are decoded and unblanked; other sources are used as given.
    if (source == LinkSource::Page) {
        if (link.contains(u'&')) {
            QString decoded = decodeCharacterReferences(link);
            // Decoding can leave the text unchanged, as for "a & b", and then no copy is kept.
            if (decoded != link) {
                changed = std::move(decoded);
                link = changed;
                if (trace)
                    trace->append(u"character references: decoded → %1"_s.arg(quoted(link)));
            } else if (trace) {
                trace->append(u"character references: none"_s);
            }
        } else if (trace) {
            trace->append(u"character references: none"_s);
        }
        if (hasUrlBlanks(link)) {
            changed = removeUrlBlanks(link);
            link = changed;
            if (trace)
                trace->append(u"blanks: dropped → %1"_s.arg(quoted(link)));
        } else if (trace) {
            trace->append(u"blanks: none"_s);
        }
    }

    // Extensions are tested on the unresolved link, case-sensitively. Example with the word "pdf":
    // "doc/a.pdf" is rejected before its scheme is looked at.
    if (const QString *extension = ignoredExtensionOf(link, m_extensionWords)) {
        if (trace)
            trace->append(u"Ignore Extensions: ends with '.%1' → rejected"_s.arg(*extension));
        return reject(Verdict::IgnoredExtension);
    }
    if (trace) {
        switch (m_extensionWords.size()) {
        case 0:
            trace->append(u"Ignore Extensions: none set → passes"_s);
            break;
        case 1:
            trace->append(
                u"Ignore Extensions: does not end with '.%1' → passes"_s.arg(m_extensionWords.first()));
            break;
        default:
            trace->append(u"Ignore Extensions: ends with none of the %1 extensions → passes"_s.arg(
                m_extensionWords.size()));
        }
    }

    // The scheme name is compared with its colon, so "mailto:x" yields "mailto:" and is rejected.
    if (const qsizetype scheme = schemeLength(link); scheme > 0) {
        const QStringView name = link.first(scheme);
        const bool web = name.compare(u"http:", Qt::CaseInsensitive) == 0
                         || name.compare(u"https:", Qt::CaseInsensitive) == 0;
        if (!web) {
            if (trace)
                trace->append(u"scheme: %1 is no web link → rejected"_s.arg(quoted(name)));
            return reject(Verdict::NoWebLink);
        }
        if (trace)
            trace->append(u"scheme: %1, an http or https link → passes"_s.arg(quoted(name)));
    } else if (trace) {
        trace->append(u"scheme: none, a link relative to the page → passes"_s);
    }

    // An empty base marks the start link, which is resolved on its own.
    decision.url = resolveReference(link, base);
    if (trace) {
        trace->append(base.isEmpty() ? u"resolved as the start link: %1"_s.arg(quoted(decision.url))
                                     : u"resolved against %1: %2"_s.arg(quoted(base), quoted(decision.url)));
    }
    return decision;
}

LinkRules::Decision LinkRules::judgeResolved(QString url,
                                             const LiveOptions::Values &live,
                                             const UrlList &listed,
                                             QStringList *trace) const
{
    Decision decision;
    const auto reject = [&decision](Verdict verdict) {
        decision.verdict = verdict;
        return decision;
    };
    // The fragment is cut before the duplicate test, so with Remove # Anchors on, "p#a" and "p#b"
    // both count as "p".
    if (live.removeAnchors) {
        if (const qsizetype hash = url.indexOf(u'#'); hash >= 0) {
            if (trace)
                trace->append(u"Remove # Anchors: on, cuts %1 → %2"_s.arg(
                    quoted(QStringView(url).sliced(hash)), quoted(QStringView(url).first(hash))));
            url.truncate(hash);
        } else if (trace) {
            trace->append(u"Remove # Anchors: on, no fragment"_s);
        }
    } else if (trace) {
        trace->append(u"Remove # Anchors: off"_s);
    }
    // Set after the cut so later rejections report the URL as it was tested.
    decision.url = url;

    // Three bytes of UTF-8 at most for each UTF-16 unit: most links are measured at once.
    const qsizetype bytes = url.size() * 3 <= MaxUrlBytes ? -1 : utf8Length(url);
    if (bytes > MaxUrlBytes) {
        if (trace)
            trace->append(u"length: %1 bytes of UTF-8, over %2 → rejected"_s.arg(bytes).arg(MaxUrlBytes));
        return reject(Verdict::TooLong);
    }
    if (trace) {
        trace->append(
            u"length: %1 bytes of UTF-8, at most %2 → passes"_s.arg(bytes < 0 ? utf8Length(url) : bytes)
                .arg(MaxUrlBytes));
    }

    // Duplicates are exact string matches against the list, after resolution and any anchor cut.
    if (listed.contains(url)) {
        if (trace)
            trace->append(u"duplicates: %1 is listed already → rejected"_s.arg(quoted(url)));
        return reject(Verdict::Duplicate);
    }
    if (trace)
        trace->append(u"duplicates: not listed yet → passes"_s);

    // An empty entry is a prefix of every URL, so a blank line between entries rejects all links.
    if (const QString *entry = ignoringEntryOf(url, m_ignoredUrlPrefixes)) {
        if (trace) {
            trace->append(entry->isEmpty() ? u"Ignore URLs: an empty line matches every URL → rejected"_s
                                           : u"Ignore URLs: begins with %1 → rejected"_s.arg(quoted(*entry)));
        }
        return reject(Verdict::IgnoredUrl);
    }
    if (trace) {
        switch (m_ignoredUrlPrefixes.size()) {
        case 0:
            trace->append(u"Ignore URLs: none set → passes"_s);
            break;
        case 1:
            trace->append(
                u"Ignore URLs: does not begin with %1 → passes"_s.arg(quoted(m_ignoredUrlPrefixes.first())));
            break;
        default:
            trace->append(u"Ignore URLs: begins with none of the %1 entries → passes"_s.arg(
                m_ignoredUrlPrefixes.size()));
        }
    }

    // Scope comes last, so a link that fails several rules is reported under the earliest one.
    if (!isInScope(url, live.scope, trace))
        return reject(Verdict::OutOfScope);
    return decision;
}

// Resources always get decoding and blank removal, and none of Ignore Extensions, duplicates,
// Ignore URLs or scope; a null string means the address loads nothing worth checking.
QString LinkRules::resourceUrl(QStringView address, QStringView base)
{
    QString decoded;
    if (address.contains(u'&')) {
        decoded = decodeCharacterReferences(address);
        address = decoded;
    }
    QString unblanked;
    if (hasUrlBlanks(address)) {
        unblanked = removeUrlBlanks(address);
        address = unblanked;
    }
    if (address.isEmpty())
        return QString(); // an empty src loads nothing
    if (const qsizetype scheme = schemeLength(address); scheme > 0) {
        const QStringView name = address.first(scheme);
        if (name.compare(u"http:", Qt::CaseInsensitive) != 0
            && name.compare(u"https:", Qt::CaseInsensitive) != 0)
            return QString();
    }
    // The fragment is always cut here, whatever Remove # Anchors says.
    QString url = checkedUrl(resolveReference(address, base));
    // The same 3-bytes-per-unit bound as in judgeResolved() spares the UTF-8 count for most
    // addresses.
    if (url.size() * 3 > MaxUrlBytes && utf8Length(url) > MaxUrlBytes)
        return QString();
    return url;
}

QString LinkRules::checkedUrl(QString url)
{
    // Cuts at the first '#'; a URL without one is returned as it came.
    if (const qsizetype hash = url.indexOf(u'#'); hash >= 0)
        url.truncate(hash);
    return url;
}

// Words are split at single spaces and each rest is trimmed again, so " pdf  zip " gives "pdf" and
// "zip"; a word may hold dots, as "tar.gz".
QStringList extensionWords(const QString &ignoreExtensions)
{
    QStringList words;
    QString rest = base::trimBlanks(ignoreExtensions);
    while (!rest.isEmpty()) {
        const qsizetype space = rest.indexOf(u' ');
        if (space < 0) {
            words.append(rest);
            break;
        }
        words.append(rest.first(space));
        rest = base::trimBlanks(rest.sliced(space + 1));
    }
    return words;
}

const QString *ignoredExtensionOf(QStringView link, const QStringList &words)
{
    // A word without a dot can only be what follows the link's last dot: the one compare
    // most words need.
    const qsizetype lastDot = link.lastIndexOf(u'.');
    if (lastDot < 0)
        return nullptr;
    const QStringView tail = link.sliced(lastDot + 1);
    for (const QString &word : words) {
        // A word longer than the tail can still match when a dot stands right before it. Example
        // words "gz" and "tar.gz" on "a.tar.gz": the tail "gz" equals the first; for the second,
        // '.' stands at index 1 and the suffix matches. A word shorter than the tail, as "htm"
        // against "html", never matches.
        if (word.size() == tail.size()) {
            if (tail == word)
                return &word;
        } else if (word.size() > tail.size() && link.size() > word.size()
                   && link[link.size() - word.size() - 1] == u'.' && hasSuffix(link, word)) {
            return &word;
        }
    }
    return nullptr;
}

QStringList ignoreUrlEntries(const QString &ignoreUrlsText)
{
    // Trimmed first: no empty entry stands at either end.
    return base::splitLines(base::trimBlanks(ignoreUrlsText));
}

// The first entry in list order that prefixes the URL is returned, as a pointer into ENTRIES that
// stays valid only while that list does.
const QString *ignoringEntryOf(QStringView url, const QStringList &entries)
{
    for (const QString &entry : entries) {
        if (hasPrefix(url, entry))
            return &entry;
    }
    return nullptr;
}

} // namespace crawl
