// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "deliverytarget.h"
#include "options.h"

#include <QString>

#include <optional>

namespace Norvane {

// How a batch's files are processed: the scene with its options and the
// export format. One value travels from the window or the command line to
// every file of a run. The reverb choices count only for the classical
// scene and the custom options only for the custom scene; the accessors
// below are the one place that says so.
struct JobSettings
{
    // The scenes' own targets, from their rows.
    static constexpr double speechTargetLufs = *sceneTable[size_t(SceneKind::speech)].targetLufs;
    static constexpr double classicalTargetLufs = *sceneTable[size_t(SceneKind::classical)].targetLufs;

    SceneKind scene = SceneKind::speech;
    bool classicalAddSpace = true;
    ReverbRoomType classicalRoomType = ReverbRoomType::small;
    ReverbAmount classicalReverbAmount = ReverbAmount::medium;
    CustomOptions custom{false, -20.0};
    ExportFormat exportFormat = ExportFormat::keepOriginal;
    // The speech scene evens out the voices (a quiet guest as loud as the
    // host) with a gain over time before its limiter.
    bool speechEvenOutVoices = true;
    // Where it lifts a quiet voice, the background noise there comes down
    // by as much, so the room does not rise and fall with the speakers.
    bool speechReduceNoise = true;
    // A delivery target by name (DeliveryTargets): its loudness, ceiling
    // and rules replace the scene's own. Empty: the scene's target.
    QString delivery = {};
    // The true-peak ceiling without a delivery target, dBTP.
    double ceilingDbtp = -1.0;

    // Whether the voices are evened out: the speech scene with the setting on.
    bool evensOutVoices() const { return scene == SceneKind::speech && speechEvenOutVoices; }
    // Whether the background is kept down under the lifted voices.
    bool reducesNoise() const { return evensOutVoices() && speechReduceNoise; }
    // The custom options when the scene uses them.
    std::optional<CustomOptions> customOptions() const;
    // The loudness the run aims at, in LUFS: the delivery target's, or the
    // scene's.
    double targetLufs() const;
    // What every file is held to: the named delivery target, or the
    // scene's own row with the chosen ceiling (the custom scene's built
    // from its target).
    DeliveryTarget deliveryTarget() const;
    // No true peak written above this, dBTP.
    double truePeakCeiling() const { return deliveryTarget().ceilingDbtp; }
    // A file within this many LU of the target has reached it.
    double toleranceLu() const { return deliveryTarget().toleranceLu; }

    friend bool operator==(const JobSettings &, const JobSettings &) = default;
};

} // namespace Norvane
