// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "truepeak.h"

extern "C" {
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace NorvaneReader {

namespace {

// Stretches are judged this many frames at a time.
constexpr int stretchFrames = 2048;
// The frames either side of a resampled sample that can weigh in it: more
// than half of libswresample's filter (32 taps at its default size).
constexpr int reach = 64;
// The frames a new resampler is primed with before a stretch: at least
// the reach, so that its start (where it mirrors its first samples) weighs
// in no output that is kept.
constexpr int priming = 128;
constexpr int kept = std::max(priming, reach);
// Rounding in the resampler's sums, far above what a sum of a few dozen
// doubles can gather.
constexpr double slack = 1.0 + 1e-9;

double largest(const double *from, const double *to)
{
    double top = 0.0;
    for (const double *p = from; p < to; ++p)
        top = std::max(top, std::fabs(*p));
    return top;
}

} // namespace

void TruePeak::Deleter::operator()(SwrContext *context) const
{
    swr_free(&context);
}

TruePeak::TruePeak() = default;

TruePeak::~TruePeak()
{
    av_channel_layout_uninit(&m_layout);
}

bool TruePeak::newResampler(Resampler &resampler)
{
    SwrContext *context = nullptr;
    const int status = swr_alloc_set_opts2(&context, &m_layout, AV_SAMPLE_FMT_DBL, peakRate, &m_layout,
                                           AV_SAMPLE_FMT_DBL, m_rate, 0, nullptr);
    resampler.reset(context);
    return status >= 0 && swr_init(context) >= 0;
}

bool TruePeak::open(const AVChannelLayout &layout, int rate, bool skipping)
{
    if (m_channels > 0)
        finish();
    m_resampler.reset();
    m_live = false;
    m_drop = 0;
    m_held.clear();
    m_heldBefore = 0;
    av_channel_layout_uninit(&m_layout);
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&m_layout, layout.nb_channels);
    else if (av_channel_layout_copy(&m_layout, &layout) < 0)
        return false;
    m_channels = layout.nb_channels;
    m_rate = rate;
    m_ratio = rate < peakRate && peakRate % rate == 0 ? peakRate / rate : 0;
    m_skipping = skipping && m_ratio > 0;
    if (rate >= peakRate)
        return true;
    if (!m_skipping) {
        m_live = true;
        return newResampler(m_resampler);
    }
    // The filter's gain: an impulse through a resampler like the stream's
    // (one channel: every channel is filtered alike) gives every phase's
    // weights, output n weighing with phase n mod ratio.
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext *context = nullptr;
    if (swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_DBL, peakRate, &mono, AV_SAMPLE_FMT_DBL, rate, 0,
                            nullptr)
            < 0
        || swr_init(context) < 0) {
        swr_free(&context);
        return false;
    }
    std::vector<double> impulse(size_t(4 * reach + 1), 0.0);
    impulse[size_t(2 * reach)] = 1.0;
    std::vector<double> response(size_t(swr_get_out_samples(context, int(impulse.size())) + 4 * reach * m_ratio));
    uint8_t *out = reinterpret_cast<uint8_t *>(response.data());
    const uint8_t *in = reinterpret_cast<const uint8_t *>(impulse.data());
    int made = swr_convert(context, &out, int(response.size()), &in, int(impulse.size()));
    if (made >= 0) {
        out = reinterpret_cast<uint8_t *>(response.data() + made);
        const int more = swr_convert(context, &out, int(response.size()) - made, nullptr, 0);
        made += std::max(0, more);
    }
    swr_free(&context);
    std::vector<double> phases(size_t(m_ratio), 0.0);
    for (int n = 0; n < made; ++n)
        phases[size_t(n % m_ratio)] += std::fabs(response[size_t(n)]);
    m_gain = *std::max_element(phases.begin(), phases.end()) * slack;
    return m_gain > 0.0;
}

void TruePeak::resample(const double *samples, int frames)
{
    const int room = swr_get_out_samples(m_resampler.get(), frames);
    if (room <= 0)
        return;
    m_out.resize(size_t(room) * size_t(m_channels));
    uint8_t *out = reinterpret_cast<uint8_t *>(m_out.data());
    const uint8_t *in = reinterpret_cast<const uint8_t *>(samples);
    const int made = swr_convert(m_resampler.get(), &out, room, samples ? &in : nullptr, frames);
    if (made <= 0)
        return;
    const int64_t dropped = std::min<int64_t>(m_drop, made);
    m_drop -= dropped;
    m_peak = std::max(m_peak, largest(m_out.data() + dropped * m_channels, m_out.data() + size_t(made) * size_t(m_channels)));
}

void TruePeak::add(const double *samples, int frames)
{
    if (frames <= 0 || m_channels <= 0)
        return;
    const size_t values = size_t(frames) * size_t(m_channels);
    if (m_rate >= peakRate) {
        m_peak = std::max(m_peak, largest(samples, samples + values));
        return;
    }
    if (!m_skipping) {
        resample(samples, frames);
        m_resampledFrames += frames;
        return;
    }
    m_held.insert(m_held.end(), samples, samples + values);
    decide(false);
}

// Judges the held frames a stretch at a time, once the reach after the
// stretch is held too (at the end: all of them).
void TruePeak::decide(bool atEnd)
{
    const size_t channels = size_t(m_channels);
    for (;;) {
        const int held = int(m_held.size() / channels);
        const int undecided = held - m_heldBefore;
        if (undecided <= 0 || (!atEnd && undecided < stretchFrames + reach))
            break;
        const int length = std::min(stretchFrames, undecided);
        const bool last = atEnd && length == undecided;
        const double *stretch = m_held.data() + size_t(m_heldBefore) * channels;
        // Every resampled sample of the stretch weighs input within the
        // reach either side of it.
        const int from = std::max(0, m_heldBefore - reach);
        const int to = std::min(held, m_heldBefore + length + reach);
        const double bound = m_gain * largest(m_held.data() + size_t(from) * channels, m_held.data() + size_t(to) * channels);
        if (bound <= m_peak) {
            if (m_live) {
                // What the resampler still holds of the stretch before is
                // read out with the start of this one, then it is left.
                const int feed = std::min(reach, length);
                resample(stretch, feed);
                if (last && feed == length)
                    resample(nullptr, 0);
                m_resampler.reset();
                m_live = false;
                m_resampledFrames += feed;
                m_skippedFrames += length - feed;
            } else {
                m_skippedFrames += length;
            }
        } else {
            if (!m_live) {
                if (!newResampler(m_resampler))
                    return;
                const int prime = std::min(priming, m_heldBefore);
                m_drop = int64_t(prime) * m_ratio;
                resample(stretch - size_t(prime) * channels, prime);
                m_live = true;
            }
            resample(stretch, length);
            m_resampledFrames += length;
            if (last)
                resample(nullptr, 0);
        }
        m_heldBefore += length;
        if (m_heldBefore > kept) {
            m_held.erase(m_held.begin(), m_held.begin() + std::ptrdiff_t(size_t(m_heldBefore - kept) * channels));
            m_heldBefore = kept;
        }
    }
}

double TruePeak::finish()
{
    if (m_skipping) {
        decide(true);
        m_held.clear();
        m_heldBefore = 0;
    } else if (m_resampler && m_live) {
        resample(nullptr, 0);
    }
    m_resampler.reset();
    m_live = false;
    m_channels = 0;
    return m_peak;
}

} // namespace NorvaneReader
