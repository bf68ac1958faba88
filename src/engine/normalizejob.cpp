// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "normalizejob.h"

#include "decodedduration.h"
#include "filterchains.h"
#include "jobprogress.h"
#include "localpath.h"
#include "mediaprobe.h"
#include "model/l10n.h"
#include "outputnaming.h"
#include "processservice.h"
#include "runcontrol.h"
#include "temporaryoutput.h"

#include <algorithm>
#include <cerrno>

namespace Norvane {

namespace {

// A job's progress runs over its passes: measuring, writing, checking (a
// correction writes and checks once more at the end of the scale).
constexpr int passCount = 3;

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

// Drops a temporary output; when its hidden file cannot be removed, the
// error gets a note of the file left behind.
void discardTemporary(TemporaryOutput &file, EngineError *error = nullptr)
{
    QString leftBehind;
    if (!file.discard(&leftBehind) && error)
        error->message += u'\n' + L10n::t(QStringLiteral("Error_TemporaryNotRemoved")) + u' ' + leftBehind;
}

bool isLosslessEncoder(const QString &encoder)
{
    return encoder.startsWith(QStringLiteral("pcm_")) || encoder == QStringLiteral("flac")
        || encoder == QStringLiteral("alac") || encoder == QStringLiteral("wavpack")
        || encoder == QStringLiteral("tta");
}

} // namespace

NormalizeJob::NormalizeJob(FFmpegRunner &runner, const FilterChains &chains, Request request,
                           std::shared_ptr<RunControl> control, FFmpegRunner::RunOptions options)
    : m_runner(runner)
    , m_chains(chains)
    , m_request(std::move(request))
    , m_control(std::move(control))
    , m_options(std::move(options))
{
}

NormalizeJob::~NormalizeJob() = default;

void NormalizeJob::beginPass(int index) const
{
    if (JobProgress *progress = m_control->progress())
        progress->beginPass(index, passCount);
}

QByteArray NormalizeJob::freeOutputPath() const
{
    const JobSettings &settings = m_request.settings;
    const std::optional<CustomOptions> custom = settings.customOptions();
    return OutputNaming::makeOutputPath(FilePath(m_request.inputPath), settings.scene, settings.exportFormat,
                                        custom ? std::optional(custom->targetLufs) : std::nullopt,
                                        FilePath(m_request.outputFolder))
        .bytes();
}

qint64 NormalizeJob::trackRate(const StreamPlan::AudioTrack &track) const
{
    return track.input.sampleRate.value_or(m_request.inputSampleRate.value_or(48000));
}

bool NormalizeJob::lossy(const StreamPlan::AudioTrack &track) const
{
    return !isLosslessEncoder(track.encoding.encoder);
}

// The scene's chain for a track; the classical reverb's impulse response is
// resampled to the rate the track is decoded at.
QString NormalizeJob::trackChain(const StreamPlan::AudioTrack &track) const
{
    return m_chains.sceneChain(m_request.settings,
                               track.input.sampleRate ? track.input.sampleRate : m_request.inputSampleRate);
}

Outcome<ProcessedFile> NormalizeJob::run()
{
    const Outcome<StreamPlan> probed = probe();
    if (!probed)
        return probed.error();
    if (m_request.fixedGainDb && m_request.measured.size() == m_streams->audio.size()) {
        m_inputs = m_request.measured;
    } else {
        const Outcome<QList<MeasuredInput>> measured = measure();
        if (!measured)
            return measured.error();
    }
    // An album's fixed gain plans no limiter, so nothing is levelled there.
    const Outcome<QList<GainPlan>> levelled = level(plan());
    if (!levelled)
        return levelled.error();
    m_plans = levelled.value();
    Outcome<Written> written = writeAndVerify(m_plans);
    if (!written)
        return written.error();
    if (!m_request.fixedGainDb) {
        written = correct(std::move(written.value()));
        if (!written)
            return written.error();
    }
    return publish(written.value());
}

Outcome<NormalizeJob::Measurement> NormalizeJob::measureOnly()
{
    const Outcome<StreamPlan> probed = probe();
    if (!probed)
        return probed.error();
    const Outcome<QList<MeasuredInput>> measured = measure();
    if (!measured)
        return measured.error();
    Measurement result;
    result.tracks = measured.value();
    for (const StreamPlan::AudioTrack &track : m_streams->audio)
        result.lossy.append(lossy(track));
    result.primaryTrack = m_streams->primaryTrack;
    return result;
}

// What the file holds decides what is written: its audio tracks, a video,
// covers, subtitles. A file that cannot be written fails here, before any
// pass runs.
Outcome<StreamPlan> NormalizeJob::probe()
{
    const Outcome<MediaInfo> probed = MediaProbe::probe(m_runner, m_request.inputPath, m_options);
    if (m_control->isCancelled())
        return cancelledError();
    if (!probed)
        return probed.error();
    const JobSettings &settings = m_request.settings;
    const Outcome<StreamPlan> planned =
        StreamPlan::make(probed.value(), settings.exportFormat,
                         OutputNaming::outputExtension(FilePath(m_request.inputPath), settings.exportFormat),
                         m_request.inputSampleRate);
    if (!planned)
        return planned.error();
    m_streams = planned.value();
    m_outputPath = m_request.plannedOutputPath.isEmpty() ? freeOutputPath() : m_request.plannedOutputPath;
    m_shownOutput = LocalPath::display(m_outputPath);
    return planned;
}

// Every track through the scene's chain into ebur128, its length counted
// from its first sample. Nothing is written without a measurement, also not
// when the job was stopped meanwhile.
Outcome<MeasuredInput> NormalizeJob::measureTrack(const StreamPlan::AudioTrack &track, const QString &chain)
{
    const Outcome<QString> pass = m_runner.runFFmpegBytes(
        StreamPlan::measureArguments(m_request.inputPath, track.input.index, chain), m_options);
    if (m_control->isCancelled())
        return cancelledError();
    if (!pass)
        return measuringFailed(pass.error());
    return MeasuredInput::fromPass(pass.value());
}

Outcome<QList<MeasuredInput>> NormalizeJob::measure()
{
    beginPass(0);
    m_inputs.clear();
    for (const StreamPlan::AudioTrack &track : m_streams->audio) {
        const QString chain = FilterChains::join(
            {DecodedDuration::zeroStartFilter(), trackChain(track), FilterChains::meter()});
        const Outcome<MeasuredInput> input = measureTrack(track, chain);
        if (!input)
            return input.error();
        m_inputs.append(input.value());
    }
    return m_inputs;
}

QList<GainPlan> NormalizeJob::plan() const
{
    QList<GainPlan> plans;
    const FilterChains::DynamicsRule rule = FilterChains::dynamicsRule(m_request.settings);
    for (qsizetype n = 0; n < m_inputs.size(); ++n) {
        if (m_request.fixedGainDb) {
            plans.append(GainPlan::plain(m_inputs.at(n), *m_request.fixedGainDb));
            continue;
        }
        plans.append(GainPlan::forInput(m_inputs.at(n), m_request.settings.targetLufs(), rule,
                                        lossy(m_streams->audio.at(n))));
    }
    return plans;
}

// A track whose limiter would work hard is measured once more through the
// leveller, at the target, and planned again on that measurement: the
// gain stage then follows the leveller, and its limiter's reduction is
// taken from what the leveller left.
Outcome<QList<GainPlan>> NormalizeJob::level(QList<GainPlan> plans)
{
    const double target = m_request.settings.targetLufs();
    const FilterChains::DynamicsRule rule = FilterChains::dynamicsRule(m_request.settings);
    m_levelGains = QList<std::optional<double>>(m_inputs.size());
    for (qsizetype n = 0; n < plans.size(); ++n) {
        if (rule != FilterChains::DynamicsRule::limitToTarget
            || plans.at(n).peakReductionDb() <= GainPlan::levelFromReductionDb)
            continue;
        const StreamPlan::AudioTrack &track = m_streams->audio.at(n);
        const double levelGain = target - m_inputs.at(n).integratedLufs;
        const QString chain = FilterChains::join({DecodedDuration::zeroStartFilter(), trackChain(track),
                                                  FilterChains::leveller(levelGain, target), FilterChains::meter()});
        const Outcome<MeasuredInput> through = measureTrack(track, chain);
        if (!through)
            return through.error();
        m_levelGains[n] = levelGain;
        plans[n] = GainPlan::forInput(through.value(), target, rule, lossy(track));
    }
    return plans;
}

// Writes into a new temporary output in the output folder and checks every
// audio track it wrote, each on its own, against the length of the input
// track it came from. Only a file that passed is kept.
Outcome<NormalizeJob::Written> NormalizeJob::writeAndVerify(const QList<GainPlan> &plans)
{
    QStringList chains;
    for (qsizetype n = 0; n < m_streams->audio.size(); ++n) {
        const StreamPlan::AudioTrack &track = m_streams->audio.at(n);
        const std::optional<double> levelGain = m_levelGains.value(n);
        chains.append(FilterChains::join({trackChain(track),
                                          levelGain ? FilterChains::leveller(*levelGain, m_request.settings.targetLufs())
                                                    : QString(),
                                          plans.at(n).filters(trackRate(track))}));
    }
    QString reason;
    Written written{TemporaryOutput::create(m_request.outputFolder, &reason), {}};
    if (!written.file)
        return outputError(m_shownOutput, reason);
    FFmpegRunner::RunOptions options = m_options;
    // An unnamed file reaches ffmpeg as a descriptor, for writing and reading.
    options.passedDescriptor = written.file->descriptorForChild();

    beginPass(1);
    const Outcome<QString> pass = m_runner.runFFmpegBytes(
        m_streams->processArguments(m_request.inputPath, chains, written.file->childPath()), options);
    if (!pass) {
        EngineError error = writingFailed(pass.error(), pass.error().log);
        discardTemporary(*written.file, &error);
        return error;
    }
    beginPass(2);
    for (qsizetype track = 0; track < m_inputs.size(); ++track) {
        const Outcome<OutputMeasurement> measured = OutputVerifier(m_runner).verify(
            written.file->childPath(), int(track), m_inputs.at(track).seconds, options);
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

// The tracks that missed their target, or went over the ceiling, are
// written again (the others keep their plan): once, or for a limited track
// up to GainPlan::limitedCorrections times. If such a pass fails other than
// by a cancel, the last file that passed still stands.
Outcome<NormalizeJob::Written> NormalizeJob::correct(Written first)
{
    Written best = std::move(first);
    for (int round = 0; round < GainPlan::limitedCorrections; ++round) {
        QList<GainPlan> corrected = m_plans;
        bool correcting = false;
        for (qsizetype n = 0; n < m_plans.size(); ++n) {
            if (round > 0 && !m_plans.at(n).limiterCeiling())
                continue;
            const OutputMeasurement &measured = best.measured.at(n);
            if (const std::optional<GainPlan> better = m_plans.at(n).corrected(
                    measured.integratedLufs, measured.truePeak, m_request.settings.targetLufs())) {
                corrected[n] = *better;
                correcting = true;
            }
        }
        if (!correcting)
            return best;
        Outcome<Written> next = writeAndVerify(corrected);
        if (!next) {
            if (next.error().kind == EngineError::Kind::cancelled) {
                discardTemporary(*best.file);
                return next;
            }
            return best;
        }
        discardTemporary(*best.file);
        m_plans = corrected;
        best = std::move(next.value());
    }
    return best;
}

// Gives the file its name, never over one that appeared meanwhile.
Outcome<ProcessedFile> NormalizeJob::publish(const Written &written)
{
    QString reason;
    const std::optional<QByteArray> published =
        written.file->publish(m_outputPath, [this] { return freeOutputPath(); }, &reason);
    if (!published) {
        EngineError error = outputError(m_shownOutput, reason);
        discardTemporary(*written.file, &error);
        return error;
    }
    ProcessedFile result;
    result.output = FilePath(*published);
    for (qsizetype n = 0; n < m_streams->audio.size(); ++n) {
        const OutputMeasurement &measured = written.measured.at(n);
        const MeasuredInput &input = m_inputs.at(n);
        const GainPlan &plan = m_plans.at(n);
        LoudnessResult track;
        track.targetLufs = m_request.settings.targetLufs();
        track.outputLufs = measured.integratedLufs;
        track.outputTruePeak = measured.truePeak;
        track.inputLufs = input.integratedLufs;
        track.inputTruePeak = input.truePeak;
        track.inputLra = input.loudnessRange;
        track.outputLra = measured.loudnessRange;
        track.gainDb = plan.gainDb() + m_levelGains.value(n).value_or(0.0);
        track.peakReductionDb = plan.peakReductionDb();
        track.limitingNeededDb = plan.limitingNeededDb();
        track.inputCurve = input.curve;
        track.outputCurve = measured.curve;
        result.tracks.append(track);
    }
    result.loudness = result.tracks.at(m_streams->primaryTrack);
    return result;
}

} // namespace Norvane
