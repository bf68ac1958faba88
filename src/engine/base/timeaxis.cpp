// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "timeaxis.h"

#include <algorithm>
#include <cmath>

namespace Norvane {

int TimeAxis::ticks() const
{
    return int(std::lround(end / step)) + 1;
}

TimeAxis TimeAxis::forLength(double seconds)
{
    static constexpr double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200};
    TimeAxis axis;
    axis.minutes = seconds > minutesFrom;
    axis.step = 14400;
    for (const double step : steps) {
        // Smallest step with at most ten intervals: 95 s gives 95/5 = 19, then 95/10 = 9.5, so
        // step 10.
        if (seconds / step <= 10) {
            axis.step = step;
            break;
        }
    }
    // The epsilon stops an exact multiple rounding up a step; a zero length still gets one step.
    axis.end = std::max(1.0, std::ceil(seconds / axis.step - 1e-9)) * axis.step;
    return axis;
}

} // namespace Norvane
