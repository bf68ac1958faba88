// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "childprocess.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Norvane {

void execChild(const ChildSetup &setup) noexcept
{
    // Own process group: a Ctrl-C at the terminal reaches only the parent,
    // which stops the child itself (and cleans up after it).
    ::setpgid(0, 0);
    if (setup.endWithParent)
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before prctl took effect.
    if (::getppid() != setup.parentPid)
        ::_exit(127);

    // The parent forked with every signal blocked; handlers it installed
    // must not run here, so reset them before unblocking.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &dfl, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    // The error pipe moves above the standard three, where no dup2 below
    // can overwrite it; a passed descriptor among them cannot keep its
    // number, so the launch fails.
    int execErrorFd = setup.execErrorFd;
    if (execErrorFd >= 0 && execErrorFd <= STDERR_FILENO) {
        const int moved = ::fcntl(execErrorFd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (moved >= 0)
            execErrorFd = moved;
    }
    for (const int passFd : setup.passFds) {
        if (passFd >= 0 && passFd <= STDERR_FILENO) {
            const int error = EBADF;
            (void)::write(execErrorFd, &error, sizeof error);
            ::_exit(127);
        }
    }

    ::dup2(setup.stdinFd, STDIN_FILENO);
    ::dup2(setup.stdoutFd, STDOUT_FILENO);
    ::dup2(setup.stderrFd, STDERR_FILENO);
    // The child reads and writes through these, so failing to hand one over
    // fails the launch.
    for (const int passFd : setup.passFds) {
        if (passFd >= 0 && ::fcntl(passFd, F_SETFD, 0) < 0) {
            const int error = errno;
            (void)::write(execErrorFd, &error, sizeof error);
            ::_exit(127);
        }
    }
    if (setup.workDir)
        (void)::chdir(setup.workDir);
    if (setup.changePriority)
        ::setpriority(PRIO_PROCESS, 0, setup.priority);

    ::execv(setup.path, setup.argv);
    const int error = errno;
    (void)::write(execErrorFd, &error, sizeof error);
    ::_exit(127);
}

namespace {

void killOwnGroup(int) noexcept
{
    ::kill(0, SIGKILL);
}

} // namespace

void guardGroup(pid_t group, pid_t parentPid) noexcept
{
    // Every signal is still blocked, as the parent forked.
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 0U, ~0U, 0U) != 0)
#endif
        for (int fd = 0; fd < 4096; ++fd)
            ::close(fd);
    if (::setpgid(0, group) != 0)
        ::_exit(0);
    struct sigaction act = {};
    act.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP)
            ::sigaction(sig, &act, nullptr);
    }
    act.sa_handler = killOwnGroup;
    sigfillset(&act.sa_mask);
    ::sigaction(SIGHUP, &act, nullptr);
    ::prctl(PR_SET_PDEATHSIG, SIGHUP);
    // The parent may have died before prctl took effect.
    if (::getppid() != parentPid)
        killOwnGroup(0);
    // A stop of the group (SIGTERM, SIGKILL) ends the guard as well.
    sigset_t waitFor;
    sigfillset(&waitFor);
    sigdelset(&waitFor, SIGHUP);
    sigdelset(&waitFor, SIGTERM);
    sigdelset(&waitFor, SIGINT);
    for (;;)
        ::sigsuspend(&waitFor);
}

int awaitExec(int execFd)
{
    int execError = 0;
    ssize_t got;
    do {
        got = ::read(execFd, &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof execError) ? execError : 0;
}

} // namespace Norvane
