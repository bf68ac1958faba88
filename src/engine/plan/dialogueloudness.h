// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "speechclassifier.h"

#include <QList>

#include <optional>

namespace Norvane {

// The loudness of the dialogue alone: BS.1770's gated loudness taken over
// the 400 ms blocks that lie in seconds the speech classifier marked as
// speech, and the loudness range of the short-term values over the speech.
//
// A bed of music or room tone under the voice adds its energy to every
// speech block, which would read a voice over loud music up to 3 LU too
// loud. The bed's energy is measured where nobody speaks (the blocks of
// the non-speech seconds around each speech block) and taken out of the
// speech blocks' energy before the gates, so the figure stands for the
// voice itself.
//
// It works on the meter's momentary series (one 400 ms block every
// 100 ms, as ebur128 and the reading worker give it): no audio is read.
namespace DialogueLoudness {

struct Tuning
{
    static constexpr double blockSeconds = 0.1;
    // The bed under a speech block: the non-speech seconds this far on
    // either side, seconds; with none there, every non-speech second.
    static constexpr double bedReachSeconds = 15.0;
    // A speech block whose energy is less than this over the bed's is
    // taken as a pause between words: it does not count.
    static constexpr double leastOverBed = 1.0 / 8.0;
    // Short-term loudness: a 3 s window, 30 blocks' worth.
    static constexpr int shortTermBlocks = 30;
};

struct Figures
{
    // None where no speech block passes the gates (no speech found).
    std::optional<double> lufs;
    // None without speech short-term values above the gates.
    std::optional<double> lra;
    // The share of the classifier's seconds that are speech, 0..1.
    double speechShare = 0.0;
};

// The time of block n's middle: its 400 ms window ends at (n + 1) * 100 ms.
double blockMiddle(qsizetype block);

// The dialogue's figures of a track from its windows' kinds and its
// momentary series, moved by gainDb (a written file's blocks need none).
Figures of(const QList<SpeechClassifier::Kind> &kinds, const QList<float> &blocks, double gainDb = 0.0);

// Loudness range (EBU Tech 3342) over short-term values, LU: gated 20 LU
// under their energy mean and at -70 LUFS, the 10th to the 95th
// percentile. None when no value passes the gates.
std::optional<double> loudnessRange(const QList<float> &shortTerm);

} // namespace DialogueLoudness

} // namespace Norvane
