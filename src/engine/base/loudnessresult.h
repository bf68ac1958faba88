// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "loudnesscurve.h"
#include "model/deliverytarget.h"

#include <QString>

#include <optional>

namespace Norvane {

// The limits every export is held to; loudnorm's TP option is the ceiling.
struct LoudnessGoals
{
    // No export's true peak is pushed above this, in dBTP, unless the run
    // chose another ceiling (JobSettings::truePeakCeiling).
    static constexpr double truePeakCeiling = -1.0;
    // An export within this many LU of its target has reached it, unless
    // its delivery target allows another tolerance.
    static constexpr double tolerance = 0.5;
    // An export more than this many LU below its target is shown as a miss.
    static constexpr double belowTargetWarning = 1.0;
    // The figures ebur128 prints have one decimal.
    static constexpr double printedPrecision = 0.05;
    // Inputs with less audio than this (seconds) get a plain gain:
    // loudnorm's dynamic mode needs a 3 s window.
    static constexpr double shortInputSeconds = 3.0;
    // A written file must last as long as its input, within the larger of
    // these: seconds, or a share of the input's length.
    static constexpr double durationToleranceSeconds = 0.1;
    static constexpr double durationToleranceRatio = 0.01;
    // Gains smaller than this (dB) are not worth another processing pass.
    static constexpr double smallestCorrection = 0.1;
    // BS.1770's absolute gate: blocks quieter than this (LUFS) are not
    // heard; ebur128 prints it for a file where no block passes.
    static constexpr double absoluteGateLufs = -70.0;
};

// What one export reached, measured on the written file, next to what its
// input measured (its own figures, and through the scene's filters where
// they change its level), and what was done to it. The loudness adds up:
// input + sceneDb + gainDb + levellerDb + limiterDb + encoderDb is the
// output, within the meter's rounding and the encoder's spread.
struct LoudnessResult
{
    double targetLufs = 0.0;
    // The run's true-peak ceiling and how near the target counts as on it.
    double ceilingDbtp = LoudnessGoals::truePeakCeiling;
    double toleranceLu = LoudnessGoals::tolerance;
    double outputLufs = 0.0;
    double outputTruePeak = 0.0;
    // The input track's own figures.
    double inputLufs = 0.0;
    double inputTruePeak = 0.0;
    double inputLra = 0.0;
    double outputLra = 0.0;
    // The track after the scene's filters (equalisers, a downmix), where
    // they stand before the gain; no value for a track taken as it is.
    std::optional<double> chainLufs = std::nullopt;
    std::optional<double> chainTruePeak = std::nullopt;
    std::optional<double> chainLra = std::nullopt;
    // The plain gain, in front of the leveller, the limiter or written
    // alone, dB.
    double gainDb = 0.0;
    // What the leveller and the limiter did to the loudness, LU (negative
    // when they took some away); 0 where there is none.
    double levellerDb = 0.0;
    double limiterDb = 0.0;
    // What the output's encoder is known to move the loudness by, LU
    // (planned for: the gain aims that much past the target).
    double encoderDb = 0.0;
    // The limiter's largest gain reduction, dB; 0 when nothing was limited.
    double peakReductionDb = 0.0;
    // Where the voices were evened out: the voice curve's lowest and
    // highest gain relative to the plain gain, dB, and the curve over time
    // (its values in dB, thinned for display).
    std::optional<double> levelMinDb = std::nullopt;
    std::optional<double> levelMaxDb = std::nullopt;
    // The share of the track the speech classifier took for speech, %,
    // where the voices were evened out.
    std::optional<double> speechShare = std::nullopt;
    // The loudness and loudness range of the dialogue alone, of the input
    // and of the written file (DialogueLoudness), where the classifier ran.
    std::optional<double> inputDialogueLufs = std::nullopt;
    std::optional<double> inputDialogueLra = std::nullopt;
    std::optional<double> outputDialogueLufs = std::nullopt;
    std::optional<double> outputDialogueLra = std::nullopt;
    // The target is the dialogue's loudness (a dialogue-gated delivery, the
    // track holding enough speech), not the whole track's.
    bool dialogueTarget = false;
    LoudnessCurve levelCurve = {};
    // The peak reduction that reaching the target would have needed where
    // the scene keeps the dynamics and so stopped short of it; 0 otherwise.
    double limitingNeededDb = 0.0;
    // Short-term loudness before (measuring pass) and after (read-back check).
    LoudnessCurve inputCurve = {};
    LoudnessCurve outputCurve = {};
    // A track with nothing audible, written as it was next to others that
    // were normalised: no gain, and no target to reach.
    bool silentKept = false;
    // NaN or infinite samples of the input, written as silence.
    qint64 nonFiniteSamples = 0;
    // The delivery target's name and the written file's verdict against
    // it; no verdict for a track kept silent.
    QString delivery = {};
    std::optional<DeliveryVerdict> verdict = std::nullopt;

    // The loudest short-term loudness of the written file, from the
    // checking pass's curve (thinned by keeping each group's loudest, so
    // the maximum is exact); no value without an audible point.
    std::optional<double> outputMaxShortTerm() const { return maxShortTerm(outputCurve); }
    static std::optional<double> maxShortTerm(const LoudnessCurve &curve);

    // What is held to the target: the written file's loudness, or its
    // dialogue's where the target is the dialogue's.
    double aimedLufs() const { return dialogueTarget && outputDialogueLufs ? *outputDialogueLufs : outputLufs; }
    // Within the tolerance of the target, with the true peak at or under
    // the ceiling.
    bool reachedTarget() const;
    // Under the target because the scene's rule stopped short of it.
    bool belowTarget() const;
    // Over the true-peak ceiling.
    bool overCeiling() const;
    // How much the scene's filters moved the loudness, LU; 0 without them.
    double sceneDb() const { return chainLufs ? *chainLufs - inputLufs : 0.0; }

    friend bool operator==(const LoudnessResult &, const LoudnessResult &) = default;
};

} // namespace Norvane
