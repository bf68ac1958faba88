#include "cliapp.h"

#include "clioptions.h"
#include "engine/audiofilereader.h"
#include "engine/batchrunner.h"
#include "engine/jobprogress.h"
#include "engine/localpath.h"
#include "engine/processservice.h"
#include "engine/runcontrol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace Norvane {

namespace {

void writeLine(std::FILE *stream, const QByteArray &line)
{
    const QByteArray bytes = line + '\n';
    std::fwrite(bytes.constData(), 1, bytes.size(), stream);
    std::fflush(stream);
}

void writeLine(std::FILE *stream, const QString &line)
{
    writeLine(stream, line.toUtf8());
}

QString jsonLine(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// One line per file: line breaks in ffmpeg's messages are written as \n.
QString oneLine(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\r', QStringLiteral("\\r")).replace(u'\n', QStringLiteral("\\n"));
}

// Loudness figures as JSON numbers; null for one that is not finite.
QJsonValue jsonNumber(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue();
}

// "-14.0 LUFS", as the window shows it.
QString loudnessText(double lufs)
{
    return QString::asprintf("%.1f LUFS", lufs);
}

// Turns SIGINT/SIGTERM/SIGHUP into a cancel of the job, on a thread of its
// own: the first asks the running child to finish (the control kills it if
// it has not a few seconds later), any further one kills it at once.
class SignalWatcher
{
public:
    explicit SignalWatcher(std::shared_ptr<RunControl> control)
    {
        const sigset_t set = CliApp::stopSignals();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::thread([set, control, this] {
            for (;;) {
                int received = 0;
                if (sigwait(&set, &received) != 0)
                    continue;
                if (m_signal.load() == 0) {
                    m_signal.store(received);
                    control->cancel();
                } else {
                    control->kill();
                }
            }
        }).detach();
    }

    int signal() const { return m_signal.load(); }

private:
    std::atomic<int> m_signal{0};
};

// Prints each file's line on standard output in input order, whichever file
// ends first, and, on a terminal, keeps one progress line for the batch on
// standard error. Thread-safe.
class Reporter
{
public:
    Reporter(qsizetype total, bool showProgress)
        : m_lines(size_t(total))
        , m_resolved(size_t(total), false)
        , m_progress(total)
        , m_showProgress(showProgress)
    {
    }

    void started(qsizetype index)
    {
        const std::lock_guard lock(m_mutex);
        m_progress.setFraction(index, 0.0);
        drawProgress();
    }

    void progress(qsizetype index, double fraction)
    {
        const std::lock_guard lock(m_mutex);
        m_progress.setFraction(index, fraction);
        drawProgress();
    }

    // line: what to print for the file, or nothing.
    void finished(qsizetype index, const std::optional<QByteArray> &line, bool failed)
    {
        const std::lock_guard lock(m_mutex);
        m_anyFailed = m_anyFailed || failed;
        m_lines[size_t(index)] = line;
        m_resolved[size_t(index)] = true;
        if (line)
            m_progress.setFinished(index);
        flushLines();
        drawProgress();
    }

    // After the batch: what is left (files that ended after a gap left by a
    // file that never started) and the progress line's end.
    void end()
    {
        const std::lock_guard lock(m_mutex);
        for (; m_next < m_lines.size(); ++m_next) {
            if (m_lines[m_next])
                printLine(*m_lines[m_next]);
        }
        if (m_drawn.isEmpty())
            return;
        const QByteArray bytes = "\r\033[K" + m_drawn.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }

    bool anyFailed() const
    {
        const std::lock_guard lock(m_mutex);
        return m_anyFailed;
    }

private:
    void flushLines()
    {
        for (; m_next < m_lines.size() && m_resolved[m_next]; ++m_next) {
            if (m_lines[m_next])
                printLine(*m_lines[m_next]);
        }
    }

    void printLine(const QByteArray &line)
    {
        // The progress line goes first and comes back below the new line.
        if (!m_drawn.isEmpty()) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            m_drawn.clear();
        }
        writeLine(stdout, line);
    }

    void drawProgress()
    {
        if (!m_showProgress)
            return;
        const QString text = QStringLiteral("%1 of %2 done · %3 %")
                                 .arg(m_progress.finished())
                                 .arg(m_progress.total())
                                 .arg(qint64(m_progress.percent()));
        if (text == m_drawn)
            return;
        m_drawn = text;
        const QByteArray bytes = "\r\033[K" + text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }

    mutable std::mutex m_mutex;
    std::vector<std::optional<QByteArray>> m_lines;
    std::vector<bool> m_resolved;
    size_t m_next = 0;
    BatchProgress m_progress;
    const bool m_showProgress;
    QString m_drawn;
    bool m_anyFailed = false;
};

} // namespace

sigset_t CliApp::stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

void CliApp::blockStopSignals()
{
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int CliApp::run(const QList<QByteArray> &arguments)
{
    QString error;
    const std::optional<CliOptions> options = CliOptions::parse(arguments, &error);
    if (!options) {
        writeLine(stderr, QStringLiteral("norvane-cli: ") + error
                              + QStringLiteral("\nTry 'norvane-cli --help' for more information."));
        return exitUsage;
    }
    if (options->help) {
        std::fputs(CliOptions::usage().toUtf8().constData(), stdout);
        return exitOk;
    }
    if (options->version) {
        std::fputs(CliOptions::versionText().toUtf8().constData(), stdout);
        return exitOk;
    }

    // Lives until exit; the watcher's thread keeps a reference.
    static SignalWatcher *watcher = nullptr;
    const auto control = std::make_shared<RunControl>();
    watcher = new SignalWatcher(control);

    ProcessService &service = ProcessService::shared();
    const qsizetype total = options->files.size();
    const int jobs = options->jobs > 0 ? options->jobs : BatchRunner::defaultJobs();
    Reporter reporter(total, !options->json && ::isatty(STDERR_FILENO));
    // Paths stay the bytes given down to ffmpeg and back.
    std::vector<FilePath> inputs;
    inputs.reserve(size_t(total));
    for (const QByteArray &input : options->files)
        inputs.push_back(FilePath::fromArgument(input));

    if (options->measure) {
        BatchRunner::forEach(total, jobs, *control, [&](qsizetype i) {
            const QByteArray &inputBytes = options->files.at(i);
            reporter.started(i);
            auto progress = std::make_shared<JobProgress>([&reporter, i](double f) { reporter.progress(i, f); });
            const auto job = std::make_shared<RunControl>(control, progress);
            const Outcome<std::optional<double>> measured =
                service.measureIntegratedLufs(inputs[size_t(i)], RunPriority::batch, job);
            std::optional<double> lufs;
            if (measured)
                lufs = measured.value();
            // A stopped measurement says nothing.
            if (job->isCancelled()) {
                reporter.finished(i, std::nullopt, false);
                return;
            }
            QByteArray line;
            if (options->json) {
                QJsonObject object{{QStringLiteral("input"), LocalPath::display(inputBytes)}};
                object.insert(QStringLiteral("integratedLufs"), lufs ? QJsonValue(*lufs) : QJsonValue());
                line = jsonLine(object).toUtf8();
            } else {
                line = inputBytes + '\t' + (lufs ? QByteArray::number(*lufs) : QByteArrayLiteral("n/a"));
            }
            reporter.finished(i, line, !lufs);
        });
    } else {
        std::vector<BatchRunner::File> files;
        files.reserve(size_t(total));
        for (const FilePath &input : inputs) {
            const std::optional<MediaAnalysis> analysis = AudioFileReader::basicAnalysis(input);
            files.push_back({input, analysis ? analysis->sampleRate() : std::nullopt});
        }
        BatchRunner::Options batchOptions;
        batchOptions.settings = options->settings;
        batchOptions.outputDir = FilePath(options->outDir);
        batchOptions.jobs = jobs;
        batchOptions.skipExisting = options->skipExisting;

        struct Listener : BatchRunner::Listener
        {
            const CliOptions &options;
            Reporter &reporter;
            Listener(const CliOptions &o, Reporter &r) : options(o), reporter(r) {}

            void fileStarted(qsizetype index) override { reporter.started(index); }
            void fileProgress(qsizetype index, double fraction) override { reporter.progress(index, fraction); }
            void fileFinished(qsizetype index, const BatchRunner::Result &result) override
            {
                const QByteArray &inputBytes = options.files.at(index);
                const QByteArray &outputBytes = result.output.bytes();
                QString status;
                switch (result.kind) {
                case BatchRunner::Result::Kind::done:
                    status = QStringLiteral("done");
                    break;
                case BatchRunner::Result::Kind::failed:
                    status = QStringLiteral("failed");
                    break;
                case BatchRunner::Result::Kind::skipped:
                    status = QStringLiteral("skipped");
                    break;
                }
                const bool failed = result.kind == BatchRunner::Result::Kind::failed;
                QByteArray line;
                if (options.json) {
                    QJsonObject object{{QStringLiteral("input"), LocalPath::display(inputBytes)},
                                       {QStringLiteral("status"), status}};
                    if (failed)
                        object.insert(QStringLiteral("message"), result.message);
                    else
                        object.insert(QStringLiteral("output"), LocalPath::display(outputBytes));
                    if (const std::optional<LoudnessResult> &loudness = result.loudness) {
                        object.insert(QStringLiteral("targetLufs"), jsonNumber(loudness->targetLufs));
                        object.insert(QStringLiteral("outputLufs"), jsonNumber(loudness->outputLufs));
                        object.insert(QStringLiteral("outputTruePeak"), jsonNumber(loudness->outputTruePeak));
                        const bool allReached = std::all_of(result.tracks.begin(), result.tracks.end(),
                                                            [](const LoudnessResult &t) { return t.reachedTarget(); });
                        object.insert(QStringLiteral("reachedTarget"), loudness->reachedTarget() && allReached);
                        // The figures above are the default track's; a file
                        // with several audio tracks lists each.
                        if (result.tracks.size() > 1) {
                            QJsonArray tracks;
                            for (const LoudnessResult &track : result.tracks)
                                tracks.append(QJsonObject{
                                    {QStringLiteral("outputLufs"), jsonNumber(track.outputLufs)},
                                    {QStringLiteral("outputTruePeak"), jsonNumber(track.outputTruePeak)},
                                    {QStringLiteral("reachedTarget"), track.reachedTarget()}});
                            object.insert(QStringLiteral("tracks"), tracks);
                        }
                    }
                    line = jsonLine(object).toUtf8();
                } else if (failed) {
                    line = inputBytes + '\t' + oneLine(result.message).toUtf8();
                } else if (result.kind == BatchRunner::Result::Kind::skipped) {
                    line = inputBytes + '\t' + QByteArrayLiteral("skipped, exists: ") + outputBytes;
                } else {
                    line = inputBytes + '\t' + outputBytes + '\t'
                        + (result.loudness ? loudnessText(result.loudness->outputLufs).toUtf8() : QByteArray());
                }
                reporter.finished(index, line, failed);
            }
        } listener(*options, reporter);

        BatchRunner(service).run(files, batchOptions, control, listener);
    }
    reporter.end();

    if (control->isCancelled()) {
        // The watcher sets the signal just before it cancels.
        const int sig = watcher->signal();
        return 128 + (sig ? sig : SIGTERM);
    }
    return reporter.anyFailed() ? exitFailed : exitOk;
}

} // namespace Norvane
