// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/loudnesscurve.h"

#include "engine/base/engineerror.h"
#include "engine/base/localpath.h"
#include "engine/base/processedfile.h"
#include "model/jobsettings.h"
#include "normalizejob.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace Norvane {

class FFmpegRunner;
class FilterChains;
class RunControl;

// How urgently a child runs: a batch's passes run at normal priority;
// measurements in the background (of added files) yield the CPU to a batch
// (nice 10).
enum class RunPriority { batch, background };

// The engine's front: one file through its NormalizeJob, the cancel of the
// batch's running children, and the intake loudness measurement.
class ProcessService
{
public:
    explicit ProcessService(std::shared_ptr<FFmpegRunner> runner = {});
    // Terminates and reaps every child still running.
    ~ProcessService();

    ProcessService(const ProcessService &) = delete;
    ProcessService &operator=(const ProcessService &) = delete;

    // Blocks for the file's passes; returns the written file with the loudness it
    // reached, or the error that stopped it. The input is probed first: a
    // file without audio, or one no encoder can write in the export format,
    // fails before any pass. Every audio track the output holds is measured
    // and normalised on its own; video is copied, and covers, subtitles and
    // tags are kept where the container takes them. ffmpeg writes into an
    // unnamed temporary file in outputDir (a hidden one where the file
    // system has none) that is read back and measured, and given its final
    // name only when it passed (never over an existing file); nothing is
    // left on failure or cancel. A track that missed its target by more than
    // the tolerance is written once more with a correcting gain when one
    // helps. A failed measuring pass fails the file. Paths go to ffmpeg as
    // their bytes.
    //
    // The control cancels the call (one cancelled before the call fails it
    // at once) and is told, through its progress if any, which pass runs.
    // plannedOutput is a name chosen beforehand (a batch reserves its files'
    // names in input order) rather than the first free one at this moment;
    // when that name is taken by the time the output is finished, the next
    // free one is used. Empty: the first free name.
    Outcome<ProcessedFile> process(const FilePath &input, const JobSettings &settings,
                                   std::optional<qint64> inputSampleRate, const FilePath &outputDir,
                                   const std::shared_ptr<RunControl> &control,
                                   const FilePath &plannedOutput = FilePath());

    // The probe and measuring pass of process() alone, for a gain decided
    // over several files; nothing is written. Cancelled like process().
    Outcome<NormalizeJob::Measurement> measure(const FilePath &input, const JobSettings &settings,
                                               std::optional<qint64> inputSampleRate,
                                               const std::shared_ptr<RunControl> &control);

    // process() with one plain gain for every track, nothing limited and no
    // correction; measured is what measure() found for the file (measured
    // again when it no longer matches the file's tracks).
    Outcome<ProcessedFile> processWithGain(const FilePath &input, const JobSettings &settings,
                                           std::optional<qint64> inputSampleRate, const FilePath &outputDir,
                                           const std::shared_ptr<RunControl> &control, const FilePath &plannedOutput,
                                           double gainDb, const NormalizeJob::Measurement &measured);

    // Ends the child of the process() call running now (never a
    // measurement's); that call fails as cancelled, also when the cancel lands
    // in its measuring pass or between its passes. Any thread.
    void cancelCurrent();

    // Integrated loudness of the whole input (a value-less result is a
    // report without a number), or the run's error when ffmpeg could not
    // measure the file at all.
    Outcome<std::optional<double>> measureIntegratedLufs(const FilePath &input, RunPriority priority,
                                                         const std::shared_ptr<RunControl> &control);

    // What the intake's one ebur128 pass tells of a whole input: its
    // integrated loudness, loudness range and short-term curve.
    struct IntakeLoudness
    {
        double integratedLufs = 0.0;
        double loudnessRange = 0.0;
        double truePeak = 0.0; // dBTP
        LoudnessCurve shortTerm;
        // The momentary series: 400 ms blocks every 100 ms, LUFS.
        QList<float> blocks;
    };
    // measureIntegratedLufs() with the rest of the same pass's report.
    Outcome<std::optional<IntakeLoudness>> measureIntake(const FilePath &input, RunPriority priority,
                                                         const std::shared_ptr<RunControl> &control);

    // The dialogue's figures of the audio stream the intake measured, from
    // its momentary blocks and the speech classifier's reading of it.
    Outcome<DialogueLoudness::Figures> measureDialogue(const FilePath &input, const QList<float> &blocks,
                                                       RunPriority priority, const std::shared_ptr<RunControl> &control);

    FFmpegRunner &runner();
    const FilterChains &filterChains() const;
    // Ends the reading workers kept between files; the next read starts
    // one again. A batch calls it when it ends.
    void closeReaders();

    // The intake's measuring pass: nine arguments, ending in the null
    // output. (process() measures each audio track with
    // StreamPlan::measureArguments.)
    static QList<QByteArray> measureArguments(const QByteArray &inputPath, const QString &filterChain);

private:
    // Runs work(job) for the request as a call that cancelCurrent() and the
    // destructor can end.
    template<typename Result>
    Outcome<Result> runJob(NormalizeJob::Request request, const std::shared_ptr<RunControl> &control,
                           Outcome<Result> (*work)(NormalizeJob &));

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Norvane
