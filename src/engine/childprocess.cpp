// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "childprocess.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Norvane {

void execChild(const ChildSetup &setup) noexcept
{
    // Own process group: a Ctrl-C at the terminal reaches only the parent,
    // which stops the child itself (and cleans up after it).
    ::setpgid(0, 0);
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

    // The descriptors still needed after the standard ones are wired move
    // above passedFdNumber first, so no dup2 below can overwrite them.
    int execErrorFd = setup.execErrorFd;
    int passFd = setup.passFd;
    if (execErrorFd >= 0 && execErrorFd <= passedFdNumber) {
        const int moved = ::fcntl(execErrorFd, F_DUPFD_CLOEXEC, passedFdNumber + 1);
        if (moved >= 0)
            execErrorFd = moved;
    }
    if (passFd >= 0 && passFd <= passedFdNumber) {
        passFd = ::fcntl(passFd, F_DUPFD_CLOEXEC, passedFdNumber + 1);
        if (passFd < 0) {
            const int error = errno;
            (void)::write(execErrorFd, &error, sizeof error);
            ::_exit(127);
        }
    }

    ::dup2(setup.stdinFd, STDIN_FILENO);
    ::dup2(setup.stdoutFd, STDOUT_FILENO);
    ::dup2(setup.stderrFd, STDERR_FILENO);
    // dup2 leaves the copy open across exec. The child writes its output
    // through this descriptor, so failing to hand it over fails the launch.
    if (passFd >= 0 && ::dup2(passFd, passedFdNumber) < 0) {
        const int error = errno;
        (void)::write(execErrorFd, &error, sizeof error);
        ::_exit(127);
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

} // namespace Norvane
