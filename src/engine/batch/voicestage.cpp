// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "voicestage.h"

#include "dialoguestage.h"
#include "speechreading.h"

#include "engine/base/enginelog.h"
#include "engine/base/runcontrol.h"
#include "engine/output/heldinput.h"
#include "engine/plan/roomtone.h"

#include <QDir>
#include <QTemporaryFile>

namespace Norvane {

namespace {

// The voice curve's file: read at this rate and resampled to the track's,
// held this long past the track's end.
constexpr int curveRate = 1000;
constexpr double curvePadSeconds = 30.0;

} // namespace

VoiceStage::VoiceStage(const JobEnv &env, const ProbedFile &probed, const MeasuredTracks &measured)
    : m_env(env)
    , m_probed(probed)
    , m_measured(measured)
{
}

// The speech of every audible track evened out: a gain curve from its
// measured blocks, written where ffmpeg reads it in the writing pass, and
// what the track will measure with it, which the plan then takes.
Outcome<EvenedVoices> VoiceStage::run()
{
    EvenedVoices voices;
    voices.tracks = QList<VoiceTrack>(m_measured.inputs.size());
    voices.speechShares = QList<std::optional<double>>(m_measured.inputs.size());
    voices.kinds = QList<std::optional<QList<SpeechClassifier::Kind>>>(m_measured.inputs.size());
    for (qsizetype n = 0; n < m_measured.inputs.size(); ++n) {
        if (m_measured.findings.at(n).silent)
            continue;
        const MeasuredInput &input = m_measured.inputs.at(n);
        const Outcome<QList<SpeechClassifier::Kind>> kinds = classifySpeech(n);
        if (!kinds && m_env.cancelled())
            return kinds.error();
        QList<bool> speech;
        if (kinds) {
            voices.speechShares[n] = SpeechClassifier::speechShare(kinds.value());
            voices.kinds[n] = kinds.value();
            speech = SpeechClassifier::speechBlocks(kinds.value(), input.blockLoudness.size(),
                                                    &VoiceLeveller::Curve::timeOf);
        } else {
            // The measuring run read this track: a reading that fails now
            // leaves the voices to be told by their level alone.
            qCDebug(lcEngine).noquote() << QStringLiteral("speech not told for track %1: %2")
                                               .arg(n)
                                               .arg(kinds.error().message);
        }
        VoiceLeveller::Curve curve = VoiceLeveller::curve(input.blockLoudness, input.integratedLufs, speech);
        if (curve.isEmpty())
            continue;
        const std::optional<VoiceLeveller::Levelled> levelled =
            VoiceLeveller::levelled(input.blockLoudness, input.blockPeaks, curve);
        if (!levelled)
            continue;
        auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/norvane-voices-XXXXXX.wav"));
        if (!file->open() || file->write(VoiceLeveller::renderWav(curve, curveRate, curvePadSeconds)) < 0
            || !file->flush()) {
            return EngineError::make(EngineError::Kind::outputNotWritable,
                                     file->fileName() + QStringLiteral(": ") + file->errorString());
        }
        MeasuredInput planned = input;
        planned.integratedLufs = levelled->integratedLufs;
        planned.truePeak = levelled->truePeak;
        planned.blockLoudness = levelled->momentary;
        planned.blockPeaks = levelled->framePeaks;
        voices.tracks[n] = VoiceTrack{std::move(curve), std::move(file), planned};
    }
    return voices;
}

// Which seconds of a track are speech, music or noise.
Outcome<QList<SpeechClassifier::Kind>> VoiceStage::classifySpeech(qsizetype track)
{
    return SpeechReading::kinds(m_env.runner, m_env.input->childPath(), m_probed.streams.audio.at(track).input.index,
                                m_env.options);
}

// The gains in front of the limiter make up for what it and the peak
// leveller take from the speech, which would lift the pauses by as much:
// they come down by that excess over one plain gain to the target.
std::optional<EngineError> VoiceStage::lowerPauses(EvenedVoices &evened, const LevelledPlans &levelled) const
{
    for (qsizetype n = 0; n < evened.tracks.size(); ++n) {
        VoiceTrack &voices = evened.tracks[n];
        if (!voices.file)
            continue;
        const double plainGain = DialogueAim::programmeAimFor(m_env, m_measured, evened, n) - m_probed.streams.audio.at(n).encoding.loudnessShiftDb()
            - m_measured.inputs.at(n).integratedLufs;
        const double excess = levelled.levelGains.value(n).value_or(0.0) + levelled.plans.at(n).gainDb() - plainGain;
        const bool floored = excess >= LoudnessGoals::smallestCorrection;
        if (floored) {
            voices.curve = VoiceLeveller::withPauseFloor(voices.curve, -excess);
            if (!voices.file->resize(0) || !voices.file->seek(0)
                || voices.file->write(VoiceLeveller::renderWav(voices.curve, curveRate, curvePadSeconds)) < 0
                || !voices.file->flush())
                return EngineError::make(EngineError::Kind::outputNotWritable,
                                         voices.file->fileName() + QStringLiteral(": ") + voices.file->errorString());
        }
        if (const std::optional<EngineError> room = keepRoom(voices, floored ? -excess : 0.0, n))
            return room;
    }
    return std::nullopt;
}

// The room comes down where the final curve lifts over the level it is
// kept at: the shares over time written where ffmpeg reads them, and the
// noise level afftdn is told.
std::optional<EngineError> VoiceStage::keepRoom(VoiceTrack &voices, double pauseFloorDb, qsizetype track) const
{
    if (!m_env.request.settings.reducesNoise())
        return std::nullopt;
    auto shares = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/norvane-room-XXXXXX.wav"));
    const double room = RoomTone::roomLevelDb(voices.curve, pauseFloorDb);
    if (!shares->open() || shares->write(RoomTone::renderWav(voices.curve, room, curveRate, curvePadSeconds)) < 0
        || !shares->flush())
        return EngineError::make(EngineError::Kind::outputNotWritable,
                                 shares->fileName() + QStringLiteral(": ") + shares->errorString());
    voices.roomShares = std::move(shares);
    voices.noiseDb = RoomTone::noiseLevelDb(VoiceLeveller::noiseFloor(m_measured.inputs.at(track).blockLoudness));
    return std::nullopt;
}


} // namespace Norvane
