// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

namespace Norvane {

// How far a run is and how long it still needs. Each file weighs its length
// plus a fixed cost per file (launching ffmpeg, probing, verifying), both
// in seconds of audio; the fixed cost is learned from the files finished so
// far by fitting wall time = rate × (length + cost). Times are in seconds on
// one steady clock, passed in by the caller.
class RunEstimate
{
public:
    // The fixed cost before the run has taught one: a short clip takes
    // about as long as this many seconds of audio.
    static constexpr double initialFileCost = 20.0;
    // Time left is given once this many files are done: the first file's
    // rate already tells the rest within the weights' error, and a batch
    // that starts with its longest files would otherwise show none for
    // most of its run.
    static constexpr int filesBeforeEstimate = 1;

    explicit RunEstimate(qsizetype total = 0, double startTime = 0.0);

    // A file of unknown length weighs the mean of the known ones.
    void setLengths(const std::vector<std::optional<double>> &seconds);
    void setStarted(qsizetype index, double time);
    // A running file's own progress, 0 to 1; ignored once it has finished.
    void setFraction(qsizetype index, double fraction);
    void setFinished(qsizetype index, double time);

    qsizetype total() const { return qsizetype(m_files.size()); }
    qsizetype finished() const { return m_finished; }
    double fileCost() const { return m_cost; }
    // 0 to 100, only growing; 100 once every file has finished.
    double percent() const { return m_percent; }
    // Seconds left at time now; none before filesBeforeEstimate files are
    // done.
    std::optional<double> secondsLeft(double now) const;

private:
    struct File
    {
        double length = 1.0;
        double fraction = 0.0;
        std::optional<double> started;
        std::optional<double> took;
        bool done = false;
    };
    // The share of the work done under the current weights, 0 to 100.
    double modelPercent() const;
    void learnCost();
    void update();

    std::vector<File> m_files;
    double m_startTime = 0.0;
    double m_cost = initialFileCost;
    qsizetype m_finished = 0;
    double m_percent = 0.0;
    // When the learned cost changes the weights, the percent shown does not
    // jump: from then on it covers the rest of the way in proportion to the
    // new weights' rest (rebased from these two figures).
    double m_shownAtRebase = 0.0;
    double m_modelAtRebase = 0.0;
};

} // namespace Norvane
