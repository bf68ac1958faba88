// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "localpath.h"
#include "loudnessresult.h"

#include <QList>

#include <algorithm>

namespace Norvane {

// A file that went through both passes and was checked and published: where
// it is and the loudness it reached.
struct ProcessedFile
{
    FilePath output;
    // The track that stands for the file (the input's default audio).
    LoudnessResult loudness;
    // Every audio track of the output, in its order; each was measured and
    // brought to the target on its own.
    QList<LoudnessResult> tracks;
    // The momentary loudness (400 ms blocks every 100 ms, LUFS) of the
    // input's default audio track as written, read back from the output:
    // an album's reached loudness is these blocks of its outputs, pooled.
    QList<float> outputBlocks;

    // Whether every track reached its target (silent ones have none).
    bool allReachedTarget() const
    {
        return std::all_of(tracks.begin(), tracks.end(),
                           [](const LoudnessResult &t) { return t.silentKept || t.reachedTarget(); });
    }
};

} // namespace Norvane
