// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/engineerror.h"
#include "engine/base/processedfile.h"
#include "engine/ffmpeg/ebur128report.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "engine/output/outputverifier.h"
#include "engine/plan/gainplan.h"
#include "engine/plan/streamplan.h"
#include "engine/plan/speechclassifier.h"
#include "engine/plan/voiceleveller.h"
#include "model/jobsettings.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class QTemporaryFile;

namespace Norvane {

class FilterChains;
class HeldInput;
class ReaderPool;
class RunControl;
class TemporaryOutput;

// One file through the engine: probe, measure, plan, write and verify,
// correct, publish. Each step is a method that returns its outcome; run()
// chains them and stops at the first error. Nothing is published that was
// not read back and checked; a cancel fails the job in any step.
class NormalizeJob
{
public:
    // What the measuring pass found out about a track beyond its loudness.
    struct TrackFindings
    {
        bool silent = false;
        qint64 nonFiniteSamples = 0;
        // Only measured for tracks that store float samples.
        std::optional<double> dcOffset;
    };

    // What the measuring pass of a file found, per audio track, and which
    // track stands for the file.
    struct Measurement
    {
        QList<MeasuredInput> tracks;
        QList<TrackFindings> findings;
        // The input stream each track was read from.
        QList<int> streams;
        // Whether each track is written with a lossy encoder.
        QList<bool> lossy;
        qsizetype primaryTrack = 0;
    };

    struct Request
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
        std::optional<Measurement> measured;
    };

    // Written files are read back through readers.
    NormalizeJob(FFmpegRunner &runner, const FilterChains &chains, ReaderPool &readers, Request request,
                 std::shared_ptr<RunControl> control, FFmpegRunner::RunOptions options);
    ~NormalizeJob();

    NormalizeJob(const NormalizeJob &) = delete;
    NormalizeJob &operator=(const NormalizeJob &) = delete;

    Outcome<ProcessedFile> run();
    // The probe and the measuring pass alone; nothing is written.
    Outcome<Measurement> measureOnly();
    // The error as people read it: the descriptor paths through which
    // ffmpeg and the reading worker read the held input and write the
    // temporary output (/proc/self/fd/N) give way to the names they stand
    // for, the file's name in the message and its whole path in the log.
    EngineError named(EngineError error) const;

    // A written file, not yet published, with one check per audio track.
    struct Written
    {
        std::shared_ptr<TemporaryOutput> file;
        QList<OutputMeasurement> measured;
    };

private:
    Outcome<StreamPlan> probe();
    Outcome<StreamPlan> planStreams();
    std::optional<EngineError> unfilterableLayout(const StreamPlan &planned) const;
    bool dropSilentTrack();
    Outcome<QList<MeasuredInput>> measure();
    Outcome<QList<MeasuredInput>> measureAudible();
    bool sameStreams(const Measurement &measured) const;
    // What measuring one track told: its measurement or why there is none,
    // what it found beyond loudness, and the length its chain gave out.
    struct TrackPass
    {
        Outcome<MeasuredInput> input = EngineError();
        TrackFindings findings;
        std::optional<double> seconds;
    };
    Outcome<QList<TrackPass>> measureTogether();
    Outcome<QList<TrackPass>> measureInWorker();
    std::optional<EngineError> takeOwnLengths(const Outcome<QList<ReadTrack>> &read);
    bool meteredAsDecoded(const StreamPlan::AudioTrack &track) const;
    Outcome<TrackPass> measureAlone(const StreamPlan::AudioTrack &track, bool silenced);
    QString measuringChain(const StreamPlan::AudioTrack &track, bool silenced, const QString &instance = {}) const;
    Outcome<QString> measuringPass(const StreamPlan::AudioTrack &track, const QString &chain);
    // One measuring run of a track through chain (ending in the meter).
    Outcome<MeasuredInput> measureTrack(const StreamPlan::AudioTrack &track, const QString &chain);
    std::optional<EngineError> evenOutVoices();
    Outcome<QList<SpeechClassifier::Kind>> classifySpeech(qsizetype track);
    std::optional<EngineError> lowerVoicePauses();
    const VoiceLeveller::Curve *voiceCurve(qsizetype track) const;
    MeasuredInput plannedInput(qsizetype track) const;
    QString voiceStage(qsizetype track, const QString &instance = {}) const;
    QList<GainPlan> plan() const;
    Outcome<QList<GainPlan>> level(QList<GainPlan> plans);
    double levellerGain(qsizetype track) const;
    QString levellerChain(qsizetype track, const QString &instance) const;
    QString roomStage(qsizetype track) const;
    Outcome<QList<MeasuredInput>> measureLevelled(const QList<qsizetype> &tracks);
    Outcome<Written> writeAndVerify(const QList<GainPlan> &plans);
    Outcome<Written> correct(Written first);
    Outcome<Written> fallShort(Written best, const QList<std::optional<GainPlan>> &under);
    Outcome<ProcessedFile> publish(const Written &written);
    std::optional<EngineError> publishable(const Written &written) const;

    QString trackChain(const StreamPlan::AudioTrack &track) const;
    static QString ownMeter(const QString &instance);
    Outcome<MeasuredInput> readMeters(const StreamPlan::AudioTrack &track, const QString &errorText,
                                      const QString &instance, const std::optional<Ebur128Report> &report,
                                      std::optional<double> seconds) const;
    QString headChain(qsizetype track) const;
    quint32 streamSerial() const;
    OutputVerifier::Expectation expectation(qsizetype track, const GainPlan &plan) const;
    QList<LoudnessResult> results(const Written &written) const;
    EngineError correctionFailed(const Written &best, const EngineError &why) const;
    qint64 trackRate(const StreamPlan::AudioTrack &track) const;
    bool lossy(const StreamPlan::AudioTrack &track) const;
    QByteArray freeOutputPath() const;
    void beginPass(int index) const;

    FFmpegRunner &m_runner;
    const FilterChains &m_chains;
    ReaderPool &m_readers;
    Request m_request;
    std::shared_ptr<RunControl> m_control;
    FFmpegRunner::RunOptions m_options;
    // The input, open from the probe on; every pass reads it through this.
    std::shared_ptr<HeldInput> m_input;

    std::optional<MediaInfo> m_media;
    std::optional<StreamPlan> m_streams;
    QByteArray m_outputPath;
    QString m_shownOutput;
    QList<MeasuredInput> m_inputs;
    QList<TrackFindings> m_findings;
    // Per track, the leveller's gain where one goes before the gain stage.
    QList<std::optional<double>> m_levelGains;
    // Per track, what the voice curve and the leveller's compressor did to
    // the loudness, LU.
    QList<double> m_levellerShares;
    // Per track, the voice curve where the voices are evened out: the curve,
    // the file ffmpeg reads it from (removed with the job), and the
    // measurement moved by it that the plan starts from.
    struct VoiceTrack
    {
        VoiceLeveller::Curve curve;
        std::shared_ptr<QTemporaryFile> file;
        MeasuredInput planned;
        // The shares of noise taken away over time, where the background
        // is reduced.
        std::shared_ptr<QTemporaryFile> roomShares;
    };
    QList<VoiceTrack> m_voices;
    // Per track, the share of its seconds the classifier took for speech,
    // where the voices were evened out.
    QList<std::optional<double>> m_speechShares;
    QList<GainPlan> m_plans;
};

} // namespace Norvane
