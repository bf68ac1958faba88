// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/engineerror.h"
#include "engine/base/loudnesscurve.h"
#include "engine/ffmpeg/ebur128report.h"
#include "filterchains.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <utility>

namespace Norvane {

// A track's own loudness, read before any of the scene's filters.
struct InputFigures
{
    double integratedLufs = 0.0;
    double truePeak = 0.0;
    double loudnessRange = 0.0;
    LoudnessCurve curve;
};

// The input as the measuring pass saw it through the scene's filters:
// ebur128's integrated loudness, gating threshold, loudness range and true
// peak, the length of the audio that came out of the chain, and the
// loudness over time. The gain is planned on these.
struct MeasuredInput
{
    double integratedLufs = 0.0;
    double truePeak = 0.0;
    double loudnessRange = 0.0;
    double threshold = 0.0;
    double seconds = 0.0;
    // Momentary loudness (400 ms blocks every 100 ms, LUFS), unthinned:
    // what a loudness over several files gates over.
    QList<float> blockLoudness;
    // The true peak of each 100 ms frame, dBTP (the loudest channel's).
    QList<float> blockPeaks;
    // Short-term loudness, thinned for display.
    LoudnessCurve curve;
    // The track's own figures, where the scene's filters (an equaliser, a
    // downmix) stand between it and the figures above; no value where the
    // track is measured as it is.
    std::optional<InputFigures> own;

    // The own figures of the ebur128 instance named label in a pass's
    // standard error; no value without its summary.
    static std::optional<InputFigures> ownFromPass(QStringView errorText, QStringView label);

    // Reads a measuring pass's standard error: the report of the ebur128
    // instance named label (the last one when empty) and the run's length.
    // Fails without the report or the length, and for an input with
    // nothing audible (ebur128 reports -70 LUFS when no block passes its
    // absolute gate).
    static Outcome<MeasuredInput> fromPass(const QString &errorText, QStringView label = {});
    // The same from a report read before and the length of audio the
    // track's own chain gave out (no value: unknown).
    static Outcome<MeasuredInput> fromReport(const std::optional<Ebur128Report> &report,
                                             std::optional<double> seconds);
};

// How the writing pass brings a track to its target: a plain gain where it
// reaches the target under the ceiling; otherwise what the scene's rule
// allows: a gain with an oversampled limiter that holds the peaks
// (limitToTarget), or a gain up to the ceiling plus at most
// transparentLimitingDb of limiting, stopping short of the target past
// that (keepDynamics). After a written file was checked, corrected() plans
// one more pass when it missed.
class GainPlan
{
public:
    using DynamicsRule = FilterChains::DynamicsRule;

    // The ceiling of a run that chose none, dBTP.
    static constexpr double defaultCeilingDbtp = -1.0;
    // The peaks a keepDynamics scene may have reduced, at most, dB.
    static constexpr double transparentLimitingDb = 1.5;
    // A lossless output's plain gain stays this far under the ceiling (the
    // gain is written with two decimals), and the limiter this far: going
    // back down from the oversampled rate lets peaks rise a little.
    static constexpr double plainGainMargin = 0.05;
    static constexpr double limiterMargin = 0.3;
    // A lossy encoder (MP3, AAC, Opus, Vorbis) moves true peaks up by up to
    // about 0.7 dB: its outputs keep this much room under the ceiling.
    static constexpr double lossyMargin = 1.0;
    // A written track further from its target than this (LU) is written
    // again: a lossy encoder's shift varies around the planned one by
    // about as much. A limited track's loudness follows its gain less than
    // one to one, so its first write is a guess: it is written again up
    // to limitedCorrections times, each time with
    // a secant step: the gain moved by the miss over the slope seen between
    // the last two points (the first from where the limiter starts to work,
    // below which loudness follows the gain one to one).
    static constexpr double limitedAim = 0.2;
    // Where the limiter's largest reduction would pass this (dB), a
    // limitToTarget track is levelled first (FilterChains::leveller) and
    // planned again on what comes out of the leveller.
    static constexpr double levelFromReductionDb = 4.0;
    static constexpr int limitedCorrections = 2;
    // The share of a frame's asked-for reduction a block loses under the
    // limiter (attack 5 ms, release 100 ms): fitted on recorded speech,
    // where it predicts the first write's loss within 0.1 LU.
    static constexpr double limiterLossShare = 1.0;
    // The most the first write's gain is raised for the limiter's loss, dB.
    static constexpr double limiterAimCapDb = 2.0;

    // encoderShiftDb: how much the output's encoder moves the loudness
    // (AudioEncoding::loudnessShiftDb), aimed past so the decoded file
    // lands on the target.
    // ceilingDbtp: the true-peak ceiling of the run; the margins below
    // are kept under it.
    static GainPlan forInput(const MeasuredInput &input, double targetLufs, DynamicsRule rule, bool lossyOutput,
                             double encoderShiftDb = 0.0, double ceilingDbtp = defaultCeilingDbtp);
    // gainDb as it is, without a limiter: a gain decided for several files
    // at once, which already keeps the peaks under the ceiling.
    static GainPlan plain(const MeasuredInput &input, double gainDb);
    // The room a plain gain leaves under the ceiling for an output written
    // losslessly or not.
    static double plainMargin(bool lossyOutput) { return lossyOutput ? lossyMargin : plainGainMargin; }

    // The plan for one more pass after the written file reached outputLufs
    // with outputTruePeak: a file over the ceiling gets its peaks lowered by
    // the excess; a file further from the target than the tolerance (than
    // limitedAim when limited) gets the gain it missed by, as far as the
    // scene's rule allows. No value when no change worth a pass is left.
    std::optional<GainPlan> corrected(double outputLufs, double outputTruePeak, double targetLufs) const;

    // This limited plan with gainDb (no value: the gain a keepDynamics
    // scene stops at, transparentLimitingDb of limiting) where no gain
    // lands within the tolerance of the target: its limitingNeededDb is
    // then what reaching the target would have asked of the limiter, as a
    // keepDynamics plan gives it. For a track whose loudness jumps with
    // its gain (a loud transient over a quiet bed, where the gate lets the
    // bed's blocks in or not), so that every write either stays under the
    // target or overshoots it.
    GainPlan shortOfTarget(double targetLufs, std::optional<double> gainDb) const;

    double gainDb() const { return m_gain; }
    // Where the limiter holds the peaks (dBTP); no value without a limiter.
    std::optional<double> limiterCeiling() const { return m_limiter; }
    // The limiter's largest gain reduction: the input's loudest true peak
    // after the gain, less the limiter's ceiling (the limiter runs at 4x
    // the rate, where sample peaks are true peaks). 0 without limiting.
    double peakReductionDb() const;
    // The limiting that reaching the target would have needed, where the
    // scene's rule stopped short of it; 0 otherwise.
    double limitingNeededDb() const { return m_limitingNeeded; }

    // The gain stage that follows the scene's chain.
    QString filters(qint64 sampleRate) const;

    // A limitToTarget plan with a limiter raises its gain by what the
    // limiter will take (limiterLossDb, the blocks those the plan was made
    // on), so that the first write lands on the target rather than below
    // it; other plans stay as they are.
    void aimPastLimiter(const QList<float> &momentary, const QList<float> &framePeaks);

    // How much loudness (LU) a limiter at ceilingDbtp takes from a track
    // of these 100 ms figures (momentary loudness, true peak of each frame)
    // after gainDb: each block loses `share` of the reduction its frames'
    // peaks ask for, averaged as energy, then the blocks are gated as the
    // meter gates them. 0 without blocks.
    static double limiterLossDb(const QList<float> &momentary, const QList<float> &framePeaks, double gainDb,
                                double ceilingDbtp, double share);

    // The gain that brings lufs to the target without lifting truePeak
    // above the ceiling (it may be a cut, for a peak already above it).
    static double cappedGain(double lufs, double truePeak, double targetLufs,
                             double ceilingDbtp = defaultCeilingDbtp);
    double ceilingDbtp() const { return m_ceiling; }

private:
    GainPlan() = default;
    double plainPeakCeiling() const;
    double defaultLimiterCeiling() const;
    // Places the gain and decides on the limiter for the rule: a gain that
    // keeps the peaks under plainCeiling stays plain.
    void aim(double wantedGain, double plainCeiling, double limiterCeiling);

    // Loudness grows with a limited gain by this much at least per dB.
    static constexpr double flattestSlope = 0.25;
    // The slope of loudness over gain between the point written last and
    // the one before it.
    double slopeTo(double outputLufs) const;

    DynamicsRule m_rule = DynamicsRule::keepDynamics;
    bool m_lossy = false;
    double m_ceiling = defaultCeilingDbtp;
    double m_inputLufs = 0.0;
    double m_inputTruePeak = 0.0;
    // The gain written before this plan's and the loudness it reached.
    std::optional<std::pair<double, double>> m_previous;
    double m_gain = 0.0;
    std::optional<double> m_limiter;
    double m_limitingNeeded = 0.0;
};

} // namespace Norvane
