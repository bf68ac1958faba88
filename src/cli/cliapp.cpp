#include "cliapp.h"

#include "clioptions.h"
#include "engine/audiofilereader.h"
#include "engine/localpath.h"
#include "engine/processservice.h"
#include "engine/runcontrol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <thread>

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

    // Lives until exit; the watcher's thread keeps a reference.
    static SignalWatcher *watcher = nullptr;
    const auto control = std::make_shared<RunControl>();
    watcher = new SignalWatcher(control);

    ProcessService &service = ProcessService::shared();
    const bool progress = ::isatty(STDERR_FILENO);
    const qsizetype total = options->files.size();
    bool anyFailed = false;

    for (qsizetype i = 0; i < total && !control->isCancelled(); ++i) {
        const QByteArray &inputBytes = options->files.at(i);
        const QString input = LocalPath::display(inputBytes);
        const QUrl inputURL = LocalPath::toUrl(LocalPath::absolute(inputBytes));
        if (progress)
            writeLine(stderr, QStringLiteral("[%1/%2] ").arg(i + 1).arg(total).toUtf8() + inputBytes);

        if (options->measure) {
            const std::optional<double> lufs =
                service.measureIntegratedLufs(inputURL, RunPriority::userInitiated, control);
            if (control->isCancelled())
                break;
            anyFailed = anyFailed || !lufs;
            if (options->json) {
                QJsonObject line{{QStringLiteral("input"), input}};
                line.insert(QStringLiteral("integratedLufs"), lufs ? QJsonValue(*lufs) : QJsonValue());
                writeLine(stdout, jsonLine(line));
            } else {
                writeLine(stdout, inputBytes + '\t' + (lufs ? QByteArray::number(*lufs) : QByteArrayLiteral("n/a")));
            }
            continue;
        }

        const std::optional<MediaAnalysis> analysis = AudioFileReader::basicAnalysis(inputURL);
        const Outcome<ProcessedFile> outcome =
            service.process(inputURL, options->settings, analysis ? analysis->sampleRate() : std::nullopt,
                            LocalPath::toUrl(options->outDir), control);
        anyFailed = anyFailed || !outcome;
        if (options->json) {
            QJsonObject line{{QStringLiteral("input"), input}};
            if (outcome) {
                const LoudnessResult &loudness = outcome.value().loudness;
                line.insert(QStringLiteral("status"), QStringLiteral("done"));
                line.insert(QStringLiteral("output"), LocalPath::display(LocalPath::fromUrl(outcome.value().output)));
                line.insert(QStringLiteral("targetLufs"), jsonNumber(loudness.targetLufs));
                line.insert(QStringLiteral("outputLufs"), jsonNumber(loudness.outputLufs));
                line.insert(QStringLiteral("outputTruePeak"), jsonNumber(loudness.outputTruePeak));
                line.insert(QStringLiteral("reachedTarget"), outcome.value().allReachedTarget());
                // The figures above are the default track's; a file with
                // several audio tracks lists each.
                if (outcome.value().tracks.size() > 1) {
                    QJsonArray tracks;
                    for (const LoudnessResult &track : outcome.value().tracks)
                        tracks.append(QJsonObject{{QStringLiteral("outputLufs"), jsonNumber(track.outputLufs)},
                                                  {QStringLiteral("outputTruePeak"), jsonNumber(track.outputTruePeak)},
                                                  {QStringLiteral("reachedTarget"), track.reachedTarget()}});
                    line.insert(QStringLiteral("tracks"), tracks);
                }
            } else {
                line.insert(QStringLiteral("status"), QStringLiteral("failed"));
                line.insert(QStringLiteral("message"), outcome.error().message);
            }
            writeLine(stdout, jsonLine(line));
        } else if (outcome) {
            writeLine(stdout, inputBytes + '\t' + LocalPath::fromUrl(outcome.value().output) + '\t'
                                  + loudnessText(outcome.value().loudness.outputLufs).toUtf8());
        } else {
            writeLine(stdout, inputBytes + '\t' + oneLine(outcome.error().message).toUtf8());
        }
    }

    if (control->isCancelled()) {
        // The watcher sets the signal just before it cancels.
        const int sig = watcher->signal();
        return 128 + (sig ? sig : SIGTERM);
    }
    return anyFailed ? exitFailed : exitOk;
}

} // namespace Norvane
