/*
 * Runs ffmpeg or another tool as a child process through fork and execv, collects its standard
 * error, and returns that text on a zero exit status or an EngineError otherwise. The constructor
 * resolves the ffmpeg executable once. Each run records its RunControl in m_active for its whole
 * duration, so cancel() and terminateAll() can reach every live child, and unregisterRun wakes
 * terminateAll through m_idle once none is left. Inside run, a close-on-exec pipe tells a failed
 * exec from a started child. Standard error is then drained with poll until the child exits, after
 * which the child is reaped.
 */
#include "ffmpegrunner.h"

#include "resourcelocator.h"
#include "runcontrol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Norvane {

namespace {

// Builds the launch-failure message from the tool as given and the strerror text for the errno
// value passed in.
QString launchFailure(const QString &tool, int error)
{
    return QStringLiteral("FFmpeg 不存在或不可执行：") + tool + u'\n'
        + QString::fromLocal8Bit(std::strerror(error));
}

// Decodes the whole buffer in one call and gives up entirely on any invalid UTF-8, returning an
// empty string rather than text with replacement characters.
QString decodeUtf8OrEmpty(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless
                                                     | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return {};
    return text;
}

// Resetting fd to -1 makes a second call a no-op, so error paths can close every pipe end without
// tracking which were opened.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Returns -1 when the build lacks the syscall number or the kernel refuses it; run then falls back
// to timed polling with waitid.
int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

// Expects a non-blocking descriptor and reads until EAGAIN, appending everything read; EINTR
// retries, while end of file or any other error sets eof.
void readAvailable(int fd, QByteArray &into, bool &eof)
{
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, n);
            continue;
        }
        if (n == 0)
            eof = true;
        else if (errno == EINTR)
            continue;
        else if (errno != EAGAIN)
            eof = true;
        return;
    }
}

} // namespace

// Uses the application's resource directory for the bundled tool, the working directory and
// impulse responses, with the fixed system directories as fallbacks.
FFmpegRunner::FFmpegRunner()
    : FFmpegRunner(applicationResourceDir(), defaultCandidateDirs())
{
}

FFmpegRunner::FFmpegRunner(const QString &resourceDir, const QStringList &candidateDirs)
    : m_resourceDir(resourceDir)
    , m_ffmpegExecutable(resolveTool(QStringLiteral("ffmpeg"), resourceDir, candidateDirs))
{
}

// May block: terminateAll waits for every running child to finish, escalating to kill after five
// seconds.
FFmpegRunner::~FFmpegRunner()
{
    terminateAll();
}

QStringList FFmpegRunner::defaultCandidateDirs()
{
    return {QStringLiteral("/usr/local/bin/"), QStringLiteral("/opt/homebrew/bin/"),
            QStringLiteral("/usr/bin/")};
}

// Looks first for a bundled copy in resourceDir, then in each candidate directory in order,
// accepting only a regular file the process may execute; entries are concatenated with name
// directly, so they must end in '/'. With nothing found the bare name is returned, and run later
// resolves it against the current directory, because execv does no PATH search.
QString FFmpegRunner::resolveTool(const QString &name, const QString &resourceDir,
                                  const QStringList &candidateDirs)
{
    const QString bundled = resourceFilePath(resourceDir, name, QString());
    if (!bundled.isEmpty())
        return bundled;
    for (const QString &dir : candidateDirs) {
        const QString candidate = dir + name;
        const QFileInfo info(candidate);
        if (info.isFile() && ::access(QFile::encodeName(candidate).constData(), X_OK) == 0)
            return candidate;
    }
    return name;
}

Outcome<QString> FFmpegRunner::runFFmpeg(const QStringList &arguments, const RunOptions &options)
{
    return run(m_ffmpegExecutable, arguments, options);
}

Outcome<QString> FFmpegRunner::run(const QString &tool, const QStringList &arguments)
{
    return run(tool, arguments, RunOptions());
}

Outcome<QString> FFmpegRunner::runFFmpeg(const QStringList &arguments)
{
    return run(m_ffmpegExecutable, arguments, RunOptions());
}

Outcome<QString> FFmpegRunner::run(const QString &tool, const QStringList &arguments,
                                   const RunOptions &options)
{
    // A caller-supplied control lets the caller cancel this run; a private one still lets
    // FFmpegRunner::cancel reach it through m_active.
    const std::shared_ptr<RunControl> control =
        options.control ? options.control : std::make_shared<RunControl>();
    const EngineError cancelledError{EngineError::cancelled, QStringLiteral("用户取消")};

    // Everything the child needs is prepared before fork: after it, only
    // async-signal-safe calls are allowed.
    const QByteArray path = QFile::encodeName(QDir::current().absoluteFilePath(tool));
    // argv[0] is the tool as given, while execv receives the absolute path.
    QList<QByteArray> argBytes;
    argBytes.reserve(arguments.size() + 1);
    argBytes.append(QFile::encodeName(tool));
    for (const QString &argument : arguments)
        argBytes.append(QFile::encodeName(argument));
    // The argv pointers point into argBytes' buffers, which stay alive in this frame until execv
    // replaces the child image.
    std::vector<char *> argv;
    for (QByteArray &bytes : argBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    const QByteArray workDir = QFile::encodeName(m_resourceDir);
    // A resource directory that is unset or not a directory leaves the child in the current
    // working directory.
    const bool changeDir = !m_resourceDir.isEmpty() && QFileInfo(m_resourceDir).isDir();
    // getpriority may legitimately return -1, so only a set errno marks failure.
    errno = 0;
    int priority = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0)
        priority = 0;
    // Example: priority 0 with niceness 10 gives 10; priority 15 with niceness 10 is clamped to
    // 19.
    const int childPriority = std::clamp(priority + options.niceness, -20, 19);
    const pid_t parentPid = ::getpid();

    int errPipe[2] = {-1, -1};
    int execPipe[2] = {-1, -1};
    // All three descriptors are close-on-exec: a successful execv closes the child's copy of the
    // exec pipe, so the parent's read sees end of file; dup2 onto 0, 1 and 2 clears the flag for
    // those copies.
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0 || ::pipe2(errPipe, O_CLOEXEC) != 0 || ::pipe2(execPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        closeFd(devNull);
        for (int &fd : errPipe)
            closeFd(fd);
        for (int &fd : execPipe)
            closeFd(fd);
        return EngineError{EngineError::launchFailed, launchFailure(tool, error)};
    }

    // Registered before the fork, so a runner-wide cancel issued while the child starts already
    // reaches this control.
    registerRun(control);
    pid_t pid = -1;
    int forkError = 0;
    {
        // The cancelled check, the fork and recording the pid share one lock on the control's
        // mutex, so the pid is in m_children before anyone else holding that mutex looks.
        const std::lock_guard lock(control->m_mutex);
        if (control->m_cancelled) {
            forkError = -1;
        } else {
            // Signals stay blocked from before fork until the child has reset
            // every handler: a SIGTERM from cancel() that lands in between
            // must kill the child, not run a handler inherited from us.
            sigset_t all, saved;
            sigfillset(&all);
            ::pthread_sigmask(SIG_SETMASK, &all, &saved);
            pid = ::fork();
            if (pid == 0) {
                // Own process group: a Ctrl-C at the terminal reaches only
                // us, and we stop the child ourselves (and clean up).
                ::setpgid(0, 0);
                ::prctl(PR_SET_PDEATHSIG, SIGTERM);
                // If the parent died before prctl, the child has been reparented and the death
                // signal will never come, so it gives up at once.
                if (::getppid() != parentPid)
                    ::_exit(127);
                struct sigaction dfl = {};
                dfl.sa_handler = SIG_DFL;
                for (int sig = 1; sig < NSIG; ++sig) {
                    if (sig != SIGKILL && sig != SIGSTOP)
                        ::sigaction(sig, &dfl, nullptr);
                }
                sigset_t none;
                sigemptyset(&none);
                ::sigprocmask(SIG_SETMASK, &none, nullptr);
                ::dup2(devNull, STDIN_FILENO);
                ::dup2(devNull, STDOUT_FILENO);
                ::dup2(errPipe[1], STDERR_FILENO);
                // A failed chdir is ignored and the tool runs in the inherited directory.
                if (changeDir)
                    (void)::chdir(workDir.constData());
                if (childPriority != priority)
                    ::setpriority(PRIO_PROCESS, 0, childPriority);
                ::execv(path.constData(), argv.data());
                // Reached only when execv failed: the errno goes to the parent over the exec pipe,
                // and _exit skips the atexit handlers and stdio buffers copied from the parent.
                const int error = errno;
                (void)::write(execPipe[1], &error, sizeof error);
                ::_exit(127);
            }
            ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
            if (pid < 0)
                forkError = errno;
            else
                control->m_children.push_back(pid);
        }
    }
    // Closing the parent's copies of the write ends is what lets end of file arrive once the child
    // and its descendants close theirs.
    closeFd(devNull);
    closeFd(errPipe[1]);
    closeFd(execPipe[1]);

    // Removes the pid before reaping, so a cancel cannot signal a pid the kernel may reuse.
    auto forget = [&] {
        const std::lock_guard lock(control->m_mutex);
        std::erase(control->m_children, pid);
    };

    // Covers both a failed fork and a cancel seen before forking; the -1 marker cannot clash with
    // an errno, which is always positive.
    if (pid < 0) {
        closeFd(errPipe[0]);
        closeFd(execPipe[0]);
        unregisterRun(control);
        if (forkError == -1)
            return cancelledError;
        return EngineError{EngineError::launchFailed, launchFailure(tool, forkError)};
    }

    // Blocks until execv succeeds, when the close-on-exec write end closes and read returns 0, or
    // until the child sends a full int errno.
    int execError = 0;
    ssize_t got;
    do {
        got = ::read(execPipe[0], &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    closeFd(execPipe[0]);
    if (got == static_cast<ssize_t>(sizeof execError)) {
        forget();
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        closeFd(errPipe[0]);
        unregisterRun(control);
        return EngineError{EngineError::launchFailed, launchFailure(tool, execError)};
    }

    // Drain standard error while the child runs; a grandchild that keeps the
    // pipe open must not hold us once the child itself has exited.
    ::fcntl(errPipe[0], F_SETFL, ::fcntl(errPipe[0], F_GETFL) | O_NONBLOCK);
    // The pidfd turns readable when the child exits, so the loop ends even if a grandchild still
    // holds the stderr pipe open.
    int pidFd = openPidFd(pid);
    QByteArray errorBytes;
    bool eof = false;
    bool exited = false;
    while (!eof && !exited) {
        pollfd fds[2] = {{errPipe[0], POLLIN, 0}, {pidFd, POLLIN, 0}};
        // With a pidfd, poll waits indefinitely; without one, it wakes every 100 ms so waitid can
        // check for exit.
        const int ready = ::poll(fds, pidFd >= 0 ? 2 : 1, pidFd >= 0 ? -1 : 100);
        // Any poll error other than EINTR leaves the loop, and waitpid below still waits for the
        // child.
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[0].revents)
            readAvailable(errPipe[0], errorBytes, eof);
        if (pidFd >= 0 ? (fds[1].revents != 0) : false)
            exited = true;
        if (pidFd < 0 && ready == 0) {
            siginfo_t info = {};
            // WNOWAIT leaves the child unreaped, so its pid cannot be reused while cancel may
            // still signal it.
            if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                exited = true;
        }
    }
    // One last non-blocking drain picks up output written just before exit; EAGAIN ends it even
    // while a grandchild keeps the pipe open.
    if (!eof)
        readAvailable(errPipe[0], errorBytes, eof);
    closeFd(pidFd);
    closeFd(errPipe[0]);

    // Not reaped yet, so a cancel until here still addresses the right pid.
    forget();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Read after reaping, so a cancel wins over the exit status even if the child finished on its
    // own.
    const bool cancelled = control->isCancelled();
    unregisterRun(control);

    const QString text = decodeUtf8OrEmpty(errorBytes);
    if (cancelled)
        return cancelledError;
    // The result is the exit status, or the signal number for a child ended by a signal: SIGKILL
    // gives 9.
    int code = 0;
    if (WIFEXITED(status))
        code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        code = WTERMSIG(status);
    // On success the caller gets standard error, where ffmpeg prints its reports, such as
    // loudnorm's JSON.
    if (code == 0)
        return text;
    return EngineError{code, QStringLiteral("FFmpeg 报告错误：") + u'\n' + text};
}

// Forwards to each registered control; what a control then does to its children is up to
// RunControl.
void FFmpegRunner::cancel()
{
    const std::lock_guard lock(m_mutex);
    for (const auto &control : m_active)
        control->cancel();
}

// wait_for releases m_mutex while waiting, so finishing runs can unregister; after five seconds
// each remaining control is killed and the wait continues without a limit.
void FFmpegRunner::terminateAll()
{
    using namespace std::chrono_literals;
    std::unique_lock lock(m_mutex);
    for (const auto &control : m_active)
        control->cancel();
    if (!m_idle.wait_for(lock, 5s, [this] { return m_active.empty(); })) {
        for (const auto &control : m_active)
            control->kill();
        m_idle.wait(lock, [this] { return m_active.empty(); });
    }
}

void FFmpegRunner::registerRun(const std::shared_ptr<RunControl> &control)
{
    const std::lock_guard lock(m_mutex);
    m_active.push_back(control);
}

// Erases one matching entry, so a control registered by two concurrent runs stays until both have
// unregistered.
void FFmpegRunner::unregisterRun(const std::shared_ptr<RunControl> &control)
{
    const std::lock_guard lock(m_mutex);
    const auto it = std::find(m_active.begin(), m_active.end(), control);
    if (it != m_active.end())
        m_active.erase(it);
    if (m_active.empty())
        m_idle.notify_all();
}

} // namespace Norvane
