#pragma once

#include <atomic>
#include <utility>

#include <QMutex>
#include <QtGlobal>

namespace crawl
{

// Which links a crawl keeps, measured against the start URL as the run began.
enum class Scope
{
    DomainNameOnly,
    SubdomainNameOnly,
    AllDomainNames,
};

// What the window's controls tell a running crawl, read for every link: the scope buttons
// and Remove # Anchors. The controls' change handlers write it on the window's thread; the
// run reads it on its own.
class LiveOptions
{
public:
    struct Values
    {
        Scope scope = Scope::AllDomainNames;
        bool removeAnchors = true;
    };

    LiveOptions() = default;
    explicit LiveOptions(Values values)
        : m_values(std::move(values))
    {
    }

    void setScope(Scope scope);
    void setRemoveAnchors(bool on);

    Values values() const;
    // Grows with every change, so a reader can keep its own copy until the next one.
    quint64 generation() const { return m_generation.load(std::memory_order_acquire); }

private:
    mutable QMutex m_mutex;
    Values m_values;
    std::atomic<quint64> m_generation{0};
};

} // namespace crawl
