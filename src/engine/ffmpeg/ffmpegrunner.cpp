// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ffmpegrunner.h"

#include "childprocess.h"
#include "engine/base/enginelog.h"
#include "engine/base/jobprogress.h"
#include "engine/base/resourcelocator.h"
#include "engine/base/runcontrol.h"
#include "logcompactor.h"
#include "model/l10n.h"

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
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Norvane {

namespace {

EngineError launchFailure(const QString &tool, int error)
{
    return EngineError::make(EngineError::Kind::ffmpegMissing,
                             tool + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
}

// The message of a tool that could not be started names that tool, and
// the variable that chose it when one did.
EngineError launchFailure(const QString &tool, int error, bool isProbe, bool overridden)
{
    EngineError failure = launchFailure(tool, error);
    if (!isProbe && !overridden)
        return failure;
    const QString key = isProbe ? (overridden ? QStringLiteral("Error_FFprobeOverrideMissing")
                                              : QStringLiteral("Error_FFprobeMissing"))
                                : QStringLiteral("Error_FFmpegOverrideMissing");
    failure.message = L10n::t(key).replace(QStringLiteral("{cause}"),
                                           tool + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
    return failure;
}

// ffmpeg echoes file names, which need not be UTF-8: bytes that are not
// become U+FFFD instead of costing the whole text (and with it the
// loudnorm report of a file with such a name).
QString decodeUtf8Lossily(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless
                                                     | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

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

EngineError cancelledError()
{
    return EngineError::make(EngineError::Kind::cancelled);
}

// spawn()'s answer when the job was cancelled before the child started.
constexpr int cancelledLaunch = -1;

// The argument vector, working folder and priority of one launch, turned
// into the bytes that the child's exec needs.
struct LaunchPlan
{
    LaunchPlan(const QString &tool, const QList<QByteArray> &arguments, const QString &resourceDir, int niceness)
        : path(QFile::encodeName(QDir::current().absoluteFilePath(tool)))
        , workDir(QFile::encodeName(resourceDir))
        , changeDir(!resourceDir.isEmpty() && QFileInfo(resourceDir).isDir())
    {
        argBytes.reserve(arguments.size() + 1);
        argBytes.append(QFile::encodeName(tool));
        argBytes.append(arguments);
        for (QByteArray &bytes : argBytes)
            argv.push_back(bytes.data());
        argv.push_back(nullptr);

        errno = 0;
        priority = ::getpriority(PRIO_PROCESS, 0);
        if (errno != 0)
            priority = 0;
        childPriority = std::clamp(priority + niceness, -20, 19);
    }

    QByteArray path;
    QList<QByteArray> argBytes;
    std::vector<char *> argv;
    QByteArray workDir;
    bool changeDir;
    int priority = 0;
    int childPriority = 0;
};

// The descriptors of one launch: /dev/null for stdin and stdout, the
// standard-error pipe and the pipe that reports a failed exec. All are
// close-on-exec; the destructor closes whatever is still open.
struct ChildPipes
{
    int devNull = -1;
    int errRead = -1;
    int errWrite = -1;
    int execRead = -1;
    int execWrite = -1;

    ChildPipes() = default;
    ChildPipes(const ChildPipes &) = delete;
    ChildPipes &operator=(const ChildPipes &) = delete;
    ~ChildPipes()
    {
        for (int *fd : {&devNull, &errRead, &errWrite, &execRead, &execWrite})
            closeFd(*fd);
    }

    // 0, or the errno of the failure.
    int open()
    {
        int err[2] = {-1, -1};
        int exec[2] = {-1, -1};
        devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (devNull < 0)
            return errno;
        if (::pipe2(err, O_CLOEXEC) != 0)
            return errno;
        errRead = err[0];
        errWrite = err[1];
        if (::pipe2(exec, O_CLOEXEC) != 0)
            return errno;
        execRead = exec[0];
        execWrite = exec[1];
        return 0;
    }

    // After fork: the parent keeps only the reading ends.
    void closeChildEnds()
    {
        closeFd(devNull);
        closeFd(errWrite);
        closeFd(execWrite);
    }
};

// Hands the complete lines of bytes on to progress and to the log kept
// (ffmpeg ends its statistics lines with '\r', the others with '\n'), and
// drops them from bytes: what is kept stays small however long the run.
void feedLines(QByteArray &bytes, qsizetype *scanned, JobProgress *progress, LogCompactor &log)
{
    qsizetype lineStart = 0;
    for (qsizetype i = *scanned; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c == '\n' || c == '\r') {
            const QByteArrayView line = QByteArrayView(bytes).sliced(lineStart, i - lineStart);
            if (progress)
                progress->addLine(line);
            log.addLine(line, c);
            lineStart = i + 1;
        }
    }
    bytes.remove(0, lineStart);
    *scanned = bytes.size();
}

// Reads the child's standard error while it runs, so it never blocks on a
// full pipe, and passes its lines on to progress as they come. Returns at
// end of stream or when the child has exited: a grandchild that keeps the
// pipe open must not hold us. A child that writes nothing for stallLimit
// has its group killed; *stalled then says so.
QByteArray drainUntilExit(int errFd, pid_t pid, JobProgress *progress, std::chrono::milliseconds stallLimit,
                          bool *stalled)
{
    using Clock = std::chrono::steady_clock;
    ::fcntl(errFd, F_SETFL, ::fcntl(errFd, F_GETFL) | O_NONBLOCK);
    int pidFd = openPidFd(pid);
    QByteArray bytes;
    LogCompactor log;
    qsizetype scanned = 0;
    bool eof = false;
    bool exited = false;
    Clock::time_point lastHeard = Clock::now();
    while (!eof && !exited) {
        int timeout = pidFd >= 0 ? -1 : 100;
        if (!*stalled && stallLimit.count() > 0) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(lastHeard + stallLimit - Clock::now());
            const int leftMs = int(std::clamp<qint64>(left.count(), 0, 60000));
            timeout = timeout < 0 ? leftMs : std::min(timeout, leftMs);
        }
        pollfd fds[2] = {{errFd, POLLIN, 0}, {pidFd, POLLIN, 0}};
        const int ready = ::poll(fds, pidFd >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[0].revents) {
            const qsizetype before = bytes.size();
            readAvailable(errFd, bytes, eof);
            if (bytes.size() > before)
                lastHeard = Clock::now();
            feedLines(bytes, &scanned, progress, log);
        }
        if (pidFd >= 0 && fds[1].revents != 0)
            exited = true;
        if (pidFd < 0 && ready == 0) {
            siginfo_t info = {};
            if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
                exited = true;
        }
        if (!exited && !*stalled && stallLimit.count() > 0 && Clock::now() - lastHeard >= stallLimit) {
            // Not reaped yet, so the group's id is still this child's.
            *stalled = true;
            ::kill(-pid, SIGKILL);
        }
    }
    if (!eof)
        readAvailable(errFd, bytes, eof);
    feedLines(bytes, &scanned, progress, log);
    closeFd(pidFd);
    return log.finish(bytes);
}

// Waits until the child has exited, leaving it to be reaped.
void awaitExitUnreaped(pid_t pid)
{
    siginfo_t info = {};
    while (::waitid(P_PID, pid, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
}

// Waits for the child and returns its wait status.
int reap(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// A child stopped because it wrote nothing for the stall limit.
EngineError stalledError(std::chrono::milliseconds limit, const QByteArray &errorBytes)
{
    EngineError error = EngineError::make(EngineError::Kind::ffmpegFailed);
    error.message = L10n::tf(QStringLiteral("Error_FFmpegStalled"), {qint64((limit.count() + 999) / 1000)});
    error.signal = SIGKILL;
    error.log = decodeUtf8Lossily(errorBytes);
    return error;
}

// A cancel wins over every exit status; otherwise 0 gives the standard
// error text and anything else an error with it.
Outcome<QString> outcomeOf(int status, bool cancelled, const QByteArray &errorBytes)
{
    if (cancelled)
        return cancelledError();
    const QString text = decodeUtf8Lossily(errorBytes);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return text;
    EngineError error;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) {
        // The file grew past the limit set for this session (ulimit -f).
        error = EngineError::make(EngineError::Kind::outputNotWritable);
        error.message = L10n::t(QStringLiteral("Error_FileSizeLimit"));
        error.signal = SIGXFSZ;
    } else if (WIFSIGNALED(status)) {
        error = EngineError::make(EngineError::Kind::ffmpegFailed, QStringLiteral("signal %1").arg(WTERMSIG(status)));
        error.signal = WTERMSIG(status);
    } else {
        error = EngineError::make(EngineError::Kind::ffmpegFailed, EngineError::causeOf(text));
        error.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    error.log = text;
    return error;
}

} // namespace

FFmpegRunner::Lookup FFmpegRunner::Lookup::fromEnvironment()
{
    Lookup lookup;
    lookup.ffmpegOverride = qEnvironmentVariable("NORVANE_FFMPEG");
    lookup.ffprobeOverride = qEnvironmentVariable("NORVANE_FFPROBE");
    // Empty entries would mean the working folder: not a place to run
    // programs from.
    lookup.searchPath = qEnvironmentVariable("PATH").split(u':', Qt::SkipEmptyParts);
    bool isNumber = false;
    const double stallSeconds = qEnvironmentVariable("NORVANE_STALL_SECONDS").toDouble(&isNumber);
    if (isNumber && stallSeconds > 0.0 && stallSeconds < 1e7)
        lookup.stallLimit = std::chrono::milliseconds(qint64(stallSeconds * 1000.0));
    return lookup;
}

FFmpegRunner::FFmpegRunner()
    : FFmpegRunner(applicationResourceDir(), Lookup::fromEnvironment())
{
}

FFmpegRunner::FFmpegRunner(const QString &resourceDir, const Lookup &lookup)
    : m_resourceDir(resourceDir)
    , m_ffmpegExecutable(resolveTool(QStringLiteral("ffmpeg"), lookup.ffmpegOverride, resourceDir, lookup.searchPath))
    , m_stallLimit(lookup.stallLimit)
    , m_ffmpegOverridden(!lookup.ffmpegOverride.isEmpty())
    , m_ffprobeOverridden(!lookup.ffprobeOverride.isEmpty())
{
    // The ffprobe of the same build as the ffmpeg we run, when it has one.
    const QFileInfo ffmpeg(m_ffmpegExecutable);
    const QString sibling = ffmpeg.dir().filePath(QStringLiteral("ffprobe"));
    if (!lookup.ffprobeOverride.isEmpty())
        m_ffprobeExecutable = lookup.ffprobeOverride;
    else if (m_ffmpegExecutable.contains(u'/') && QFileInfo(sibling).isFile()
             && ::access(QFile::encodeName(sibling).constData(), X_OK) == 0)
        m_ffprobeExecutable = sibling;
    else
        m_ffprobeExecutable = resolveTool(QStringLiteral("ffprobe"), QString(), resourceDir, lookup.searchPath);
}

QByteArray FFmpegRunner::passedDescriptorPath(int descriptor)
{
    return QByteArrayLiteral("/proc/self/fd/") + QByteArray::number(descriptor);
}

FFmpegRunner::~FFmpegRunner()
{
    terminateAll();
}

QString FFmpegRunner::resolveTool(const QString &name, const QString &override, const QString &resourceDir,
                                  const QStringList &searchPath)
{
    // A program named on purpose is used as named, also when it is missing:
    // its launch then fails and says which one, instead of another ffmpeg
    // running silently.
    if (!override.isEmpty() && override.contains(u'/'))
        return override;
    // A bare name (NORVANE_FFMPEG=ffmpeg) is looked up as a shell would.
    if (!override.isEmpty()) {
        for (const QString &dir : searchPath) {
            const QString candidate = QDir(dir).filePath(override);
            if (QFileInfo(candidate).isFile() && ::access(QFile::encodeName(candidate).constData(), X_OK) == 0)
                return candidate;
        }
        return override;
    }
    const QString bundled = resourceFilePath(resourceDir, name, QString());
    if (!bundled.isEmpty())
        return bundled;
    for (const QString &dir : searchPath) {
        const QString candidate = QDir(dir).filePath(name);
        const QFileInfo info(candidate);
        if (info.isFile() && ::access(QFile::encodeName(candidate).constData(), X_OK) == 0)
            return candidate;
    }
    return name;
}

namespace {

// ffmpeg runs a filter graph on as many threads as there are cores. Audio
// filters gain nothing from that, and the threads' hand-overs cost about
// 40 % more CPU per pass (most of it in the kernel) with identical output.
// The pool already keeps every core busy with one file each.
const QList<QByteArray> filterThreadOptions{QByteArrayLiteral("-filter_threads"), QByteArrayLiteral("1"),
                                            QByteArrayLiteral("-filter_complex_threads"), QByteArrayLiteral("1")};

QStringList withFilterThreads(const QStringList &arguments)
{
    QStringList all;
    for (const QByteArray &option : filterThreadOptions)
        all += QString::fromLatin1(option);
    return all + arguments;
}

} // namespace

Outcome<QString> FFmpegRunner::runFFmpeg(const QStringList &arguments, const RunOptions &options)
{
    return run(m_ffmpegExecutable, withFilterThreads(arguments), options);
}

Outcome<QString> FFmpegRunner::run(const QString &tool, const QStringList &arguments)
{
    return run(tool, arguments, RunOptions());
}

Outcome<QString> FFmpegRunner::runFFmpeg(const QStringList &arguments)
{
    return run(m_ffmpegExecutable, withFilterThreads(arguments), RunOptions());
}

Outcome<QString> FFmpegRunner::runFFmpegBytes(const QList<QByteArray> &arguments, const RunOptions &options)
{
    return runBytes(m_ffmpegExecutable, filterThreadOptions + arguments, options);
}

Outcome<QString> FFmpegRunner::run(const QString &tool, const QStringList &arguments,
                                   const RunOptions &options)
{
    QList<QByteArray> bytes;
    bytes.reserve(arguments.size());
    for (const QString &argument : arguments)
        bytes.append(argument.toUtf8());
    return runBytes(tool, bytes, options);
}

Outcome<QString> FFmpegRunner::runBytes(const QString &tool, const QList<QByteArray> &arguments,
                                        const RunOptions &options)
{
    const std::shared_ptr<RunControl> control =
        options.control ? options.control : std::make_shared<RunControl>();

    const bool isProbe = tool == m_ffprobeExecutable && tool != m_ffmpegExecutable;
    const bool overridden = isProbe ? m_ffprobeOverridden : tool == m_ffmpegExecutable && m_ffmpegOverridden;
    LaunchPlan plan(tool, arguments, m_resourceDir, options.niceness);
    qCDebug(lcEngine).noquote() << "run:" << shellQuoted(plan.argBytes);
    ChildPipes pipes;
    if (const int error = pipes.open(); error != 0)
        return launchFailure(tool, error, isProbe, overridden);

    ChildSetup setup;
    setup.path = plan.path.constData();
    setup.argv = plan.argv.data();
    setup.stdinFd = pipes.devNull;
    setup.stdoutFd = options.standardOutput >= 0 ? options.standardOutput : pipes.devNull;
    setup.stderrFd = pipes.errWrite;
    setup.workDir = plan.changeDir ? plan.workDir.constData() : nullptr;
    setup.changePriority = plan.childPriority != plan.priority;
    setup.priority = plan.childPriority;
    setup.parentPid = ::getpid();
    setup.execErrorFd = pipes.execWrite;
    setup.passFds[0] = options.passedDescriptor;
    setup.passFds[1] = options.inputDescriptor;

    registerRun(control);
    int forkError = 0;
    pid_t guard = -1;
    const pid_t pid = spawn(*control, setup, &forkError, &guard);
    pipes.closeChildEnds();
    if (pid < 0) {
        unregisterRun(control);
        if (forkError == cancelledLaunch)
            return cancelledError();
        return launchFailure(tool, forkError, isProbe, overridden);
    }

    // The guard goes with its group; its pid is only ever ours to reap.
    const auto endGuard = [guard] {
        if (guard > 0) {
            ::kill(guard, SIGKILL);
            reap(guard);
        }
    };
    if (const int execError = awaitExec(pipes.execRead); execError != 0) {
        forget(*control, pid);
        reap(pid);
        endGuard();
        unregisterRun(control);
        return launchFailure(tool, execError, isProbe, overridden);
    }

    bool stalled = false;
    const QByteArray errorBytes = drainUntilExit(pipes.errRead, pid, control->progress(), m_stallLimit, &stalled);
    awaitExitUnreaped(pid);
    // Whatever the child left running in its group (the real ffmpeg under a
    // wrapper script that was stopped) must not outlive the run. The child
    // is a zombie until reaped, so its group's id still names that group.
    ::kill(-pid, SIGKILL);
    // Not reaped yet, so a cancel until here still addresses the right pid.
    forget(*control, pid);
    const int status = reap(pid);
    endGuard();
    const bool cancelled = control->isCancelled();
    unregisterRun(control);
    if (!cancelled && status != 0 && lcEngine().isDebugEnabled()) {
        const QString how = WIFSIGNALED(status) ? QStringLiteral("killed by signal %1").arg(WTERMSIG(status))
                                                : QStringLiteral("exit status %1").arg(WEXITSTATUS(status));
        qCDebug(lcEngine).noquote() << QStringLiteral("failed (%1): %2\n%3")
                                           .arg(how, shellQuoted(plan.argBytes), decodeUtf8Lossily(errorBytes).trimmed());
    }
    if (stalled && !cancelled)
        return stalledError(m_stallLimit, errorBytes);
    return outcomeOf(status, cancelled, errorBytes);
}

pid_t FFmpegRunner::spawn(RunControl &control, const ChildSetup &setup, int *forkError, pid_t *guard)
{
    // Under the control's lock: a cancel either finds the child recorded or
    // has marked the control before we fork, so no child escapes it.
    const std::lock_guard lock(control.m_mutex);
    if (control.m_cancelled) {
        *forkError = cancelledLaunch;
        return -1;
    }
    // Signals stay blocked from before fork until the child has reset every
    // handler: a SIGTERM from cancel() that lands in between must kill the
    // child, not run a handler inherited from us.
    sigset_t all, saved;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t pid = ::fork();
    if (pid == 0)
        execChild(setup);
    const int error = errno;
    // The child does the same first thing; from here on, whichever came
    // first, a cancel can address its whole group.
    if (pid > 0) {
        ::setpgid(pid, pid);
        // Without a guard the run still works; only a kill of this process
        // could then leave a wrapper's ffmpeg running.
        *guard = ::fork();
        if (*guard == 0)
            guardGroup(pid, setup.parentPid);
    }
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (pid < 0)
        *forkError = error;
    else
        control.m_children.push_back(pid);
    return pid;
}

void FFmpegRunner::forget(RunControl &control, pid_t pid)
{
    const std::lock_guard lock(control.m_mutex);
    std::erase(control.m_children, pid);
    if (control.m_children.empty())
        control.m_childrenGone.notify_all();
}

void FFmpegRunner::cancel()
{
    const std::lock_guard lock(m_mutex);
    for (const auto &control : m_active)
        control->cancel();
}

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
