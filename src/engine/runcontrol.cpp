#include "runcontrol.h"

#include "jobprogress.h"

#include <algorithm>
#include <csignal>

namespace Norvane {

RunControl::RunControl(std::shared_ptr<RunControl> parent, std::shared_ptr<JobProgress> progress)
    : m_parent(std::move(parent))
    , m_progress(std::move(progress))
{
    if (!m_parent)
        return;
    const std::lock_guard lock(m_parent->m_mutex);
    m_cancelled = m_parent->m_cancelled;
    m_parent->m_jobs.push_back(this);
}

RunControl::~RunControl()
{
    if (!m_parent)
        return;
    const std::lock_guard lock(m_parent->m_mutex);
    std::erase(m_parent->m_jobs, this);
}

void RunControl::cancel()
{
    // Parent before job, always: the job's constructor and destructor take
    // only the parent's lock.
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
    // A recorded child is not reaped yet, so its pid cannot have been reused.
    for (const pid_t child : m_children)
        ::kill(child, SIGTERM);
    for (RunControl *job : m_jobs)
        job->cancel();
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
    for (RunControl *job : m_jobs)
        job->kill();
}

} // namespace Norvane
