#pragma once

#include <sys/types.h>

#include <mutex>
#include <vector>

namespace Norvane {

// The cancellation scope of one job: the children its runs have started and
// whether it was cancelled. A job's runs share one control, so a cancel that
// lands between two of its runs still stops the job; a cancel is never
// cleared by a later run. Thread-safe.
class RunControl
{
public:
    RunControl() = default;
    RunControl(const RunControl &) = delete;
    RunControl &operator=(const RunControl &) = delete;

    // Marks the job cancelled and asks its running children to terminate.
    void cancel();
    bool isCancelled() const;

private:
    friend class FFmpegRunner;

    // Forcefully ends the running children (used when the owner goes away).
    void kill();

    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    std::vector<pid_t> m_children;
};

} // namespace Norvane
