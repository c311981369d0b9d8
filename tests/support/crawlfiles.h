#pragma once

#include <QString>

namespace testsupport
{

// Runs SQL on the SQLite file at PATH, as another program would; fails the test on an
// error.
void execOn(const QString &path, const char *sql);

} // namespace testsupport
