// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "jobstage.h"

#include "dialoguestage.h"
#include "engine/base/jobprogress.h"
#include "engine/base/runcontrol.h"
#include "engine/output/heldinput.h"
#include "engine/output/temporaryoutput.h"
#include "engine/plan/filterchains.h"
#include "engine/plan/outputnaming.h"
#include "engine/plan/roomtone.h"
#include "model/l10n.h"

#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>

namespace Norvane {

namespace {

// A job's progress runs over its passes: measuring, writing, checking (a
// correction writes and checks once more at the end of the scale).
constexpr int passCount = 3;

bool isLosslessEncoder(const QString &encoder)
{
    return encoder.startsWith(QStringLiteral("pcm_")) || encoder == QStringLiteral("flac")
        || encoder == QStringLiteral("alac") || encoder == QStringLiteral("wavpack")
        || encoder == QStringLiteral("tta");
}

} // namespace

void JobEnv::beginPass(int index) const
{
    if (JobProgress *progress = control->progress())
        progress->beginPass(index, passCount);
}

bool JobEnv::cancelled() const
{
    return control->isCancelled();
}

QByteArray JobEnv::freeOutputPath() const
{
    const JobSettings &settings = request.settings;
    const std::optional<CustomOptions> custom = settings.customOptions();
    return OutputNaming::makeOutputPath(FilePath(request.inputPath), settings.scene, settings.exportFormat,
                                        custom ? std::optional(settings.targetLufs()) : std::nullopt,
                                        FilePath(request.outputFolder))
        .bytes();
}

qint64 JobEnv::trackRate(const StreamPlan::AudioTrack &track) const
{
    return track.input.sampleRate.value_or(request.inputSampleRate.value_or(48000));
}

// The scene's chain for a track, then the downmix its encoder needs (MP3
// writes stereo), so that the gain, the leveller and the limiter work on
// the channels that are written. The classical reverb's impulse response is
// resampled to the rate the track is decoded at.
QString JobEnv::trackChain(const StreamPlan::AudioTrack &track) const
{
    const int channels = track.input.channels;
    QStringList filters{
        chains.sceneChain(request.settings, track.input.sampleRate ? track.input.sampleRate : request.inputSampleRate,
                          channels),
        FilterChains::encoderDownmix(FilterChains::sceneChannels(request.settings, channels),
                                     track.encoding.maxChannels())};
    filters.removeAll(QString());
    return filters.join(u',');
}

// Every track through the scene's chain into ebur128, its length counted
// from its first sample. Nothing is written without a measurement, also not
// when the job was stopped meanwhile.
Outcome<QString> JobEnv::measuringPass(const StreamPlan::AudioTrack &track, const QString &chain) const
{
    const Outcome<QString> pass =
        runner.runFFmpegBytes(StreamPlan::measureArguments(input->childPath(), track.input.index, chain), options);
    if (cancelled())
        return JobErrors::cancelled();
    if (!pass)
        return JobErrors::measuringFailed(pass.error());
    return pass;
}

Outcome<MeasuredInput> JobEnv::measureTrack(const StreamPlan::AudioTrack &track, const QString &chain) const
{
    const Outcome<QString> pass = measuringPass(track, chain);
    if (!pass)
        return pass.error();
    return MeasuredInput::fromPass(pass.value());
}

QString MeasuredTracks::headChain(const StreamPlan &streams, qsizetype track) const
{
    const MediaStream &input = streams.audio.at(track).input;
    const bool damaged = track < findings.size() && findings.at(track).nonFiniteSamples > 0;
    return FilterChains::join({damaged ? FilterChains::nonFiniteToSilence() : QString(),
                               FilterChains::layoutFilter(input.channelLayout, input.channels)});
}

const VoiceLeveller::Curve *EvenedVoices::curve(qsizetype track) const
{
    if (track >= tracks.size() || !tracks.at(track).file)
        return nullptr;
    return &tracks.at(track).curve;
}

MeasuredInput EvenedVoices::plannedInput(qsizetype track, const MeasuredTracks &measured) const
{
    if (curve(track))
        return tracks.at(track).planned;
    return measured.inputs.at(track);
}

QString EvenedVoices::stage(qsizetype track, qint64 rate, const QString &instance) const
{
    if (!curve(track))
        return {};
    return FilterChains::gainCurve(tracks.at(track).file->fileName(), rate, QStringLiteral("voices") + instance);
}

QString EvenedVoices::roomStage(qsizetype track, qint64 rate) const
{
    if (!curve(track) || !tracks.at(track).roomShares)
        return {};
    return RoomTone::stage(tracks.at(track).roomShares->fileName(), rate, tracks.at(track).noiseDb,
                           QStringLiteral("room"));
}

// Every track's figures: what the written file reached next to its input.
QList<LoudnessResult> trackResults(const PlannedFile &file, const WrittenFile &written)
{
    QList<LoudnessResult> tracks;
    for (qsizetype n = 0; n < file.probed.streams.audio.size(); ++n) {
        const OutputMeasurement &measured = written.measured.at(n);
        const MeasuredInput &input = file.measured.inputs.at(n);
        const TrackFindings &findings = file.measured.findings.at(n);
        const GainPlan &plan = file.levelled.plans.at(n);
        LoudnessResult track;
        const DeliveryTarget delivery = file.env.request.settings.deliveryTarget();
        track.targetLufs = delivery.targetLufs;
        track.ceilingDbtp = delivery.ceilingDbtp;
        track.toleranceLu = delivery.toleranceLu;
        track.delivery = delivery.name;
        track.outputLufs = measured.integratedLufs;
        track.outputTruePeak = measured.truePeak;
        // The track's own figures; the chain's beside them where the
        // scene's filters stand in between.
        const InputFigures own = input.own.value_or(InputFigures{.integratedLufs = input.integratedLufs,
                                                                 .truePeak = input.truePeak,
                                                                 .loudnessRange = input.loudnessRange,
                                                                 .curve = input.curve});
        track.inputLufs = own.integratedLufs;
        track.inputTruePeak = own.truePeak;
        track.inputLra = own.loudnessRange;
        if (input.own) {
            track.chainLufs = input.integratedLufs;
            track.chainTruePeak = input.truePeak;
            track.chainLra = input.loudnessRange;
        }
        track.outputLra = measured.loudnessRange;
        track.silentKept = findings.silent;
        track.nonFiniteSamples = findings.nonFiniteSamples;
        if (!findings.silent) {
            track.gainDb = plan.gainDb() + file.levelled.levelGains.value(n).value_or(0.0);
            track.levellerDb = file.levelled.levellerShares.value(n, 0.0);
            track.encoderDb = file.probed.streams.audio.at(n).encoding.loudnessShiftDb();
            // What the limiter took is what the written file lacks of the
            // loudness before it plus the gains and the encoder's shift.
            if (plan.limiterCeiling())
                track.limiterDb =
                    std::min(0.0, measured.integratedLufs
                                      - (input.integratedLufs + track.gainDb + track.levellerDb + track.encoderDb));
            track.peakReductionDb = plan.peakReductionDb();
            track.limitingNeededDb = plan.limitingNeededDb();
            if (const VoiceLeveller::Curve *voices = file.voices.curve(n)) {
                track.levelMinDb = voices->lowestDb;
                track.levelMaxDb = voices->highestDb;
                track.levelCurve = VoiceLeveller::displayCurve(*voices);
            }
            if (const std::optional<double> share = file.voices.speechShares.value(n))
                track.speechShare = 100.0 * *share;
        }
        track.inputCurve = own.curve;
        track.outputCurve = measured.curve;
        if (!findings.silent) {
            track.verdict = DeliveryTargets::judge(delivery, track.outputLufs, track.outputTruePeak,
                                                   track.outputMaxShortTerm());
            DialogueAim::addTo(file, n, measured, track); // the dialogue's figures and verdict
        }
        tracks.append(track);
    }
    return tracks;
}

bool isLossyTrack(const StreamPlan::AudioTrack &track)
{
    return !isLosslessEncoder(track.encoding.encoder);
}

namespace JobErrors {

EngineError cancelled()
{
    return EngineError::make(EngineError::Kind::cancelled);
}

EngineError output(const QString &path, const QString &reason, int errorNumber)
{
    if (errorNumber == ENOSPC || EngineError::reportsDiskFull(reason))
        return EngineError::make(EngineError::Kind::diskFull, path);
    return EngineError::make(EngineError::Kind::outputNotWritable, path + QStringLiteral(": ") + reason);
}

// The file is not written without its measurement. A cancel, a missing
// ffmpeg or a signal speaks for itself.
EngineError measuringFailed(const EngineError &error)
{
    if (error.kind != EngineError::Kind::ffmpegFailed || error.signal)
        return error;
    return error.as(EngineError::Kind::measuringFailed);
}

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

void discardTemporary(TemporaryOutput &file, EngineError *error)
{
    QString leftBehind;
    if (!file.discard(&leftBehind) && error)
        error->message += u' ' + L10n::t(QStringLiteral("Error_TemporaryNotRemoved")) + u' ' + leftBehind;
}

} // namespace JobErrors

} // namespace Norvane
