// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <optional>

namespace Norvane {

// How much audio an ffmpeg run went through, read from the progress report
// it prints on standard error ("size=… time=00:01:02.50 bitrate=…").
//
// ffmpeg 5.1 prints that report also when standard error is not a terminal,
// and always a last one when the run ends; its time is the end of the last
// packet written, so for a pass into the null muxer it is the length of the
// audio that came out of the filter chain, counted from the audio's first
// timestamp when the chain starts with zeroStartFilter() (without it, an
// audio track that starts after the video would count its late start). The
// measuring pass and the check of a written file read their lengths the
// same way. A probe of the input can take this reader's place.
namespace DecodedDuration {

// The filter that puts the audio's first timestamp at zero, to head the
// chain of a run whose length is read.
QString zeroStartFilter();

// Seconds of the last "time=" in the text; no value when there is none or
// it reads "N/A".
std::optional<double> fromStats(const QString &errorText);

// The verbose report ffmpeg prints of output file `output` when a run
// ends ("Output stream #1:0 (audio): 70 frames encoded (308700 samples)"),
// over the rate its header states ("Stream #1:0: Audio: pcm_s16le,
// 44100 Hz"): the length of what its filter chain gave out, for a run that
// measures several tracks, each into an output of its own, where the
// progress time is one figure for all. Needs -v verbose; no value when
// either line is missing.
std::optional<double> ofOutput(const QString &errorText, int output);

// Whether actual is as long as expected, within the tolerance of
// LoudnessGoals (the larger of 0.1 s and 1 %).
bool matches(double expectedSeconds, double actualSeconds);

} // namespace DecodedDuration

} // namespace Norvane
