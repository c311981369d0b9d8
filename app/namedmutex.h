#pragma once

#include <QString>

namespace app
{

// A named system object that lives exactly as long as the process that created it: an
// abstract-namespace local socket bound to NAME. Creating one that another process holds
// fails quietly; the program never tests it. Nothing is left behind when a copy crashes.
class NamedMutex
{
public:
    explicit NamedMutex(const QString &name);
    ~NamedMutex();
    NamedMutex(const NamedMutex &) = delete;
    NamedMutex &operator=(const NamedMutex &) = delete;

    // Whether this process holds the name (false when another copy already did).
    bool isOwner() const { return m_socket >= 0; }

private:
    int m_socket = -1;
};

} // namespace app
