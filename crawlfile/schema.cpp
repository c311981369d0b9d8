/*
 * Defines the crawl file's tables and the text forms of the run's values in them. create lays out
 * a new file of the current layout, verify checks the marks and returns a file's layout, and
 * upgrade brings a layout 1 file up to date. The remaining functions turn redirect chains, run
 * states and options into the strings stored in the file and back, so that recorder and reader
 * share one encoding.
 */
#include "crawlfile/schema.h"

using namespace Qt::StringLiterals;

namespace crawlfile::schema
{

namespace
{

// The tables that layout 2 added, and the report's columns.
constexpr const char *ChecksTable = R"(
    CREATE TABLE checks (
        number INTEGER PRIMARY KEY,
        url TEXT NOT NULL,
        kind TEXT NOT NULL,
        referrer INTEGER NOT NULL,
        status TEXT,
        http_status INTEGER,
        failure TEXT,
        broken INTEGER,
        final_url TEXT,
        content_type TEXT,
        bytes INTEGER,
        depth INTEGER,
        milliseconds INTEGER,
        certificate TEXT,
        redirects TEXT
    );
)";

} // namespace

void create(sql::Database &database)
{
    // sqlite3_exec runs every statement in the text in order; the CHECK on run's id keeps that
    // table to a single row.
    database.exec(R"(
        CREATE TABLE run (
            id INTEGER PRIMARY KEY CHECK (id = 1),
            state TEXT NOT NULL,
            start_url TEXT NOT NULL,
            scope_reference TEXT NOT NULL,
            listed INTEGER NOT NULL,
            visited INTEGER NOT NULL,
            started TEXT NOT NULL,
            updated TEXT NOT NULL,
            message TEXT
        );
        CREATE TABLE options (name TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;
        CREATE TABLE urls (entry INTEGER PRIMARY KEY, url TEXT NOT NULL);
        CREATE TABLE filtered (position INTEGER PRIMARY KEY, entry INTEGER NOT NULL);
        CREATE TABLE report (
            entry INTEGER PRIMARY KEY,
            status TEXT NOT NULL,
            http_status INTEGER NOT NULL,
            failure TEXT NOT NULL,
            broken INTEGER NOT NULL,
            final_url TEXT,
            content_type TEXT,
            bytes INTEGER NOT NULL,
            depth INTEGER NOT NULL,
            referrer INTEGER,
            milliseconds INTEGER NOT NULL,
            links_from INTEGER NOT NULL,
            certificate TEXT,
            redirects TEXT,
            links BLOB
        );
    )");
    // The same text serves upgrade, so new and upgraded files get identical checks tables.
    database.exec(ChecksTable);
    database.exec("PRAGMA application_id = 1416785016"); // ApplicationId
    database.exec("PRAGMA user_version = 2");            // FormatVersion
    // Fails the build if either constant changes while these literals stay the same.
    static_assert(ApplicationId == 1416785016 && FormatVersion == 2);
}

qint64 verify(sql::Database &database)
{
    const qint64 application = database.integer("PRAGMA application_id");
    // Any SQLite file that lacks this id is refused, whatever tables it has.
    if (application != ApplicationId)
        throw CrawlFileError(u"'%1' is not a Trawlix crawl file."_s.arg(database.path()).toStdString());
    const qint64 version = database.integer("PRAGMA user_version");
    // An older layout passes: 1 is returned so the caller reads the file as a run without checks,
    // links or redirect chains; 3 is refused.
    if (version > FormatVersion) {
        throw CrawlFileError(u"'%1' was written by a newer version of Trawlix, which this one cannot read."_s
                                 .arg(database.path())
                                 .toStdString());
    }
    return version;
}

void upgrade(sql::Database &database)
{
    // Any layout below 2 is taken as layout 1.
    if (database.integer("PRAGMA user_version") >= FormatVersion)
        return;
    // Layout 1: the run had no checks, and kept no links and no redirect chains.
    database.exec(R"(
        ALTER TABLE report ADD COLUMN redirects TEXT;
        ALTER TABLE report ADD COLUMN links BLOB;
        INSERT OR IGNORE INTO options (name, value) VALUES ('check_outside', '0'), ('check_resources', '0');
    )");
    database.exec(ChecksTable);
    database.exec("PRAGMA user_version = 2"); // FormatVersion
}

QString chainText(const std::vector<crawl::PageFetcher::Hop> &hops)
{
    QString text;
    for (const crawl::PageFetcher::Hop &hop : hops) {
        if (!text.isEmpty())
            text += u'\n';
        text += QString::number(hop.status) + u' ' + hop.url;
    }
    return text;
}

std::vector<crawl::PageFetcher::Hop> chainNamed(QStringView text)
{
    std::vector<crawl::PageFetcher::Hop> hops;
    for (const QStringView line : text.tokenize(u'\n', Qt::SkipEmptyParts)) {
        // The split is at the first space: the status is before it, the URL is everything after.
        const qsizetype space = line.indexOf(u' ');
        if (space < 0)
            hops.push_back({line.toString(), 0});
        else
            hops.push_back({line.sliced(space + 1).toString(), line.first(space).toLong()});
    }
    return hops;
}

QString stateName(RunState state)
{
    switch (state) {
    case RunState::Running:
        return u"running"_s;
    case RunState::Stopped:
        return u"stopped"_s;
    case RunState::Ended:
        return u"ended"_s;
    case RunState::Failed:
        break;
    }
    // Failed, and any value outside the enum, are written as "failed".
    return u"failed"_s;
}

RunState stateNamed(const QString &name)
{
    // Any name other than the three known ones reads as Failed, so the round trip with stateName
    // holds for every state.
    for (const RunState state : {RunState::Running, RunState::Stopped, RunState::Ended})
        if (stateName(state) == name)
            return state;
    return RunState::Failed;
}

namespace
{

QString scopeName(crawl::Scope scope)
{
    switch (scope) {
    case crawl::Scope::DomainNameOnly:
        return u"domain"_s;
    case crawl::Scope::SubdomainNameOnly:
        return u"subdomain"_s;
    case crawl::Scope::AllDomainNames:
        break;
    }
    // AllDomainNames and any other value are written as "all", which readOption maps back to
    // AllDomainNames.
    return u"all"_s;
}

QString flag(bool on)
{
    // Readers test for "1" only, so any other stored text reads as false.
    return on ? u"1"_s : u"0"_s;
}

} // namespace

QList<QPair<QString, QString>> optionRows(const crawl::CrawlOptions &options,
                                          const crawl::LiveOptions::Values &live)
{
    // Numbers are written in decimal and lists joined with newlines; each name matches one branch
    // of readOption.
    return {
        {u"start_url"_s, options.startUrl},
        {u"scope"_s, scopeName(live.scope)},
        {u"remove_anchors"_s, flag(live.removeAnchors)},
        {u"recursive"_s, flag(options.recursive)},
        {u"ignore_extensions"_s, options.ignoreExtensions},
        {u"ignore_urls"_s, options.ignoreUrlsText},
        {u"url_filter"_s, options.urlFilter},
        {u"content_filter"_s, options.contentFilter},
        {u"user_agent"_s, options.userAgent},
        {u"connection_timeout_ms"_s, QString::number(options.connectionTimeoutMs)},
        {u"response_timeout_ms"_s, QString::number(options.responseTimeoutMs)},
        {u"connections"_s, QString::number(options.connections)},
        {u"max_depth"_s, QString::number(options.maxDepth)},
        {u"max_urls"_s, QString::number(options.maxUrls)},
        {u"more_start_urls"_s, options.moreStartUrls.join(u'\n')},
        {u"obey_robots"_s, flag(options.obeyRobots)},
        {u"delay_ms"_s, QString::number(options.delayMs)},
        {u"verify_certificates"_s, flag(options.verifyCertificates)},
        {u"check_outside"_s, flag(options.checkOutside)},
        {u"check_resources"_s, flag(options.checkResources)},
    };
}

void readOption(const QString &name,
                const QString &value,
                crawl::CrawlOptions &options,
                crawl::LiveOptions::Values &live)
{
    // A row this function does not know is ignored, and an option with no row keeps the value the
    // caller passed in. Numbers that fail to parse become 0.
    if (name == u"start_url") {
        options.startUrl = value;
    } else if (name == u"scope") {
        live.scope = value == u"domain"      ? crawl::Scope::DomainNameOnly
                     : value == u"subdomain" ? crawl::Scope::SubdomainNameOnly
                                             : crawl::Scope::AllDomainNames;
    } else if (name == u"remove_anchors") {
        live.removeAnchors = value == u"1";
    } else if (name == u"recursive") {
        options.recursive = value == u"1";
    } else if (name == u"ignore_extensions") {
        options.ignoreExtensions = value;
    } else if (name == u"ignore_urls") {
        options.ignoreUrlsText = value;
    } else if (name == u"url_filter") {
        options.urlFilter = value;
    } else if (name == u"content_filter") {
        options.contentFilter = value;
    } else if (name == u"user_agent") {
        options.userAgent = value;
    } else if (name == u"connection_timeout_ms") {
        options.connectionTimeoutMs = value.toLongLong();
    } else if (name == u"response_timeout_ms") {
        options.responseTimeoutMs = value.toLongLong();
    } else if (name == u"connections") {
        options.connections = value.toInt();
    } else if (name == u"max_depth") {
        options.maxDepth = value.toInt();
    } else if (name == u"max_urls") {
        options.maxUrls = value.toLongLong();
    } else if (name == u"more_start_urls") {
        // Splitting empty text would give a list with one empty entry, so an empty value gives an
        // empty list, matching what optionRows writes for no extra start URLs.
        options.moreStartUrls = value.isEmpty() ? QStringList() : value.split(u'\n');
    } else if (name == u"obey_robots") {
        options.obeyRobots = value == u"1";
    } else if (name == u"delay_ms") {
        options.delayMs = value.toInt();
    } else if (name == u"verify_certificates") {
        options.verifyCertificates = value == u"1";
    } else if (name == u"check_outside") {
        options.checkOutside = value == u"1";
    } else if (name == u"check_resources") {
        options.checkResources = value == u"1";
    }
}

} // namespace crawlfile::schema
