// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "readerworker.h"

#include "engine/base/runcontrol.h"
#include "engine/ffmpeg/childprocess.h"
#include "reader/readerprotocol.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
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

// Only the kind and message are set; signal and exit status stay unset.
EngineError workerError(EngineError::Kind kind, const QString &message)
{
    EngineError error;
    error.kind = kind;
    error.message = message;
    return error;
}

namespace Protocol = NorvaneReader::Protocol;

// A malformed answer is reported as an ffmpeg failure, not as an unreadable input.
EngineError malformedAnswer()
{
    return workerError(EngineError::Kind::ffmpegFailed, QStringLiteral("the reading worker's answer is malformed"));
}

QByteArray bytesOf(const std::string &text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The processor time a process has used (user and system, in clock
// ticks), or -1 when it cannot be read.
qint64 cpuTicks(pid_t pid)
{
    // Any failure gives -1. Since -1 compared with -1 counts as no change, a worker whose stat
    // cannot be read is timed only by the stall limit.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which may hold spaces: utime and
    // stime are the 12th and 13th of them.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // With fewer than 13 fields there is no stime to read.
    if (fields.size() < 13)
        return -1;
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

QString textOf(const std::optional<std::string> &text)
{
    return text ? QString::fromStdString(*text) : QString();
}

QList<float> listOf(const std::vector<float> &values)
{
    return QList<float>(values.begin(), values.end());
}

// A complete answer (up to its "end"): its lines, each read as a protocol
// line, or the error of a "fail" answer or of one that is not the
// protocol's.
struct Answer
{
    std::vector<Protocol::Line> lines;
    std::optional<EngineError> error;
};

// No value while lines are still to come.
std::optional<Answer> answerOf(const QByteArray &text)
{
    // The answer ends at a line that is exactly "end": either the text starts with it, or it
    // follows a newline.
    const QByteArray end = QByteArray(Protocol::Word::end.data(), qsizetype(Protocol::Word::end.size())) + '\n';
    qsizetype at = text.startsWith(end) ? 0 : text.indexOf('\n' + end);
    if (at < 0)
        return std::nullopt;
    // Skipping the newline makes at point at "end". For "track …\nend\n" with the newline at 9, at
    // becomes 10, and the text must then be exactly 14 bytes long.
    if (at > 0)
        ++at;
    Answer answer;
    // Bytes after the end line mean the worker sent more than one answer for one request.
    if (at + end.size() != text.size()) {
        answer.error = malformedAnswer();
        return answer;
    }
    // A "fail" line discards the lines before it, and its reason becomes an inputUnreadable error.
    for (const QByteArray &bytes : text.first(at).split('\n')) {
        if (bytes.isEmpty())
            continue;
        std::optional<Protocol::Line> line = Protocol::Line::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
        if (!line) {
            answer.error = malformedAnswer();
            return answer;
        }
        if (line->word() == Protocol::Word::fail) {
            answer.error = workerError(EngineError::Kind::inputUnreadable, textOf(line->text(Protocol::Field::reason)));
            return answer;
        }
        answer.lines.push_back(std::move(*line));
    }
    return answer;
}

std::optional<ReadTrack> trackOf(const Protocol::Line &line)
{
    namespace F = Protocol::Field;
    const auto channels = line.integer(F::channels);
    const auto rate = line.integer(F::rate);
    const auto samples = line.integer(F::samples);
    const auto integrated = line.number(F::integrated);
    const auto range = line.number(F::range);
    const auto truePeak = line.number(F::truePeak);
    const auto nonFinite = line.integer(F::nonFinite);
    const auto dc = line.number(F::dc);
    const auto threshold = line.number(F::threshold);
    const auto layout = line.text(F::layout);
    const auto momentary = line.series(F::momentary);
    const auto shortTerm = line.series(F::shortTerm);
    const auto peaks = line.series(F::peaks);
    // Every field must be present; a single missing one makes the caller report the whole answer
    // as malformed.
    if (line.word() != Protocol::Word::track || !channels || !rate || !samples || !integrated || !range || !truePeak
        || !nonFinite || !dc || !threshold || !layout || !momentary || !shortTerm || !peaks)
        return std::nullopt;
    ReadTrack track;
    track.channels = int(*channels);
    track.sampleRate = int(*rate);
    track.samples = *samples;
    track.integratedLufs = *integrated;
    track.loudnessRange = *range;
    track.truePeak = *truePeak;
    track.nonFiniteSamples = *nonFinite;
    track.dcOffset = *dc;
    track.threshold = *threshold;
    track.layout = QString::fromStdString(*layout);
    track.momentary = listOf(*momentary);
    track.shortTerm = listOf(*shortTerm);
    track.framePeaks = listOf(*peaks);
    return track;
}

} // namespace

// No process is started here; exchange() starts one on the first request.
ReaderWorker::ReaderWorker(QString executable, std::chrono::milliseconds stallLimit, int niceness)
    : m_executable(std::move(executable))
    , m_stallLimit(stallLimit)
    , m_niceness(niceness)
{
}

ReaderWorker::~ReaderWorker()
{
    // A negative pid means never started, or already reaped and its socket closed.
    if (m_pid < 0)
        return;
    // End of input: the worker leaves its loop and exits.
    ::shutdown(m_socket, SHUT_WR);
    stop();
}

bool ReaderWorker::start(QString *reason)
{
    // One end of the socket pair is both the child's stdin and stdout; the parent keeps the other
    // end.
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Close-on-exec write end handed to the child for reporting an exec failure; awaitExec() reads
    // it, giving 0 on success or the child's errno.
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
    // The target priority is relative to this process and clamped to -20..19: at 0 with niceness
    // 10 it is 10, and at 15 it is 19. errno is cleared first because -1 is a valid priority.
    if (m_niceness != 0) {
        errno = 0;
        const int priority = ::getpriority(PRIO_PROCESS, 0);
        if (errno == 0) {
            setup.changePriority = true;
            setup.priority = std::clamp(priority + m_niceness, -20, 19);
        }
    }

    // Every signal is blocked across fork(), and the parent puts its own mask back right after.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0)
        execChild(setup);
    // Saved before the mask and close calls can overwrite errno.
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
    // The exec failed, so the child is reaped here and the reason names the program.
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
    // A fresh worker's first line is its hello, checked in exchange().
    m_greeted = false;
    return true;
}

bool ReaderWorker::isRunning()
{
    if (m_pid < 0)
        return false;
    int status = 0;
    // Zero means still running. A reaped child, or a waitpid() error, closes the socket and clears
    // the pid.
    if (::waitpid(m_pid, &status, WNOHANG) == 0)
        return true;
    ::close(m_socket);
    m_socket = -1;
    m_pid = -1;
    return false;
}

// The process must have been started. stop() waits up to 100 × 10 ms = 1 s for an exit, then kills
// the process and blocks on it. It always returns an ffmpegFailed error describing how the process
// ended, which callers return, rewrite or ignore.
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

// Streams are sent only when named. A peaks field of 0 is sent only for FramePeaks::left, so taken
// is what the worker assumes when the field is absent.
QByteArray ReaderWorker::request(std::string_view kind, const QByteArray &path, const QList<int> &streams,
                                 FramePeaks peaks)
{
    Protocol::Line line(kind);
    line.add(Protocol::Field::path, std::string_view(path.constData(), size_t(path.size())));
    if (!streams.isEmpty())
        line.add(Protocol::Field::streams, std::vector<int>(streams.begin(), streams.end()));
    if (peaks == FramePeaks::left)
        line.add(Protocol::Field::peaks, int64_t(0));
    return bytesOf(line.text());
}

// Both a mismatch and a missing hello are reported as ffmpegMissing, so ReaderPool rewrites them
// into its message naming the reader program.
std::optional<EngineError> ReaderWorker::helloError(const QByteArray &line)
{
    const std::optional<Protocol::Line> hello =
        Protocol::Line::parse(std::string_view(line.constData(), size_t(line.size())));
    const std::optional<int64_t> version =
        hello && hello->word() == Protocol::Word::hello ? hello->integer(Protocol::Field::version) : std::nullopt;
    if (version == Protocol::version)
        return std::nullopt;
    return workerError(EngineError::Kind::ffmpegMissing,
                       version ? QStringLiteral("the reading worker speaks version %1 of its protocol, this program "
                                                "version %2: install both from one build")
                                     .arg(*version)
                                     .arg(Protocol::version)
                               : QStringLiteral("the reading worker does not say which protocol it speaks"));
}

Outcome<QList<ReadTrack>> ReaderWorker::read(const QByteArray &path, const RunControl *control, FramePeaks peaks)
{
    return exchange(request(Protocol::Word::read, path, {}, peaks), &ReaderWorker::parseAnswer, control);
}

Outcome<QList<ReadTrack>> ReaderWorker::measure(const QByteArray &path, const QList<int> &streams,
                                                const RunControl *control, FramePeaks peaks)
{
    return exchange(request(Protocol::Word::measure, path, streams, peaks), &ReaderWorker::parseAnswer, control);
}

Outcome<MediaInfo> ReaderWorker::probe(const QByteArray &path, const RunControl *control)
{
    return exchange(request(Protocol::Word::probe, path, {}), &ReaderWorker::parseProbe, control);
}

template<typename T>
Outcome<T> ReaderWorker::exchange(const QByteArray &line, std::optional<Outcome<T>> (*parse)(const QByteArray &),
                                  const RunControl *control)
{
    // This restarts a worker that was never started or that isRunning() has just found dead.
    if (!isRunning()) {
        QString reason;
        if (!start(&reason))
            return workerError(EngineError::Kind::ffmpegMissing, reason);
    }
    const QByteArray request = line;
    for (qsizetype sent = 0; sent < request.size();) {
        // MSG_NOSIGNAL turns a closed peer into an error rather than SIGPIPE. A failed send ends
        // the worker and returns its exit error.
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
    // Stall clock: any incoming bytes, or any change in processor time, resets it.
    Clock::time_point lastHeard = Clock::now();
    qint64 ticks = cpuTicks(m_pid);
    for (;;) {
        // Cancellation is seen within one poll interval, about 100 ms. The worker is killed, so
        // the next request starts a new one.
        if (control && control->isCancelled()) {
            ::kill(m_pid, SIGKILL);
            stop();
            return EngineError::make(EngineError::Kind::cancelled);
        }
        pollfd ready{m_socket, POLLIN, 0};
        const int polled = ::poll(&ready, 1, pollMilliseconds);
        if (polled == 0 || (polled < 0 && errno == EINTR)) {
            // A limit of zero or less turns stall detection off.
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
        // A return of 0 is EOF: the worker has exited, and stop() reaps it and reports how.
        if (n <= 0)
            return stop();
        answer.append(buffer, n);
        // The hello line is removed, and any bytes after it stay in the buffer as the start of the
        // answer.
        if (!m_greeted) {
            // A worker first says which protocol it speaks.
            const qsizetype lineEnd = answer.indexOf('\n');
            if (lineEnd < 0)
                continue;
            if (const std::optional<EngineError> wrong = helloError(answer.first(lineEnd))) {
                ::kill(m_pid, SIGKILL);
                stop();
                return *wrong;
            }
            m_greeted = true;
            answer.remove(0, lineEnd + 1);
        }
        // The whole buffer is parsed again after each read; parse returns no value until the end
        // line has arrived.
        if (std::optional<Outcome<T>> parsed = parse(answer))
            return *parsed;
    }
}

// A plain copy of the loudness figures, with framePeaks going into framePeak.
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

// Every line before "end" must be a track. An answer of just "end" gives an empty list.
std::optional<Outcome<QList<ReadTrack>>> ReaderWorker::parseAnswer(const QByteArray &answer)
{
    using Result = Outcome<QList<ReadTrack>>;
    const std::optional<Answer> read = answerOf(answer);
    if (!read)
        return std::nullopt;
    if (read->error)
        return Result(*read->error);
    QList<ReadTrack> tracks;
    for (const Protocol::Line &line : read->lines) {
        const std::optional<ReadTrack> track = trackOf(line);
        if (!track)
            return Result(malformedAnswer());
        tracks.append(*track);
    }
    return Result(tracks);
}

std::optional<Outcome<MediaInfo>> ReaderWorker::parseProbe(const QByteArray &answer)
{
    using Result = Outcome<MediaInfo>;
    namespace F = Protocol::Field;
    const std::optional<Answer> parsed = answerOf(answer);
    if (!parsed)
        return std::nullopt;
    if (parsed->error)
        return Result(*parsed->error);
    const std::vector<Protocol::Line> &read = parsed->lines;
    // The format first, then the streams.
    if (read.empty() || read.front().word() != Protocol::Word::format || !read.front().integer(F::tags)
        || !read.front().text(F::name))
        return Result(malformedAnswer());
    MediaInfo info;
    info.hasFileTags = read.front().integer(F::tags) == 1;
    info.formatName = textOf(read.front().text(F::name));
    for (size_t n = 1; n < read.size(); ++n) {
        const Protocol::Line &line = read[n];
        const auto index = line.integer(F::index);
        const auto type = line.text(F::type);
        const auto codec = line.text(F::codec);
        const auto isDefault = line.integer(F::isDefault);
        const auto picture = line.integer(F::picture);
        const auto tags = line.integer(F::tags);
        // The index must fit an int; type, codec, default, picture and tags are required on every
        // stream.
        if (line.word() != Protocol::Word::stream || !index || *index < 0 || *index > INT32_MAX || !type || !codec
            || !isDefault || !picture || !tags)
            return Result(malformedAnswer());
        MediaStream stream;
        stream.index = int(*index);
        stream.kind = MediaProbe::kindOf(QString::fromStdString(*type));
        stream.codec = QString::fromStdString(*codec);
        stream.isDefault = *isDefault == 1;
        stream.attachedPicture = *picture == 1;
        if (*tags == 1)
            info.streamsWithTags.append(stream.index);
        // Rate, channels, sample format and layout are required only for audio streams. A rate of
        // 0 or less leaves sampleRate at its default.
        if (stream.kind == MediaStream::Kind::audio) {
            const auto rate = line.integer(F::rate);
            const auto channels = line.integer(F::channels);
            const auto sampleFormat = line.text(F::sampleFormat);
            const auto layout = line.text(F::layout);
            if (!rate || !channels || !sampleFormat || !layout)
                return Result(malformedAnswer());
            if (*rate > 0)
                stream.sampleRate = *rate;
            stream.channels = int(*channels);
            stream.sampleFormat = QString::fromStdString(*sampleFormat);
            stream.channelLayout = QString::fromStdString(*layout);
        }
        info.streams.append(stream);
    }
    return Result(info);
}

} // namespace Norvane
