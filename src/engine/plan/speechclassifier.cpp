// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "speechclassifier.h"

#include "decodedduration.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <complex>
#include <cmath>
#include <numbers>

namespace Norvane::SpeechClassifier {

namespace {

using T = Tuning;

// Decides, window by window, whether audio is speech, music or noise. FeatureReader takes mono
// float samples (or raw 16-bit PCM from the ffmpeg command readingArguments builds) and cuts them
// into frames. frameAt measures each frame's energy, zero crossings, spectrum and pitch, and
// windowOf turns a window's frames into one Window of statistics. classify sets each window's
// level against the track's floor (aboveFloor), scores the marks with two fitted linear models and
// smooths the scores over neighbouring windows. speechShare and speechBlocks then read the
// resulting kinds.
struct Frame
{
    // Mean square of the frame's samples.
    double energy = 0.0;
    // Sign changes per sample, counted against the next sample, so the frame's last comparison
    // reads one sample past it.
    double zcr = 0.0;
    double harmonicity = 0.0;
    // Normalised autocorrelation at a lag of one sample: near 1 for low, smooth sound and lower or
    // negative for hissy, high-pitched sound.
    double tilt = 0.0;
    // The lag, in samples, of the highest autocorrelation peak; 0 when no peak was found or the
    // frame is silent.
    int lag = 0;
    // Spectral centroid in kHz; 0 for a frame with no power in the bands.
    double centroid = 0.0;
    // Level of each band between consecutive bandEdges, in dB; a band with no power reads -100 dB
    // through the 1e-10 floor.
    std::array<double, 15> bands{};
};

// The spectrum's resolution: 256 points at 8 kHz, 31 Hz a bin; the frame
// and what follows it, under a Hann window.
constexpr int fftSize = 256;
// The spectrum reads fftSize samples from a frame's start, while add and finish only guarantee
// frameSamples + longestLag + 2 of them.
static_assert(fftSize <= T::frameSamples + T::longestLag + 2 + 0, "the spectrum reads past the frame");
// Band edges, bins (about a third of an octave above 500 Hz).
constexpr std::array<int, 16> bandEdges{2, 4, 6, 8, 10, 13, 16, 20, 25, 32, 40, 50, 63, 80, 100, 128};

// In-place iterative radix-2 FFT; fftSize must be a power of two.
void fft(std::array<std::complex<double>, fftSize> &x)
{
    // Bit-reversal reordering: j is i with its bits reversed, built by a reversed increment, and
    // each pair is swapped once (only when i < j).
    for (int i = 1, j = 0; i < fftSize; ++i) {
        int bit = fftSize >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(x[size_t(i)], x[size_t(j)]);
    }
    // Butterflies over stages of doubling length, with the twiddle factor w stepped by
    // exp(-2πi/length).
    for (int length = 2; length <= fftSize; length <<= 1) {
        const double angle = -2.0 * std::numbers::pi / length;
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (int start = 0; start < fftSize; start += length) {
            std::complex<double> w(1.0, 0.0);
            for (int k = 0; k < length / 2; ++k) {
                const std::complex<double> a = x[size_t(start + k)];
                const std::complex<double> b = x[size_t(start + k + length / 2)] * w;
                x[size_t(start + k)] = a + b;
                x[size_t(start + k + length / 2)] = a - b;
                w *= step;
            }
        }
    }
}

const std::array<double, fftSize> &hann()
{
    // Built once on first use and shared by every later frame; the divisor fftSize - 1 makes the
    // window symmetric, zero at both ends.
    static const std::array<double, fftSize> window = [] {
        std::array<double, fftSize> w{};
        for (int i = 0; i < fftSize; ++i)
            w[size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (fftSize - 1));
        return w;
    }();
    return window;
}

void spectrumOf(const float *at, Frame &frame)
{
    std::array<std::complex<double>, fftSize> x{};
    const std::array<double, fftSize> &w = hann();
    for (int i = 0; i < fftSize; ++i)
        x[size_t(i)] = double(at[i]) * w[size_t(i)];
    fft(x);
    double weighted = 0.0;
    double total = 0.0;
    // Bins 0 and 1 (DC and the lowest bin) and the upper half of the spectrum, the mirror image of
    // a real input, are left out: bandEdges run from bin 2 to 127.
    for (size_t b = 0; b + 1 < bandEdges.size(); ++b) {
        double power = 0.0;
        for (int k = bandEdges[b]; k < bandEdges[b + 1]; ++k) {
            const double p = std::norm(x[size_t(k)]);
            power += p;
            // Bin k stands for k · sampleRate / fftSize Hz; at 8000 Hz, bin 32 is 1000 Hz.
            weighted += p * k * double(T::sampleRate) / fftSize;
        }
        total += power;
        frame.bands[b] = 10.0 * std::log10(power + 1e-10);
    }
    frame.centroid = total > 1e-12 ? weighted / total / 1000.0 : 0.0;
}

// One frame of samples at, with the following longestLag samples to read
// the autocorrelation over the whole frame.
Frame frameAt(const float *at)
{
    // Runs to frameSamples + longestLag + 1 samples from at; the caller must have that many.
    Frame frame;
    double energy = 0.0;
    double neighbour = 0.0;
    int crossings = 0;
    for (int i = 0; i < T::frameSamples; ++i) {
        energy += double(at[i]) * at[i];
        neighbour += double(at[i]) * at[i + 1];
        if ((at[i] >= 0.0f) != (at[i + 1] >= 0.0f))
            ++crossings;
    }
    frame.energy = energy / T::frameSamples;
    frame.zcr = double(crossings) / T::frameSamples;
    spectrumOf(at, frame);
    // A silent frame keeps tilt, lag and harmonicity at 0 rather than dividing by nothing, though
    // its bands are still filled.
    if (energy <= 1e-12)
        return frame;
    frame.tilt = neighbour / energy;
    // Normalised autocorrelation at each pitch lag; the highest local peak
    // (a lag at an edge is no peak: low noise correlates most at the
    // shortest lag without having any pitch).
    double previous = 0.0;
    // The loop keeps three lags in view: previous is the value at lag - 2, current at lag - 1,
    // next at lag, so each candidate at lag - 1 is tested against both neighbours.
    double current = 0.0;
    double best = 0.0;
    // Starting one lag early and ending one late gives shortestLag and longestLag a neighbour on
    // each side, so both can be tested as peaks.
    for (int lag = T::shortestLag - 1; lag <= T::longestLag + 1; ++lag) {
        double cross = 0.0;
        double shifted = 0.0;
        for (int i = 0; i < T::frameSamples; ++i) {
            cross += double(at[i]) * at[i + lag];
            shifted += double(at[i + lag]) * at[i + lag];
        }
        const double next = shifted > 1e-12 ? cross / std::sqrt(energy * shifted) : 0.0;
        // Only a peak that beats the best one so far counts; if every peak is at or below 0,
        // harmonicity stays 0 and lag stays 0.
        if (lag > T::shortestLag && current >= previous && current >= next && current > best) {
            best = current;
            frame.lag = lag - 1;
        }
        previous = current;
        current = next;
    }
    frame.harmonicity = best;
    return frame;
}

double meanOf(const std::vector<double> &values)
{
    double sum = 0.0;
    for (const double v : values)
        sum += v;
    return values.empty() ? 0.0 : sum / double(values.size());
}

// Population standard deviation; 0 for an empty list.
double spreadOf(const std::vector<double> &values)
{
    const double mean = meanOf(values);
    double sum = 0.0;
    for (const double v : values)
        sum += (v - mean) * (v - mean);
    return values.empty() ? 0.0 : std::sqrt(sum / double(values.size()));
}

Window windowOf(const std::vector<Frame> &frames)
{
    Window w;
    const size_t count = frames.size();
    std::vector<double> energy(count), zcr(count), levels(count), tilt(count);
    double loudest = 0.0;
    for (size_t k = 0; k < count; ++k) {
        energy[k] = frames[k].energy;
        zcr[k] = frames[k].zcr;
        tilt[k] = frames[k].tilt;
        loudest = std::max(loudest, frames[k].energy);
    }
    const double mean = meanOf(energy);
    w.levelDb = 10.0 * std::log10(std::max(mean, 1e-12));
    // Frame levels are floored 60 dB under the loudest frame (energy ratio 1e-6), so silent gaps
    // do not blow up levelSpread.
    const double lowest = std::max(loudest * 1e-6, 1e-12);
    int low = 0;
    int voiced = 0;
    int changes = 0;
    double harmonicity = 0.0;
    double flux = 0.0;
    for (size_t k = 0; k < count; ++k) {
        // lowEnergy counts frames under half the window's mean energy: speech with pauses between
        // syllables has many, steady music few.
        if (energy[k] < 0.5 * mean)
            ++low;
        levels[k] = 10.0 * std::log10(std::max(energy[k], lowest));
        const bool isVoiced = frames[k].harmonicity >= T::voicedHarmonicity;
        voiced += isVoiced ? 1 : 0;
        if (k > 0) {
            changes += isVoiced != (frames[k - 1].harmonicity >= T::voicedHarmonicity) ? 1 : 0;
            flux += std::fabs(tilt[k] - tilt[k - 1]);
        }
        harmonicity += frames[k].harmonicity;
    }
    w.lowEnergy = double(low) / double(count);
    w.levelSpread = spreadOf(levels);
    w.zcrSpread = spreadOf(zcr);
    w.zcrMean = meanOf(zcr);
    w.voiced = double(voiced) / double(count);
    // Changes and tilt flux are per adjacent pair, so a one-frame window gives 0 rather than
    // dividing by zero.
    w.voicingChanges = count > 1 ? double(changes) / double(count - 1) : 0.0;
    w.harmonicity = harmonicity / double(count);
    w.tiltFlux = count > 1 ? flux / double(count - 1) : 0.0;

    // Spectral flux over the band levels, each frame's levels taken from
    // its loudest band less 60 dB up, so that silence reads as still.
    std::vector<double> fluxes;
    std::vector<double> centroids;
    for (size_t k = 0; k < count; ++k) {
        centroids.push_back(frames[k].centroid);
        if (k == 0)
            continue;
        double change = 0.0;
        const double top = std::max(*std::max_element(frames[k].bands.cbegin(), frames[k].bands.cend()),
                                    *std::max_element(frames[k - 1].bands.cbegin(), frames[k - 1].bands.cend()));
        for (size_t b = 0; b < frames[k].bands.size(); ++b)
            change += std::fabs(std::max(frames[k].bands[b], top - 60.0) - std::max(frames[k - 1].bands[b], top - 60.0));
        fluxes.push_back(change / double(frames[k].bands.size()));
    }
    w.flux = meanOf(fluxes);
    w.fluxSpread = spreadOf(fluxes);
    w.centroidSpread = spreadOf(centroids);

    // Pitch held from one voiced frame to the next, and voiced runs.
    int pairs = 0;
    int held = 0;
    int runs = 0;
    int runFrames = 0;
    for (size_t k = 0; k < count; ++k) {
        const bool isVoiced = frames[k].harmonicity >= T::voicedHarmonicity;
        if (!isVoiced)
            continue;
        ++runFrames;
        if (k == 0 || frames[k - 1].harmonicity < T::voicedHarmonicity) {
            ++runs;
            continue;
        }
        ++pairs;
        // The tolerance grows with the pitch period: lag 80 allows a change of up to 1 + 80/40 = 3
        // samples.
        held += std::abs(frames[k].lag - frames[k - 1].lag) <= 1 + frames[k].lag / 40 ? 1 : 0;
    }
    w.pitchHeld = pairs > 0 ? double(held) / pairs : 0.0;
    // Mean voiced run length as a share of the window: 50 frames with two voiced runs of 10 give
    // 20 / 2 / 50 = 0.2.
    w.voicedRun = runs > 0 ? double(runFrames) / runs / double(count) : 0.0;

    // The envelope's spectrum (frames at 50 Hz): the share of its
    // fluctuation between 3 and 6 Hz, the syllable rate.
    std::vector<double> envelope(count);
    for (size_t k = 0; k < count; ++k)
        envelope[k] = std::sqrt(energy[k]);
    const double envelopeMean = meanOf(envelope);
    double band = 0.0;
    double all = 0.0;
    const double seconds = double(count) / (double(T::sampleRate) / T::frameSamples);
    // A plain DFT of the envelope with its mean removed, over bins up to half the frame count; bin
    // b is b / seconds Hz. In a window of 100 frames at 50 Hz (2 s), bins 6 to 12 fall in the 3–6
    // Hz band.
    for (int bin = 1; bin < int(count) / 2; ++bin) {
        const double hz = double(bin) / seconds;
        double re = 0.0;
        double im = 0.0;
        for (size_t k = 0; k < count; ++k) {
            const double phase = 2.0 * std::numbers::pi * double(bin) * double(k) / double(count);
            re += (envelope[k] - envelopeMean) * std::cos(phase);
            im -= (envelope[k] - envelopeMean) * std::sin(phase);
        }
        const double power = re * re + im * im;
        all += power;
        if (hz >= 3.0 && hz <= 6.0)
            band += power;
    }
    w.modulation = all > 0.0 ? band / all : 0.0;
    return w;
}

// The fitted weights. Each mark is first brought to a like scale
// (centre, spread), then weighed; the bias comes last.
struct Weights
{
    // Subtracted from each mark before scaling.
    double centre[markCount];
    // A mark whose scale is not positive is left out of the score.
    double scale[markCount];
    double weight[markCount];
    double bias;
};

} // namespace

// The order here must match the column order of the weight tables; the level above the floor is
// capped at 40 dB so a very loud window weighs no more than one 40 dB up.
std::array<double, markCount> marks(const Window &w, double aboveFloorDb)
{
    return {w.lowEnergy, w.modulation, w.levelSpread, w.zcrSpread, w.zcrMean, w.voiced, w.voicingChanges,
            w.harmonicity, w.tiltFlux, std::min(aboveFloorDb, 40.0), w.flux, w.fluxSpread, w.pitchHeld,
            w.voicedRun, w.centroidSpread};
}

namespace {

// Fitted by bench/speechclass on its training recordings.
// clang-format off
constexpr Weights speechWeights{
    {0.284991, 0.300762, 5.66259, 0.0691101, 0.189867, 0.456837, 0.147915, 0.556209, 0.062868, 18.038, 3.56015, 1.7225, 0.488086, 0.144708, 0.269885},
    {0.260509, 0.171832, 5.4791, 0.0472073, 0.0999693, 0.313215, 0.110599, 0.19513, 0.0410307, 13.8354, 1.16497, 1.48883, 0.346204, 0.20324, 0.23169},
    {1.78515, 0.447958, 1.25223, 0.504645, -0.57242, 0.198095, -0.224188, 0.470408, 0.456278, -1.4154, 1.17732, 1.29014, 0.510201, -0.319594, 0.921941},
    0.125325};
// Both tables share centre and scale, so only weight and bias tell the music score from the speech
// score.
constexpr Weights musicWeights{
    {0.284991, 0.300762, 5.66259, 0.0691101, 0.189867, 0.456837, 0.147915, 0.556209, 0.062868, 18.038, 3.56015, 1.7225, 0.488086, 0.144708, 0.269885},
    {0.260509, 0.171832, 5.4791, 0.0472073, 0.0999693, 0.313215, 0.110599, 0.19513, 0.0410307, 13.8354, 1.16497, 1.48883, 0.346204, 0.20324, 0.23169},
    {1.01936, 0.271905, 0.355915, 0.115124, 0.255595, 0.566829, 0.0591089, 0.929581, -1.41421, 3.42732, -1.30062, 0.0508093, 0.758265, -1.3259, 0.422705},
    3.59681};
// clang-format on

double score(const Weights &weights, const std::array<double, markCount> &x)
{
    // A linear score, starting at the bias; classify reads a positive result as a yes.
    double sum = weights.bias;
    for (size_t k = 0; k < x.size(); ++k)
        if (weights.scale[k] > 0.0)
            sum += weights.weight[k] * (x[k] - weights.centre[k]) / weights.scale[k];
    return sum;
}

} // namespace

void FeatureReader::add(const float *samples, size_t count)
{
    // Samples wait in m_pending until a full window plus the last frame's look-ahead is in; each
    // window taken drops only windowSamples, so the look-ahead stays for the next window.
    m_pending.insert(m_pending.end(), samples, samples + count);
    // A window is read once the samples after it (the last frame's lags)
    // are in.
    while (m_pending.size() >= size_t(T::windowSamples + T::longestLag + 2))
        takeWindow(T::windowSamples);
}

void FeatureReader::takeWindow(size_t available)
{
    // Frames do not overlap; a remainder shorter than a frame is not read but is still erased with
    // the window.
    const size_t frames = available / T::frameSamples;
    std::vector<Frame> read;
    read.reserve(frames);
    for (size_t k = 0; k < frames; ++k)
        read.push_back(frameAt(m_pending.data() + k * T::frameSamples));
    m_windows.append(windowOf(read));
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(std::min(m_pending.size(), size_t(T::windowSamples))));
}

QList<Window> FeatureReader::finish()
{
    while (m_pending.size() >= size_t(T::shortestWindowSamples)) {
        // A last, shorter window is zero-padded by the look-ahead so its final frame can be read;
        // a leftover under shortestWindowSamples is dropped.
        const size_t available = std::min(m_pending.size(), size_t(T::windowSamples));
        m_pending.resize(std::max(m_pending.size(), available + T::longestLag + 2), 0.0f);
        takeWindow(available);
        if (available < size_t(T::windowSamples))
            break;
        // What was padded is no audio: drop it with the rest.
        if (m_pending.size() < size_t(T::shortestWindowSamples + T::longestLag + 2))
            break;
    }
    m_pending.clear();
    // Returns the windows and leaves the reader empty, so it can be used again.
    return std::exchange(m_windows, {});
}

QList<QByteArray> readingArguments(const QByteArray &inputPath, std::optional<int> streamIndex)
{
    QList<QByteArray> arguments{QByteArrayLiteral("-hide_banner"), QByteArrayLiteral("-i"), inputPath};
    if (streamIndex)
        arguments << QByteArrayLiteral("-map") << "0:" + QByteArray::number(*streamIndex);
    return arguments + QList<QByteArray>{
            QByteArrayLiteral("-vn"),
            QByteArrayLiteral("-af"),
            DecodedDuration::zeroStartFilter().toUtf8(),
            QByteArrayLiteral("-ac"),
            QByteArrayLiteral("1"),
            QByteArrayLiteral("-ar"),
            QByteArray::number(T::sampleRate),
            QByteArrayLiteral("-c:a"),
            QByteArrayLiteral("pcm_s16le"),
            QByteArrayLiteral("-f"),
            QByteArrayLiteral("s16le"),
            QByteArrayLiteral("pipe:1")};
}

void FeatureReader::addRaw(const QByteArray &samples)
{
    // Two bytes a sample; an odd trailing byte is ignored. Dividing by 32768 maps the samples onto
    // [-1, 1).
    std::vector<float> values(size_t(samples.size() / 2));
    for (size_t k = 0; k < values.size(); ++k)
        values[k] = float(qFromLittleEndian<qint16>(samples.constData() + 2 * k)) / 32768.0f;
    add(values.data(), values.size());
}

QList<Window> windowsOfRaw(const QByteArray &samples)
{
    FeatureReader reader;
    reader.addRaw(samples);
    return reader.finish();
}

QList<double> aboveFloor(const QList<Window> &windows)
{
    std::vector<double> audible;
    for (const Window &w : windows)
        if (w.levelDb > T::silentDb)
            audible.push_back(w.levelDb);
    QList<double> result;
    result.reserve(windows.size());
    if (audible.empty()) {
        for (qsizetype n = 0; n < windows.size(); ++n)
            result.append(0.0);
        return result;
    }
    // The floor is the floorPercentile level among audible windows, found with nth_element rather
    // than a full sort; with no audible window every window reads 0.
    const size_t at = size_t(T::floorPercentile * double(audible.size() - 1));
    std::nth_element(audible.begin(), audible.begin() + std::ptrdiff_t(at), audible.end());
    const double floor = audible[at];
    for (const Window &w : windows)
        result.append(std::max(0.0, w.levelDb - floor));
    return result;
}

Scores scores(const Window &window, double aboveFloorDb)
{
    const std::array<double, markCount> x = marks(window, aboveFloorDb);
    return {score(speechWeights, x), score(musicWeights, x)};
}

QList<Kind> classify(const QList<Window> &windows)
{
    const QList<double> above = aboveFloor(windows);
    const qsizetype count = windows.size();
    QList<Scores> raw;
    raw.reserve(count);
    for (qsizetype n = 0; n < count; ++n)
        raw.append(scores(windows.at(n), above.at(n)));
    QList<Kind> kinds;
    kinds.reserve(count);
    for (qsizetype n = 0; n < count; ++n) {
        // A window at or under silentDb is noise whatever its scores.
        if (windows.at(n).levelDb <= T::silentDb) {
            kinds.append(Kind::noise);
            continue;
        }
        // A window well over the floor is not smoothed with the pauses at
        // the floor beside it: those are the room, not part of its sound,
        // and a one-second answer between two pauses would be voted out.
        const bool heard = above.at(n) >= T::pauseOverFloorDb;
        const auto at = [&](qsizetype k) {
            // Neighbours are clamped at the ends, so the first and last windows count themselves
            // in place of the missing neighbour.
            k = std::clamp<qsizetype>(k, 0, count - 1);
            return heard && above.at(k) < T::pauseOverFloorDb ? raw.at(n) : raw.at(k);
        };
        // Weights 0.25, 0.5, 0.25: a window's own score counts twice a neighbour's.
        const double speech = 0.25 * at(n - 1).speech + 0.5 * at(n).speech + 0.25 * at(n + 1).speech;
        const double music = 0.25 * at(n - 1).music + 0.5 * at(n).music + 0.25 * at(n + 1).music;
        // Speech is tested first, so a window positive on both scores is speech.
        kinds.append(speech > 0.0 ? Kind::speech : music > 0.0 ? Kind::music : Kind::noise);
    }
    return kinds;
}

double speechShare(const QList<Kind> &kinds)
{
    if (kinds.isEmpty())
        return 0.0;
    // Share of windows classified as speech, noise and silence included in the count; 0 for no
    // windows.
    return double(std::count(kinds.cbegin(), kinds.cend(), Kind::speech)) / double(kinds.size());
}

// timeOf gives block n's time in seconds; each block takes the kind of the window holding that
// time.
QList<bool> speechBlocks(const QList<Kind> &kinds, qsizetype count, double (*timeOf)(qsizetype))
{
    QList<bool> result(count, false);
    if (kinds.isEmpty())
        return result;
    const double windowSeconds = double(T::windowSamples) / T::sampleRate;
    for (qsizetype n = 0; n < count; ++n) {
        // Negative times map to the first window and times past the end to the last. With 1 s
        // windows, a block at 2.7 s reads window 2.
        const qsizetype window = std::clamp<qsizetype>(qsizetype(std::floor(std::max(0.0, timeOf(n)) / windowSeconds)),
                                                       0, kinds.size() - 1);
        result[n] = kinds.at(window) == Kind::speech;
    }
    return result;
}

} // namespace Norvane::SpeechClassifier
