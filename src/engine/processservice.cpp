#include "processservice.h"

#include "ffmpegrunner.h"
#include "filterchains.h"
#include "loudnormmeasurement.h"
#include "model/l10n.h"
#include "outputnaming.h"
#include "runcontrol.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace Norvane {

namespace {

constexpr int utilityNiceness = 10;

FFmpegRunner::RunOptions runOptions(RunPriority priority, const std::shared_ptr<RunControl> &control)
{
    FFmpegRunner::RunOptions options;
    switch (priority) {
    case RunPriority::userInitiated:
        options.niceness = 0;
        break;
    case RunPriority::utility:
        options.niceness = utilityNiceness;
        break;
    }
    options.control = control;
    return options;
}

EngineError cancelledError()
{
    return {EngineError::cancelled, L10n::t(QStringLiteral("Error_Cancelled"))};
}

EngineError outputError(const QString &path, const QString &reason)
{
    return {ProcessService::outputNotWritten, L10n::t(QStringLiteral("Error_OutputNotWritten")) + path + u'\n' + reason};
}

} // namespace

struct ProcessService::Private
{
    std::shared_ptr<FFmpegRunner> runner;
    FilterChains chains;

    std::mutex mutex;
    std::condition_variable idle;
    // Controls of the process() calls running now, for cancelCurrent().
    std::vector<std::shared_ptr<RunControl>> current;
    int activeCalls = 0;
    bool closing = false;

    explicit Private(std::shared_ptr<FFmpegRunner> r)
        : runner(std::move(r))
        , chains(runner->resourceDir())
    {
    }
};

ProcessService::ProcessService(std::shared_ptr<FFmpegRunner> runner)
    : d(std::make_unique<Private>(runner ? std::move(runner) : std::make_shared<FFmpegRunner>()))
{
}

ProcessService::~ProcessService()
{
    {
        std::unique_lock lock(d->mutex);
        d->closing = true;
        for (const auto &control : d->current)
            control->cancel();
    }
    d->runner->terminateAll();
    // Calls still inside process() return once their child is gone.
    std::unique_lock lock(d->mutex);
    d->idle.wait(lock, [this] { return d->activeCalls == 0; });
}

ProcessService &ProcessService::shared()
{
    static ProcessService instance;
    return instance;
}

FFmpegRunner &ProcessService::runner()
{
    return *d->runner;
}

const FilterChains &ProcessService::filterChains() const
{
    return d->chains;
}

bool ProcessService::isVideoExtension(const QString &lowerCaseExtension)
{
    return lowerCaseExtension == u"mp4" || lowerCaseExtension == u"mov" || lowerCaseExtension == u"m4v";
}

QStringList ProcessService::measureArguments(const QString &inputPath, const QString &filterChain)
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-i"), inputPath, QStringLiteral("-vn"),
            QStringLiteral("-af"), filterChain, QStringLiteral("-f"), QStringLiteral("null"),
            QStringLiteral("/dev/null")};
}

QStringList ProcessService::processArguments(const QString &inputPath, const QString &filterChain,
                                             const QStringList &encodeArgs, ExportFormat exportFormat,
                                             const QString &outputPath)
{
    const QString extension = QFileInfo(inputPath).suffix().toLower();
    QStringList arguments{QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-i"), inputPath};
    if (isVideoExtension(extension)) {
        arguments << QStringLiteral("-filter:a") << filterChain << encodeArgs;
        if (exportFormat == ExportFormat::keepOriginal)
            arguments << QStringLiteral("-c:v") << QStringLiteral("copy");
        else
            arguments << QStringLiteral("-vn");
    } else {
        arguments << QStringLiteral("-af") << filterChain << encodeArgs;
    }
    arguments << outputPath;
    return arguments;
}

Outcome<LoudnormMeasurement> ProcessService::measureLoudness(const QUrl &inputURL, const QString &filterChain,
                                                             RunPriority priority,
                                                             const std::shared_ptr<RunControl> &control)
{
    const Outcome<QString> run =
        d->runner->runFFmpeg(measureArguments(inputURL.toLocalFile(), filterChain), runOptions(priority, control));
    if (!run)
        return run.error();
    return LoudnormMeasurement::fromReport(run.value());
}

std::optional<double> ProcessService::measureIntegratedLufs(const QUrl &inputURL, RunPriority priority)
{
    return measureIntegratedLufs(inputURL, priority, std::make_shared<RunControl>());
}

std::optional<double> ProcessService::measureIntegratedLufs(const QUrl &inputURL, RunPriority priority,
                                                            const std::shared_ptr<RunControl> &control)
{
    const Outcome<std::optional<double>> measured = tryMeasureIntegratedLufs(inputURL, priority, control);
    return measured ? measured.value() : std::nullopt;
}

Outcome<std::optional<double>> ProcessService::tryMeasureIntegratedLufs(const QUrl &inputURL, RunPriority priority,
                                                                        const std::shared_ptr<RunControl> &control)
{
    const Outcome<LoudnormMeasurement> measurement = measureLoudness(
        inputURL, QStringLiteral("loudnorm=I=-23:TP=-1:LRA=11:print_format=json"), priority, control);
    if (!measurement)
        return measurement.error();
    return LoudnormMeasurement::parseLufs(measurement.value().inputI);
}

Outcome<QUrl> ProcessService::process(const QUrl &inputURL, const JobSettings &settings,
                                      std::optional<qint64> inputSampleRate, const QUrl &outputDir)
{
    return process(inputURL, settings, inputSampleRate, outputDir, std::make_shared<RunControl>());
}

Outcome<QUrl> ProcessService::process(const QUrl &inputURL, const JobSettings &settings,
                                      std::optional<qint64> inputSampleRate, const QUrl &outputDir,
                                      const std::shared_ptr<RunControl> &control)
{
    {
        const std::lock_guard lock(d->mutex);
        if (d->closing)
            return cancelledError();
        d->current.push_back(control);
        ++d->activeCalls;
    }
    struct Leave
    {
        Private *d;
        const std::shared_ptr<RunControl> &control;
        ~Leave()
        {
            const std::lock_guard lock(d->mutex);
            const auto it = std::find(d->current.begin(), d->current.end(), control);
            if (it != d->current.end())
                d->current.erase(it);
            if (--d->activeCalls == 0)
                d->idle.notify_all();
        }
    } leave{d.get(), control};

    const std::optional<CustomOptions> customOptions = settings.customOptions();
    const std::optional<double> customLufs =
        customOptions ? std::optional(customOptions->targetLufs) : std::nullopt;
    const SceneKind scene = settings.scene;
    const ExportFormat exportFormat = settings.exportFormat;
    const QUrl outputURL = OutputNaming::makeOutputURL(inputURL, scene, exportFormat, customLufs, outputDir);

    auto chain = [&](bool measureOnly, const std::optional<LoudnormMeasurement> &measurement) {
        switch (scene) {
        case SceneKind::speech:
            return FilterChains::buildSpeechFilterChain(measureOnly, measurement);
        case SceneKind::classical:
            return d->chains.buildClassicalFilterChain(settings.classicalAddSpace, settings.classicalRoomType,
                                                       settings.classicalReverbAmount, inputSampleRate,
                                                       measureOnly, measurement);
        case SceneKind::custom:
            return FilterChains::buildCustomFilterChain(settings.custom, measureOnly, measurement);
        }
        return QString();
    };

    // A stopped job must not go on to write an output without normalisation.
    std::optional<LoudnormMeasurement> measurement;
    const Outcome<LoudnormMeasurement> measured =
        measureLoudness(inputURL, chain(true, std::nullopt), RunPriority::userInitiated, control);
    if (measured)
        measurement = measured.value();
    if (control->isCancelled())
        return cancelledError();

    const QString extension = QFileInfo(inputURL.toLocalFile()).suffix().toLower();
    const QStringList encodeArgs = OutputNaming::buildAudioEncodeArgs(extension, exportFormat, inputSampleRate);

    QString reason;
    const QString temporaryPath = OutputNaming::createTemporaryOutput(outputURL.toLocalFile(), &reason);
    if (temporaryPath.isEmpty())
        return outputError(outputURL.toLocalFile(), reason);

    const Outcome<QString> pass = d->runner->runFFmpeg(
        processArguments(inputURL.toLocalFile(), chain(false, measurement), encodeArgs, exportFormat, temporaryPath),
        runOptions(RunPriority::userInitiated, control));
    if (!pass) {
        QFile::remove(temporaryPath);
        return pass.error();
    }
    const std::optional<QUrl> published = OutputNaming::publishOutput(temporaryPath, outputURL, inputURL, scene,
                                                                      exportFormat, customLufs, outputDir, &reason);
    if (!published) {
        QFile::remove(temporaryPath);
        return outputError(outputURL.toLocalFile(), reason);
    }
    return *published;
}

void ProcessService::cancelCurrent()
{
    const std::lock_guard lock(d->mutex);
    for (const auto &control : d->current)
        control->cancel();
}

} // namespace Norvane
