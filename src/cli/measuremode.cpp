// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "clibatch.h"

#include "cliformatter.h"
#include "clioptions.h"
#include "engine/base/jobprogress.h"
#include "engine/base/runcontrol.h"
#include "engine/batch/batchrunner.h"
#include "engine/batch/measurementstore.h"
#include "engine/batch/processservice.h"
#include "engine/ffmpeg/audiofilereader.h"
#include "model/l10n.h"

namespace Norvane {

// --measure: each file's integrated loudness, nothing written.
void CliModes::measure(CliBatch &batch)
{
    const CliOptions &options = batch.options;
    ProcessService &service = batch.service;
    const CliFormatter &formatter = batch.formatter;
    Reporter &reporter = batch.reporter;
    const std::vector<FilePath> &inputs = batch.inputs;
    // forEachFile hands the lambda an index i that serves both options.files and inputs, together
    // with the RunControl for that file.
    batch.forEachFile([&](qsizetype i, const std::shared_ptr<RunControl> &job) {
        // The printed line names the file by the bytes given on the command line, not by its
        // FilePath.
        const QByteArray &inputBytes = options.files.at(i);
        const Outcome<std::optional<double>> measured =
            service.measureIntegratedLufs(inputs[size_t(i)], RunPriority::batch, job);
        // A stopped measurement says nothing but that.
        Outcome<double> lufs = EngineError::make(EngineError::Kind::cancelled);
        if (job->isCancelled()) {
        } else if (!measured) {
            lufs = measured.error();
        } else if (!measured.value()) {
            lufs = noLoudnessReport();
        } else {
            lufs = *measured.value();
        }
        // The third argument marks the file as failed whenever lufs holds an error, cancellation
        // included.
        reporter.finished(i, formatter.measured(inputBytes, lufs), !lufs);
    });
}

// --measure --blocks: measured as an album run measures, and stored for the
// calls that write the album.
void CliModes::storeMeasurements(CliBatch &batch)
{
    const CliOptions &options = batch.options;
    ProcessService &service = batch.service;
    const CliFormatter &formatter = batch.formatter;
    Reporter &reporter = batch.reporter;
    const std::vector<FilePath> &inputs = batch.inputs;
    batch.forEachFile([&](qsizetype i, const std::shared_ptr<RunControl> &job) {
        const FilePath &input = inputs[size_t(i)];
        // The header's sample rate goes to the measurement when the basic analysis can read it;
        // otherwise nullopt is passed.
        const std::optional<MediaAnalysis> analysis = AudioFileReader::basicAnalysis(input);
        const Outcome<NormalizeJob::Measurement> measured = service.measure(
            input, options.settings, analysis ? analysis->sampleRate() : std::nullopt, job);
        Outcome<double> lufs = EngineError::make(EngineError::Kind::cancelled);
        if (job->isCancelled()) {
        } else if (!measured) {
            lufs = measured.error();
        } else {
            // entryFor can give no entry. That case is reported as the input being unreadable,
            // through the same path as a failed store.
            const std::optional<MeasurementStore::Entry> entry =
                MeasurementStore::entryFor(input, options.settings, measured.value());
            const std::optional<QString> why = entry
                ? MeasurementStore::store(options.blocksDir, *entry)
                : std::optional(QStringLiteral("the input can no longer be read"));
            // Both ways of not storing become a measuringFailed error carrying the reason. The
            // file then counts as failed even though its loudness was measured.
            if (why) {
                EngineError notStored = EngineError::make(EngineError::Kind::measuringFailed);
                notStored.message = QStringLiteral("measurement not stored: ") + *why;
                lufs = notStored;
            } else {
                // The loudness printed is the one held by the stored entry, so the line matches
                // what later album runs will read.
                lufs = entry->integratedLufs;
            }
        }
        reporter.finished(i, formatter.measured(options.files.at(i), lufs), !lufs);
    });
}

} // namespace Norvane
