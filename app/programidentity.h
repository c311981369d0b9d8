#pragma once

#include <QString>

#include "shell/identity.h"

namespace app
{

// The identity of the program in PROGRAMFILE, read from its version record. When the record
// cannot be read, the standard error box says why and the build's own names stand in, so that
// the title and the settings folder stay where they belong; the version is then 65535.65535.
// Tested by: tst_mainwindow
shell::Identity identifyProgram(const QString &programFile);

} // namespace app
