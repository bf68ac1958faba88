// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "dialoguestage.h"

#include "engine/base/enginelog.h"
#include "engine/output/heldinput.h"
#include "speechreading.h"

namespace Norvane {

// The stage keeps references to env, probed and measured, so those three must outlive it.
DialogueStage::DialogueStage(const JobEnv &env, const ProbedFile &probed, const MeasuredTracks &measured)
    : m_env(env), m_probed(probed), m_measured(measured)
{
}

std::optional<EngineError> DialogueStage::run(EvenedVoices &voices) const
{
    // Both lists are resized to the track count before the gate below. This keeps later lookups by
    // track index in range even on a delivery that is not dialogue-gated. Entries filled earlier
    // are kept, and new ones start empty.
    const qsizetype count = m_measured.inputs.size();
    voices.kinds.resize(count);
    voices.speechShares.resize(count);
    if (!m_env.request.settings.deliveryTarget().dialogueGated)
        return std::nullopt;
    for (qsizetype n = 0; n < count; ++n) {
        // Silent tracks are skipped. So is any track whose kinds the voice stage already filled,
        // so each track is decoded at most once here.
        if (m_measured.findings.at(n).silent || voices.kinds.at(n))
            continue;
        const Outcome<QList<SpeechClassifier::Kind>> kinds = SpeechReading::kinds(
            m_env.runner, m_env.input->childPath(), m_probed.streams.audio.at(n).input.index, m_env.options);
        // A failure while the job is cancelled ends the stage with that error. Any other failure
        // only skips the track.
        if (!kinds && m_env.cancelled())
            return kinds.error();
        // The track's kinds and share stay empty, so judgedOnDialogue and aimFor see no share for
        // it.
        if (!kinds) {
            // The programme's loudness stands in, and the verdict says the
            // speech was not told.
            qCDebug(lcEngine).noquote()
                << QStringLiteral("dialogue not told for track %1: %2").arg(n).arg(kinds.error().message);
            continue;
        }
        voices.kinds[n] = kinds.value();
        // The share is derived from the same kinds that are stored, so later dialogue figures and
        // the aim agree on what was speech.
        voices.speechShares[n] = SpeechClassifier::speechShare(kinds.value());
    }
    return std::nullopt;
}

namespace DialogueAim {

namespace {

// QList::value gives an empty optional for a track past the end of kinds, so such a track counts
// as having no kinds.
std::optional<DialogueLoudness::Figures> dialogueOf(const EvenedVoices &voices, qsizetype track,
                                                    const QList<float> &blocks)
{
    const std::optional<QList<SpeechClassifier::Kind>> kinds = voices.kinds.value(track);
    if (!kinds)
        return std::nullopt;
    // The figures come from the given blocks, so one set of kinds can judge both the input's
    // blocks and a written file's blocks.
    return DialogueLoudness::of(*kinds, blocks);
}

} // namespace

bool judgedOnDialogue(const JobEnv &env, const EvenedVoices &voices, qsizetype track)
{
    // The share may be empty, and deliveryTarget() decides what an unknown share means.
    return env.request.settings.deliveryTarget().judgesDialogue(voices.speechShares.value(track));
}

double aimFor(const JobEnv &env, const EvenedVoices &voices, qsizetype track)
{
    return env.request.settings.deliveryTarget().aimLufs(voices.speechShares.value(track));
}

double programmeAimFor(const JobEnv &env, const MeasuredTracks &measured, const EvenedVoices &voices,
                       qsizetype track)
{
    // Off the dialogue, the aim is already a programme loudness.
    if (!judgedOnDialogue(env, voices, track))
        return aimFor(env, voices, track);
    // The voice-curve-moved measurement is used where one exists, because that is what the plan's
    // gain is applied to.
    const MeasuredInput input = voices.plannedInput(track, measured);
    const std::optional<DialogueLoudness::Figures> dialogue = dialogueOf(voices, track, input.blockLoudness);
    // With no kinds or no dialogue loudness, the programme's own aim stands in.
    if (!dialogue || !dialogue->lufs)
        return aimFor(env, voices, track);
    // This keeps the dialogue's offset from the programme. Example: aim -24, dialogue -27 in a
    // track at -23 integrated. The offset is -4, so the result is -24 - (-4) = -20, which lifts
    // the dialogue to -24.
    return aimFor(env, voices, track) - (*dialogue->lufs - input.integratedLufs);
}

double aimedOf(const JobEnv &env, const EvenedVoices &voices, qsizetype track, const OutputMeasurement &measured)
{
    if (!judgedOnDialogue(env, voices, track))
        return measured.integratedLufs;
    const std::optional<DialogueLoudness::Figures> dialogue = dialogueOf(voices, track, measured.blocks);
    // This falls back to the integrated loudness, matching programmeAimFor's fallback, so a check
    // compares like with like.
    return dialogue && dialogue->lufs ? *dialogue->lufs : measured.integratedLufs;
}

// The verdict reads result.outputLufs, outputTruePeak and the short-term maximum, so those must be
// set before this call. This call replaces any earlier targetLufs and verdict.
void addTo(const PlannedFile &file, qsizetype track, const OutputMeasurement &measured, LoudnessResult &result)
{
    const EvenedVoices &voices = file.voices;
    result.targetLufs = aimFor(file.env, voices, track);
    result.dialogueTarget = judgedOnDialogue(file.env, voices, track);
    if (const std::optional<double> share = voices.speechShares.value(track))
        result.speechShare = 100.0 * *share;
    if (const std::optional<DialogueLoudness::Figures> before =
            dialogueOf(voices, track, file.measured.inputs.at(track).blockLoudness)) {
        result.inputDialogueLufs = before->lufs;
        result.inputDialogueLra = before->lra;
    }
    if (const std::optional<DialogueLoudness::Figures> after = dialogueOf(voices, track, measured.blocks)) {
        result.outputDialogueLufs = after->lufs;
        result.outputDialogueLra = after->lra;
    }
    result.verdict = DeliveryTargets::judge(
        file.env.request.settings.deliveryTarget(),
        DeliveryFigures{result.outputLufs, result.outputTruePeak, result.outputMaxShortTerm(),
                        result.outputDialogueLufs, result.outputDialogueLra, voices.speechShares.value(track)});
}

} // namespace DialogueAim

} // namespace Norvane
