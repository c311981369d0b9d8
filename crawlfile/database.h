#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

// A thin owner of SQLite's C interface for the crawl file: a connection and its prepared
// statements, each error thrown as a CrawlFileError that names the file and says what went
// wrong in the user's words.
namespace crawlfile::sql
{

class Statement;

class Database
{
public:
    enum class Access
    {
        Read,   // the file must exist
        Write,  // the file must exist
        Create, // made when missing
    };

    // NAME is what the error messages call the file; by default its path.
    Database(const QString &path, Access access, const QString &name = {});
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The file's name in the error messages.
    const QString &path() const { return m_path; }
    // SQLite's connection, for the calls this class does not wrap.
    sqlite3 *handle() const { return m_db; }
    void exec(const char *sql);
    Statement prepare(const char *sql);
    // A PRAGMA's or a query's single integer.
    qint64 integer(const char *sql);

    // The error of RESULT, a code SQLite gave for this connection, as a CrawlFileError.
    [[noreturn]] void fail(int result) const;

private:
    QString m_path;
    sqlite3 *m_db = nullptr;
};

// A prepared statement, reset and cleared for each use.
class Statement
{
public:
    Statement(Database &database, sqlite3_stmt *statement);
    ~Statement();
    Statement(Statement &&other) noexcept;
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    Statement &operator=(Statement &&) = delete;

    // Parameters are numbered from 1.
    Statement &bind(int parameter, qint64 value);
    Statement &bind(int parameter, QByteArrayView utf8);
    Statement &bind(int parameter, const QString &text);
    // BYTES as a BLOB, an empty one too; SQLite copies nothing, as for UTF-8 text.
    Statement &bindBlob(int parameter, QByteArrayView bytes);
    Statement &bindNull(int parameter);
    // Runs to the next row: true while there is one.
    bool step();
    // Runs a statement that gives no rows, then makes it ready for the next use.
    void run();
    void reset();

    // Columns are numbered from 0.
    qint64 integer(int column) const;
    QString text(int column) const;
    QByteArray blob(int column) const;
    bool isNull(int column) const;

private:
    Database *m_database;
    sqlite3_stmt *m_statement;
};

} // namespace crawlfile::sql
