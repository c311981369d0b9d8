#pragma once

#include <stdexcept>

#include <QLocale>
#include <QString>

namespace services
{

// The machine identifier could not be read although it is there.
class MachineIdError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The identifier of this machine as the maker's service receives it: an application-specific
// keyed hash of the machine id in MACHINEIDPATH, written as a GUID (lower case, no braces),
// so the machine id itself never leaves the machine. Empty when the file is missing or holds
// no machine id; throws MachineIdError when the file is there but cannot be read.
// Tested by: tst_systemfacts
QString readMachineGuid(const QString &machineIdPath = QStringLiteral("/etc/machine-id"));

// LOCALE as language-COUNTRY ("en-US", "pt-BR"); "xx" for the C locale or when the language
// or the country has no code.
// Tested by: tst_systemfacts
QString userLocaleName(const QLocale &locale = QLocale::system());

// The operating system in one line: its name, the kernel's version numbers and whether it is
// a 64-bit or a 32-bit system, e.g.
// "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)".
QString osDescription();

} // namespace services
