// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/engineerror.h"
#include "engine/base/processedfile.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "jobstage.h"

#include <memory>
#include <optional>

namespace Norvane {

class FilterChains;
class ReaderPool;
class RunControl;

// One file through the engine, as a road of stages, each a class with a
// typed input and output (jobstage.h): probe (ProbeStage) → measure
// (MeasureStage) → voices (VoiceStage, where the scene evens them out) →
// plan and level (PlanStage) → write and verify (WriteStage) → correct
// (CorrectStage) → publish (PublishStage). run() chains them and stops at
// the first error. Nothing is published that was not read back and
// checked; a cancel fails the job in any stage.
class NormalizeJob
{
public:
    using TrackFindings = Norvane::TrackFindings;
    using Measurement = FileMeasurement;
    using Request = JobRequest;
    using Written = WrittenFile;

    // Written files are read back through readers.
    NormalizeJob(FFmpegRunner &runner, const FilterChains &chains, ReaderPool &readers, Request request,
                 std::shared_ptr<RunControl> control, FFmpegRunner::RunOptions options);
    ~NormalizeJob();

    NormalizeJob(const NormalizeJob &) = delete;
    NormalizeJob &operator=(const NormalizeJob &) = delete;

    Outcome<ProcessedFile> run();
    // The probe and the measuring pass alone; nothing is written.
    Outcome<Measurement> measureOnly();
    // The error as people read it: the descriptor paths through which
    // ffmpeg and the reading worker read the held input and write the
    // temporary output (/proc/self/fd/N) give way to the names they stand
    // for, the file's name in the message and its whole path in the log.
    EngineError named(EngineError error) const;

private:
    Outcome<MeasuredTracks> measured(ProbedFile &probed);

    Request m_request;
    JobEnv m_env;
    // The probe's findings, from the probe on (the output's name for named()).
    std::optional<ProbedFile> m_probed;
};

} // namespace Norvane
