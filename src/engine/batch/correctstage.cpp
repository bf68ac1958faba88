// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "correctstage.h"

#include "dialoguestage.h"
#include "engine/output/temporaryoutput.h"
#include "model/l10n.h"
#include "writestage.h"

#include <algorithm>
#include <cmath>

namespace Norvane {

CorrectStage::CorrectStage(PlannedFile &file, const WriteStage &writer)
    : m_file(file)
    , m_writer(writer)
{
}

// The tracks that missed their target, or went over the ceiling, are
// written again (the others keep their plan): once, or for a limited track
// up to GainPlan::limitedCorrections times. If such a pass fails other than
// by a cancel, the last file that passed stands only when every track of it
// reached its target; otherwise the file fails with what it reached.
Outcome<WrittenFile> CorrectStage::run(WrittenFile first)
{
    WrittenFile best = std::move(first);
    // Per track, the plan of the loudest write so far that stayed under
    // its target and its ceiling.
    QList<std::optional<GainPlan>> under(m_file.levelled.plans.size());
    const DeliveryTarget delivery = m_file.env.request.settings.deliveryTarget();
    const auto noteUnder = [&](const WrittenFile &written) {
        for (qsizetype n = 0; n < m_file.levelled.plans.size(); ++n) {
            const OutputMeasurement &measured = written.measured.at(n);
            if (DialogueAim::aimedOf(m_file.env, m_file.voices, n, measured) < DialogueAim::aimFor(m_file.env, m_file.voices, n) && measured.truePeak <= delivery.ceilingDbtp
                && (!under.at(n) || m_file.levelled.plans.at(n).gainDb() > under.at(n)->gainDb()))
                under[n] = m_file.levelled.plans.at(n);
        }
    };
    noteUnder(best);
    for (int round = 0; round < GainPlan::limitedCorrections; ++round) {
        QList<GainPlan> corrected = m_file.levelled.plans;
        bool correcting = false;
        for (qsizetype n = 0; n < m_file.levelled.plans.size(); ++n) {
            if (m_file.measured.findings.at(n).silent || (round > 0 && !m_file.levelled.plans.at(n).limiterCeiling()))
                continue;
            const OutputMeasurement &measured = best.measured.at(n);
            if (const std::optional<GainPlan> better = m_file.levelled.plans.at(n).corrected(
                    DialogueAim::aimedOf(m_file.env, m_file.voices, n, measured), measured.truePeak, DialogueAim::aimFor(m_file.env, m_file.voices, n))) {
                corrected[n] = *better;
                correcting = true;
            }
        }
        if (!correcting)
            break;
        Outcome<WrittenFile> next = m_writer.run(corrected);
        if (!next) {
            const QList<LoudnessResult> reached = trackResults(m_file, best);
            if (next.error().kind != EngineError::Kind::cancelled
                && std::all_of(reached.cbegin(), reached.cend(),
                               [](const LoudnessResult &t) { return t.silentKept || t.reachedTarget(); }))
                return best;
            EngineError error =
                next.error().kind == EngineError::Kind::cancelled ? next.error() : correctionFailed(best, next.error());
            JobErrors::discardTemporary(*best.file, &error);
            return error;
        }
        JobErrors::discardTemporary(*best.file);
        m_file.levelled.plans = corrected;
        best = std::move(next.value());
        noteUnder(best);
    }
    return fallShort(std::move(best), under);
}

// A limited track still over its target after the corrections has a
// loudness that jumps with the gain: it is written once more at the
// loudest gain that stayed under the target (or, with none, where a scene
// that keeps the dynamics stops), and ends short of the target with the
// limiting reaching it would need, rather than failing the same way on
// every run.
Outcome<WrittenFile> CorrectStage::fallShort(WrittenFile best, const QList<std::optional<GainPlan>> &under)
{
    const DeliveryTarget delivery = m_file.env.request.settings.deliveryTarget();
    QList<GainPlan> plans = m_file.levelled.plans;
    bool rewrite = false;
    for (qsizetype n = 0; n < m_file.levelled.plans.size(); ++n) {
        const double above = DialogueAim::aimedOf(m_file.env, m_file.voices, n, best.measured.at(n)) - DialogueAim::aimFor(m_file.env, m_file.voices, n);
        if (m_file.measured.findings.at(n).silent || !m_file.levelled.plans.at(n).limiterCeiling() || above <= delivery.toleranceLu)
            continue;
        const std::optional<double> gain = under.at(n) ? std::optional(under.at(n)->gainDb()) : std::nullopt;
        plans[n] = (under.at(n) ? *under.at(n) : m_file.levelled.plans.at(n)).shortOfTarget(
            DialogueAim::programmeAimFor(m_file.env, m_file.measured, m_file.voices, n), gain);
        rewrite = true;
    }
    if (!rewrite)
        return best;
    Outcome<WrittenFile> next = m_writer.run(plans);
    if (!next) {
        if (next.error().kind != EngineError::Kind::cancelled)
            return best;
        EngineError error = next.error();
        JobErrors::discardTemporary(*best.file, &error);
        return error;
    }
    JobErrors::discardTemporary(*best.file);
    m_file.levelled.plans = plans;
    return std::move(next.value());
}

// The message of a correction that could not be written: how far the
// first write ended from its target, above or below as it is, or over the
// ceiling, then why the correction failed.
EngineError CorrectStage::correctionFailed(const WrittenFile &best, const EngineError &why) const
{
    const QList<LoudnessResult> reached = trackResults(m_file, best);
    const auto missedTarget = [&](qsizetype n) { return !reached.at(n).silentKept && !reached.at(n).reachedTarget(); };
    qsizetype missed = m_file.probed.streams.primaryTrack;
    for (qsizetype n = 0; n < reached.size() && !missedTarget(missed); ++n)
        missed = n;
    const LoudnessResult &track = reached.at(missed);
    const double off = track.aimedLufs() - track.targetLufs;
    const auto lufs = [](double value) { return QString::number(value, 'f', 1) + QStringLiteral(" LUFS"); };
    QString how;
    if (std::fabs(off) > track.toleranceLu)
        how = L10n::t(off > 0 ? QStringLiteral("Error_CorrectionAbove") : QStringLiteral("Error_CorrectionBelow"))
            + u' ' + QString::number(std::fabs(off), 'f', 1) + QStringLiteral(" LU (") + lufs(track.aimedLufs())
            + QStringLiteral(" / ") + lufs(track.targetLufs) + u')';
    else
        how = L10n::t(QStringLiteral("Error_CorrectionOverCeiling")) + u' '
            + QString::number(track.outputTruePeak, 'f', 1) + QStringLiteral(" dBTP");
    EngineError error = why.as(EngineError::Kind::correctionNotWritten);
    error.message = L10n::t(QStringLiteral("Error_CorrectionNotWritten")) + u' ' + how + QStringLiteral(". ") + why.message;
    error.reached = reached.at(m_file.probed.streams.primaryTrack);
    return error;
}

} // namespace Norvane
