// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct SwrContext;

namespace NorvaneReader {

// The highest sample of a stream after resampling it to 192 kHz with
// libswresample, as ffmpeg's meter takes its true peak. Fed interleaved
// doubles at the stream's rate (a stream at 192 kHz or above is read as it
// is).
//
// Skipping (integer ratios only: 48, 64 and 96 kHz): a resampled sample is
// a sum of input samples weighted by one phase of the interpolation filter,
// so it cannot exceed the largest input sample within the filter's reach
// times the largest sum of one phase's absolute weights. A stretch of input
// whose bound stays at or under the highest peak found so far is not
// resampled; the next stretch that is starts a new resampler primed with
// the samples before it, whose output is dropped, so that what it then
// makes equals what one resampler run over the whole stream makes there.
// The result is the same to the bit as without skipping.
class TruePeak
{
public:
    TruePeak();
    ~TruePeak();
    TruePeak(const TruePeak &) = delete;
    TruePeak &operator=(const TruePeak &) = delete;

    // Starts over for channels in layout at rate (a rate or layout that
    // changes on the way: what the last one held is read first).
    bool open(const AVChannelLayout &layout, int rate, bool skipping);
    void add(const double *samples, int frames);
    // Reads what is held, and keeps the highest peak (linear) across
    // opens.
    double finish();

    // How many input frames were resampled and how many skipped (for the
    // benchmarks and the tests).
    int64_t resampledFrames() const { return m_resampledFrames; }
    int64_t skippedFrames() const { return m_skippedFrames; }

    static constexpr int peakRate = 192000;

private:
    struct Deleter
    {
        void operator()(SwrContext *context) const;
    };
    using Resampler = std::unique_ptr<SwrContext, Deleter>;

    bool newResampler(Resampler &resampler);
    // Feeds frames (none: the end) and raises the peak by what comes out,
    // past the first m_drop outputs.
    void resample(const double *samples, int frames);
    void decide(bool atEnd);

    AVChannelLayout m_layout = {};
    int m_channels = 0;
    int m_rate = 0;
    int m_ratio = 0;
    bool m_skipping = false;
    double m_gain = 0.0;
    Resampler m_resampler;
    bool m_live = false;
    int64_t m_drop = 0;
    std::vector<double> m_out;
    // The frames not yet decided, after up to m_history frames before them.
    std::vector<double> m_held;
    int m_heldBefore = 0;
    double m_peak = 0.0;
    int64_t m_resampledFrames = 0;
    int64_t m_skippedFrames = 0;
};

} // namespace NorvaneReader
