// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes a synthetic stereo 48 kHz concert-hall impulse response as a 24-bit
// WAV file: a short pre-delay, a handful of early reflections and a diffuse,
// exponentially decaying tail whose high frequencies die away faster.
// Deterministic: the same arguments always give the same bytes.
//
//   norvane-irgen <output.wav> <rt60 seconds> <seed>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

constexpr int sampleRate = 48000;

// splitmix64: portable, unlike the standard library's distributions.
struct Random
{
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    double uniform() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
    double gaussian()
    {
        const double u1 = std::max(uniform(), 1e-300);
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
    }
};

void put16(std::ofstream &out, std::uint16_t v)
{
    out.put(char(v & 0xff)).put(char(v >> 8));
}

void put32(std::ofstream &out, std::uint32_t v)
{
    put16(out, std::uint16_t(v & 0xffff));
    put16(out, std::uint16_t(v >> 16));
}

bool writeWav(const char *path, const std::vector<double> &left, const std::vector<double> &right)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const std::uint32_t frames = std::uint32_t(left.size());
    const std::uint32_t dataBytes = frames * 2 * 3;
    out.write("RIFF", 4);
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1); // PCM
    put16(out, 2);
    put32(out, sampleRate);
    put32(out, sampleRate * 2 * 3);
    put16(out, 2 * 3);
    put16(out, 24);
    out.write("data", 4);
    put32(out, dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (const double sample : {left[i], right[i]}) {
            const auto v = std::int32_t(std::lround(std::clamp(sample, -1.0, 1.0) * 8388607.0));
            out.put(char(v & 0xff)).put(char((v >> 8) & 0xff)).put(char((v >> 16) & 0xff));
        }
    }
    return bool(out);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <output.wav> <rt60 seconds> <seed>\n", argv[0]);
        return 2;
    }
    const double rt60 = std::atof(argv[2]);
    Random random{std::strtoull(argv[3], nullptr, 10)};
    if (!(rt60 > 0.1 && rt60 < 10.0)) {
        std::fprintf(stderr, "rt60 out of range\n");
        return 2;
    }

    const double preDelay = 0.012 + 0.006 * rt60;   // larger halls: later first reflection
    const double length = rt60 * 1.15 + preDelay;   // down to about -70 dB
    const std::size_t frames = std::size_t(length * sampleRate);
    std::vector<double> channel[2] = {std::vector<double>(frames), std::vector<double>(frames)};

    // Early reflections: sparse taps between the pre-delay and ~90 ms,
    // falling off with distance, different on each side.
    const double earlyEnd = preDelay + 0.03 + 0.025 * rt60;
    for (int ch = 0; ch < 2; ++ch) {
        for (int tap = 0; tap < 14; ++tap) {
            const double t = preDelay + (earlyEnd - preDelay) * random.uniform();
            const auto at = std::size_t(t * sampleRate);
            const double gain = (0.35 + 0.4 * random.uniform()) * preDelay / t * (random.next() & 1 ? 1 : -1);
            if (at < frames)
                channel[ch][at] += gain;
        }
    }

    // Diffuse tail: independent noise per side (a wide image), faded in over
    // the early part, amplitude falling 60 dB over rt60; a one-pole low-pass
    // that closes over time makes the treble decay faster than the bass.
    const double decay = std::log(1000.0) / rt60;
    const double density = 10800.0 / rt60; // pulses per second
    for (int ch = 0; ch < 2; ++ch) {
        double lowpassed = 0.0;
        for (std::size_t i = 0; i < frames; ++i) {
            const double t = double(i) / sampleRate;
            if (t < preDelay)
                continue;
            const double fadeIn = std::min(1.0, (t - preDelay) / (earlyEnd - preDelay));
            const double cutoff = 9000.0 * std::exp(-1.2 * t / rt60) + 1500.0;
            const double a = 1.0 - std::exp(-2.0 * M_PI * cutoff / sampleRate);
            // Velvet noise (sparse random +-1 pulses) rather than dense noise:
            // just as smooth to the ear, but with more energy per unit of
            // absolute sum, which sets the wet level after ffmpeg's
            // peak-gain normalisation of the response. Longer rooms get
            // sparser pulses so both rooms sit alike in the mix.
            const double pulse = random.uniform() < density / sampleRate ? (random.next() & 1 ? 1.0 : -1.0) : 0.0;
            lowpassed += a * (pulse - lowpassed);
            channel[ch][i] += 0.22 * fadeIn * std::exp(-decay * (t - preDelay)) * lowpassed;
        }
    }

    // Short fade-out so the file does not end on a click; peak at -6 dBFS.
    const std::size_t fade = sampleRate / 20;
    double peak = 0.0;
    for (auto &samples : channel) {
        for (std::size_t i = 0; i < fade && i < frames; ++i)
            samples[frames - 1 - i] *= double(i) / fade;
        for (const double s : samples)
            peak = std::max(peak, std::fabs(s));
    }
    for (auto &samples : channel)
        for (double &s : samples)
            s *= 0.5 / peak;

    if (!writeWav(argv[1], channel[0], channel[1])) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
