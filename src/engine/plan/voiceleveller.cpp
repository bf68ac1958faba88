// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "voiceleveller.h"

#include "engine/base/loudnessresult.h"

#include "albumloudness.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace Norvane::VoiceLeveller {

namespace {

using T = Tuning;

double energy(double lufs)
{
    return std::pow(10.0, (lufs + 0.691) / 10.0);
}

double loudness(double meanEnergy)
{
    return -0.691 + 10.0 * std::log10(meanEnergy);
}

qsizetype blocks(double seconds)
{
    return qsizetype(std::lround(seconds / T::blockSeconds));
}

void appendLe32(QByteArray &bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
}

void appendLe16(QByteArray &bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
}

} // namespace

static Curve shaped(Curve curve);

double Curve::timeOf(qsizetype block)
{
    // Block n's 400 ms window ends at (n + 1) * 100 ms.
    return T::blockSeconds * double(block + 1) - 0.2;
}

std::optional<double> noiseFloor(const QList<float> &momentary)
{
    QList<float> audible;
    audible.reserve(momentary.size());
    for (const float value : momentary)
        if (value > T::silentBlockLufs)
            audible.append(value);
    if (audible.isEmpty())
        return std::nullopt;
    const qsizetype at = qsizetype(T::floorPercentile * double(audible.size() - 1));
    std::nth_element(audible.begin(), audible.begin() + at, audible.end());
    return audible.at(at);
}

QList<bool> foreground(const QList<float> &momentary, double fileLufs, const QList<bool> &speech)
{
    QList<bool> result(momentary.size(), false);
    const std::optional<double> heardFloor = noiseFloor(momentary);
    if (!heardFloor || !std::isfinite(fileLufs))
        return result;
    const double floor = *heardFloor;
    const bool told = speech.size() == momentary.size();
    // Without the classifier, level alone tells: close enough to the
    // file's loudness or far enough over the floor. With it, the stretch
    // is speech already, and only its pauses at the floor are left out.
    const double gate = told ? std::max(LoudnessGoals::absoluteGateLufs, floor + T::speechOverFloorLu)
                             : std::max(LoudnessGoals::absoluteGateLufs,
                                        std::min(floor + T::overFloorLu, fileLufs - T::underFileLu));
    for (qsizetype n = 0; n < momentary.size(); ++n)
        result[n] = momentary.at(n) > gate && (!told || speech.at(n));
    return result;
}

Curve curve(const QList<float> &momentary, double fileLufs, const QList<bool> &speech)
{
    const QList<bool> voice = foreground(momentary, fileLufs, speech);
    const qsizetype count = momentary.size();
    if (std::none_of(voice.cbegin(), voice.cend(), [](bool b) { return b; }))
        return {};

    // Runs of foreground, apart by pauses of at least turnGapSeconds. Runs
    // next to each other within sameVoiceLu are taken for one voice (a
    // reader's phrases) and read together; each block's window of
    // loudness stays within its own group of runs, so that a short turn is
    // not read together with the louder turns around it.
    const qsizetype gap = blocks(T::turnGapSeconds);
    struct Run
    {
        qsizetype start;
        qsizetype end;
        double energy = 0.0;
        qsizetype blocks = 0;
    };
    std::vector<Run> runs;
    for (qsizetype n = 0; n < count; ++n) {
        if (!voice.at(n))
            continue;
        if (runs.empty() || n - runs.back().end >= gap)
            runs.push_back({n, n + 1});
        runs.back().end = n + 1;
        runs.back().energy += energy(momentary.at(n));
        ++runs.back().blocks;
    }
    std::vector<size_t> groupOf(runs.size(), 0);
    for (size_t r = 1; r < runs.size(); ++r) {
        const auto level = [&](size_t k) { return loudness(runs[k].energy / double(runs[k].blocks)); };
        groupOf[r] = std::fabs(level(r) - level(r - 1)) > T::sameVoiceLu ? r : groupOf[r - 1];
    }
    std::vector<qsizetype> runStart(size_t(count), 0);
    std::vector<qsizetype> runEnd(size_t(count), count);
    for (size_t r = 0; r < runs.size(); ++r) {
        size_t last = r;
        while (last + 1 < runs.size() && groupOf[last + 1] == groupOf[r])
            ++last;
        for (qsizetype n = runs[r].start; n < runs[r].end; ++n) {
            runStart[size_t(n)] = runs[groupOf[r]].start;
            runEnd[size_t(n)] = runs[last].end;
        }
    }

    // Running sums of the foreground's energy, for the window around each block.
    std::vector<double> energySum(size_t(count) + 1, 0.0);
    std::vector<qsizetype> countSum(size_t(count) + 1, 0);
    for (qsizetype n = 0; n < count; ++n) {
        energySum[size_t(n) + 1] = energySum[size_t(n)] + (voice.at(n) ? energy(momentary.at(n)) : 0.0);
        countSum[size_t(n) + 1] = countSum[size_t(n)] + (voice.at(n) ? 1 : 0);
    }
    const qsizetype half = blocks(T::windowSeconds / 2.0);
    std::vector<double> wanted(size_t(count), 0.0);
    for (qsizetype n = 0; n < count; ++n) {
        if (!voice.at(n))
            continue;
        const size_t from = size_t(std::max(runStart[size_t(n)], n - half));
        const size_t to = size_t(std::min(runEnd[size_t(n)], n + half + 1));
        const double around = loudness((energySum[to] - energySum[from]) / double(countSum[to] - countSum[from]));
        wanted[size_t(n)] = std::clamp(fileLufs - around, T::lowestDb, T::highestDb);
    }

    // Pauses hold the last speech's gain for a moment, then go no higher
    // than the plain gain; a turn's gain stands a moment before its first
    // block; a pause before the first speech takes no more than that
    // speech's gain.
    const qsizetype hold = blocks(T::holdSeconds);
    const qsizetype lead = blocks(T::leadSeconds);
    QList<bool> pause(count, false);
    std::optional<qsizetype> lastSpeech;
    for (qsizetype n = 0; n < count; ++n) {
        if (voice.at(n)) {
            lastSpeech = n;
            continue;
        }
        if (lastSpeech) {
            pause[n] = n - *lastSpeech > hold;
            wanted[size_t(n)] = pause.at(n) ? std::min(0.0, wanted[size_t(*lastSpeech)]) : wanted[size_t(*lastSpeech)];
        }
    }
    const qsizetype first = qsizetype(std::find(voice.cbegin(), voice.cend(), true) - voice.cbegin());
    for (qsizetype n = 0; n < first; ++n) {
        wanted[size_t(n)] = std::min(0.0, wanted[size_t(first)]);
        pause[n] = true;
    }
    // What the classifier did not take for speech but stands well over the
    // floor is music, or a voice too close to a loud room to be told: it
    // asks for the plain gain, not for the gain of a loud turn next to it.
    // Lowered with the pauses by what the limiter's make-up adds, it then
    // sits at the plain gain in the written file, never under it.
    if (speech.size() == count) {
        const double heard = noiseFloor(momentary).value_or(0.0) + T::heardOverFloorLu;
        for (qsizetype n = 0; n < count; ++n)
            if (!voice.at(n) && !speech.at(n) && momentary.at(n) > heard)
                wanted[size_t(n)] = 0.0;
    }
    for (qsizetype n = 0; n + 1 < count; ++n) {
        if (voice.at(n) || !voice.at(n + 1))
            continue;
        for (qsizetype k = std::max<qsizetype>(0, n + 1 - lead); k <= n; ++k) {
            wanted[size_t(k)] = std::max(wanted[size_t(k)], wanted[size_t(n) + 1]);
            pause[k] = false;
        }
    }
    Curve result;
    result.pause = pause;
    result.voice = voice;
    result.wantedDb.reserve(count);
    for (const double w : wanted)
        result.wantedDb.append(float(w));
    return shaped(std::move(result));
}

// The curve from what each block wants. Going forward, a pause falls from
// the turn before it at the steepest fall; going backward, the gain falls
// ahead of a loud turn, then rises ahead of a quiet one, so that each turn
// finds its gain in place at its first word.
static Curve shaped(Curve curve)
{
    const qsizetype count = curve.wantedDb.size();
    std::vector<double> wanted(curve.wantedDb.cbegin(), curve.wantedDb.cend());

    const double rise = T::riseDbPerSecond * T::blockSeconds;
    const double fall = T::fallDbPerSecond * T::blockSeconds;
    std::vector<double> gain = wanted;
    for (qsizetype n = 1; n < count; ++n)
        if (!curve.voice.value(n))
            gain[size_t(n)] = std::max(gain[size_t(n)], gain[size_t(n) - 1] - fall);
    for (qsizetype n = count - 2; n >= 0; --n)
        gain[size_t(n)] = std::min(gain[size_t(n)], gain[size_t(n) + 1] + fall);
    for (qsizetype n = count - 2; n >= 0; --n)
        gain[size_t(n)] = std::max(gain[size_t(n)], gain[size_t(n) + 1] - rise);

    curve.gainDb.clear();
    curve.gainDb.reserve(count);
    for (const double g : gain)
        curve.gainDb.append(float(g));
    const auto [low, high] = std::minmax_element(gain.cbegin(), gain.cend());
    curve.lowestDb = *low;
    curve.highestDb = *high;
    return curve;
}

Curve withPauseFloor(const Curve &curve, double floorDb)
{
    Curve lowered = curve;
    const float floor = float(std::max(floorDb, T::lowestDb));
    for (qsizetype n = 0; n < lowered.wantedDb.size(); ++n)
        if (lowered.pause.value(n))
            lowered.wantedDb[n] = std::min(lowered.wantedDb.at(n), floor);
    return shaped(std::move(lowered));
}

std::optional<Levelled> levelled(const QList<float> &momentary, const QList<float> &framePeaks, const Curve &curve)
{
    if (curve.gainDb.size() != momentary.size() || framePeaks.size() != momentary.size() || momentary.isEmpty())
        return std::nullopt;
    QList<float> moved;
    moved.reserve(momentary.size());
    for (qsizetype n = 0; n < momentary.size(); ++n)
        moved.append(momentary.at(n) > T::silentBlockLufs ? momentary.at(n) + curve.gainDb.at(n) : momentary.at(n));
    const std::optional<double> integrated = AlbumLoudness::gatedLoudness({moved});
    if (!integrated)
        return std::nullopt;
    // Frame n spans (n, n + 1) * 100 ms, where the curve runs from block
    // n + 1's value to block n + 2's.
    const qsizetype last = curve.gainDb.size() - 1;
    double peak = -std::numeric_limits<double>::infinity();
    QList<float> peaks;
    peaks.reserve(framePeaks.size());
    for (qsizetype n = 0; n < framePeaks.size(); ++n) {
        const double gain = std::max(curve.gainDb.at(std::min(last, n + 1)), curve.gainDb.at(std::min(last, n + 2)));
        peaks.append(float(double(framePeaks.at(n)) + gain));
        peak = std::max(peak, double(peaks.last()));
    }
    return Levelled{*integrated, peak, moved, peaks};
}

LoudnessCurve displayCurve(const Curve &curve)
{
    LoudnessCurve shown;
    const qsizetype count = curve.gainDb.size();
    const qsizetype group = std::max<qsizetype>(1, (count + LoudnessCurve::maxPoints - 1) / LoudnessCurve::maxPoints);
    shown.interval = T::blockSeconds * double(group);
    for (qsizetype start = 0; start < count; start += group) {
        const qsizetype end = std::min(count, start + group);
        double sum = 0.0;
        for (qsizetype n = start; n < end; ++n)
            sum += curve.gainDb.at(n);
        shown.shortTerm.append(float(sum / double(end - start)));
    }
    return shown;
}

QByteArray renderWav(const Curve &curve, int rate, double padSeconds)
{
    return renderMappedWav(curve, rate, padSeconds, 0.0,
                           [](double db) { return float(std::pow(10.0, db / 20.0)); });
}

QByteArray renderMappedWav(const Curve &curve, int rate, double padSeconds, double leadSeconds,
                           const std::function<float(double)> &map)
{
    const qsizetype count = curve.gainDb.size();
    const double seconds = std::max(0.0, Curve::timeOf(count - 1)) + padSeconds + leadSeconds;
    const qint64 samples = qint64(std::ceil(seconds * rate)) + 1;
    QByteArray wav;
    wav.reserve(44 + samples * 4);
    const quint32 dataBytes = quint32(samples * 4);
    wav.append("RIFF");
    appendLe32(wav, 36 + dataBytes);
    wav.append("WAVEfmt ");
    appendLe32(wav, 16);
    appendLe16(wav, 3); // IEEE float
    appendLe16(wav, 1);
    appendLe32(wav, quint32(rate));
    appendLe32(wav, quint32(rate) * 4);
    appendLe16(wav, 4);
    appendLe16(wav, 32);
    wav.append("data");
    appendLe32(wav, dataBytes);
    for (qint64 k = 0; k < samples; ++k) {
        // Block n's value stands at timeOf(n): n = t / 0.1 + 1, in dB
        // between two blocks.
        const double at =
            std::clamp((double(k) / rate - leadSeconds) / T::blockSeconds + 1.0, 0.0, double(count - 1));
        const qsizetype below = qsizetype(at);
        const qsizetype above = std::min(count - 1, below + 1);
        const double share = at - double(below);
        const double db = curve.gainDb.at(below) * (1.0 - share) + curve.gainDb.at(above) * share;
        const float linear = map(db);
        quint32 bits;
        std::memcpy(&bits, &linear, 4);
        appendLe32(wav, bits);
    }
    return wav;
}

} // namespace Norvane::VoiceLeveller
