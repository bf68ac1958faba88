#include "childprocess.h"

#include <cerrno>
#include <csignal>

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

    ::dup2(setup.stdinFd, STDIN_FILENO);
    ::dup2(setup.stdoutFd, STDOUT_FILENO);
    ::dup2(setup.stderrFd, STDERR_FILENO);
    if (setup.workDir)
        (void)::chdir(setup.workDir);
    if (setup.changePriority)
        ::setpriority(PRIO_PROCESS, 0, setup.priority);

    ::execv(setup.path, setup.argv);
    const int error = errno;
    (void)::write(setup.execErrorFd, &error, sizeof error);
    ::_exit(127);
}

} // namespace Norvane
