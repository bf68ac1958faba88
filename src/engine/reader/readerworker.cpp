// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "readerworker.h"

#include "engine/base/runcontrol.h"
#include "engine/ffmpeg/childprocess.h"

#include <QFile>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Norvane {

namespace {

// How often a read looks at its control while it waits for the answer.
constexpr int pollMilliseconds = 100;
// How long a worker whose answer ended early may take to exit before it is
// killed, in steps of 10 ms.
constexpr int exitWaitSteps = 100;

EngineError workerError(EngineError::Kind kind, const QString &message)
{
    EngineError error;
    error.kind = kind;
    error.message = message;
    return error;
}

double number(const QByteArray &text)
{
    // strtod reads "inf", "-inf" and "nan" as the worker prints them.
    return std::strtod(text.constData(), nullptr);
}

std::optional<QList<float>> series(const QByteArray &line, const QByteArray &name)
{
    const QList<QByteArray> words = line.split(' ');
    if (words.size() < 2 || words.at(0) != name)
        return std::nullopt;
    bool ok = false;
    const qsizetype count = words.at(1).toLongLong(&ok);
    if (!ok || count != words.size() - 2)
        return std::nullopt;
    QList<float> values;
    values.reserve(count);
    for (qsizetype n = 2; n < words.size(); ++n)
        values.append(float(number(words.at(n))));
    return values;
}

} // namespace

ReaderWorker::ReaderWorker(QString executable)
    : m_executable(std::move(executable))
{
}

ReaderWorker::~ReaderWorker()
{
    if (m_pid < 0)
        return;
    // End of input: the worker leaves its loop and exits.
    ::shutdown(m_socket, SHUT_WR);
    stop();
}

bool ReaderWorker::start(QString *reason)
{
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    int execError[2];
    if (::pipe2(execError, O_CLOEXEC) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        ::close(sockets[0]);
        ::close(sockets[1]);
        return false;
    }
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const QByteArray program = QFile::encodeName(m_executable);
    // The worker watches this process and ends with it.
    QByteArray engine = QByteArray::number(::getpid());
    char *argv[] = {const_cast<char *>(program.constData()), engine.data(), nullptr};
    ChildSetup setup;
    setup.path = program.constData();
    setup.argv = argv;
    setup.stdinFd = sockets[1];
    setup.stdoutFd = sockets[1];
    setup.stderrFd = devNull;
    setup.parentPid = ::getpid();
    setup.execErrorFd = execError[1];
    setup.endWithParent = false;

    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0)
        execChild(setup);
    const int forkErrno = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(sockets[1]);
    ::close(execError[1]);
    if (devNull >= 0)
        ::close(devNull);
    if (pid < 0) {
        *reason = QString::fromLocal8Bit(std::strerror(forkErrno));
        ::close(sockets[0]);
        ::close(execError[0]);
        return false;
    }
    const int childErrno = awaitExec(execError[0]);
    ::close(execError[0]);
    if (childErrno != 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        *reason = m_executable + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(childErrno));
        ::close(sockets[0]);
        return false;
    }
    m_pid = pid;
    m_socket = sockets[0];
    return true;
}

bool ReaderWorker::isRunning()
{
    if (m_pid < 0)
        return false;
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == 0)
        return true;
    ::close(m_socket);
    m_socket = -1;
    m_pid = -1;
    return false;
}

EngineError ReaderWorker::stop()
{
    int status = 0;
    pid_t ended = 0;
    for (int step = 0; step < exitWaitSteps && ended == 0; ++step) {
        ended = ::waitpid(m_pid, &status, WNOHANG);
        if (ended == 0)
            ::usleep(10000);
    }
    if (ended == 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(m_socket);
    m_socket = -1;
    m_pid = -1;
    EngineError error = workerError(EngineError::Kind::ffmpegFailed, QString());
    if (WIFSIGNALED(status)) {
        error.signal = WTERMSIG(status);
        error.message = QStringLiteral("the reading worker ended by signal %1").arg(*error.signal);
    } else {
        error.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        error.message = QStringLiteral("the reading worker ended with status %1").arg(*error.exitStatus);
    }
    return error;
}

Outcome<QList<ReadTrack>> ReaderWorker::read(const QByteArray &path, const RunControl *control)
{
    if (!isRunning()) {
        QString reason;
        if (!start(&reason))
            return workerError(EngineError::Kind::ffmpegMissing, reason);
    }
    const QByteArray request = path.toHex() + '\n';
    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n = ::send(m_socket, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return stop();
        sent += n;
    }
    QByteArray answer;
    char buffer[65536];
    for (;;) {
        if (control && control->isCancelled()) {
            ::kill(m_pid, SIGKILL);
            stop();
            return EngineError::make(EngineError::Kind::cancelled);
        }
        pollfd ready{m_socket, POLLIN, 0};
        const int polled = ::poll(&ready, 1, pollMilliseconds);
        if (polled == 0 || (polled < 0 && errno == EINTR))
            continue;
        const ssize_t n = ::read(m_socket, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return stop();
        answer.append(buffer, n);
        if (std::optional<Outcome<QList<ReadTrack>>> parsed = parseAnswer(answer))
            return *parsed;
    }
}

std::optional<Outcome<QList<ReadTrack>>> ReaderWorker::parseAnswer(const QByteArray &answer)
{
    const qsizetype lastBreak = answer.lastIndexOf('\n');
    if (lastBreak < 0)
        return std::nullopt;
    const QList<QByteArray> lines = answer.left(lastBreak).split('\n');
    const QByteArray &first = lines.first();
    if (first.startsWith("fail "))
        return Outcome<QList<ReadTrack>>(workerError(EngineError::Kind::inputUnreadable,
                                                     QString::fromUtf8(first.mid(5))));
    const auto malformed = [] {
        return Outcome<QList<ReadTrack>>(
            workerError(EngineError::Kind::ffmpegFailed, QStringLiteral("the reading worker's answer is malformed")));
    };
    bool ok = false;
    const qsizetype count = first.startsWith("ok ") ? first.mid(3).toLongLong(&ok) : 0;
    if (!ok || count < 0)
        return malformed();
    if (lines.size() < 1 + 3 * count)
        return std::nullopt;
    QList<ReadTrack> tracks;
    for (qsizetype n = 0; n < count; ++n) {
        const QList<QByteArray> words = lines.at(1 + 3 * n).split(' ');
        const std::optional<QList<float>> momentary = series(lines.at(2 + 3 * n), "momentary");
        const std::optional<QList<float>> shortTerm = series(lines.at(3 + 3 * n), "shortterm");
        if (words.size() != 9 || words.at(0) != "track" || !momentary || !shortTerm)
            return malformed();
        ReadTrack track;
        track.channels = words.at(1).toInt();
        track.sampleRate = words.at(2).toInt();
        track.samples = words.at(3).toLongLong();
        track.integratedLufs = number(words.at(4));
        track.loudnessRange = number(words.at(5));
        track.truePeak = number(words.at(6));
        track.nonFiniteSamples = words.at(7).toLongLong();
        track.dcOffset = number(words.at(8));
        track.momentary = *momentary;
        track.shortTerm = *shortTerm;
        tracks.append(track);
    }
    return Outcome<QList<ReadTrack>>(tracks);
}

} // namespace Norvane
