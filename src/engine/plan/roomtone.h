// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "voiceleveller.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace Norvane {

// Keeps the room where it was while the voice leveller lifts a quiet
// speaker: wherever the voice curve lifts a stretch X dB over the pauses'
// level, the background noise there comes down by about X dB, so the room
// tone sits at one level under every speaker and in the pauses.
//
// ffmpeg's afftdn works out the noise it would remove (its "noise" output
// mode, which is exactly the input less its denoised output, late by half
// the filter's window); the track less a share w of that noise keeps
// the speech and lowers the noise by 1 - w(1 - r), r being what afftdn
// itself leaves of the noise at its fixed reduction. The share over time
// comes from the voice curve, as a mono WAV the graph reads beside the
// curve's own. Nothing is removed where the curve does not lift, so a
// steady reader and the pauses are left as they were.
namespace RoomTone {

struct Tuning
{
    // afftdn's reduction: somewhat more than the largest lift, so that the
    // share stays under one where the curve lifts most.
    static constexpr double reductionDb = 30.0;
    // afftdn's noise level, dB, is the track's noise floor (its quietest
    // blocks' loudness) moved by this: afftdn leaves alone a noise well
    // over the level it is told, and starts taking speech for noise well
    // under it.
    static constexpr double noiseLevelOverFloorDb = 0.0;
    // The bounds afftdn takes.
    static constexpr double lowestNoiseDb = -80.0;
    static constexpr double highestNoiseDb = -20.0;
    // Without a floor (a track of silence), this.
    static constexpr double quietNoiseDb = -70.0;
    // Lifts under this move nothing (the curve's small wander on a voice
    // stays untouched).
    static constexpr double smallestLiftDb = 0.5;
    // The loudest voices' gain: this share of the voice blocks has a
    // lower one (a low percentile, not the lowest, so one odd block does
    // not set the room).
    static constexpr double loudestVoicesShare = 0.1;
};

// The share of afftdn's noise to take away where the curve lifts liftDb
// over the pauses: 0 for no lift, up to 1 at the full reduction.
double share(double liftDb);

// The level the room is kept at, dB over the plain gain: that of the
// pauses (floorDb, the pause floor the job gave the curve, or 0), or the
// gain of the loudest voices (which the curve lowers) where that is lower.
double roomLevelDb(const VoiceLeveller::Curve &curve, double floorDb);

// The samples afftdn holds back at a rate: the output of its every mode is
// that much late (half its window of about 50 ms).
qint64 latencySamples(qint64 sampleRate);

// The shares over time as a mono 32-bit float WAV at rate Hz, negated (the
// graph adds them times afftdn's noise), held past the end for
// padSeconds. roomDb is the level the room is kept at (roomLevelDb).
QByteArray renderWav(const VoiceLeveller::Curve &curve, double roomDb, int rate, double padSeconds);

// The noise level afftdn is told for a track whose noise floor is
// floorLufs (VoiceLeveller::noiseFloor), dB.
double noiseLevelDb(std::optional<double> floorLufs);

// The stage that goes before the voice curve: the track less its shares
// of noise, as long as it came and in time with it. The track is mono (the
// speech scene's chain makes it so). label names the stage's pads in the
// graph.
QString stage(const QString &sharesPath, qint64 sampleRate, double noiseDb, const QString &label);

} // namespace RoomTone

} // namespace Norvane
