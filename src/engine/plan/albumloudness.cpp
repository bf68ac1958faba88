// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "albumloudness.h"

#include "engine/base/loudnessresult.h"

#include <cmath>

namespace Norvane {
namespace AlbumLoudness {

namespace {

constexpr double absoluteGateLufs = LoudnessGoals::absoluteGateLufs;
constexpr double relativeGateLu = -10.0;

// Block loudness is -0.691 + 10 log10(mean square); the offset cancels out
// of energy means, so block energies are taken from the LUFS figures as
// they are and the result is read back the same way.
double energyOf(double lufs)
{
    return std::pow(10.0, lufs / 10.0);
}

double lufsOf(double energy)
{
    return 10.0 * std::log10(energy);
}

} // namespace

std::optional<double> gatedLoudness(const QList<QList<float>> &blockSeries, double gainDb)
{
    double sum = 0.0;
    qsizetype count = 0;
    for (const QList<float> &blocks : blockSeries) {
        for (const float block : blocks) {
            const double lufs = double(block) + gainDb;
            // NaN and -inf (silence) fail this test too.
            if (lufs > absoluteGateLufs) {
                sum += energyOf(lufs);
                ++count;
            }
        }
    }
    if (count == 0)
        return std::nullopt;
    const double relativeGate = lufsOf(sum / double(count)) + relativeGateLu;

    double gatedSum = 0.0;
    qsizetype gatedCount = 0;
    for (const QList<float> &blocks : blockSeries) {
        for (const float block : blocks) {
            const double lufs = double(block) + gainDb;
            if (lufs > absoluteGateLufs && lufs > relativeGate) {
                gatedSum += energyOf(lufs);
                ++gatedCount;
            }
        }
    }
    // The mean of the blocks above the absolute gate is itself above the
    // relative gate, so the loudest block always passes.
    return lufsOf(gatedSum / double(gatedCount));
}

Plan plan(const QList<File> &files, double targetLufs, double ceilingDbtp, Anchor anchor)
{
    Plan result;
    QList<QList<float>> series;
    series.reserve(files.size());
    for (qsizetype i = 0; i < files.size(); ++i) {
        series.append(files.at(i).blocks);
        if (result.peakFile < 0 || files.at(i).truePeakDbtp > result.highestPeakDbtp) {
            result.peakFile = int(i);
            result.highestPeakDbtp = files.at(i).truePeakDbtp;
        }
    }
    result.albumLufs = gatedLoudness(series);
    if (!result.albumLufs)
        return result;

    double anchorLufs = *result.albumLufs;
    if (anchor == Anchor::loudest) {
        anchorLufs = files.constFirst().integratedLufs;
        for (const File &file : files)
            anchorLufs = std::max(anchorLufs, file.integratedLufs);
    }
    result.wantedGainDb = targetLufs - anchorLufs;
    const double peakRoom = ceilingDbtp - result.highestPeakDbtp;
    result.gainDb = result.wantedGainDb;
    if (result.wantedGainDb > peakRoom) {
        result.gainDb = peakRoom;
        result.limitedByCeiling = true;
        result.heldBackDb = result.wantedGainDb - peakRoom;
    }
    // Gained blocks are gated again rather than shifted: a gain can lift
    // quiet blocks over the absolute gate, or drop some under it.
    result.reachedLufs = gatedLoudness(series, result.gainDb);
    return result;
}

} // namespace AlbumLoudness
} // namespace Norvane
