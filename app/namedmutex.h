#pragma once

#include <QString>

namespace app
{

// A named system object that lives exactly as long as the process that created it. Creating
// one that another process holds fails quietly; the program never tests it. Nothing is left
// behind when a copy crashes. The platform's part lives in a file of its own that the build
// chooses: an abstract-namespace local socket bound to NAME in namedmutex_unix.cpp.
class NamedMutex
{
public:
    explicit NamedMutex(const QString &name);
    ~NamedMutex();
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

private:
    qintptr m_handle = -1; // the platform's handle of the object; -1 when none was made
};

} // namespace app
