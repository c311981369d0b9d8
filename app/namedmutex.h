#pragma once

#include <QString>

namespace app
{

// A named system object that lives exactly as long as the process that created it, or until
// it is destroyed. Creating one whose name is held already, by another process or by another
// object of this one, fails quietly: isOwned() tells. Nothing is left behind when a copy
// crashes. The platform's part lives in a file of its own that the build chooses: an
// abstract-namespace local socket bound to NAME in namedmutex_unix.cpp.
class NamedMutex
{
public:
    explicit NamedMutex(const QString &name);
    ~NamedMutex();
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    // Whether this object holds the name: false when it was held already (or the system
    // could make no object at all).
    bool isOwned() const { return m_handle >= 0; }

private:
    qintptr m_handle = -1; // the platform's handle of the object; -1 when none was made
};

} // namespace app
