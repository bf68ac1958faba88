// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "loudnessresult.h"

#include <cmath>

namespace Norvane {

bool LoudnessResult::reachedTarget() const
{
    // Within tolerance on either side of the target, and not while the true peak is over the
    // ceiling.
    return std::fabs(outputLufs - targetLufs) <= LoudnessGoals::tolerance && !overCeiling();
}

bool LoudnessResult::belowTarget() const
{
    // Only a track whose plan needed limiting counts as short of its target.
    return limitingNeededDb > 0.0 && outputLufs < targetLufs - LoudnessGoals::tolerance;
}

bool LoudnessResult::overCeiling() const
{
    // Written negated so that a NaN true peak, for which every comparison is false, counts as over
    // the ceiling.
    return !(outputTruePeak <= LoudnessGoals::truePeakCeiling);
}

} // namespace Norvane
