// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace NorvaneReader {

// What one audio stream of a file measured, decoded in its own channels and
// metered at its own rate, or at 48 kHz when its rate is lower: EBU R128 integrated loudness (LUFS; -inf when no block
// passes the absolute gate), loudness range, the highest true peak of any
// channel (dBTP), the momentary and short-term loudness every 100 ms, how
// many samples were decoded per channel, how many of them were NaN or
// infinite, and the largest DC offset of a channel (its mean, a share of
// full scale). Also the relative gate of the integrated loudness (LUFS),
// the true peak of every 100 ms frame, and the layout the stream decoded
// to, as ffmpeg names it ("-" for none, "*" when it changed on the way or
// has no one-word name).
struct TrackFigures
{
    int channels = 0;
    // The rate the stream decoded at (not the meter's).
    int sampleRate = 0;
    std::string layout = "-";
    double threshold = 0.0;
    std::vector<float> framePeaks;
    int64_t samples = 0;
    double integratedLufs = 0.0;
    double loudnessRange = 0.0;
    double truePeak = 0.0;
    int64_t nonFinite = 0;
    double dcOffset = 0.0;
    std::vector<float> momentary;
    std::vector<float> shortTerm;
};

struct FileFigures
{
    std::vector<TrackFigures> tracks;
    // Empty when the file was read; otherwise why it could not be.
    std::string error;
};

// Decodes the audio streams of path numbered streams (every audio stream
// when empty), in one read of the file, and meters each on its own; the
// tracks come in the order asked. Without framePeaks, no frame's true peak
// is taken (framePeaks is left empty), only the whole stream's, which costs
// less.
FileFigures measureFile(const std::string &path, const std::vector<int> &streams = {}, bool framePeaks = true);

} // namespace NorvaneReader
