// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "runcontrol.h"

#include "jobprogress.h"

#include <algorithm>
#include <csignal>
#include <thread>

namespace Norvane {

void RunControl::signalGroup(pid_t child, int signal)
{
    // The child leads its group from its first instruction on (the runner
    // also sets it from our side right after fork), so the group exists;
    // the direct signal covers the instant before either setpgid ran.
    if (::kill(-child, signal) != 0)
        ::kill(child, signal);
}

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
    // A recorded child is not reaped yet, so its pid, which is also its
    // process group's id, cannot have been reused. The whole group is
    // signalled: ffmpeg may be a wrapper script that runs the real one as
    // its own child.
    for (const pid_t child : m_children)
        signalGroup(child, SIGTERM);
    if (!m_children.empty() && !m_killScheduled) {
        m_killScheduled = true;
        killLater();
    }
    for (RunControl *job : m_jobs)
        job->cancel();
}

void RunControl::killLater()
{
    // The watcher holds the control, so it outlives neither its children nor
    // a control whose owner went away; it ends as soon as the children do.
    std::shared_ptr<RunControl> self = weak_from_this().lock();
    if (!self)
        return;
    std::thread([self = std::move(self)] {
        std::unique_lock lock(self->m_mutex);
        if (!self->m_childrenGone.wait_for(lock, killDelay, [&] { return self->m_children.empty(); })) {
            for (const pid_t child : self->m_children)
                signalGroup(child, SIGKILL);
        }
    }).detach();
}

void RunControl::kill()
{
    const std::lock_guard lock(m_mutex);
    m_cancelled = true;
    for (const pid_t child : m_children)
        signalGroup(child, SIGKILL);
    for (RunControl *job : m_jobs)
        job->kill();
}

bool RunControl::isCancelled() const
{
    const std::lock_guard lock(m_mutex);
    return m_cancelled;
}

} // namespace Norvane
