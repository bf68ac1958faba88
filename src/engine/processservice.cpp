#include "processservice.h"

#include "decodedduration.h"
#include "ffmpegrunner.h"
#include "filterchains.h"
#include "gainplan.h"
#include "loudnormmeasurement.h"
#include "model/l10n.h"
#include "outputnaming.h"
#include "outputverifier.h"
#include "runcontrol.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <functional>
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
    return {EngineError::cancelled, QStringLiteral("用户取消")};
}

EngineError outputError(const QString &path, const QString &reason)
{
    return {ProcessService::outputNotWritten, QStringLiteral("无法写入输出文件：") + path + u'\n' + reason};
}

// A measuring pass that ffmpeg failed: the file is not written without its
// measurement. A cancel or a missing ffmpeg speaks for itself.
EngineError measuringFailed(const EngineError &error)
{
    if (error.code == EngineError::cancelled || error.code == EngineError::launchFailed)
        return error;
    return {error.code, L10n::t(QStringLiteral("Error_MeasureFailed")) + u'\n' + error.message};
}

// Removes a temporary output; on failure the error gets a note of the file
// left behind.
void discardTemporary(const QString &path, EngineError *error = nullptr)
{
    if (QFile::remove(path) || !QFile::exists(path) || !error)
        return;
    error->message += u'\n' + L10n::t(QStringLiteral("Error_TemporaryNotRemoved")) + u' ' + path;
}

// A processing pass's file under its temporary name, read back and measured.
struct VerifiedFile
{
    QString temporaryPath;
    OutputMeasurement measured;
};

// Runs the processing pass into a new temporary file next to outputPath and
// checks what it wrote against the input's length. Only a file that passed
// is left on disk.
Outcome<VerifiedFile> writeVerified(FFmpegRunner &runner, const QString &outputPath,
                                    const std::function<QStringList(const QString &)> &passArguments,
                                    double expectedSeconds, const FFmpegRunner::RunOptions &options)
{
    QString reason;
    const QString temporaryPath = OutputNaming::createTemporaryOutput(outputPath, &reason);
    if (temporaryPath.isEmpty())
        return outputError(outputPath, reason);

    const Outcome<QString> pass = runner.runFFmpeg(passArguments(temporaryPath), options);
    if (!pass) {
        EngineError error = pass.error();
        discardTemporary(temporaryPath, &error);
        return error;
    }
    const Outcome<OutputMeasurement> measured =
        OutputVerifier(runner).verify(temporaryPath, expectedSeconds, options);
    if (!measured) {
        EngineError error = measured.error();
        // ffmpeg's own complaint while writing (a full disk) tells why.
        if (const QString written = OutputVerifier::errorLines(pass.value()); !written.isEmpty())
            error.message += u'\n' + written;
        discardTemporary(temporaryPath, &error);
        return error;
    }
    return VerifiedFile{temporaryPath, measured.value()};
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
    const Outcome<LoudnormMeasurement> measurement = measureLoudness(
        inputURL, QStringLiteral("loudnorm=I=-23:TP=-1:LRA=11:print_format=json"), priority, control);
    if (!measurement)
        return std::nullopt;
    return LoudnormMeasurement::parseLufs(measurement.value().inputI);
}

Outcome<ProcessedFile> ProcessService::process(const QUrl &inputURL, const JobSettings &settings,
                                               std::optional<qint64> inputSampleRate, const QUrl &outputDir)
{
    return process(inputURL, settings, inputSampleRate, outputDir, std::make_shared<RunControl>());
}

Outcome<ProcessedFile> ProcessService::process(const QUrl &inputURL, const JobSettings &settings,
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
    const double targetLufs = settings.targetLufs();
    const QUrl outputURL = OutputNaming::makeOutputURL(inputURL, scene, exportFormat, customLufs, outputDir);
    const FFmpegRunner::RunOptions options = runOptions(RunPriority::userInitiated, control);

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

    // 1. Measure the input through the scene's chain, its length counted
    //    from its first sample. Nothing is written without a measurement,
    //    also not when the job was stopped meanwhile.
    const QString measuringChain = DecodedDuration::zeroStartFilter() + u',' + chain(true, std::nullopt);
    const Outcome<QString> measuringPass =
        d->runner->runFFmpeg(measureArguments(inputURL.toLocalFile(), measuringChain), options);
    if (control->isCancelled())
        return cancelledError();
    if (!measuringPass)
        return measuringFailed(measuringPass.error());
    const Outcome<MeasuredInput> input = MeasuredInput::fromPass(measuringPass.value());
    if (!input)
        return input.error();

    // 2. loudnorm fed the measurement, or a plain gain in its place (the
    //    chain's unity gain stands where loudnorm would).
    const GainPlan plan = GainPlan::forInput(input.value(), targetLufs);
    const QString extension = QFileInfo(inputURL.toLocalFile()).suffix().toLower();
    const QStringList encodeArgs = OutputNaming::buildAudioEncodeArgs(extension, exportFormat, inputSampleRate);
    auto passArguments = [&](const GainPlan &gain) {
        const std::optional<LoudnormMeasurement> measurement =
            gain.stage() == GainPlan::Stage::loudnorm ? std::optional(input.value().report) : std::nullopt;
        const QString processingChain = chain(false, measurement) + gain.gainFilters();
        return [=, path = inputURL.toLocalFile()](const QString &temporaryPath) {
            return processArguments(path, processingChain, encodeArgs, exportFormat, temporaryPath);
        };
    };

    // 3. Write into a temporary file and read it back.
    Outcome<VerifiedFile> written = writeVerified(*d->runner, outputURL.toLocalFile(), passArguments(plan),
                                                  input.value().seconds, options);
    if (!written)
        return written.error();

    // 4. A miss that a gain can bring closer gets one more pass. If that
    //    pass fails other than by a cancel, the first file still stands.
    const OutputMeasurement first = written.value().measured;
    if (const std::optional<GainPlan> corrected = plan.corrected(first.integratedLufs, first.truePeak, targetLufs)) {
        Outcome<VerifiedFile> second = writeVerified(*d->runner, outputURL.toLocalFile(), passArguments(*corrected),
                                                     input.value().seconds, options);
        if (second || second.error().code == EngineError::cancelled) {
            discardTemporary(written.value().temporaryPath);
            written = second;
        }
        if (!written)
            return written.error();
    }

    // 5. Give the file its name, never over one that appeared meanwhile.
    const VerifiedFile &verified = written.value();
    QString reason;
    const std::optional<QUrl> published = OutputNaming::publishOutput(
        verified.temporaryPath, outputURL, inputURL, scene, exportFormat, customLufs, outputDir, &reason);
    if (!published) {
        EngineError error = outputError(outputURL.toLocalFile(), reason);
        discardTemporary(verified.temporaryPath, &error);
        return error;
    }
    const LoudnessResult loudness{targetLufs, verified.measured.integratedLufs, verified.measured.truePeak,
                                  input.value().integratedLufs, input.value().truePeak};
    return ProcessedFile{*published, loudness};
}

void ProcessService::cancelCurrent()
{
    const std::lock_guard lock(d->mutex);
    for (const auto &control : d->current)
        control->cancel();
}

} // namespace Norvane
