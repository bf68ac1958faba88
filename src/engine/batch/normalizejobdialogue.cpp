// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// NormalizeJob's part for targets on the dialogue: the classifier's
// kinds of each second, the dialogue's loudness from the momentary blocks,
// and the loudness each step aims at.

#include "normalizejob.h"

#include "engine/base/enginelog.h"
#include "engine/base/runcontrol.h"

namespace Norvane {

// A target on the dialogue needs the classifier's kinds of every audible
// track; where the voices were evened out they are told already. Reading
// a track again costs a decode at 8 kHz, so other runs leave it.
std::optional<EngineError> NormalizeJob::tellDialogue()
{
    m_speechKinds.resize(m_inputs.size());
    m_speechShares.resize(m_inputs.size());
    if (!m_request.settings.deliveryTarget().dialogueGated)
        return std::nullopt;
    for (qsizetype n = 0; n < m_inputs.size(); ++n) {
        if (m_findings.at(n).silent || m_speechKinds.at(n))
            continue;
        const Outcome<QList<SpeechClassifier::Kind>> kinds = classifySpeech(n);
        if (!kinds && m_control->isCancelled())
            return kinds.error();
        if (!kinds) {
            // The programme's loudness stands in, and the verdict says the
            // dialogue was not measured.
            qCDebug(lcEngine).noquote()
                << QStringLiteral("dialogue not told for track %1: %2").arg(n).arg(kinds.error().message);
            continue;
        }
        m_speechKinds[n] = kinds.value();
        m_speechShares[n] = SpeechClassifier::speechShare(kinds.value());
    }
    return std::nullopt;
}

std::optional<DialogueLoudness::Figures> NormalizeJob::dialogueOf(qsizetype track, const QList<float> &blocks) const
{
    const std::optional<QList<SpeechClassifier::Kind>> kinds = m_speechKinds.value(track);
    if (!kinds)
        return std::nullopt;
    return DialogueLoudness::of(*kinds, blocks);
}

bool NormalizeJob::judgedOnDialogue(qsizetype track) const
{
    return m_request.settings.deliveryTarget().judgesDialogue(m_speechShares.value(track));
}

double NormalizeJob::aimFor(qsizetype track) const
{
    return m_request.settings.deliveryTarget().aimLufs(m_speechShares.value(track));
}

double NormalizeJob::programmeAimFor(qsizetype track) const
{
    if (!judgedOnDialogue(track))
        return aimFor(track);
    const MeasuredInput input = plannedInput(track);
    const std::optional<DialogueLoudness::Figures> dialogue = dialogueOf(track, input.blockLoudness);
    if (!dialogue || !dialogue->lufs)
        return aimFor(track);
    return aimFor(track) - (*dialogue->lufs - input.integratedLufs);
}

// The written file is the input in the same time, so the input's kinds
// stand for its seconds: a gain does not change what is speech.
double NormalizeJob::aimedOf(qsizetype track, const OutputMeasurement &measured) const
{
    if (!judgedOnDialogue(track))
        return measured.integratedLufs;
    const std::optional<DialogueLoudness::Figures> dialogue = dialogueOf(track, measured.blocks);
    return dialogue && dialogue->lufs ? *dialogue->lufs : measured.integratedLufs;
}

void NormalizeJob::addDialogue(qsizetype track, const OutputMeasurement &measured, LoudnessResult &result) const
{
    result.targetLufs = aimFor(track);
    result.dialogueTarget = judgedOnDialogue(track);
    if (const std::optional<double> share = m_speechShares.value(track))
        result.speechShare = 100.0 * *share;
    if (const std::optional<DialogueLoudness::Figures> before = dialogueOf(track, m_inputs.at(track).blockLoudness)) {
        result.inputDialogueLufs = before->lufs;
        result.inputDialogueLra = before->lra;
    }
    if (const std::optional<DialogueLoudness::Figures> after = dialogueOf(track, measured.blocks)) {
        result.outputDialogueLufs = after->lufs;
        result.outputDialogueLra = after->lra;
    }
    const DeliveryTarget delivery = m_request.settings.deliveryTarget();
    result.verdict = DeliveryTargets::judge(
        delivery, DeliveryFigures{result.outputLufs, result.outputTruePeak, result.outputMaxShortTerm(),
                                  result.outputDialogueLufs, result.outputDialogueLra,
                                  m_speechShares.value(track)});
}

} // namespace Norvane
