// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "clibatch.h"

#include "batchstatus.h"
#include "cliapp.h"
#include "cliformatter.h"
#include "clioptions.h"
#include "engine/base/localpath.h"
#include "engine/base/runcontrol.h"
#include "engine/batch/batchrunner.h"
#include "engine/batch/measurementstore.h"
#include "engine/batch/processservice.h"
#include "engine/ffmpeg/audiofilereader.h"
#include "engine/output/albumgainrecord.h"

#include <QSet>

namespace Norvane {

// The files written at the target through the engine's BatchRunner, as the
// window's batch writes them; an album with --blocks takes its stored
// measurements.
std::optional<int> CliModes::normalize(CliBatch &batch)
{
    const CliOptions &options = batch.options;
    ProcessService &service = batch.service;
    const CliFormatter &formatter = batch.formatter;
    const std::shared_ptr<RunControl> &control = batch.control;
    Reporter &reporter = batch.reporter;
    ReportCollector &collector = batch.collector;
    const std::vector<FilePath> &inputs = batch.inputs;
    const std::vector<qsizetype> &accepted = batch.accepted;
    const int jobs = batch.jobs;
    // One BatchRunner::File per accepted input, in accepted order. The runner's index k maps back
    // to an input index as accepted[k] in the listener below.
    std::vector<BatchRunner::File> files;
    files.reserve(accepted.size());
    for (const qsizetype i : accepted) {
        const FilePath &input = inputs[size_t(i)];
        // Each header is read once here and handed to the runner, with its sample rate, or nullopt
        // when the header has no analysis.
        const AudioFileReader::Header header = AudioFileReader::header(input);
        files.push_back({input, header.analysis ? header.analysis->sampleRate() : std::nullopt, header});
    }
    BatchRunner::Options batchOptions;
    batchOptions.settings = options.settings;
    batchOptions.outputDir = FilePath(options.outDir);
    batchOptions.jobs = jobs;
    batchOptions.skipExisting = options.skipExisting;
    batchOptions.album = options.album;
    // With --album-loudest the album gain is anchored on its loudest file; otherwise it is
    // anchored on the album as a whole.
    batchOptions.albumAnchor = options.albumLoudest ? AlbumLoudness::Anchor::loudest : AlbumLoudness::Anchor::album;
    batchOptions.albumNewGain = options.albumNewGain;
    if (options.album && !options.blocksDir.isEmpty()) {
        // The album as stored; a measurement that no longer holds, or a
        // file of this call missing from it, would make the gain differ
        // from the other calls': nothing is written then.
        QStringList problems;
        // load appends whatever it reports to problems. Any entry in problems stops the run below,
        // alongside the files found to be missing.
        QList<MeasurementStore::Entry> album =
            MeasurementStore::load(options.blocksDir, options.settings, &problems);
        // Stored entries are matched to this call's files by the exact bytes of their FilePath.
        QSet<QByteArray> stored;
        for (const MeasurementStore::Entry &entry : album)
            stored.insert(entry.input);
        for (const qsizetype i : accepted) {
            if (!stored.contains(inputs[size_t(i)].bytes()))
                problems.append(QStringLiteral("not measured into the --blocks folder (run norvane-cli --measure "
                                               "--blocks with the same settings first): ")
                                + LocalPath::display(options.files.at(i)));
        }
        // Every problem is printed first, then one summary naming the folder, and the call returns
        // exitFailed without running the batch.
        if (!problems.isEmpty()) {
            for (const QString &problem : problems)
                reporter.note(QStringLiteral("norvane-cli: ") + problem, true);
            reporter.note(QStringLiteral("norvane-cli: the album in %1 cannot be used; nothing written")
                              .arg(LocalPath::display(options.blocksDir)),
                          true);
            return CliApp::exitFailed;
        }
        // The album is only handed over after the check, so the runner gets a stored album only
        // when every accepted file was found in it and load raised no problem.
        batchOptions.storedAlbum = std::move(album);
    }

    // The batch counts the accepted files alone; lines go by input index.
    struct Listener : BatchRunner::Listener
    {
        // Only references are held. The listener lives in this frame and is used only by the run
        // call below.
        const CliOptions &options;
        const CliFormatter &formatter;
        Reporter &reporter;
        ReportCollector &collector;
        const std::vector<qsizetype> &accepted;
        Listener(const CliOptions &o, const CliFormatter &f, Reporter &r, ReportCollector &c,
                 const std::vector<qsizetype> &a)
            : options(o), formatter(f), reporter(r), collector(c), accepted(a)
        {
        }

        // seconds is indexed by the runner's k. For example, with three files and accepted = {0,
        // 2}, seconds {5, 7} becomes {5, nullopt, 7}. The loop stops at the shorter of the two
        // lists.
        void lengthsKnown(const std::vector<std::optional<double>> &seconds) override
        {
            // By input index; a refused file weighs as an unknown one.
            std::vector<std::optional<double>> all(options.files.size());
            for (size_t k = 0; k < seconds.size() && k < accepted.size(); ++k)
                all[size_t(accepted[k])] = seconds[k];
            reporter.lengthsKnown(all);
        }
        void fileStarted(qsizetype k) override
        {
            qCDebug(lcCli).noquote() << "started:" << LocalPath::display(options.files.at(accepted[size_t(k)]));
            // Every callback translates k to the input index before it reaches the reporter, so
            // lines and progress line up with options.files.
            reporter.started(accepted[size_t(k)]);
        }
        void fileProgress(qsizetype k, double fraction) override { reporter.progress(accepted[size_t(k)], fraction); }
        void fileFinished(qsizetype k, const FileOutcome &result) override
        {
            const qsizetype index = accepted[size_t(k)];
            // The collector, BatchStatus and the reporter all receive the input index. The line
            // counts as failed only for the failed or stopped statuses.
            collector.set(index, result);
            BatchStatus::noteOutcome(options, options.files.at(index), result);
            reporter.finished(index, formatter.processed(options.files.at(index), result),
                              result.status == FileStatus::failed || result.status == FileStatus::stopped);
        }
        void albumDecided(const BatchRunner::AlbumDecision &decision) override
        {
            // JSON rows carry the album's figures; text says them once.
            if (!options.json)
                reporter.note(decision.summary(), false);
            // peakFile is a runner index k. When it is negative, the decision's peakInput names
            // the file instead.
            const QByteArray peakFile = decision.peakFile >= 0
                ? options.files.at(accepted[size_t(decision.peakFile)])
                : decision.peakInput.bytes();
            // shortfall gives a reason only when it has one, and that reason is shown as an error
            // note.
            if (const std::optional<QString> why =
                    decision.shortfall(LocalPath::display(peakFile), options.settings.targetLufs()))
                reporter.note(QStringLiteral("norvane-cli: ") + *why, true);
            if (!decision.differingOutputs.isEmpty()) {
                QStringList outputs;
                // Each output is listed with the gain it was written with, or "gain unknown" when
                // none is known.
                for (const auto &[output, gain] : decision.differingOutputs)
                    outputs.append(QStringLiteral("%1 (%2)").arg(
                        output.display(), gain ? *gain + QStringLiteral(" dB") : QStringLiteral("gain unknown")));
                // The closing clause depends on refused: when refused, nothing is written and the
                // note points to --album-new-gain; otherwise the rest is written with the album's
                // gain.
                const QString gain = AlbumGainRecord::gainText(decision.plan.gainDb);
                reporter.note(
                    QStringLiteral("norvane-cli: the album's gain is %1 dB, but existing outputs of it were written "
                                   "with another: %2; %3")
                        .arg(gain, outputs.join(QStringLiteral(", ")),
                             decision.refused ? QStringLiteral("nothing written (--album-new-gain writes the "
                                                               "rest with %1 dB)").arg(gain)
                                              : QStringLiteral("the rest is written with %1 dB as asked").arg(gain)),
                    true);
            }
        }
    } listener(options, formatter, reporter, collector, accepted);

    // run reports only through the listener. normalize returns nullopt here and leaves the exit
    // code to its caller; it returns a code of its own only on the --blocks refusal above.
    BatchRunner(service).run(files, batchOptions, control, listener);
    return std::nullopt;
}

} // namespace Norvane
