// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "jobstage.h"

#include <optional>

namespace Norvane {

// After the voices: for a target on the dialogue (a dialogue-gated
// delivery), the classifier's kinds of every audible track's seconds,
// where evening out the voices has not told them already. Reading a track
// again costs a decode at 8 kHz, so other runs leave it.
class DialogueStage
{
public:
    DialogueStage(const JobEnv &env, const ProbedFile &probed, const MeasuredTracks &measured);
    std::optional<EngineError> run(EvenedVoices &voices) const;

private:
    const JobEnv &m_env;
    const ProbedFile &m_probed;
    const MeasuredTracks &m_measured;
};

// What each step aims a track's loudness at, on a target on the dialogue:
// the dialogue's loudness (DialogueLoudness) at the target where the track
// holds enough speech, else the programme's at the row's programme loudness.
namespace DialogueAim {

bool judgedOnDialogue(const JobEnv &env, const EvenedVoices &voices, qsizetype track);
// The loudness the track is held to.
double aimFor(const JobEnv &env, const EvenedVoices &voices, qsizetype track);
// The integrated loudness that puts the judged loudness on aimFor().
double programmeAimFor(const JobEnv &env, const MeasuredTracks &measured, const EvenedVoices &voices,
                       qsizetype track);
// The judged loudness of a written track. The written file is the input in
// the same time, so the input's kinds stand for its seconds: a gain does not
// change what is speech.
double aimedOf(const JobEnv &env, const EvenedVoices &voices, qsizetype track, const OutputMeasurement &measured);
// The dialogue's figures of the input and the written track, the target it
// is held to and the verdict on them.
void addTo(const PlannedFile &file, qsizetype track, const OutputMeasurement &measured, LoudnessResult &result);

} // namespace DialogueAim

} // namespace Norvane
