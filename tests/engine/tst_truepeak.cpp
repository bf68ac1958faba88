// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The reading worker's true peak with its shortcut (stretches that cannot
// beat the highest peak so far are not resampled) against the peak of one
// resampler run over the whole stream: equal to the bit, on signals made
// to catch a shortcut that is not exact (peaks on the stretches' edges, a
// resampler that forgets what it held, a bound that is too low).

#include "reader/truepeak.h"

extern "C" {
#include <libswresample/swresample.h>
}

#include <QTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

using NorvaneReader::TruePeak;

namespace {

struct Signal
{
    int rate = 48000;
    int channels = 2;
    std::vector<double> samples; // interleaved
};

// One resampler over the whole stream, as the worker took it before the
// shortcut.
double fullPeak(const Signal &signal)
{
    if (signal.rate >= TruePeak::peakRate) {
        double top = 0.0;
        for (const double v : signal.samples)
            top = std::max(top, std::fabs(v));
        return top;
    }
    AVChannelLayout layout = {};
    av_channel_layout_default(&layout, signal.channels);
    SwrContext *context = nullptr;
    swr_alloc_set_opts2(&context, &layout, AV_SAMPLE_FMT_DBL, TruePeak::peakRate, &layout, AV_SAMPLE_FMT_DBL,
                        signal.rate, 0, nullptr);
    swr_init(context);
    const int frames = int(signal.samples.size()) / signal.channels;
    double top = 0.0;
    std::vector<double> out;
    const auto run = [&](const double *in, int count) {
        const int room = swr_get_out_samples(context, count);
        out.resize(size_t(std::max(room, 0)) * size_t(signal.channels));
        uint8_t *o = reinterpret_cast<uint8_t *>(out.data());
        const uint8_t *i = reinterpret_cast<const uint8_t *>(in);
        const int made = swr_convert(context, &o, room, in ? &i : nullptr, count);
        for (size_t n = 0; made > 0 && n < size_t(made) * size_t(signal.channels); ++n)
            top = std::max(top, std::fabs(out[n]));
    };
    // Fed in 100 ms pieces, as the worker feeds its meter.
    const int piece = signal.rate / 10;
    for (int at = 0; at < frames; at += piece)
        run(signal.samples.data() + size_t(at) * size_t(signal.channels), std::min(piece, frames - at));
    run(nullptr, 0);
    swr_free(&context);
    av_channel_layout_uninit(&layout);
    return top;
}

struct Shortcut
{
    double peak = 0.0;
    int64_t skipped = 0;
};

// The shortcut, fed in pieces of the given sizes in turn.
Shortcut shortcutPeak(const Signal &signal, const std::vector<int> &pieces, bool skipping = true)
{
    AVChannelLayout layout = {};
    av_channel_layout_default(&layout, signal.channels);
    TruePeak peak;
    if (!peak.open(layout, signal.rate, skipping))
        return {-1.0, 0};
    const int frames = int(signal.samples.size()) / signal.channels;
    size_t next = 0;
    for (int at = 0; at < frames;) {
        const int count = std::min(pieces[next++ % pieces.size()], frames - at);
        peak.add(signal.samples.data() + size_t(at) * size_t(signal.channels), count);
        at += count;
    }
    Shortcut result;
    result.peak = peak.finish();
    result.skipped = peak.skippedFrames();
    av_channel_layout_uninit(&layout);
    return result;
}

// seconds of the sum of the channel functions f(channel, t in s).
Signal make(int rate, int channels, double seconds, const std::function<double(int, double)> &f)
{
    Signal signal{rate, channels, {}};
    const int frames = int(std::lround(seconds * rate));
    signal.samples.resize(size_t(frames) * size_t(channels));
    for (int n = 0; n < frames; ++n) {
        for (int c = 0; c < channels; ++c)
            signal.samples[size_t(n) * size_t(channels) + size_t(c)] = f(c, double(n) / rate);
    }
    return signal;
}

// Speech-like bursts of noise under a slow envelope, quiet pauses between
// them, and one loud click at the frame at (in frames) in channel 0.
Signal bursts(int rate, int channels, double seconds, int at, double click, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 0.08);
    Signal signal = make(rate, channels, seconds, [&](int, double t) {
        const double envelope = 0.5 + 0.5 * std::sin(2.0 * M_PI * 1.7 * t);
        return envelope * envelope * noise(random);
    });
    if (at >= 0 && size_t(at) * size_t(channels) < signal.samples.size()) {
        signal.samples[size_t(at) * size_t(channels)] = click;
        signal.samples[size_t(at + 1) * size_t(channels)] = -click;
    }
    return signal;
}

// The worst input for the resampler: a burst of samples at +-amplitude
// whose signs follow the weights of its loudest phase, so that one
// resampled sample reaches the amplitude times that phase's whole gain
// (the bound itself), at the frame at; only its frames from the frame
// from on (its whole when -1).
void addWorstBurst(Signal &signal, int at, double amplitude, int from = -1)
{
    const int ratio = TruePeak::peakRate / signal.rate;
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext *context = nullptr;
    swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_DBL, TruePeak::peakRate, &mono, AV_SAMPLE_FMT_DBL,
                        signal.rate, 0, nullptr);
    swr_init(context);
    const int middle = 256;
    std::vector<double> impulse(size_t(2 * middle + 1), 0.0);
    impulse[size_t(middle)] = 1.0;
    std::vector<double> response(size_t(8 * middle * ratio), 0.0);
    uint8_t *o = reinterpret_cast<uint8_t *>(response.data());
    const uint8_t *i = reinterpret_cast<const uint8_t *>(impulse.data());
    int made = swr_convert(context, &o, int(response.size()), &i, int(impulse.size()));
    o = reinterpret_cast<uint8_t *>(response.data() + made);
    made += std::max(0, swr_convert(context, &o, int(response.size()) - made, nullptr, 0));
    swr_free(&context);
    // The output most weighed by the impulse, and its phase's weights:
    // output j weighs input m with response[j - ratio * (m - middle)].
    std::vector<double> gains(size_t(ratio), 0.0);
    for (int j = 0; j < made; ++j)
        gains[size_t(j % ratio)] += std::fabs(response[size_t(j)]);
    const int phase = int(std::max_element(gains.begin(), gains.end()) - gains.begin());
    const int target = middle * ratio + phase;
    for (int m = 0; m < 2 * middle + 1; ++m) {
        const int j = target - ratio * (m - middle);
        if (j < 0 || j >= made || response[size_t(j)] == 0.0)
            continue;
        const size_t frame = size_t(at + m - middle);
        if (int(frame) < from)
            continue;
        for (int c = 0; c < signal.channels && frame * size_t(signal.channels) < signal.samples.size(); ++c)
            signal.samples[frame * size_t(signal.channels) + size_t(c)] = std::copysign(amplitude, response[size_t(j)]);
    }
}

} // namespace

class TstTruePeak : public QObject
{
    Q_OBJECT

private slots:
    void exactAgainstOneResampler_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("mustSkip");
        // kind: 0 silence, 1 clipped sine, 2 near-clipped speech, 3 sine
        // at a quarter of the rate (every sample 3 dB under its true
        // peak), 4 bursts with a click on a stretch's edge, 5 a click at
        // the very end, 6 a click at the very start, 7 a loud stretch
        // after a long quiet one (a new resampler that must be primed), 8
        // speech at 8 kHz brought to the meter's rate, 9 a stretch whose
        // samples stay under the peak so far while its true peak goes 3 dB
        // over them and past it (what a bound that is too low misses), 10
        // the same with the burst's loud half just after a stretch's edge.
        QTest::addRow("silence") << 0 << 48000 << 2 << true;
        QTest::addRow("clipped") << 1 << 48000 << 2 << false;
        QTest::addRow("near-clipped speech") << 2 << 48000 << 2 << true;
        QTest::addRow("inter-sample overs") << 3 << 48000 << 2 << false;
        QTest::addRow("click on an edge") << 4 << 48000 << 2 << true;
        QTest::addRow("click at the end") << 5 << 48000 << 1 << true;
        QTest::addRow("click at the start") << 6 << 48000 << 1 << true;
        QTest::addRow("loud after quiet") << 7 << 48000 << 2 << true;
        QTest::addRow("8 kHz read at 48 kHz") << 8 << 48000 << 1 << true;
        QTest::addRow("inter-sample over after a peak") << 9 << 48000 << 2 << true;
        QTest::addRow("inter-sample over after a peak, 96 kHz") << 9 << 96000 << 1 << true;
        QTest::addRow("half a burst after an edge") << 10 << 48000 << 2 << true;
        QTest::addRow("half a burst after an edge, 96 kHz") << 10 << 96000 << 1 << true;
        QTest::addRow("64 kHz") << 2 << 64000 << 2 << true;
        QTest::addRow("96 kHz") << 4 << 96000 << 2 << true;
        QTest::addRow("192 kHz") << 2 << 192000 << 2 << false;
        QTest::addRow("88.2 kHz (no shortcut)") << 2 << 88200 << 2 << false;
        QTest::addRow("5.1, the click in one channel") << 4 << 48000 << 6 << true;
        QTest::addRow("5.1 near-clipped") << 2 << 48000 << 6 << true;
    }

    void exactAgainstOneResampler()
    {
        QFETCH(int, kind);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(bool, mustSkip);
        const double seconds = 4.0;
        Signal signal;
        switch (kind) {
        case 0:
            signal = make(rate, channels, seconds, [](int, double) { return 0.0; });
            break;
        case 1:
            signal = make(rate, channels, seconds, [](int c, double t) {
                return std::clamp(2.0 * std::sin(2.0 * M_PI * (997.0 + c) * t), -1.0, 1.0);
            });
            break;
        case 2: {
            signal = bursts(rate, channels, seconds, -1, 0.0, 7);
            double top = 0.0;
            for (const double v : signal.samples)
                top = std::max(top, std::fabs(v));
            for (double &v : signal.samples)
                v *= 0.99 / top;
            break;
        }
        case 3:
            signal = make(rate, channels, seconds, [rate](int, double t) {
                return 0.999 * std::sin(2.0 * M_PI * rate / 4.0 * t + M_PI / 4.0);
            });
            break;
        case 4:
            // Stretches are 2048 frames: the click sits on the edge of the
            // 30th, where the stretch before is judged without it.
            signal = bursts(rate, channels, seconds, 30 * 2048 - 1, 0.9, 11);
            break;
        case 5:
            signal = bursts(rate, channels, seconds, int(seconds * rate) - 2, 0.95, 13);
            break;
        case 6:
            signal = bursts(rate, channels, seconds, 0, 0.95, 17);
            break;
        case 7: {
            signal = make(rate, channels, seconds, [](int c, double t) {
                const double level = t < 1.0 ? 0.5 : (t < 3.0 ? 0.01 : 0.7);
                return level * std::sin(2.0 * M_PI * (3001.0 + 100.0 * c) * t);
            });
            break;
        }
        case 9: {
            // A low tone, quiet, then the worst burst 5 % over the tone's
            // peak, its samples far under it.
            signal = make(rate, channels, seconds, [](int, double t) {
                return t < 1.0 ? 0.2 * std::sin(2.0 * M_PI * 50.0 * t) : 0.01 * std::sin(2.0 * M_PI * 440.0 * t);
            });
            const double toneTop = fullPeak(signal);
            Signal unit = make(rate, 1, 1.0, [](int, double) { return 0.0; });
            addWorstBurst(unit, rate / 2, 1.0);
            addWorstBurst(signal, int(2.5 * rate), 1.005 * toneTop / fullPeak(unit));
            break;
        }
        case 10: {
            // The same tone, then the later half of the worst burst just
            // after a stretch's edge, its loudest resampled sample just
            // before it: the stretch before must look past its end.
            signal = make(rate, channels, seconds, [](int, double t) {
                return t < 1.0 ? 0.2 * std::sin(2.0 * M_PI * 50.0 * t) : 0.0;
            });
            const double toneTop = fullPeak(signal);
            const int edge = 50 * 2048;
            Signal unit = make(rate, 1, 1.0, [](int, double) { return 0.0; });
            addWorstBurst(unit, 2048 * 10 - 1, 1.0, 2048 * 10);
            addWorstBurst(signal, edge - 1, 1.005 * toneTop / fullPeak(unit), edge);
            break;
        }
        case 8: {
            // Speech-like audio at 8 kHz, brought to 48 kHz as the worker
            // brings it before its meter.
            const Signal low = bursts(8000, channels, seconds, 12345, 0.8, 19);
            AVChannelLayout layout = {};
            av_channel_layout_default(&layout, channels);
            SwrContext *up = nullptr;
            swr_alloc_set_opts2(&up, &layout, AV_SAMPLE_FMT_DBL, rate, &layout, AV_SAMPLE_FMT_DBL, 8000, 0, nullptr);
            swr_init(up);
            signal.rate = rate;
            signal.channels = channels;
            const int frames = int(low.samples.size()) / channels;
            signal.samples.resize(size_t(swr_get_out_samples(up, frames) + 1000) * size_t(channels));
            uint8_t *o = reinterpret_cast<uint8_t *>(signal.samples.data());
            const uint8_t *i = reinterpret_cast<const uint8_t *>(low.samples.data());
            int made = swr_convert(up, &o, int(signal.samples.size()) / channels, &i, frames);
            o = reinterpret_cast<uint8_t *>(signal.samples.data() + size_t(made) * size_t(channels));
            made += std::max(0, swr_convert(up, &o, int(signal.samples.size()) / channels - made, nullptr, 0));
            signal.samples.resize(size_t(made) * size_t(channels));
            swr_free(&up);
            av_channel_layout_uninit(&layout);
            break;
        }
        }
        const double full = fullPeak(signal);
        // Pieces of the sizes the worker's meter feeds (100 ms), of odd
        // sizes, and of one frame now and then.
        for (const std::vector<int> &pieces : {std::vector<int>{rate / 10}, std::vector<int>{1023, 1, 4097, 77}}) {
            const Shortcut shortcut = shortcutPeak(signal, pieces);
            QVERIFY2(std::memcmp(&shortcut.peak, &full, sizeof full) == 0,
                     qPrintable(QStringLiteral("%1 against %2 (one resampler)")
                                    .arg(shortcut.peak, 0, 'g', 17)
                                    .arg(full, 0, 'g', 17)));
            if (mustSkip)
                QVERIFY2(shortcut.skipped > 0, "nothing was skipped");
        }
        // Without the shortcut the same resampler gives the same.
        const Shortcut plain = shortcutPeak(signal, {rate / 10}, false);
        QVERIFY(std::memcmp(&plain.peak, &full, sizeof full) == 0);
        QCOMPARE(plain.skipped, 0);
    }

    // Random speech-like signals with clicks anywhere: the shortcut never
    // differs from one resampler.
    void exactOnRandomClicks()
    {
        std::mt19937 random(42);
        for (int round = 0; round < 40; ++round) {
            const int channels = 1 + int(random() % 3);
            const double seconds = 1.0 + double(random() % 100) / 50.0;
            const int at = int(random() % unsigned(seconds * 48000));
            const double click = 0.05 + double(random() % 100) / 100.0;
            const Signal signal = bursts(48000, channels, seconds, at, click, unsigned(random()));
            const double full = fullPeak(signal);
            const Shortcut shortcut = shortcutPeak(signal, {int(1 + random() % 6000)});
            QVERIFY2(std::memcmp(&shortcut.peak, &full, sizeof full) == 0,
                     qPrintable(QStringLiteral("round %1: %2 against %3")
                                    .arg(round)
                                    .arg(shortcut.peak, 0, 'g', 17)
                                    .arg(full, 0, 'g', 17)));
        }
    }
};

QTEST_GUILESS_MAIN(TstTruePeak)
#include "tst_truepeak.moc"
