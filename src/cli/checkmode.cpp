// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "clibatch.h"

#include "cliformatter.h"
#include "clioptions.h"
#include "engine/base/jobprogress.h"
#include "engine/base/runcontrol.h"
#include "engine/batch/batchrunner.h"
#include "engine/batch/processservice.h"
#include "model/l10n.h"

namespace Norvane {

namespace {

// A file checked as it is, as the report shows it: its own figures and the
// verdict.
FileOutcome checkOutcome(const DeliveryTarget &target, const Outcome<DeliveryCheck> &check)
{
    // A failed check starts as a failed outcome carrying the engine's error, a good one as an
    // empty outcome whose status is set below. The target's ceiling and name are set in both
    // cases, so even a file that could not be measured keeps the delivery it was checked against.
    FileOutcome outcome = check ? FileOutcome() : FileOutcome::failed({}, check.error());
    outcome.ceilingDbtp = target.ceilingDbtp;
    outcome.delivery = target.name;
    if (!check)
        return outcome;
    const DeliveryCheck &c = check.value();
    outcome.status = FileStatus::done;
    // The figures are stored under their FigureId, where the formatters read them back by the ids
    // of figureTable().
    outcome.setValue(FigureId::inputLufs, c.integratedLufs);
    outcome.setValue(FigureId::inputTruePeak, c.truePeak);
    outcome.setValue(FigureId::maxShortTermLufs, c.maxShortTermLufs);
    if (c.dialogue) {
        outcome.setValue(FigureId::inputDialogueLufs, c.dialogue->lufs);
        outcome.setValue(FigureId::inputDialogueLra, c.dialogue->lra);
        // The classifier's share is a fraction and the figure a percentage: 0.42 is stored as 42.
        outcome.setValue(FigureId::speechShare, 100.0 * c.dialogue->speechShare);
    }
    // Only a check that succeeded carries a verdict; a failed one leaves it unset.
    outcome.verdict = c.verdict;
    return outcome;
}

// A check on the dialogue: the speech classifier's reading of the file,
// and the verdict on the dialogue's figures.
Outcome<DeliveryCheck> withDialogue(ProcessService &service, const FilePath &input, const QList<float> &blocks,
                                    const std::shared_ptr<RunControl> &job, DeliveryCheck check)
{
    // The classifier reads the blocks the intake measurement already returned, under the same job,
    // so a stop or the progress of this file reaches it too.
    const Outcome<DialogueLoudness::Figures> dialogue =
        service.measureDialogue(input, blocks, RunPriority::batch, job);
    // A failed dialogue reading fails the whole check; the verdict already judged from the
    // programme's figures is dropped with it.
    if (!dialogue)
        return dialogue.error();
    check.dialogue = dialogue.value();
    // The verdict is judged again with all six figures and replaces the one made from loudness,
    // true peak and short-term maximum alone.
    check.verdict = DeliveryTargets::judge(
        check.target, DeliveryFigures{check.integratedLufs, check.truePeak, check.maxShortTermLufs,
                                      dialogue.value().lufs, dialogue.value().lra, dialogue.value().speechShare});
    return check;
}

} // namespace

// --measure --delivery: each file as it is against the delivery target;
// nothing written.
void CliModes::check(CliBatch &batch)
{
    const CliOptions &options = batch.options;
    ProcessService &service = batch.service;
    const CliFormatter &formatter = batch.formatter;
    Reporter &reporter = batch.reporter;
    ReportCollector &collector = batch.collector;
    const std::vector<FilePath> &inputs = batch.inputs;
    const DeliveryTarget target = options.settings.deliveryTarget();
    batch.forEachFile([&](qsizetype i, const std::shared_ptr<RunControl> &job) {
        const QByteArray &inputBytes = options.files.at(i);
        const Outcome<std::optional<ProcessService::IntakeLoudness>> measured =
            service.measureIntake(inputs[size_t(i)], RunPriority::batch, job);
        // Starting as cancelled lets the empty branch below keep a cancelled job as a stop,
        // whatever error or empty result the measurement returned after the cancel.
        Outcome<DeliveryCheck> check = EngineError::make(EngineError::Kind::cancelled);
        if (job->isCancelled()) {
        } else if (!measured) {
            check = measured.error();
        } else if (!measured.value()) {
            // The measurement ran but gave no figures: the meter's report was missing.
            check = noLoudnessReport();
        } else {
            const ProcessService::IntakeLoudness &figures = *measured.value();
            DeliveryCheck c;
            c.target = target;
            c.integratedLufs = figures.integratedLufs;
            c.truePeak = figures.truePeak;
            c.maxShortTermLufs = LoudnessResult::maxShortTerm(figures.shortTerm);
            c.verdict = DeliveryTargets::judge(target, c.integratedLufs, c.truePeak, c.maxShortTermLufs);
            check = c;
            if (target.dialogueGated) // judged on the dialogue: the classifier reads the file too
                check = withDialogue(service, inputs[size_t(i)], figures.blocks, job, c);
        }
        // The report's row is set before the line is finished; a failed check and a verdict that
        // does not pass both count as failed for the exit status.
        collector.set(i, checkOutcome(target, check));
        reporter.finished(i, formatter.checked(inputBytes, target.name, check), !check || !check.value().verdict.pass);
    });
}

} // namespace Norvane
