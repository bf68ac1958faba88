// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "processservice.h"

#include "engine/base/localpath.h"
#include "engine/base/runcontrol.h"
#include "engine/ffmpeg/ebur128report.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "engine/output/heldinput.h"
#include "engine/plan/filterchains.h"
#include "engine/reader/readerpool.h"
#include "model/l10n.h"
#include "normalizejob.h"
#include "speechreading.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace Norvane {

namespace {

// Niceness for background work, used both for background ffmpeg runs and for the intake's reading
// workers, so that a batch's passes at niceness 0 get the CPU first.
constexpr int backgroundNiceness = 10;

// The priority only chooses the niceness: 0 for a batch, 10 for the background. The control is
// attached so that the runner can end the child when the call is cancelled.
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

// Returned when the service is closing before a job starts, and when the intake's control is
// cancelled after its read.
EngineError cancelledError()
{
    return EngineError::make(EngineError::Kind::cancelled);
}

} // namespace

// State shared by every call. The mutex guards current, activeCalls and closing, and idle is
// signalled when activeCalls drops to zero, which lets the destructor wait out the calls still
// running.
struct ProcessService::Private
{
    std::shared_ptr<FFmpegRunner> runner;
    FilterChains chains;
    // What the intake's workers read, for the jobs of the same files.
    std::shared_ptr<ReadingCache> cache = std::make_shared<ReadingCache>();
    // The reading workers, one per job running at once, kept for the next
    // file.
    ReaderPool readers;
    // The intake's own, ended after each read: none waits idle beside the
    // window.
    ReaderPool intakeReaders;

    std::mutex mutex;
    std::condition_variable idle;
    // Controls of the process() calls running now, for cancelCurrent().
    std::vector<std::shared_ptr<RunControl>> current;
    // Counts the runJob calls between their entry and their Leave's destructor.
    int activeCalls = 0;
    // Set once, by the destructor. After that, runJob refuses new calls as cancelled.
    bool closing = false;

    // The members are set up in declaration order. The runner must come first, since chains and
    // readers take its resource directory. The cache must exist before either pool. intakeReaders
    // reuses readers' executable and the same cache.
    explicit Private(std::shared_ptr<FFmpegRunner> r)
        : runner(std::move(r))
        , chains(runner->resourceDir())
        , readers(ReaderPool::defaultExecutable(runner->resourceDir()), cache)
        , intakeReaders(readers.executable(), cache)
    {
        // The intake reads in the background, behind a running batch, as
        // its ffmpeg pass did.
        intakeReaders.setNiceness(backgroundNiceness);
    }
};

// A null runner is replaced by a default FFmpegRunner, so d->runner is never null.
ProcessService::ProcessService(std::shared_ptr<FFmpegRunner> runner)
    : d(std::make_unique<Private>(runner ? std::move(runner) : std::make_shared<FFmpegRunner>()))
{
}

// The order matters here. closing is set and every registered control is cancelled under the lock,
// so no new call can register in between.
ProcessService::~ProcessService()
{
    {
        std::unique_lock lock(d->mutex);
        d->closing = true;
        for (const auto &control : d->current)
            control->cancel();
    }
    // The children are terminated after the lock is released, so that calls whose child ends can
    // take the mutex in Leave's destructor.
    d->runner->terminateAll();
    // Calls still inside process() return once their child is gone.
    std::unique_lock lock(d->mutex);
    // Calls still running hold d.get() in their Leave. Private must outlive them, so destruction
    // waits until the count reaches zero.
    d->idle.wait(lock, [this] { return d->activeCalls == 0; });
}

FFmpegRunner &ProcessService::runner()
{
    return *d->runner;
}

const FilterChains &ProcessService::filterChains() const
{
    return d->chains;
}

void ProcessService::closeReaders()
{
    d->readers.closeIdle();
}

// The arguments are -hide_banner, -i path, -vn, -af chain, then the meter's output options, then
// -f null /dev/null. The video is dropped and the decoded audio discarded, so only the meter's
// report in the run's output is used.
QList<QByteArray> ProcessService::measureArguments(const QByteArray &inputPath, const QString &filterChain)
{
    return QList<QByteArray>{"-hide_banner", "-i", inputPath, "-vn", "-af", filterChain.toUtf8()}
        + FilterChains::meterOutputOptions() + QList<QByteArray>{"-f", "null", "/dev/null"};
}

// A run without a parsable report becomes an empty optional here, not an error. Only run failures
// are errors.
Outcome<std::optional<double>> ProcessService::measureIntegratedLufs(const FilePath &input, RunPriority priority,
                                                                     const std::shared_ptr<RunControl> &control)
{
    const Outcome<std::optional<IntakeLoudness>> measured = measureIntake(input, priority, control);
    if (!measured)
        return measured.error();
    if (!measured.value())
        return std::optional<double>();
    return std::optional(measured.value()->integratedLufs);
}

Outcome<std::optional<ProcessService::IntakeLoudness>>
ProcessService::measureIntake(const FilePath &input, RunPriority priority, const std::shared_ptr<RunControl> &control)
{
    // With its true peak, so that a file only measured has every figure
    // its details show.
    const Outcome<QString> run = d->runner->runFFmpegBytes(
        measureArguments(input.bytes(), FilterChains::meter()), runOptions(priority, control));
    // Only an ffmpegFailed error that carries an exit status is turned into inputUnreadable. Other
    // failures are returned unchanged.
    if (!run) {
        // ffmpeg ran to its end and gave up: it could not read the file.
        if (run.error().kind == EngineError::Kind::ffmpegFailed && run.error().exitStatus)
            return run.error().as(EngineError::Kind::inputUnreadable);
        return run.error();
    }
    // ffmpeg finished but no report was found, which gives a value-less result.
    const std::optional<Ebur128Report> report = Ebur128Report::parse(run.value());
    if (!report)
        return std::optional<IntakeLoudness>();
    return std::optional(
        IntakeLoudness{report->integratedLufs, report->loudnessRange, report->truePeak, report->shortTermCurve(),
                       report->momentary});
}

// The speech kinds are read through the runner with no stream chosen (nullopt). They are combined
// with the caller's blocks, which must be the momentary series of the same input for the seconds
// to line up.
Outcome<DialogueLoudness::Figures> ProcessService::measureDialogue(const FilePath &input, const QList<float> &blocks,
                                                                   RunPriority priority,
                                                                   const std::shared_ptr<RunControl> &control)
{
    const Outcome<QList<SpeechClassifier::Kind>> kinds =
        SpeechReading::kinds(*d->runner, input.bytes(), std::nullopt, runOptions(priority, control));
    if (!kinds)
        return kinds.error();
    return DialogueLoudness::of(kinds.value(), blocks);
}

Outcome<std::optional<ProcessService::IntakeLoudness>>
ProcessService::readIntake(const FilePath &input, RunPriority priority, const std::shared_ptr<RunControl> &control)
{
    // Works through the reading worker: hold the file, probe it, then measure its audio streams
    // with frame peaks. Any failed step yields nullopt, and the ffmpeg pass below is used instead.
    const auto read = [&]() -> std::optional<IntakeLoudness> {
        const Outcome<std::shared_ptr<HeldInput>> held = HeldInput::open(input.bytes());
        if (!held)
            return std::nullopt;
        const QByteArray path = held.value()->readerPath();
        const Outcome<MediaInfo> probed = d->intakeReaders.probe(path, control.get(), ReaderPool::Keep::yes);
        const std::optional<MediaStream> primary = probed ? probed.value().primaryAudio() : std::nullopt;
        if (!primary)
            return std::nullopt;
        QList<int> streams;
        for (const MediaStream &stream : probed.value().audioStreams())
            streams.append(stream.index);
        const Outcome<QList<ReadTrack>> tracks =
            d->intakeReaders.measure(path, streams, control.get(),
                                     ReaderWorker::FramePeaks::taken, ReaderPool::Keep::yes);
        // A result list shorter or longer than the stream list would make the primary's position
        // in streams a wrong or out-of-range index into tracks.
        if (!tracks || tracks.value().size() != streams.size())
            return std::nullopt;
        const ReadTrack &track = tracks.value().at(streams.indexOf(primary->index));
        // A non-finite integrated figure, such as minus infinity, is not reported. The file goes
        // to the ffmpeg pass instead.
        if (!std::isfinite(track.integratedLufs))
            return std::nullopt;
        const Ebur128Report report = track.report();
        return IntakeLoudness{report.integratedLufs, report.loudnessRange, report.truePeak, report.shortTermCurve(),
                              report.momentary};
    };
    std::optional<IntakeLoudness> figures = read();
    // Keep::yes held the worker between the probe and the measure. It is ended here whether or not
    // the read succeeded.
    d->intakeReaders.closeIdle();
    // Checked after the read, so that a cancelled call does not fall back to an ffmpeg pass.
    if (control->isCancelled())
        return cancelledError();
    if (figures)
        return std::optional(*figures);
    return measureIntake(input, priority, control);
}

// The control is registered and activeCalls raised under the lock, and a closing service refuses
// the call. Leave's destructor undoes both on every return path and wakes the destructor when the
// count reaches zero.
template<typename Result>
Outcome<Result> ProcessService::runJob(NormalizeJob::Request request, const std::shared_ptr<RunControl> &control,
                                       Outcome<Result> (*work)(NormalizeJob &))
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
            // A control registered by two calls at once is removed only once per call, so each
            // call leaves the other's entry in place.
            if (it != d->current.end())
                d->current.erase(it);
            if (--d->activeCalls == 0)
                d->idle.notify_all();
        }
    } leave{d.get(), control};

    // Jobs always run at batch priority, whatever priority the intake calls use.
    NormalizeJob job(*d->runner, d->chains, d->readers, std::move(request), control, runOptions(RunPriority::batch, control));
    Outcome<Result> outcome = work(job);
    // Only failures pass through job.named(). A success is returned as it is.
    if (!outcome)
        return job.named(outcome.error());
    return outcome;
}

// The gain and the measurement are left empty, so the job measures and plans by itself.
Outcome<ProcessedFile> ProcessService::process(const FilePath &input, const JobSettings &settings,
                                               std::optional<qint64> inputSampleRate, const FilePath &outputDir,
                                               const std::shared_ptr<RunControl> &control,
                                               const FilePath &plannedOutput)
{
    // Paths stay bytes from here to ffmpeg's argument vector and back into
    // the result: names need not be UTF-8.
    return runJob<ProcessedFile>({input.bytes(), settings, inputSampleRate, outputDir.bytes(), plannedOutput.bytes(), {}, {}},
                                 control, [](NormalizeJob &job) { return job.run(); });
}

// The same request as process(), with the fixed gain and the earlier measurement filled in.
Outcome<ProcessedFile> ProcessService::processWithGain(const FilePath &input, const JobSettings &settings,
                                                       std::optional<qint64> inputSampleRate, const FilePath &outputDir,
                                                       const std::shared_ptr<RunControl> &control,
                                                       const FilePath &plannedOutput, double gainDb,
                                                       const NormalizeJob::Measurement &measured)
{
    return runJob<ProcessedFile>(
        {input.bytes(), settings, inputSampleRate, outputDir.bytes(), plannedOutput.bytes(), gainDb, measured}, control,
        [](NormalizeJob &job) { return job.run(); });
}

// There is no output directory, planned name, gain or measurement, and the job runs measureOnly(),
// so nothing is written.
Outcome<NormalizeJob::Measurement> ProcessService::measure(const FilePath &input, const JobSettings &settings,
                                                           std::optional<qint64> inputSampleRate,
                                                           const std::shared_ptr<RunControl> &control)
{
    return runJob<NormalizeJob::Measurement>({input.bytes(), settings, inputSampleRate, {}, {}, {}, {}}, control,
                                             [](NormalizeJob &job) { return job.measureOnly(); });
}

void ProcessService::cancelCurrent()
{
    // The lock keeps runJob from changing the list while every registered control is cancelled.
    const std::lock_guard lock(d->mutex);
    for (const auto &control : d->current)
        control->cancel();
}

} // namespace Norvane
