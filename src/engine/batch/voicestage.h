// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/plan/speechclassifier.h"
#include "jobstage.h"

namespace Norvane {

// The road's third stage, where the scene evens out voices: each audible
// track's seconds told speech, music or noise (SpeechClassifier), and its
// speech evened out by a gain curve (VoiceLeveller) that ffmpeg reads in
// the writing pass. Once the gains are planned, the curve's pauses come
// down by what the gains in front of the limiter would lift them.
class VoiceStage
{
public:
    VoiceStage(const JobEnv &env, const ProbedFile &probed, const MeasuredTracks &measured);

    Outcome<EvenedVoices> run();

    // The pauses' floor, once the plans are known.
    std::optional<EngineError> lowerPauses(EvenedVoices &voices, const LevelledPlans &levelled) const;

private:
    Outcome<QList<SpeechClassifier::Kind>> classifySpeech(qsizetype track);
    std::optional<EngineError> keepRoom(VoiceTrack &voices, double pauseFloorDb, qsizetype track) const;

    const JobEnv &m_env;
    const ProbedFile &m_probed;
    const MeasuredTracks &m_measured;
};

} // namespace Norvane
