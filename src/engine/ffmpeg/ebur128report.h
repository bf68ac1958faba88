// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/loudnesscurve.h"

#include <QList>
#include <QString>

#include <optional>

namespace Norvane {

// What one ffmpeg ebur128 filter printed: the closing summary (integrated
// loudness, its gating threshold, loudness range, true peak) and, from the
// lines it prints every 100 ms, the momentary and short-term loudness.
struct Ebur128Report
{
    double integratedLufs = 0.0;
    double threshold = 0.0;     // the relative gate of the integrated loudness, LUFS
    double loudnessRange = 0.0; // LU
    double truePeak = 0.0;      // dBTP (printed as dBFS); -inf without peak=true
    // One value per 100 ms: loudness of the 400 ms (momentary) and 3 s
    // (short-term) window ending there, LUFS. ebur128 prints -120.7 before
    // a window is full and for digital silence.
    QList<float> momentary;
    QList<float> shortTerm;
    // The true peak of each 100 ms frame, the loudest channel's, dBTP;
    // empty without peak=true.
    QList<float> framePeak;
    // ffmpeg rebuilds a filter graph when a stream's layout or rate changes
    // mid-stream; each rebuilt ebur128 starts again and prints a summary of
    // its own part. The figures above then cover all parts: loudness and
    // range gated over every part's windows, the highest peak.
    int parts = 1;
    // The length of the parts before the last, each counted from its own
    // start (the last part's is the run's progress time).
    double earlierPartsSeconds = 0.0;

    // The report of the filter instance named label ("Parsed_ebur128_3",
    // "ebur128@track0"), or, when label is empty, of the last instance in
    // the text that ffmpeg named itself (one named in the graph is read by
    // its name only). No value without
    // that instance's summary or one of its three figures. The per-frame
    // lines are read with a hand-written scanner: a long file prints tens
    // of thousands of them.
    static std::optional<Ebur128Report> parse(QStringView errorText, QStringView label = {});

    // The short-term series as a curve thinned to at most
    // LoudnessCurve::maxPoints (each kept point the loudest of its group);
    // the momentary series (curve.momentary set) for a clip too short to
    // have a second of short-term loudness.
    LoudnessCurve shortTermCurve() const;
};

} // namespace Norvane
