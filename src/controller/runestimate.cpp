// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "runestimate.h"

#include "engine/batch/batchrunner.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace Norvane {

namespace {

// The stage a job's fraction lies in, and how far within it (0 to 1).
std::pair<int, double> stageOf(double fraction)
{
    const double scaled = std::clamp(fraction, 0.0, 1.0) * double(RunEstimate::stageCount);
    // A fraction of exactly k/3 has entered stage k (rounding aside).
    const int stage = std::min(int(std::floor(scaled + 1e-9)), RunEstimate::stageCount - 1);
    return {stage, std::clamp(scaled - stage, 0.0, 1.0)};
}

std::array<double, RunEstimate::stageCount> sharesOf(const std::array<double, RunEstimate::stageCount> &costs)
{
    const double sum = std::accumulate(costs.begin(), costs.end(), 0.0);
    std::array<double, RunEstimate::stageCount> shares{};
    for (int s = 0; s < RunEstimate::stageCount; ++s)
        shares[size_t(s)] = costs[size_t(s)] / sum;
    return shares;
}

} // namespace

RunEstimate::RunEstimate(qsizetype total, double startTime)
    : m_files(size_t(std::max<qsizetype>(0, total)))
    , m_startTime(startTime)
    , m_lastReport(startTime)
    , m_shares(sharesOf(std::to_array(priorStageCost)))
{
}

void RunEstimate::setLengths(const std::vector<std::optional<double>> &seconds)
{
    const std::vector<double> lengths = BatchProgress::weightsOf(seconds, m_files.size());
    for (size_t i = 0; i < m_files.size(); ++i)
        m_files[i].length = lengths[i];
    learnCost();
    learnShares();
    update();
}

void RunEstimate::setStarted(qsizetype index, double time)
{
    if (index >= 0 && index < total() && !m_files[size_t(index)].started)
        m_files[size_t(index)].started = time;
}

void RunEstimate::setFraction(qsizetype index, double fraction, double time)
{
    if (index < 0 || index >= total() || m_files[size_t(index)].done)
        return;
    // A file counts whole only once it has ended (its output is published
    // after its last stage), so 100 means every file has ended.
    constexpr double runningAtMost = 0.999;
    File &file = m_files[size_t(index)];
    m_lastReport = std::max(m_lastReport, time);
    file.fraction = std::max(file.fraction, std::clamp(fraction, 0.0, runningAtMost));
    // The step shows under the weights it was made with; what it teaches
    // then weighs the rest of the way.
    update();
    noteStage(file, file.fraction, time);
    // ffmpeg's position after a second of a file's run tells its rate too.
    constexpr double rateAfter = 1.0;
    if (file.started && time - *file.started >= rateAfter && file.fraction > 0.0)
        m_rateKnown = true;
    update();
}

void RunEstimate::setFinished(qsizetype index, double time)
{
    if (index < 0 || index >= total() || m_files[size_t(index)].done)
        return;
    File &file = m_files[size_t(index)];
    file.done = true;
    file.fraction = 1.0;
    m_lastReport = std::max(m_lastReport, time);
    if (file.started)
        file.took = std::max(0.0, time - *file.started);
    ++m_finished;
    update();
    learnCost();
    learnShares();
    update();
}

// Records when the file entered each stage it has reached; a stage it
// skipped (its fraction jumped over it) is entered at the same time.
void RunEstimate::noteStage(File &file, double fraction, double time)
{
    const int stage = stageOf(fraction).first;
    bool entered = false;
    for (int s = 1; s <= stage; ++s) {
        if (!file.entered[size_t(s)]) {
            file.entered[size_t(s)] = time;
            entered = true;
        }
    }
    if (entered)
        learnShares();
}

// Each stage's rate, wall time per second of weight (audio and the fixed
// cost, so that short clips' launching does not pass for slow audio), over
// the files that have ended it; a stage no file has ended yet takes the
// prior cost scaled to the rates known. Long files weigh most, as they do
// in the run.
void RunEstimate::learnShares()
{
    std::array<double, stageCount> wall{};
    std::array<double, stageCount> audio{};
    for (const File &file : m_files) {
        if (!file.started)
            continue;
        for (int s = 0; s < stageCount; ++s) {
            const std::optional<double> begin = s == 0 ? file.started : file.entered[size_t(s)];
            std::optional<double> end;
            if (s + 1 < stageCount)
                end = file.entered[size_t(s + 1)];
            else if (file.took)
                end = *file.started + *file.took;
            if (!begin || !end)
                continue;
            wall[size_t(s)] += std::max(0.0, *end - *begin);
            audio[size_t(s)] += file.length + m_cost;
        }
    }
    double knownRate = 0.0;
    double knownPrior = 0.0;
    std::array<double, stageCount> rates{};
    for (int s = 0; s < stageCount; ++s) {
        if (audio[size_t(s)] <= 0.0)
            continue;
        rates[size_t(s)] = wall[size_t(s)] / audio[size_t(s)];
        knownRate += rates[size_t(s)];
        knownPrior += priorStageCost[s];
    }
    // Nothing measurable yet (no stage ended, or ended in no time).
    if (!(knownRate > 0.0))
        return;
    m_rateKnown = true;
    const double scale = knownRate / knownPrior;
    for (int s = 0; s < stageCount; ++s) {
        if (audio[size_t(s)] <= 0.0)
            rates[size_t(s)] = priorStageCost[s] * scale;
    }
    // Not rebased: the shares only move the files running now, so the
    // percent shown follows the model again as soon as they end (k of n
    // equal files finished is k / n exactly); until then it only grows.
    m_shares = sharesOf(rates);
}

// A least-squares line through (length, wall time) of the finished files:
// its slope is the time per second of audio, its intercept the fixed time
// per file; their ratio is the fixed cost in seconds of audio. Files of
// about one length cannot tell the two apart: the cost then stays as it was.
void RunEstimate::learnCost()
{
    double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    double shortest = 0.0, longest = 0.0;
    for (const File &file : m_files) {
        if (!file.took)
            continue;
        shortest = n == 0.0 ? file.length : std::min(shortest, file.length);
        longest = std::max(longest, file.length);
        n += 1.0;
        sx += file.length;
        sy += *file.took;
        sxx += file.length * file.length;
        sxy += file.length * *file.took;
    }
    // Long files alone put the line's foot far from them: a jitter of a
    // second in their times (jobs share the cores) would move the cost by
    // minutes. The files must span lengths of four to one.
    constexpr double leastSpan = 4.0;
    const double spread = n * sxx - sx * sx;
    if (n < 2.0 || spread <= 1e-9 * std::max(1.0, n * sxx) || longest < leastSpan * shortest)
        return;
    const double slope = (n * sxy - sx * sy) / spread;
    const double intercept = (sy - slope * sx) / n;
    if (!(slope > 0.0) || !std::isfinite(intercept))
        return;
    constexpr double mostCost = 3600.0;
    const double cost = std::clamp(intercept / slope, 0.0, mostCost);
    if (cost == m_cost)
        return;
    m_cost = cost;
    rebase();
}

void RunEstimate::rebase()
{
    m_shownAtRebase = m_percent;
    m_modelAtRebase = modelPercent();
}

double RunEstimate::doneOf(const File &file) const
{
    if (file.done)
        return 1.0;
    const auto [stage, within] = stageOf(file.fraction);
    double done = 0.0;
    for (int s = 0; s < stage; ++s)
        done += m_shares[size_t(s)];
    return std::min(done + m_shares[size_t(stage)] * within, 1.0);
}

double RunEstimate::modelPercent() const
{
    // Summed afresh each time: files of equal weight add up exactly, so k
    // finished of n with nothing running is exactly k / n * 100.
    double sum = 0.0;
    double whole = 0.0;
    for (const File &file : m_files) {
        const double weight = file.length + m_cost;
        sum += doneOf(file) * weight;
        whole += weight;
    }
    return whole > 0.0 ? std::min(sum / whole * 100.0, 100.0) : 0.0;
}

void RunEstimate::update()
{
    double percent = modelPercent();
    if (m_modelAtRebase > 0.0 && m_modelAtRebase < 100.0)
        percent = m_shownAtRebase
            + (100.0 - m_shownAtRebase) * (percent - m_modelAtRebase) / (100.0 - m_modelAtRebase);
    if (m_finished == total())
        percent = 100.0;
    m_percent = std::max(m_percent, std::min(percent, 100.0));
}

std::optional<double> RunEstimate::secondsLeft(double now) const
{
    if ((!m_rateKnown && m_finished == 0) || m_percent <= 0.0)
        return std::nullopt;
    if (m_percent >= 100.0)
        return 0.0;
    // From the weights' own share, not the percent shown (which may lag
    // behind a cost learned late).
    // A projection from less than a hundredth of the work says little.
    constexpr double leastDone = 1.0;
    const double done = modelPercent();
    if (done < leastDone)
        return std::nullopt;
    // Projected from the last report, then counted down: a stage that
    // tells no position (a long file's measuring) does not make the run
    // look slower while it goes on.
    const double elapsed = std::max(0.0, m_lastReport - m_startTime);
    const double left = elapsed * (100.0 - done) / done - std::max(0.0, now - m_lastReport);
    return std::max(left, 0.0);
}

} // namespace Norvane
