// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "dialogueloudness.h"

#include "albumloudness.h"
#include "engine/base/loudnessresult.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Norvane::DialogueLoudness {

namespace {

using T = Tuning;
using Kind = SpeechClassifier::Kind;

// The length of one classifier window in seconds; windowAt() divides a time by it to find which
// window holds that time.
constexpr double windowSeconds =
    double(SpeechClassifier::Tuning::windowSamples) / SpeechClassifier::Tuning::sampleRate;
// Each momentary block covers the 400 ms before its end, and block ends are blockSeconds apart, so
// neighbouring blocks overlap.
constexpr double blockLength = 0.4;

// The LUFS offset cancels out of energy means (see AlbumLoudness).
double energyOf(double lufs)
{
    // A non-finite loudness, such as the -inf of a silent block, becomes zero energy, so it adds
    // nothing to a sum. For example, -23 LUFS gives 10^-2.3, about 0.005.
    return std::isfinite(lufs) ? std::pow(10.0, lufs / 10.0) : 0.0;
}

qsizetype windowAt(double seconds, qsizetype windows)
{
    // A negative time clamps to window 0 and a time past the end clamps to the last window.
    // Callers pass windows >= 1.
    return std::clamp<qsizetype>(qsizetype(std::floor(std::max(0.0, seconds) / windowSeconds)), 0, windows - 1);
}

// Each block's window, where the whole block lies in one; -1 where it
// spans two.
qsizetype ownWindow(qsizetype block, qsizetype windows)
{
    // Block n covers [end - 0.4 s, end). Taking the window of its start and the window just before
    // its end shows whether the block crosses a window border.
    const double end = T::blockSeconds * double(block + 1);
    const qsizetype first = windowAt(end - blockLength, windows);
    // The 1e-6 keeps a block that ends exactly on a border in the earlier window. With 1 s
    // windows, for instance, block 9 (0.6 to 1.0 s) stays in window 0, while block 10 (0.7 to 1.1
    // s) gets -1.
    const qsizetype last = windowAt(end - 1e-6, windows);
    return first == last ? first : -1;
}

// The bed's energy near each window: the mean over the non-speech windows
// within reach of the blocks that lie wholly in one of them; with none in
// reach, over every non-speech window; zero without any.
std::vector<double> bedNear(const QList<Kind> &kinds, const std::vector<double> &energies)
{
    // First pass: a per-window sum and count of the energies of blocks that lie wholly in one
    // non-speech window. NaN blocks are skipped, but a silent block counts with zero energy.
    const qsizetype windows = kinds.size();
    std::vector<double> sum(size_t(windows), 0.0);
    std::vector<double> count(size_t(windows), 0.0);
    for (size_t n = 0; n < energies.size(); ++n) {
        const qsizetype w = ownWindow(qsizetype(n), windows);
        if (w >= 0 && kinds.at(w) != Kind::speech && !std::isnan(energies[n])) {
            sum[size_t(w)] += energies[n];
            count[size_t(w)] += 1.0;
        }
    }
    // These are prefix sums: entry w holds the total over windows before w. Any window range's sum
    // then costs two lookups instead of a loop.
    std::vector<double> sumBefore(size_t(windows) + 1, 0.0);
    std::vector<double> countBefore(size_t(windows) + 1, 0.0);
    for (size_t w = 0; w < size_t(windows); ++w) {
        sumBefore[w + 1] = sumBefore[w] + sum[w];
        countBefore[w + 1] = countBefore[w] + count[w];
    }
    // With no non-speech block at all, the fallback mean is zero, so every bed is zero.
    const double allCount = countBefore.back();
    const double allMean = allCount > 0.0 ? sumBefore.back() / allCount : 0.0;
    // Reach in windows, rounded. With 1 s windows, for instance, window 20 would average windows 5
    // through 35, an inclusive range clamped to the track.
    const qsizetype reach = qsizetype(std::lround(T::bedReachSeconds / windowSeconds));
    std::vector<double> bed(size_t(windows), allMean);
    for (qsizetype w = 0; w < windows; ++w) {
        const size_t from = size_t(std::max<qsizetype>(0, w - reach));
        const size_t to = size_t(std::min(windows, w + reach + 1));
        // A window with no counted block in its range keeps the track-wide mean from the
        // initialisation above.
        const double near = countBefore[to] - countBefore[from];
        if (near > 0.0)
            bed[size_t(w)] = (sumBefore[to] - sumBefore[from]) / near;
    }
    return bed;
}

} // namespace

double blockMiddle(qsizetype block)
{
    return T::blockSeconds * double(block + 1) - blockLength / 2.0;
}

Figures of(const QList<Kind> &kinds, const QList<float> &blocks, double gainDb)
{
    Figures figures;
    // The speech share is filled before the early return, so even an empty series reports it.
    figures.speechShare = SpeechClassifier::speechShare(kinds);
    if (kinds.isEmpty() || blocks.isEmpty())
        return figures;
    const qsizetype windows = kinds.size();
    std::vector<double> energies(size_t(blocks.size()));
    for (qsizetype n = 0; n < blocks.size(); ++n)
        energies[size_t(n)] = std::isnan(blocks.at(n)) ? qQNaN() : energyOf(double(blocks.at(n)) + gainDb);
    const std::vector<double> bed = bedNear(kinds, energies);

    // Each block's voice: its energy less the bed's near it.
    std::vector<double> voice(energies.size(), 0.0);
    for (size_t n = 0; n < energies.size(); ++n) {
        if (std::isnan(energies[n]))
            continue;
        // The bed is read at the window of the block's middle, not its own window, so blocks that
        // cross a border still get one.
        const double under = bed[size_t(windowAt(blockMiddle(qsizetype(n)), windows))];
        const double over = energies[n] - under;
        // Example: with a bed of 1.0, an energy of 1.1 leaves 0.1, under 1.0/8, so it counts as a
        // pause (0). An energy of 2.0 leaves 1.0, which is kept. With a zero bed, any positive
        // excess passes.
        voice[n] = over > under * T::leastOverBed ? over : 0.0;
    }

    // Only blocks that lie wholly in a speech window and have positive voice energy enter the
    // gate. Zero-voice blocks are left out rather than passed as -inf.
    QList<float> speechBlocks;
    for (size_t n = 0; n < voice.size(); ++n) {
        const qsizetype w = ownWindow(qsizetype(n), windows);
        if (w >= 0 && kinds.at(w) == Kind::speech && voice[n] > 0.0)
            speechBlocks.append(float(10.0 * std::log10(voice[n])));
    }
    figures.lufs = AlbumLoudness::gatedLoudness({speechBlocks});

    // Short-term values (the 3 s before each block's end) whose middle
    // lies in speech.
    QList<float> shortTerm;
    // A block ending k steps before block n starts 0.4 s before its own end. So only blocks n-26
    // through n lie wholly within the 3 s that ends with block n: 27 of them.
    constexpr int span = T::shortTermBlocks - 3; // 400 ms blocks within 3 s
    // Starts at the first block with a full run of 27 before it. A shorter series gives no
    // short-term values, and lra stays empty.
    for (size_t n = size_t(span - 1); n < voice.size(); ++n) {
        // The middle of the 3 s span that ends at (n + 1) * 0.1 s.
        const double middle = T::blockSeconds * double(n + 1) - 1.5;
        if (kinds.at(windowAt(middle, windows)) != Kind::speech)
            continue;
        // The mean divides by all 27 blocks, so pauses and NaN blocks (voice 0) lower it instead
        // of being skipped.
        double sum = 0.0;
        for (size_t k = n + 1 - size_t(span); k <= n; ++k)
            sum += voice[k];
        if (sum > 0.0)
            shortTerm.append(float(10.0 * std::log10(sum / span)));
    }
    figures.lra = loudnessRange(shortTerm);
    return figures;
}

std::optional<double> loudnessRange(const QList<float> &shortTerm)
{
    constexpr double absoluteGate = LoudnessGoals::absoluteGateLufs;
    double sum = 0.0;
    qsizetype count = 0;
    for (const float value : shortTerm) {
        // The absolute gate is strict: a value of exactly -70 is dropped.
        if (value > absoluteGate) {
            sum += energyOf(value);
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    // The relative gate is 20 LU under the energy mean of the values that passed, and never below
    // the absolute gate. Example: -20 and -30 give a mean of -22.6 LUFS, a gate of -42.6, and both
    // are kept.
    const double gate = std::max(absoluteGate, 10.0 * std::log10(sum / double(count)) - 20.0);
    std::vector<float> kept;
    for (const float value : shortTerm)
        if (value > gate)
            kept.push_back(value);
    if (kept.empty())
        return std::nullopt;
    std::sort(kept.begin(), kept.end());
    // Nearest rank, found by rounding share * (size - 1). With 11 values, 95% picks index
    // lround(9.5) = 10 and 10% picks index 1. A single value gives a range of 0.
    const auto at = [&](double share) { return double(kept[size_t(std::lround(share * double(kept.size() - 1)))]); };
    return at(0.95) - at(0.10);
}

} // namespace Norvane::DialogueLoudness
