// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "jobstage.h"

namespace Norvane {

// The road's first stage: the input held open (into the environment), its
// streams read by the job's reading worker, and what is written of them
// decided by StreamPlan. A file that cannot be written fails here, before
// any pass runs.
class ProbeStage
{
public:
    explicit ProbeStage(JobEnv &env);

    Outcome<ProbedFile> run();

    // Leaves the single planned audio track, found silent, out of the input
    // and plans again; false when no other track is left to try.
    static bool dropSilentTrack(const JobEnv &env, ProbedFile &probed);

private:
    static Outcome<StreamPlan> planStreams(const JobEnv &env, const MediaInfo &media);
    static std::optional<EngineError> unfilterableLayout(const StreamPlan &planned);

    JobEnv &m_env;
};

} // namespace Norvane
