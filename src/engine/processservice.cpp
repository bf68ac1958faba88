#include "processservice.h"

#include "decodedduration.h"
#include "ffmpegrunner.h"
#include "filterchains.h"
#include "gainplan.h"
#include "jobprogress.h"
#include "localpath.h"
#include "loudnormmeasurement.h"
#include "mediaprobe.h"
#include "model/l10n.h"
#include "outputnaming.h"
#include "outputverifier.h"
#include "runcontrol.h"
#include "streamplan.h"
#include "temporaryoutput.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace Norvane {

namespace {

constexpr int backgroundNiceness = 10;

FFmpegRunner::RunOptions runOptions(RunPriority priority, const std::shared_ptr<RunControl> &control)
{
    FFmpegRunner::RunOptions options;
    switch (priority) {
    case RunPriority::batch:
        options.niceness = 0;
        break;
    case RunPriority::background:
        options.niceness = backgroundNiceness;
        break;
    }
    options.control = control;
    return options;
}

EngineError cancelledError()
{
    return EngineError::make(EngineError::Kind::cancelled);
}

// A name in the output folder that could not be created or given; a full
// disk is said as such.
EngineError outputError(const QString &path, const QString &reason, int errorNumber = 0)
{
    if (errorNumber == ENOSPC || EngineError::reportsDiskFull(reason))
        return EngineError::make(EngineError::Kind::diskFull, path);
    return EngineError::make(EngineError::Kind::outputNotWritable, path + QStringLiteral(": ") + reason);
}

// A measuring pass that ffmpeg failed on its own: the file is not written
// without its measurement. A cancel, a missing ffmpeg or a signal speaks
// for itself.
EngineError measuringFailed(const EngineError &error)
{
    if (error.kind != EngineError::Kind::ffmpegFailed || error.signal)
        return error;
    return error.as(EngineError::Kind::measuringFailed);
}

// A writing pass that failed: ENOSPC is the one cause we name.
EngineError writingFailed(EngineError error, const QString &log)
{
    if (error.kind == EngineError::Kind::cancelled || !EngineError::reportsDiskFull(log))
        return error;
    EngineError full = EngineError::make(EngineError::Kind::diskFull);
    full.exitStatus = error.exitStatus;
    full.signal = error.signal;
    full.log = log;
    return full;
}

// A processing pass's file, not yet published, read back and measured:
// one measurement per audio track, in output order.
struct VerifiedFile
{
    std::shared_ptr<TemporaryOutput> file;
    QList<OutputMeasurement> measured;
};

// Drops a temporary output; when its hidden file cannot be removed, the
// error gets a note of the file left behind.
void discardTemporary(TemporaryOutput &file, EngineError *error = nullptr)
{
    QString leftBehind;
    if (!file.discard(&leftBehind) && error)
        error->message += u'\n' + L10n::t(QStringLiteral("Error_TemporaryNotRemoved")) + u' ' + leftBehind;
}

// Runs the processing pass into a new temporary output in folder and checks
// every audio track it wrote, each on its own, against the length of the
// input track it came from. Only a file that passed is kept.
Outcome<VerifiedFile> writeVerified(FFmpegRunner &runner, const QByteArray &folder, const QString &shownPath,
                                    const std::function<QList<QByteArray>(const QByteArray &)> &passArguments,
                                    const QList<double> &expectedSeconds, FFmpegRunner::RunOptions options,
                                    const std::function<void(int)> &beginPass)
{
    QString reason;
    VerifiedFile written{TemporaryOutput::create(folder, &reason), {}};
    if (!written.file)
        return outputError(shownPath, reason);
    // An unnamed file reaches ffmpeg as a descriptor, for writing and reading.
    options.passedDescriptor = written.file->descriptorForChild();

    beginPass(1);
    const Outcome<QString> pass = runner.runFFmpegBytes(passArguments(written.file->childPath()), options);
    if (!pass) {
        EngineError error = writingFailed(pass.error(), pass.error().log);
        discardTemporary(*written.file, &error);
        return error;
    }
    beginPass(2);
    for (qsizetype track = 0; track < expectedSeconds.size(); ++track) {
        const Outcome<OutputMeasurement> measured = OutputVerifier(runner).verify(
            written.file->childPath(), int(track), expectedSeconds.at(track), options);
        if (!measured) {
            // ffmpeg exits 0 on a full disk: its own complaint while
            // writing tells why the file came out short.
            EngineError error = writingFailed(measured.error(), pass.value());
            discardTemporary(*written.file, &error);
            return error;
        }
        written.measured.append(measured.value());
    }
    return written;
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

QList<QByteArray> ProcessService::measureArguments(const QByteArray &inputPath, const QString &filterChain)
{
    return {"-hide_banner", "-i", inputPath, "-vn", "-af", filterChain.toUtf8(), "-f", "null", "/dev/null"};
}

Outcome<LoudnormMeasurement> ProcessService::measureLoudness(const FilePath &input, const QString &filterChain,
                                                             RunPriority priority,
                                                             const std::shared_ptr<RunControl> &control)
{
    const Outcome<QString> run = d->runner->runFFmpegBytes(measureArguments(input.bytes(), filterChain),
                                                           runOptions(priority, control));
    if (!run) {
        // ffmpeg ran to its end and gave up: it could not read the file.
        if (run.error().kind == EngineError::Kind::ffmpegFailed && run.error().exitStatus)
            return run.error().as(EngineError::Kind::inputUnreadable);
        return run.error();
    }
    return LoudnormMeasurement::fromReport(run.value());
}

Outcome<std::optional<double>> ProcessService::measureIntegratedLufs(const FilePath &input, RunPriority priority,
                                                                     const std::shared_ptr<RunControl> &control)
{
    const Outcome<LoudnormMeasurement> measurement = measureLoudness(
        input, QStringLiteral("loudnorm=I=-23:TP=-1:LRA=11:print_format=json"), priority, control);
    if (!measurement)
        return measurement.error();
    return LoudnormMeasurement::parseLufs(measurement.value().inputI);
}

Outcome<ProcessedFile> ProcessService::process(const FilePath &input, const JobSettings &settings,
                                               std::optional<qint64> inputSampleRate, const FilePath &outputDir,
                                               const std::shared_ptr<RunControl> &control,
                                               const FilePath &plannedOutput)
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
    // Paths stay bytes from here to ffmpeg's argument vector and back into
    // the result: names need not be UTF-8.
    const QByteArray &inputPath = input.bytes();
    const QByteArray &outputFolder = outputDir.bytes();
    const FFmpegRunner::RunOptions options = runOptions(RunPriority::batch, control);
    // A job's progress runs over its passes: measuring, writing, checking
    // (a correction writes and checks once more at the end of the scale).
    constexpr int passCount = 3;
    const std::function<void(int)> beginPass = [&control](int index) {
        if (JobProgress *progress = control->progress())
            progress->beginPass(index, passCount);
    };

    // 1. What the file holds decides what is written: its audio tracks, a
    //    video, covers, subtitles. A file that cannot be written fails here,
    //    before any pass runs.
    const Outcome<MediaInfo> probed = MediaProbe::probe(*d->runner, inputPath, options);
    if (control->isCancelled())
        return cancelledError();
    if (!probed)
        return probed.error();
    const Outcome<StreamPlan> planned = StreamPlan::make(
        probed.value(), exportFormat, OutputNaming::outputExtension(input, exportFormat), inputSampleRate);
    if (!planned)
        return planned.error();
    const StreamPlan &streams = planned.value();
    // A batch reserves its files' names beforehand, in input order.
    const QByteArray outputPath = plannedOutput.isEmpty()
        ? OutputNaming::makeOutputPath(input, scene, exportFormat, customLufs, outputDir).bytes()
        : plannedOutput.bytes();
    const QString shownOutput = LocalPath::display(outputPath);

    // A track's chain; the classical reverb's impulse response is resampled
    // to the rate the track is decoded at.
    auto chain = [&](const StreamPlan::AudioTrack &track, bool measureOnly,
                     const std::optional<LoudnormMeasurement> &measurement) {
        switch (scene) {
        case SceneKind::speech:
            return FilterChains::buildSpeechFilterChain(measureOnly, measurement);
        case SceneKind::classical:
            return d->chains.buildClassicalFilterChain(
                settings.classicalAddSpace, settings.classicalRoomType, settings.classicalReverbAmount,
                track.input.sampleRate ? track.input.sampleRate : inputSampleRate, measureOnly, measurement);
        case SceneKind::custom:
            return FilterChains::buildCustomFilterChain(settings.custom, measureOnly, measurement);
        }
        return QString();
    };

    // 2. Measure every track through the scene's chain, its length counted
    //    from its first sample, each track in a pass of its own: loudnorm's
    //    reports of several tracks in one pass name no stream and come in
    //    the order ffmpeg tears its filters down, so they could not be told
    //    apart safely. Nothing is written without a measurement, also not
    //    when the job was stopped meanwhile.
    beginPass(0);
    QList<MeasuredInput> inputs;
    QList<GainPlan> plans;
    QList<double> expectedSeconds;
    for (const StreamPlan::AudioTrack &track : streams.audio) {
        const QString measuringChain =
            DecodedDuration::zeroStartFilter() + u',' + chain(track, true, std::nullopt);
        const Outcome<QString> measuringPass = d->runner->runFFmpegBytes(
            StreamPlan::measureArguments(inputPath, track.input.index, measuringChain), options);
        if (control->isCancelled())
            return cancelledError();
        if (!measuringPass)
            return measuringFailed(measuringPass.error());
        const Outcome<MeasuredInput> input = MeasuredInput::fromPass(measuringPass.value());
        if (!input)
            return input.error();
        inputs.append(input.value());
        plans.append(GainPlan::forInput(input.value(), targetLufs));
        expectedSeconds.append(input.value().seconds);
    }

    // 3. Each track gets loudnorm fed its own measurement, or a plain gain in
    //    its place (the chain's unity gain stands where loudnorm would).
    auto passArguments = [&](const QList<GainPlan> &gains) {
        QStringList chains;
        for (qsizetype n = 0; n < streams.audio.size(); ++n) {
            const GainPlan &gain = gains.at(n);
            const std::optional<LoudnormMeasurement> measurement =
                gain.stage() == GainPlan::Stage::loudnorm ? std::optional(inputs.at(n).report) : std::nullopt;
            chains.append(chain(streams.audio.at(n), false, measurement) + gain.gainFilters());
        }
        return [&streams, &inputPath, chains](const QByteArray &temporaryPath) {
            return streams.processArguments(inputPath, chains, temporaryPath);
        };
    };

    // 4. Write into a temporary file and read every track back.
    Outcome<VerifiedFile> written =
        writeVerified(*d->runner, outputFolder, shownOutput, passArguments(plans), expectedSeconds, options,
                      beginPass);
    if (!written)
        return written.error();

    // 5. The tracks that missed and that a gain brings closer get one more
    //    pass of the whole file (the others keep their plan). If that pass
    //    fails other than by a cancel, the first file still stands.
    QList<GainPlan> corrected = plans;
    bool correcting = false;
    for (qsizetype n = 0; n < plans.size(); ++n) {
        const OutputMeasurement &first = written.value().measured.at(n);
        if (const std::optional<GainPlan> better =
                plans.at(n).corrected(first.integratedLufs, first.truePeak, targetLufs)) {
            corrected[n] = *better;
            correcting = true;
        }
    }
    if (correcting) {
        const Outcome<VerifiedFile> second = writeVerified(*d->runner, outputFolder, shownOutput,
                                                           passArguments(corrected), expectedSeconds, options,
                                                           beginPass);
        if (second || second.error().kind == EngineError::Kind::cancelled) {
            discardTemporary(*written.value().file);
            written = second;
        }
        if (!written)
            return written.error();
    }

    // 6. Give the file its name, never over one that appeared meanwhile.
    const VerifiedFile &verified = written.value();
    QString reason;
    const std::optional<QByteArray> published = verified.file->publish(
        outputPath,
        [&] { return OutputNaming::makeOutputPath(input, scene, exportFormat, customLufs, outputDir).bytes(); },
        &reason);
    if (!published) {
        EngineError error = outputError(shownOutput, reason);
        discardTemporary(*verified.file, &error);
        return error;
    }
    ProcessedFile result;
    result.output = FilePath(*published);
    for (qsizetype n = 0; n < streams.audio.size(); ++n) {
        const OutputMeasurement &measured = verified.measured.at(n);
        result.tracks.append(LoudnessResult{targetLufs, measured.integratedLufs, measured.truePeak,
                                            inputs.at(n).integratedLufs, inputs.at(n).truePeak});
    }
    result.loudness = result.tracks.at(streams.primaryTrack);
    return result;
}

void ProcessService::cancelCurrent()
{
    const std::lock_guard lock(d->mutex);
    for (const auto &control : d->current)
        control->cancel();
}

} // namespace Norvane
