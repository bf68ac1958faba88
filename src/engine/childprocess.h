// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <sys/types.h>

namespace Norvane {

// What a child needs between fork and exec, all prepared by the parent
// before it forks: after fork only async-signal-safe calls are allowed, so
// nothing here allocates or takes a lock.
struct ChildSetup
{
    const char *path = nullptr;       // the executable, absolute or relative to the parent's cwd
    char *const *argv = nullptr;      // null-terminated
    int stdinFd = -1;                 // becomes fd 0
    int stdoutFd = -1;                // becomes fd 1
    int stderrFd = -1;                // becomes fd 2
    const char *workDir = nullptr;    // chdir here when not null
    bool changePriority = false;
    int priority = 0;                 // nice value when changePriority
    pid_t parentPid = 0;              // the forking process
    int execErrorFd = -1;             // receives errno when exec fails (close-on-exec)
    int passFd = -1;                  // becomes fd passedFdNumber, open across exec
};

// The number under which the child finds ChildSetup::passFd, so that it can
// open it as /proc/self/fd/<n>. Well above what a child's own first opens
// get, so a descriptor that failed to arrive is never confused with one the
// child opened itself.
inline constexpr int passedFdNumber = 100;

// The child's side of a launch. Puts the child in its own process group,
// ties its life to the parent's (SIGTERM when the parent dies), restores
// every signal disposition and unblocks all signals, wires the three
// standard descriptors and the passed one, then execs. On failure it writes
// errno to execErrorFd and exits with 127. Never returns.
//
// Only async-signal-safe calls: setpgid, prctl, getppid, sigaction,
// sigemptyset, sigprocmask, fcntl, dup2, chdir, setpriority, execv, write,
// _exit.
[[noreturn]] void execChild(const ChildSetup &setup) noexcept;

} // namespace Norvane
