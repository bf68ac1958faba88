// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/loudnesscurve.h"

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

namespace Norvane {

// Evens out voices: a gain over time, worked out from the measuring pass's
// 100 ms blocks alone, that brings every stretch of speech to the loudness
// of the file as a whole, so that a quiet guest ends as loud as the host.
//
// Each block is foreground (speech) or background (a pause, room noise,
// music): foreground when it lies in a stretch the speech classifier took
// for speech (where one ran) and its momentary loudness stands above the
// file's noise floor (a low percentile of all blocks). A foreground
// block's gain is the file's loudness less the loudness of the foreground
// around it (a window of a few seconds, within the same run of speech);
// a background block holds the last gain for a moment, then falls to no
// more than the file's plain gain, so pauses, noise and music are never
// lifted. The whole file is known before the curve is drawn: the gain
// rises in the pause before a turn, just early enough to stand at the
// turn's level by its first word, falls quickly once the turn is over,
// falls ahead of a loud turn and stays within bounds around the plain
// gain. Deterministic: the same blocks give the same curve.
namespace VoiceLeveller {

// Every tuning figure, named once.
struct Tuning
{
    // The blocks' spacing (ebur128 prints every 100 ms).
    static constexpr double blockSeconds = 0.1;
    // The gain relative to the file's plain gain stays within these, dB.
    static constexpr double lowestDb = -10.0;
    static constexpr double highestDb = 15.0;
    // Foreground: this far over the noise floor, LU...
    static constexpr double overFloorLu = 10.0;
    // ...or at least this close under the file's loudness.
    static constexpr double underFileLu = 20.0;
    // Where the classifier tells speech, a block this far over the noise
    // floor is foreground: a quiet voice in a noisy room is still a voice.
    static constexpr double speechOverFloorLu = 2.5;
    // Foreground runs apart by a pause this long are levelled each on its
    // own: a short turn is not read together with the turns around it.
    static constexpr double turnGapSeconds = 0.5;
    // Runs that far apart at most are taken for the same voice, LU.
    static constexpr double sameVoiceLu = 4.0;
    // The noise floor: this percentile of the blocks' momentary loudness.
    static constexpr double floorPercentile = 0.05;
    // Where the classifier tells something other than speech, a block this
    // far over the noise floor holds music or a voice it missed (a quiet
    // guest over a loud room): it asks for the plain gain, LU.
    static constexpr double heardOverFloorLu = 3.0;
    // The foreground's loudness is read over a window this long.
    static constexpr double windowSeconds = 3.0;
    // A pause holds the gain this long before it may fall (the blocks'
    // 400 ms windows reach past the last word by half of that).
    static constexpr double holdSeconds = 0.1;
    // A turn's gain stands from this long before its first foreground
    // block, for the same reason.
    static constexpr double leadSeconds = 0.1;
    // The steepest rise and fall, dB per second: steep enough to be over
    // within a few hundred milliseconds of a pause, the curve still a
    // ramp at the sample level.
    static constexpr double riseDbPerSecond = 60.0;
    static constexpr double fallDbPerSecond = 60.0;
    // Blocks under this are digital silence (ebur128 prints -120.7).
    static constexpr double silentBlockLufs = -90.0;
};

struct Curve
{
    // The gain of each block relative to the file's plain gain, dB; the
    // value of block n stands at the middle of its 400 ms window.
    QList<float> gainDb;
    double lowestDb = 0.0;
    double highestDb = 0.0;
    // What each block asked for before the slopes, whether it lies in a
    // pause past the hold, and whether it is foreground.
    QList<float> wantedDb;
    QList<bool> pause;
    QList<bool> voice;

    bool isEmpty() const { return gainDb.isEmpty(); }
    // The time the value of block n stands at, seconds.
    static double timeOf(qsizetype block);
};

// The curve with every pause past its hold at most floorDb: where the
// limiter or a compressor made the plain gain larger, the pauses come down
// by as much, so room noise stays where one plain gain would put it.
Curve withPauseFloor(const Curve &curve, double floorDb);

// The noise floor of the blocks' momentary loudness (a low percentile of
// the audible blocks), LUFS; none when all are silent.
std::optional<double> noiseFloor(const QList<float> &momentary);

// Which blocks are foreground. speech, when not empty, holds for each
// block whether the classifier took it for speech.
QList<bool> foreground(const QList<float> &momentary, double fileLufs, const QList<bool> &speech = {});

// The curve for a track's blocks; empty when no block is foreground.
Curve curve(const QList<float> &momentary, double fileLufs, const QList<bool> &speech = {});

// What the track measures once the curve is applied: its integrated
// loudness gated over the blocks moved by their gains, and its true peak
// from each 100 ms frame's peak moved by its gain. No value when the
// blocks tell too little (no peaks, nothing audible).
struct Levelled
{
    double integratedLufs = 0.0;
    double truePeak = 0.0;
    // The 100 ms series moved by the curve: momentary loudness, and the
    // true peak of each frame.
    QList<float> momentary;
    QList<float> framePeaks;
};
std::optional<Levelled> levelled(const QList<float> &momentary, const QList<float> &framePeaks,
                                 const Curve &curve);

// The curve for display, in dB, thinned to LoudnessCurve::maxPoints (each
// point the mean of its group).
LoudnessCurve displayCurve(const Curve &curve);

// The curve as a mono 32-bit float WAV file at rate Hz, as linear gains,
// interpolated between the blocks and held past the last one for
// padSeconds (the track it multiplies must never outlast it).
QByteArray renderWav(const Curve &curve, int rate, double padSeconds);

// The same, each sample map(its gain in dB), the curve starting
// leadSeconds into the file (its first value held before).
QByteArray renderMappedWav(const Curve &curve, int rate, double padSeconds, double leadSeconds,
                           const std::function<float(double)> &map);

} // namespace VoiceLeveller

} // namespace Norvane
