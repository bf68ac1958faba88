// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace Norvane {

class JobProgress;

// The cancellation scope of one job: the children its runs have started and
// whether it was cancelled. A job's runs share one control, so a cancel that
// lands between two of its runs still stops the job; a cancel is never
// cleared by a later run. Thread-safe.
//
// A job of a batch gets a control of its own under the batch's control: a
// cancel of the batch reaches every job in it, also one whose control is
// made after the cancel. Such a job may also carry its progress, which the
// runner feeds from ffmpeg's standard error.
//
// Made with std::make_shared (the runner's API hands controls around as
// shared pointers).
class RunControl : public std::enable_shared_from_this<RunControl>
{
public:
    // How long a child may take to end after SIGTERM before it gets SIGKILL.
    // ffmpeg finishes its file promptly on SIGTERM, but not while a read
    // blocks (a FIFO whose writer has stalled): its handler only sets a flag.
    static constexpr std::chrono::seconds killDelay{5};

    RunControl() = default;
    explicit RunControl(std::shared_ptr<RunControl> parent, std::shared_ptr<JobProgress> progress = {});
    ~RunControl();
    RunControl(const RunControl &) = delete;
    RunControl &operator=(const RunControl &) = delete;

    // Marks the job cancelled and asks its running children, each with its
    // whole process group, to terminate; those still running killDelay
    // later are killed, group and all.
    void cancel();
    // Marks the job cancelled and kills its running children now.
    void kill();
    bool isCancelled() const;

    // The job's progress, or null when nobody follows it.
    JobProgress *progress() const { return m_progress.get(); }

    // Sends signal to the process group that child leads, or to child alone
    // while it has none yet.
    static void signalGroup(pid_t child, int signal);

private:
    friend class FFmpegRunner;

    void killLater();

    mutable std::mutex m_mutex;
    std::condition_variable m_childrenGone;
    bool m_cancelled = false;
    bool m_killScheduled = false;
    std::vector<pid_t> m_children;

    const std::shared_ptr<RunControl> m_parent;
    const std::shared_ptr<JobProgress> m_progress;
    // Controls made under this one and still alive; each removes itself (under
    // our lock) before it goes, so a cancel never reaches a dead one.
    std::vector<RunControl *> m_jobs;
};

} // namespace Norvane
