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
    // Stay open across exec under their own numbers, so that the child can
    // open them as /proc/self/fd/<n>. Each must be above the standard three.
    int passFds[2] = {-1, -1};
    // Sent SIGTERM when the thread that forked it ends. A long-lived
    // worker, which outlives the thread that started it, says no and ends
    // on its own when its standard input closes.
    bool endWithParent = true;
};

// The child's side of a launch. Puts the child in its own process group,
// ties its life to the parent's (SIGTERM when the parent dies) unless told not to, restores
// every signal disposition and unblocks all signals, wires the three
// standard descriptors and keeps the passed ones open, then execs. On failure it writes
// errno to execErrorFd and exits with 127. Never returns.
//
// Only async-signal-safe calls: setpgid, prctl, getppid, sigaction,
// sigemptyset, sigprocmask, fcntl, dup2, chdir, setpriority, execv, write,
// _exit.
[[noreturn]] void execChild(const ChildSetup &setup) noexcept;

// The parent's side: blocks until the child has exec'd (the close-on-exec
// pipe closes: 0) or reported why it could not (its errno).
int awaitExec(int execFd);

// The side of a guard, forked right after a child: it joins the child's
// process group, holds nothing open, and waits. When the process that forked
// it dies, however it dies (also by SIGKILL, which leaves nothing of ours to
// clean up), the kernel tells the guard (PR_SET_PDEATHSIG), and the guard
// kills the whole group: a wrapper's real ffmpeg as well as the wrapper.
// A run that ends normally kills the group itself, the guard with it.
//
// Only async-signal-safe calls: setpgid, prctl, getppid, kill, sigaction,
// sigemptyset, sigfillset, sigdelset, sigsuspend, close_range (or close),
// _exit.
[[noreturn]] void guardGroup(pid_t group, pid_t parentPid) noexcept;

} // namespace Norvane
