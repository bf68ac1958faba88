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

EngineError malformedAnswer()
{
    return workerError(EngineError::Kind::ffmpegFailed, QStringLiteral("the reading worker's answer is malformed"));
}

// The complete lines of an answer that begins "ok <count>": the first line,
// then `head` more, then count times perItem; an answer "fail ..." is its
// one line, and anything else no lines at all. No value while lines are
// still to come.
std::optional<QList<QByteArray>> answerLines(const QByteArray &answer, int perItem, int head = 0)
{
    const qsizetype lastBreak = answer.lastIndexOf('\n');
    if (lastBreak < 0)
        return std::nullopt;
    QList<QByteArray> lines = answer.left(lastBreak).split('\n');
    if (lines.first().startsWith("fail "))
        return lines.first(1);
    bool ok = false;
    const qsizetype count = lines.first().startsWith("ok ") ? lines.first().mid(3).toLongLong(&ok) : 0;
    if (!ok || count < 0)
        return QList<QByteArray>();
    const qsizetype wanted = 1 + head + perItem * count;
    if (lines.size() < wanted)
        return std::nullopt;
    if (lines.size() > wanted)
        return QList<QByteArray>();
    return lines;
}

// The processor time a process has used (user and system, in clock
// ticks), or -1 when it cannot be read.
qint64 cpuTicks(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may hold spaces: utime and
    // stime are the 12th and 13th of them.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

// The error of an answer "fail <reason>": the worker could not read the file.
std::optional<EngineError> failure(const QByteArray &first)
{
    if (!first.startsWith("fail "))
        return std::nullopt;
    return workerError(EngineError::Kind::inputUnreadable, QString::fromUtf8(first.mid(5)));
}

} // namespace

ReaderWorker::ReaderWorker(QString executable, std::chrono::milliseconds stallLimit)
    : m_executable(std::move(executable))
    , m_stallLimit(stallLimit)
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
    return exchange(path.toHex(), &ReaderWorker::parseAnswer, control);
}

Outcome<QList<ReadTrack>> ReaderWorker::measure(const QByteArray &path, const QList<int> &streams,
                                                const RunControl *control)
{
    QByteArray request = QByteArrayLiteral("measure ") + path.toHex();
    for (const int stream : streams)
        request += ' ' + QByteArray::number(stream);
    return exchange(request, &ReaderWorker::parseAnswer, control);
}

Outcome<MediaInfo> ReaderWorker::probe(const QByteArray &path, const RunControl *control)
{
    return exchange(QByteArrayLiteral("probe ") + path.toHex(), &ReaderWorker::parseProbe, control);
}

template<typename T>
Outcome<T> ReaderWorker::exchange(const QByteArray &line, std::optional<Outcome<T>> (*parse)(const QByteArray &),
                                  const RunControl *control)
{
    if (!isRunning()) {
        QString reason;
        if (!start(&reason))
            return workerError(EngineError::Kind::ffmpegMissing, reason);
    }
    const QByteArray request = line + '\n';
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
    // A read makes no sound until it answers, so a worker is stalled when
    // it neither answers nor works: its processor time stands still.
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastHeard = Clock::now();
    qint64 ticks = cpuTicks(m_pid);
    for (;;) {
        if (control && control->isCancelled()) {
            ::kill(m_pid, SIGKILL);
            stop();
            return EngineError::make(EngineError::Kind::cancelled);
        }
        pollfd ready{m_socket, POLLIN, 0};
        const int polled = ::poll(&ready, 1, pollMilliseconds);
        if (polled == 0 || (polled < 0 && errno == EINTR)) {
            if (m_stallLimit.count() <= 0)
                continue;
            if (const qint64 now = cpuTicks(m_pid); now != ticks) {
                ticks = now;
                lastHeard = Clock::now();
            } else if (Clock::now() - lastHeard >= m_stallLimit) {
                ::kill(m_pid, SIGKILL);
                EngineError stalled = stop();
                stalled.message = QStringLiteral("the reading worker stopped responding: no answer and no work for "
                                                 "%1 s (NORVANE_STALL_SECONDS)")
                                      .arg((m_stallLimit.count() + 999) / 1000);
                return stalled;
            }
            continue;
        }
        lastHeard = Clock::now();
        const ssize_t n = ::read(m_socket, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return stop();
        answer.append(buffer, n);
        if (std::optional<Outcome<T>> parsed = parse(answer))
            return *parsed;
    }
}

Ebur128Report ReadTrack::report() const
{
    Ebur128Report report;
    report.integratedLufs = integratedLufs;
    report.threshold = threshold;
    report.loudnessRange = loudnessRange;
    report.truePeak = truePeak;
    report.momentary = momentary;
    report.shortTerm = shortTerm;
    report.framePeak = framePeaks;
    return report;
}

std::optional<Outcome<QList<ReadTrack>>> ReaderWorker::parseAnswer(const QByteArray &answer)
{
    constexpr int linesPerTrack = 4;
    const std::optional<QList<QByteArray>> lines = answerLines(answer, linesPerTrack);
    if (!lines)
        return std::nullopt;
    if (lines->isEmpty())
        return Outcome<QList<ReadTrack>>(malformedAnswer());
    if (const std::optional<EngineError> failed = failure(lines->first()))
        return Outcome<QList<ReadTrack>>(*failed);
    QList<ReadTrack> tracks;
    for (qsizetype at = 1; at < lines->size(); at += linesPerTrack) {
        const QList<QByteArray> words = lines->at(at).split(' ');
        const std::optional<QList<float>> momentary = series(lines->at(at + 1), "momentary");
        const std::optional<QList<float>> shortTerm = series(lines->at(at + 2), "shortterm");
        const std::optional<QList<float>> peaks = series(lines->at(at + 3), "peaks");
        if (words.size() != 11 || words.at(0) != "track" || !momentary || !shortTerm || !peaks)
            return Outcome<QList<ReadTrack>>(malformedAnswer());
        ReadTrack track;
        track.channels = words.at(1).toInt();
        track.sampleRate = words.at(2).toInt();
        track.samples = words.at(3).toLongLong();
        track.integratedLufs = number(words.at(4));
        track.loudnessRange = number(words.at(5));
        track.truePeak = number(words.at(6));
        track.nonFiniteSamples = words.at(7).toLongLong();
        track.dcOffset = number(words.at(8));
        track.threshold = number(words.at(9));
        track.layout = QString::fromUtf8(words.at(10));
        track.momentary = *momentary;
        track.shortTerm = *shortTerm;
        track.framePeaks = *peaks;
        tracks.append(track);
    }
    return Outcome<QList<ReadTrack>>(tracks);
}

std::optional<Outcome<MediaInfo>> ReaderWorker::parseProbe(const QByteArray &answer)
{
    // The stream lines follow the format line.
    const std::optional<QList<QByteArray>> lines = answerLines(answer, 1, 1);
    if (!lines)
        return std::nullopt;
    if (lines->isEmpty())
        return Outcome<MediaInfo>(malformedAnswer());
    if (const std::optional<EngineError> failed = failure(lines->first()))
        return Outcome<MediaInfo>(*failed);
    const auto text = [](const QByteArray &word) { return word == "-" ? QString() : QString::fromUtf8(word); };
    const QList<QByteArray> format = lines->at(1).split(' ');
    if (format.size() != 3 || format.at(0) != "format")
        return Outcome<MediaInfo>(malformedAnswer());
    MediaInfo info;
    info.hasFileTags = format.at(1) == "1";
    info.formatName = text(format.at(2));
    for (qsizetype at = 2; at < lines->size(); ++at) {
        // The layout, last, is the rest of the line.
        QList<QByteArray> words = lines->at(at).split(' ');
        if (words.size() < 11 || words.at(0) != "stream")
            return Outcome<MediaInfo>(malformedAnswer());
        const QByteArray layout = words.mid(10).join(' ');
        bool ok = false;
        MediaStream stream;
        stream.index = words.at(1).toInt(&ok);
        if (!ok || stream.index < 0)
            return Outcome<MediaInfo>(malformedAnswer());
        stream.kind = MediaProbe::kindOf(text(words.at(2)));
        stream.codec = text(words.at(3));
        stream.isDefault = words.at(4) == "1";
        stream.attachedPicture = words.at(5) == "1";
        if (words.at(6) == "1")
            info.streamsWithTags.append(stream.index);
        if (stream.kind == MediaStream::Kind::audio) {
            const qint64 rate = words.at(7).toLongLong();
            if (rate > 0)
                stream.sampleRate = rate;
            stream.channels = words.at(8).toInt();
            stream.sampleFormat = text(words.at(9));
            stream.channelLayout = text(layout);
        }
        info.streams.append(stream);
    }
    return Outcome<MediaInfo>(info);
}

} // namespace Norvane
