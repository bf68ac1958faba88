// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace Norvane {

// The time axis of a loudness plot, one rule for the report's plots and the
// window's chart: a tick every 1, 2, 5, 10, 15 or 30 seconds, 1, 2, 5, 10,
// 15 or 30 minutes, 1, 2 or 4 hours, at most ten intervals over the length;
// past ten minutes the labels count minutes.
struct TimeAxis
{
    static constexpr double minutesFrom = 600.0;

    // Whether the labels count minutes.
    bool minutes = false;
    // Seconds between ticks.
    double step = 1.0;
    // The first tick at or past the end of the plot, seconds.
    double end = 1.0;

    // Seconds per label unit.
    double unit() const { return minutes ? 60.0 : 1.0; }
    // Ticks from 0 to end.
    int ticks() const;

    static TimeAxis forLength(double seconds);
};

} // namespace Norvane
