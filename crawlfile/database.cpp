/*
 * Wraps an SQLite connection and its prepared statements so that a failing call ends in a
 * CrawlFileError: each method checks SQLite's result code and hands any error to Database::fail,
 * which picks a message by the primary code and names the file. A Statement keeps a pointer to the
 * Database that prepared it and reaches fail through it on any error, so the Database must outlive
 * it. A statement is bound, stepped and reset for each use; run() does the stepping and resetting
 * for statements that give no rows.
 */
#include "crawlfile/database.h"

#include <cerrno>
#include <cstring>
#include <sqlite3.h>
#include <utility>

#include "crawlfile/crawlfile.h"

using namespace Qt::StringLiterals;

namespace crawlfile::sql
{

namespace
{

// SQLite's own message for RESULT, without the codes.
QString reasonOf(sqlite3 *db, int result)
{
    // A connection's own message can be more precise than the code's generic text; with no
    // connection, only the generic text for RESULT is available.
    const char *message = db ? sqlite3_errmsg(db) : sqlite3_errstr(result);
    return QString::fromUtf8(message ? message : sqlite3_errstr(result));
}

} // namespace

Database::Database(const QString &path, Access access, const QString &name)
    : m_path(name.isEmpty() ? path : name)
{
    // NOMUTEX puts the connection in SQLite's multi-thread mode, so one connection must be used by
    // only one thread at a time.
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (access) {
    case Access::Read:
        flags |= SQLITE_OPEN_READONLY;
        break;
    case Access::Write:
        flags |= SQLITE_OPEN_READWRITE;
        break;
    case Access::Create:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        break;
    }
    // On failure, fail() throws out of the constructor, after reading the reason from the handle
    // SQLite filled in.
    const int result = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
    if (result != SQLITE_OK)
        fail(result);
    // A busy file (another program reading it) is waited for a moment before it counts as
    // an error.
    sqlite3_busy_timeout(m_db, 5000);
    // With extended codes on, SQLite reports codes such as SQLITE_IOERR_WRITE instead of plain
    // SQLITE_IOERR, which is why fail() masks them down to the primary code.
    sqlite3_extended_result_codes(m_db, 1);
}

Database::~Database()
{
    // sqlite3_close_v2 is a no-op on a null handle, and it defers the actual close until every
    // statement of the connection is finalized.
    sqlite3_close_v2(m_db);
}

void Database::fail(int result) const
{
    const QString reason = reasonOf(m_db, result);
    // The low byte is the primary code: SQLITE_IOERR_WRITE, 778, gives 778 & 0xFF = 10,
    // SQLITE_IOERR, so every I/O variant takes the same case.
    switch (result & 0xFF) {
    case SQLITE_NOTADB:
        throw CrawlFileError(u"'%1' is not a Trawlix crawl file."_s.arg(m_path).toStdString());
    case SQLITE_CORRUPT:
        throw CrawlFileError(u"'%1' is damaged: %2."_s.arg(m_path, reason).toStdString());
    case SQLITE_FULL:
        throw CrawlFileError(u"Cannot write to '%1': the disk is full."_s.arg(m_path).toStdString());
    case SQLITE_IOERR: {
        // The system's reason says more than SQLite's "disk I/O error".
        const int error = sqlite3_system_errno(m_db);
        // A full disk or an exhausted quota can surface as an I/O error instead of SQLITE_FULL, so
        // both give the same message as SQLITE_FULL.
        if (error == ENOSPC || error == EDQUOT)
            throw CrawlFileError(u"Cannot write to '%1': the disk is full."_s.arg(m_path).toStdString());
        throw CrawlFileError(
            u"Cannot write to '%1': %2."_s
                .arg(m_path, error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : reason)
                .toStdString());
    }
    case SQLITE_READONLY:
        throw CrawlFileError(u"Cannot write to '%1': it is read-only."_s.arg(m_path).toStdString());
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        throw CrawlFileError(u"Cannot open '%1': %2."_s.arg(m_path, reason).toStdString());
    default:
        throw CrawlFileError(u"Cannot use '%1': %2."_s.arg(m_path, reason).toStdString());
    }
}

void Database::exec(const char *sql)
{
    const int result = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        fail(result);
}

Statement Database::prepare(const char *sql)
{
    sqlite3_stmt *statement = nullptr;
    // Length -1 reads SQL up to its terminating NUL; the tail is dropped, so only the first
    // statement in SQL is prepared. PERSISTENT tells SQLite the statement is kept and reused.
    const int result = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (result != SQLITE_OK)
        fail(result);
    return Statement(*this, statement);
}

qint64 Database::integer(const char *sql)
{
    Statement statement = prepare(sql);
    // A query that gives no row yields 0.
    return statement.step() ? statement.integer(0) : 0;
}

Statement::Statement(Database &database, sqlite3_stmt *statement)
    : m_database(&database)
    , m_statement(statement)
{
}

Statement::~Statement()
{
    // A moved-from statement holds null, and finalizing null does nothing.
    sqlite3_finalize(m_statement);
}

// The source is left with a null statement so that its destructor finalizes nothing.
Statement::Statement(Statement &&other) noexcept
    : m_database(other.m_database)
    , m_statement(std::exchange(other.m_statement, nullptr))
{
}

Statement &Statement::bind(int parameter, qint64 value)
{
    if (const int result = sqlite3_bind_int64(m_statement, parameter, value); result != SQLITE_OK)
        m_database->fail(result);
    return *this;
}

Statement &Statement::bind(int parameter, QByteArrayView utf8)
{
    // SQLite copies nothing: the bytes must live until the statement runs.
    if (const int result = sqlite3_bind_text64(m_statement,
                                               parameter,
                                               utf8.data() ? utf8.data() : "",
                                               sqlite3_uint64(utf8.size()),
                                               SQLITE_STATIC,
                                               SQLITE_UTF8);
        result != SQLITE_OK)
        m_database->fail(result);
    return *this;
}

Statement &Statement::bind(int parameter, const QString &text)
{
    // The UTF-8 copy dies when this method returns, so SQLITE_TRANSIENT makes SQLite copy the
    // bytes before the call returns.
    const QByteArray utf8 = text.toUtf8();
    if (const int result = sqlite3_bind_text64(m_statement,
                                               parameter,
                                               utf8.constData(),
                                               sqlite3_uint64(utf8.size()),
                                               SQLITE_TRANSIENT,
                                               SQLITE_UTF8);
        result != SQLITE_OK)
        m_database->fail(result);
    return *this;
}

Statement &Statement::bindBlob(int parameter, QByteArrayView bytes)
{
    // A null pointer would bind NULL rather than an empty BLOB.
    if (const int result = sqlite3_bind_blob64(m_statement,
                                               parameter,
                                               bytes.data() ? bytes.data() : "",
                                               sqlite3_uint64(bytes.size()),
                                               SQLITE_STATIC);
        result != SQLITE_OK)
        m_database->fail(result);
    return *this;
}

Statement &Statement::bindNull(int parameter)
{
    if (const int result = sqlite3_bind_null(m_statement, parameter); result != SQLITE_OK)
        m_database->fail(result);
    return *this;
}

bool Statement::step()
{
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    // The reset runs before fail throws, so the statement can be used again after the caller
    // handles the error.
    sqlite3_reset(m_statement);
    m_database->fail(result);
}

void Statement::run()
{
    // Any row the statement gives is ignored; if step throws, it has already reset the statement.
    step();
    reset();
}

void Statement::reset()
{
    sqlite3_reset(m_statement);
    // Clearing the bindings sets every parameter back to NULL, so no value from one use carries
    // into the next.
    sqlite3_clear_bindings(m_statement);
}

qint64 Statement::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QString Statement::text(int column) const
{
    // The text must be read before its byte count, as SQLite requires; a NULL column gives a null
    // pointer and so an empty string, the same as empty text, which only isNull tells apart.
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(m_statement, column));
}

QByteArray Statement::blob(int column) const
{
    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    // A NULL column or an empty BLOB both give an empty array.
    return QByteArray(bytes, sqlite3_column_bytes(m_statement, column));
}

bool Statement::isNull(int column) const
{
    // Call this before reading the column as text or integer, since those reads may convert the
    // value and change the type SQLite reports.
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

} // namespace crawlfile::sql
