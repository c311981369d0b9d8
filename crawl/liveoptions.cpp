/*
 * Each setter changes one field under the mutex and then raises the generation; values() copies
 * both fields under the same mutex, so a reader never sees half of a change.
 */
#include "crawl/liveoptions.h"

namespace crawl
{

void LiveOptions::setScope(Scope scope)
{
    QMutexLocker locker(&m_mutex);
    m_values.scope = scope;
    m_generation.fetch_add(1, std::memory_order_release);
}

void LiveOptions::setRemoveAnchors(bool on)
{
    QMutexLocker locker(&m_mutex);
    m_values.removeAnchors = on;
    m_generation.fetch_add(1, std::memory_order_release);
}

LiveOptions::Values LiveOptions::values() const
{
    QMutexLocker locker(&m_mutex);
    return m_values;
}

} // namespace crawl
