// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "loudnessresult.h"

#include <cmath>

namespace Norvane {

bool LoudnessResult::reachedTarget() const
{
    return std::fabs(aimedLufs() - targetLufs) <= toleranceLu && !overCeiling();
}

bool LoudnessResult::belowTarget() const
{
    return limitingNeededDb > 0.0 && aimedLufs() < targetLufs - toleranceLu;
}

bool LoudnessResult::overCeiling() const
{
    // Negated so that a NaN true peak, for which every comparison is false, counts as over the
    // ceiling.
    return !(outputTruePeak <= ceilingDbtp);
}

std::optional<double> LoudnessResult::maxShortTerm(const LoudnessCurve &curve)
{
    std::optional<double> loudest;
    for (const float value : curve.shortTerm) {
        // Infinite and NaN points are skipped, so a curve with none finite, or an empty one,
        // yields no value.
        if (std::isfinite(value) && (!loudest || value > *loudest))
            loudest = value;
    }
    return loudest;
}

} // namespace Norvane
