// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>

#include <array>
#include <optional>
#include <vector>

namespace Norvane {

// How far a run is and how long it still needs. Each file weighs its length
// plus a fixed cost per file (launching ffmpeg, probing, verifying), both
// in seconds of audio; the fixed cost is learned from the files finished so
// far by fitting wall time = rate × (length + cost).
//
// Within a file, the work is split over its stages (measuring, writing,
// checking) by what each costs per second of audio: a job's progress of 0
// to 1 covers its stages in equal thirds, which would make the fast
// measuring and checking count as much as the slow writing. The costs start
// from measured ratios and are replaced by the rates the files report as
// they pass from one stage to the next: wall time of the stage over the
// audio it covered. Times are in seconds on one steady clock, passed in by
// the caller.
class RunEstimate
{
public:
    enum Stage { measuring, writing, checking, stageCount };
    // What each stage costs per second of audio before a file has told its
    // own, relative to one another, as measured on a mixed batch of speech
    // with two jobs: all run far faster than real time; measuring (the
    // loudness, the peaks and the voices' levels) takes the longest,
    // writing (decoding, filtering, encoding) about two thirds of it, and
    // the check, which reads the output back without the filters, less.
    static constexpr double priorStageCost[stageCount] = {1.5, 1.0, 0.7};
    // The fixed cost before the run has taught one: a short clip takes
    // about as long as this many seconds of audio (two jobs on two busy
    // cores learned 40 to 90 on mixed batches of speech).
    static constexpr double initialFileCost = 60.0;

    explicit RunEstimate(qsizetype total = 0, double startTime = 0.0);

    // A file of unknown length weighs the mean of the known ones.
    void setLengths(const std::vector<std::optional<double>> &seconds);
    void setStarted(qsizetype index, double time);
    // A running file's own progress, 0 to 1, its stages in equal thirds (as
    // a job reports it); ignored once it has finished. time is when it was
    // reported: a file that enters a stage has told how long the one
    // before took.
    void setFraction(qsizetype index, double fraction, double time);
    void setFinished(qsizetype index, double time);

    qsizetype total() const { return qsizetype(m_files.size()); }
    qsizetype finished() const { return m_finished; }
    double fileCost() const { return m_cost; }
    // Each stage's share of a file's time, summing to 1.
    std::array<double, stageCount> stageShares() const { return m_shares; }
    // 0 to 100, only growing; 100 once every file has finished.
    double percent() const { return m_percent; }
    // Seconds left at time now, projected from the last report; none before
    // a file has told its rate: ended a stage, or moved after its first
    // second.
    std::optional<double> secondsLeft(double now) const;

private:
    struct File
    {
        double length = 1.0;
        double fraction = 0.0;
        std::optional<double> started;
        // When the file entered each stage after the first.
        std::array<std::optional<double>, stageCount> entered;
        std::optional<double> took;
        bool done = false;
    };
    // The share of the work done under the current weights, 0 to 100.
    double modelPercent() const;
    // The file's share done, 0 to 1, its stages weighed by their shares.
    double doneOf(const File &file) const;
    void noteStage(File &file, double fraction, double time);
    void learnCost();
    void learnShares();
    void rebase();
    void update();

    std::vector<File> m_files;
    double m_startTime = 0.0;
    double m_lastReport = 0.0;
    double m_cost = initialFileCost;
    std::array<double, stageCount> m_shares{};
    bool m_rateKnown = false;
    qsizetype m_finished = 0;
    double m_percent = 0.0;
    // When learned costs change the weights, the percent shown does not
    // jump: from then on it covers the rest of the way in proportion to the
    // new weights' rest (rebased from these two figures).
    double m_shownAtRebase = 0.0;
    double m_modelAtRebase = 0.0;
};

} // namespace Norvane
