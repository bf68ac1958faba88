// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/engineerror.h"

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace Norvane {

class RunControl;
struct ChildSetup;

// Starts every child process of the system: finds ffmpeg once, runs a tool
// with an argument vector (no shell), blocks until it exits and hands back
// its standard error. Runs may overlap; each has its own child record and
// cancel flag (a RunControl), so a cancel reaches only the runs meant.
// Each child leads a process group of its own; a stop signals the whole
// group, and what the child leaves running in it is killed once it exits,
// so nothing a wrapper script started outlives its run.
class FFmpegRunner
{
public:
    struct RunOptions
    {
        // Added to the caller's nice value for the child (0: unchanged).
        int niceness = 0;
        // The job this run belongs to; a fresh control when empty.
        std::shared_ptr<RunControl> control;
        // The child's standard output goes here instead of /dev/null.
        int standardOutput = -1;
        // Left open in the child under the same number, which it can open
        // as passedDescriptorPath(n) (a file with no name, for example).
        // Both must be above the standard three.
        int passedDescriptor = -1;
        // A second one, the same way (the input a job holds open).
        int inputDescriptor = -1;
    };

    // Where the tools are looked for: a program named by the variable
    // first (NORVANE_FFMPEG, NORVANE_FFPROBE), then one shipped in the
    // resource folder, then the folders of the search path in order.
    struct Lookup
    {
        QString ffmpegOverride;
        QString ffprobeOverride;
        QStringList searchPath;
        // A child that writes nothing to its standard error for this long
        // (ffmpeg prints its progress twice a second while it works) is
        // stopped as hung. Five minutes: longer than a network file system
        // waits on its own before it gives up on a server (NFS over TCP:
        // 3 tries of 60 s; SMB: two missed 60 s echoes), so a slow or
        // briefly lost disk is waited for, and a hung child (a read that
        // never returns, a wrapper that sleeps) still ends its file.
        std::chrono::milliseconds stallLimit = defaultStallLimit;

        // From this process's environment: the two variables, PATH and
        // NORVANE_STALL_SECONDS (the stall limit, in seconds).
        static Lookup fromEnvironment();
    };
    static constexpr std::chrono::milliseconds defaultStallLimit = std::chrono::minutes(5);

    // Resources from applicationResourceDir(), tools from the environment.
    FFmpegRunner();
    FFmpegRunner(const QString &resourceDir, const Lookup &lookup);
    // Terminates and reaps every child still running.
    ~FFmpegRunner();

    FFmpegRunner(const FFmpegRunner &) = delete;
    FFmpegRunner &operator=(const FFmpegRunner &) = delete;

    // The override if set (a bare name looked up in the search path first),
    // else the resource <dir>/<name> if present (even
    // without execute permission: it then fails to start and says so),
    // else the first executable <folder>/<name> of the search path, else
    // name (which then fails to start).
    static QString resolveTool(const QString &name, const QString &override, const QString &resourceDir,
                               const QStringList &searchPath);

    QString ffmpegExecutable() const { return m_ffmpegExecutable; }
    // ffprobe next to the resolved ffmpeg, else resolved like ffmpeg.
    QString ffprobeExecutable() const { return m_ffprobeExecutable; }
    QString resourceDir() const { return m_resourceDir; }

    // The child's name for a descriptor of RunOptions.
    static QByteArray passedDescriptorPath(int descriptor);

    // Child with stdin (and stdout unless RunOptions names a descriptor) on
    // /dev/null, cwd = the resource folder.
    // Returns the child's standard error (bytes that are not UTF-8 become
    // U+FFFD), or an error: ffmpegMissing (could not start), cancelled, or
    // ffmpegFailed with the exit status or the signal and the whole log
    // (also for a child stopped after the stall limit, which says so).
    Outcome<QString> run(const QString &tool, const QStringList &arguments, const RunOptions &options);
    Outcome<QString> run(const QString &tool, const QStringList &arguments);
    // Arguments as the bytes the child gets (file names need not be UTF-8);
    // the QStringList forms encode theirs as UTF-8.
    Outcome<QString> runBytes(const QString &tool, const QList<QByteArray> &arguments, const RunOptions &options);
    Outcome<QString> runFFmpegBytes(const QList<QByteArray> &arguments, const RunOptions &options);
    Outcome<QString> runFFmpeg(const QStringList &arguments, const RunOptions &options);
    Outcome<QString> runFFmpeg(const QStringList &arguments);

    // Cancels every run in flight now; later runs are unaffected.
    void cancel();

    // Cancels every run in flight and waits until all have reaped their
    // children (SIGKILL after a grace period).
    void terminateAll();

private:
    // Forks the child of setup under the control's lock; the pid, or -1
    // with the errno (or a cancelled launch) in *forkError.
    // Also forks the child's guard (see guardGroup()), *guard its pid or -1.
    static pid_t spawn(RunControl &control, const ChildSetup &setup, int *forkError, pid_t *guard);
    // The child is about to be reaped: cancels must no longer signal it.
    static void forget(RunControl &control, pid_t pid);

    void registerRun(const std::shared_ptr<RunControl> &control);
    void unregisterRun(const std::shared_ptr<RunControl> &control);

    QString m_resourceDir;
    QString m_ffmpegExecutable;
    QString m_ffprobeExecutable;
    std::chrono::milliseconds m_stallLimit;
    bool m_ffmpegOverridden = false;
    bool m_ffprobeOverridden = false;

    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::vector<std::shared_ptr<RunControl>> m_active;
};

} // namespace Norvane
