// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "runestimate.h"

#include "engine/batch/batchrunner.h"

#include <algorithm>
#include <cmath>

namespace Norvane {

RunEstimate::RunEstimate(qsizetype total, double startTime)
    : m_files(size_t(std::max<qsizetype>(0, total))), m_startTime(startTime)
{
}

void RunEstimate::setLengths(const std::vector<std::optional<double>> &seconds)
{
    const std::vector<double> lengths = BatchProgress::weightsOf(seconds, m_files.size());
    for (size_t i = 0; i < m_files.size(); ++i)
        m_files[i].length = lengths[i];
    learnCost();
    update();
}

void RunEstimate::setStarted(qsizetype index, double time)
{
    if (index >= 0 && index < total() && !m_files[size_t(index)].started)
        m_files[size_t(index)].started = time;
}

void RunEstimate::setFraction(qsizetype index, double fraction)
{
    if (index < 0 || index >= total() || m_files[size_t(index)].done)
        return;
    // A file counts whole only once it has ended (its output is published
    // after ffmpeg's last position), so 100 means every file has ended.
    constexpr double runningAtMost = 0.999;
    File &file = m_files[size_t(index)];
    file.fraction = std::max(file.fraction, std::clamp(fraction, 0.0, runningAtMost));
    update();
}

void RunEstimate::setFinished(qsizetype index, double time)
{
    if (index < 0 || index >= total() || m_files[size_t(index)].done)
        return;
    File &file = m_files[size_t(index)];
    file.done = true;
    file.fraction = 1.0;
    if (file.started)
        file.took = std::max(0.0, time - *file.started);
    ++m_finished;
    learnCost();
    update();
}

// A least-squares line through (length, wall time) of the finished files:
// its slope is the time per second of audio, its intercept the fixed time
// per file; their ratio is the fixed cost in seconds of audio. Files of one
// length alone cannot tell the two apart: the cost then stays as it was.
void RunEstimate::learnCost()
{
    double n = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
    for (const File &file : m_files) {
        if (!file.took)
            continue;
        n += 1.0;
        sx += file.length;
        sy += *file.took;
        sxx += file.length * file.length;
        sxy += file.length * *file.took;
    }
    const double spread = n * sxx - sx * sx;
    if (n < 2.0 || spread <= 1e-9 * std::max(1.0, n * sxx))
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
    m_shownAtRebase = m_percent;
    m_modelAtRebase = modelPercent();
}

double RunEstimate::modelPercent() const
{
    // Summed afresh each time: files of equal weight add up exactly, so k
    // finished of n with nothing running is exactly k / n * 100.
    double sum = 0.0;
    double whole = 0.0;
    for (const File &file : m_files) {
        const double weight = file.length + m_cost;
        sum += file.fraction * weight;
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
    if (m_finished < std::min<qsizetype>(filesBeforeEstimate, total()) || m_percent <= 0.0)
        return std::nullopt;
    if (m_percent >= 100.0)
        return 0.0;
    // From the weights' own share, not the percent shown (which may lag
    // behind a cost learned late).
    const double done = modelPercent();
    if (done <= 0.0)
        return std::nullopt;
    const double elapsed = std::max(0.0, now - m_startTime);
    return elapsed * (100.0 - done) / done;
}

} // namespace Norvane
