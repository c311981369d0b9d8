/*
 * Opens the SQLite database at the path and runs the statements, copying any error text before
 * sqlite3_free and closing the database before QVERIFY2, which returns early on failure.
 */
#include "tests/support/crawlfiles.h"

#include <sqlite3.h>

#include <QTest>

namespace testsupport
{

void execOn(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char *error = nullptr;
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    const QByteArray message = error ? QByteArray(error) : QByteArray();
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(result == SQLITE_OK, message.constData());
}

} // namespace testsupport
