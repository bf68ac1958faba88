// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>

#include <optional>

namespace Norvane {

// One gain for a whole batch, so its pieces keep their level differences.
// The album's loudness is that of all its files played as one programme:
// gated over the 400 ms blocks of every file together, as BS.1770 gates one
// file, which a mean of the files' own figures is not.
namespace AlbumLoudness {

// What one file brings: its momentary loudness (400 ms blocks every 100 ms,
// LUFS; ebur128's M: values), its true peak and its integrated loudness.
struct File
{
    QList<float> blocks;
    double truePeakDbtp = 0.0;
    double integratedLufs = 0.0;
};

enum class Anchor {
    album,   // the album as a whole goes to the target
    loudest, // the loudest file (by integrated loudness) goes to the target
};

struct Plan
{
    // The album's gated loudness before and after the gain; no value when
    // no block passes the absolute gate (nothing audible).
    std::optional<double> albumLufs;
    std::optional<double> reachedLufs;
    // The gain for every file, and the one the anchor asked for.
    double gainDb = 0.0;
    double wantedGainDb = 0.0;
    // True when the ceiling held the gain back; heldBackDb says by how much,
    // and peakFile is the index of the file whose true peak sets the limit.
    bool limitedByCeiling = false;
    double heldBackDb = 0.0;
    int peakFile = -1;
    double highestPeakDbtp = 0.0;
};

// Integrated loudness of blocks from one or more files taken as one
// programme: absolute gate at -70 LUFS, relative gate 10 LU below the
// energy mean of the blocks above the absolute one. No value when nothing
// passes the absolute gate.
std::optional<double> gatedLoudness(const QList<QList<float>> &blockSeries, double gainDb = 0.0);

// The one gain that takes the files to targetLufs, capped so that no file's
// true peak passes ceilingDbtp. Nothing is limited in album mode, so the cap
// is the whole story: the gain never lifts the highest peak above it.
Plan plan(const QList<File> &files, double targetLufs, double ceilingDbtp = -1.0, Anchor anchor = Anchor::album);

} // namespace AlbumLoudness

} // namespace Norvane
