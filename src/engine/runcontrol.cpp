#include "runcontrol.h"

#include <csignal>

namespace Norvane {

void RunControl::cancel()
{
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
    // A recorded child is not reaped yet, so its pid cannot have been reused.
    for (const pid_t child : m_children)
        ::kill(child, SIGTERM);
}

bool RunControl::isCancelled() const
{
    const std::lock_guard lock(m_mutex);
    return m_cancelled;
}

void RunControl::kill()
{
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
    for (const pid_t child : m_children)
        ::kill(child, SIGKILL);
}

} // namespace Norvane
