// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/ffmpeg/ebur128report.h"
#include "engine/reader/readerworker.h"
#include "jobstage.h"

namespace Norvane {

// The road's second stage: every planned track's loudness and findings.
// Where every track is metered as it decodes, the reading worker reads
// them all in one read; otherwise ffmpeg measures each through the scene's
// chain (the tracks of a file in one run where it can), and the worker's
// reading beside it gives the lengths. An output with room for one track
// takes the input's next track where the default one is silent: the probed
// file is narrowed then.
class MeasureStage
{
public:
    MeasureStage(const JobEnv &env, ProbedFile &probed);

    Outcome<MeasuredTracks> run();

    // Whether a measurement taken before is of the tracks planned now.
    static bool sameStreams(const FileMeasurement &measured, const StreamPlan &streams);

private:
    // What measuring one track told: its measurement or why there is none,
    // what it found beyond loudness, and the length its chain gave out.
    struct TrackPass
    {
        Outcome<MeasuredInput> input = EngineError();
        TrackFindings findings;
        std::optional<double> seconds;
    };

    Outcome<MeasuredTracks> measure();
    Outcome<QList<TrackPass>> measureTogether();
    Outcome<QList<TrackPass>> measureInWorker();
    std::optional<EngineError> takeOwnLengths(const Outcome<QList<ReadTrack>> &read, MeasuredTracks &measured) const;
    bool meteredAsDecoded(const StreamPlan::AudioTrack &track) const;
    Outcome<TrackPass> measureAlone(const StreamPlan::AudioTrack &track, bool silenced);
    QString measuringChain(const StreamPlan::AudioTrack &track, bool silenced, const QString &instance = {}) const;
    static QString ownMeter(const QString &instance);
    Outcome<MeasuredInput> readMeters(const StreamPlan::AudioTrack &track, const QString &errorText,
                                      const QString &instance, const std::optional<Ebur128Report> &report,
                                      std::optional<double> seconds) const;

    const JobEnv &m_env;
    ProbedFile &m_probed;
};

} // namespace Norvane
