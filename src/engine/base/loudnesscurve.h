// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>

#include <algorithm>

namespace Norvane {

// Loudness over time as ffmpeg's ebur128 meter reports it, one point every
// `interval` seconds. Kept bounded: a long file's series is thinned so a
// curve never holds more than maxPoints.
struct LoudnessCurve
{
    static constexpr int maxPoints = 3000;

    // Seconds between two points.
    double interval = 0.1;
    // Short-term (3 s window) loudness in LUFS; -inf where nothing was heard.
    // For a clip too short for that window, the momentary (400 ms) loudness,
    // and momentary is set.
    QList<float> shortTerm;
    bool momentary = false;

    bool isEmpty() const { return shortTerm.isEmpty(); }
    double seconds() const { return interval * shortTerm.size(); }

    // Written out rather than defaulted: Qt 6.4's QList<float>::operator==
    // hands memcmp a null pointer for two empty lists, which is undefined.
    friend bool operator==(const LoudnessCurve &a, const LoudnessCurve &b)
    {
        return a.interval == b.interval && a.momentary == b.momentary
            && std::equal(a.shortTerm.cbegin(), a.shortTerm.cend(),
                          b.shortTerm.cbegin(), b.shortTerm.cend());
    }
};

} // namespace Norvane
