// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/engineerror.h"
#include "engine/base/loudnessresult.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "engine/ffmpeg/mediaprobe.h"
#include "engine/output/outputverifier.h"
#include "engine/plan/dialogueloudness.h"
#include "engine/plan/gainplan.h"
#include "engine/plan/streamplan.h"
#include "engine/plan/voiceleveller.h"
#include "model/jobsettings.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <optional>

class QTemporaryFile;

namespace Norvane {

class FilterChains;
class HeldInput;
class ReaderPool;
class RunControl;
class TemporaryOutput;

// The values one file's road passes from stage to stage (probe, measure,
// voices, plan, write, correct, publish; see NormalizeJob), and what every
// stage works with. Each stage takes the values of the stages before it
// and gives its own.

// What the measuring pass found out about a track beyond its loudness.
struct TrackFindings
{
    bool silent = false;
    qint64 nonFiniteSamples = 0;
    // Only measured for tracks that store float samples.
    std::optional<double> dcOffset;
};

// What the measuring pass of a file found, per audio track, and which
// track stands for the file: kept between the passes of an album.
struct FileMeasurement
{
    QList<MeasuredInput> tracks;
    QList<TrackFindings> findings;
    // The input stream each track was read from.
    QList<int> streams;
    // Whether each track is written with a lossy encoder.
    QList<bool> lossy;
    qsizetype primaryTrack = 0;
};

struct JobRequest
{
    QByteArray inputPath;
    JobSettings settings;
    std::optional<qint64> inputSampleRate;
    QByteArray outputFolder;
    // A name reserved beforehand; empty: the first free one.
    QByteArray plannedOutputPath;
    // One plain gain for every track, decided over several files: the
    // tracks as measured before (no measuring pass when the same
    // streams are planned again), nothing limited and no correction,
    // which would move this file's level against the others'.
    std::optional<double> fixedGainDb;
    std::optional<FileMeasurement> measured;
};

// What every stage works with: ffmpeg, the filter chains, the reading
// workers, the request, the job's control and the input, held open from
// the probe on (every pass reads it through this).
struct JobEnv
{
    FFmpegRunner &runner;
    const FilterChains &chains;
    ReaderPool &readers;
    const JobRequest &request;
    std::shared_ptr<RunControl> control;
    FFmpegRunner::RunOptions options;
    std::shared_ptr<HeldInput> input;

    void beginPass(int index) const;
    bool cancelled() const;
    // The first free output name for the request.
    QByteArray freeOutputPath() const;
    qint64 trackRate(const StreamPlan::AudioTrack &track) const;
    // The scene's chain for a track, then the downmix its encoder needs.
    QString trackChain(const StreamPlan::AudioTrack &track) const;
    // One measuring run of a track through chain (ending in the meter).
    Outcome<QString> measuringPass(const StreamPlan::AudioTrack &track, const QString &chain) const;
    Outcome<MeasuredInput> measureTrack(const StreamPlan::AudioTrack &track, const QString &chain) const;
};

// Stage 1, probe: the streams the file holds and what is written of them.
struct ProbedFile
{
    MediaInfo media;
    StreamPlan streams;
    QByteArray outputPath;
    // The output's name as people read it.
    QString shownOutput;
};

// Stage 2, measure: every planned track's loudness and findings.
struct MeasuredTracks
{
    QList<MeasuredInput> inputs;
    QList<TrackFindings> findings;

    // The filters every chain of a track starts with: NaN and infinities
    // as silence where the measuring pass found any, then the probed layout.
    QString headChain(const StreamPlan &streams, qsizetype track) const;
};

// Stage 3, voices (speech evened out): per track, the voice curve, the file
// ffmpeg reads it from (removed with the job), and the measurement moved
// by it that the plan starts from; and the share of speech.
struct VoiceTrack
{
    VoiceLeveller::Curve curve;
    std::shared_ptr<QTemporaryFile> file;
    MeasuredInput planned;
    // The shares of noise taken away over time, where the background is
    // reduced, and the noise level afftdn is told, dB.
    std::shared_ptr<QTemporaryFile> roomShares = {};
    double noiseDb = 0.0;
};

struct EvenedVoices
{
    QList<VoiceTrack> tracks;
    // Per track, the share of its seconds the classifier took for speech,
    // where the voices were evened out.
    QList<std::optional<double>> speechShares;
    // Per track, the classifier's kinds of its seconds, where it ran (the
    // voices evened out, or a target on the dialogue: DialogueStage).
    QList<std::optional<QList<SpeechClassifier::Kind>>> kinds;

    const VoiceLeveller::Curve *curve(qsizetype track) const;
    // What a track's plan starts from: its measurement, moved by its voice
    // curve where it has one.
    MeasuredInput plannedInput(qsizetype track, const MeasuredTracks &measured) const;
    // The voice curve's stage of a track's chain; empty without one.
    QString stage(qsizetype track, qint64 rate, const QString &instance = {}) const;
    // The stage that keeps the room down under the lifted voices, which
    // goes before the curve's; empty where the background is not reduced.
    QString roomStage(qsizetype track, qint64 rate) const;
};

// Stage 4, plan (and level): per track, the gain plan, the leveller's gain
// where one goes before the gain stage, and what the voice curve and the
// leveller's compressor did to the loudness, LU.
struct LevelledPlans
{
    QList<GainPlan> plans;
    QList<std::optional<double>> levelGains;
    QList<double> levellerShares;
};

// Everything known of a file before it is written: the stages' values up
// to the plan, which the corrections move.
struct PlannedFile
{
    const JobEnv &env;
    const ProbedFile &probed;
    const MeasuredTracks &measured;
    const EvenedVoices &voices;
    LevelledPlans levelled;
};

// Stage 5, write: a written file, not yet published, with one check per
// audio track.
struct WrittenFile
{
    std::shared_ptr<TemporaryOutput> file;
    QList<OutputMeasurement> measured;
};

// Every track's figures: what the written file reached next to its input.
QList<LoudnessResult> trackResults(const PlannedFile &file, const WrittenFile &written);

// The errors the stages share.
namespace JobErrors {
EngineError cancelled();
// A name in the output folder that could not be created or given; a full
// disk is said as such.
EngineError output(const QString &path, const QString &reason, int errorNumber = 0);
// A measuring pass that ffmpeg failed on its own.
EngineError measuringFailed(const EngineError &error);
// A writing pass that failed: ENOSPC is the one cause we name.
EngineError writingFailed(EngineError error, const QString &log);
// Drops a temporary output; when its hidden file cannot be removed, the
// error gets a note of the file left behind.
void discardTemporary(TemporaryOutput &file, EngineError *error = nullptr);
} // namespace JobErrors

bool isLossyTrack(const StreamPlan::AudioTrack &track);

} // namespace Norvane
