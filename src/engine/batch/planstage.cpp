// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "planstage.h"

#include "engine/base/runcontrol.h"
#include "engine/ffmpeg/ebur128report.h"
#include "engine/output/heldinput.h"
#include "engine/plan/decodedduration.h"
#include "engine/plan/filterchains.h"
#include "dialoguestage.h"

namespace Norvane {

PlanStage::PlanStage(const JobEnv &env, const ProbedFile &probed, const MeasuredTracks &measured,
                     const EvenedVoices &voices)
    : m_env(env)
    , m_probed(probed)
    , m_measured(measured)
    , m_voices(voices)
{
}

QList<GainPlan> PlanStage::plan() const
{
    QList<GainPlan> plans;
    const FilterChains::DynamicsRule rule = FilterChains::dynamicsRule(m_env.request.settings);
    for (qsizetype n = 0; n < m_measured.inputs.size(); ++n) {
        // A silent track's plan is never written; it only keeps the lists aligned.
        MeasuredInput input = m_voices.plannedInput(n, m_measured);
        if (m_measured.findings.at(n).silent) {
            input.integratedLufs = m_env.request.settings.targetLufs();
            input.truePeak = m_env.request.settings.truePeakCeiling() - GainPlan::lossyMargin;
        }
        if (m_env.request.fixedGainDb) {
            plans.append(GainPlan::plain(input, *m_env.request.fixedGainDb));
            continue;
        }
        const StreamPlan::AudioTrack &track = m_probed.streams.audio.at(n);
        plans.append(GainPlan::forInput(input, DialogueAim::programmeAimFor(m_env, m_measured, m_voices, n), rule,
                                        isLossyTrack(track),
                                        track.encoding.loudnessShiftDb(), m_env.request.settings.truePeakCeiling()));
        plans.last().aimPastLimiter(input.blockLoudness, input.blockPeaks);
    }
    return plans;
}

// A track whose limiter would work hard is measured once more through the
// leveller, at the target, and planned again on that measurement: the
// gain stage then follows the leveller, and its limiter's reduction is
// taken from what the leveller left.
Outcome<LevelledPlans> PlanStage::run()
{
    LevelledPlans result;
    QList<GainPlan> plans = plan();
    const FilterChains::DynamicsRule rule = FilterChains::dynamicsRule(m_env.request.settings);
    result.levelGains = QList<std::optional<double>>(m_measured.inputs.size());
    result.levellerShares = QList<double>(m_measured.inputs.size(), 0.0);
    for (qsizetype n = 0; n < m_measured.inputs.size(); ++n)
        result.levellerShares[n] =
            m_voices.plannedInput(n, m_measured).integratedLufs - m_measured.inputs.at(n).integratedLufs;
    QList<qsizetype> levelled;
    for (qsizetype n = 0; n < plans.size(); ++n) {
        if (rule != FilterChains::DynamicsRule::limitToTarget || m_measured.findings.at(n).silent
            || plans.at(n).peakReductionDb() <= GainPlan::levelFromReductionDb)
            continue;
        levelled.append(n);
    }
    const Outcome<QList<MeasuredInput>> measured = measureLevelled(levelled);
    if (!measured)
        return measured.error();
    for (qsizetype k = 0; k < levelled.size(); ++k) {
        const qsizetype n = levelled.at(k);
        const StreamPlan::AudioTrack &track = m_probed.streams.audio.at(n);
        const MeasuredInput &through = measured.value().at(k);
        const double levelGain = levellerGain(n);
        result.levelGains[n] = levelGain;
        result.levellerShares[n] = through.integratedLufs - (m_measured.inputs.at(n).integratedLufs + levelGain);
        plans[n] = GainPlan::forInput(through, DialogueAim::programmeAimFor(m_env, m_measured, m_voices, n), rule,
                                      isLossyTrack(track), track.encoding.loudnessShiftDb(),
                                      m_env.request.settings.truePeakCeiling());
        plans[n].aimPastLimiter(through.blockLoudness, through.blockPeaks);
    }
    result.plans = plans;
    return result;
}

// The gain in front of a levelled track's compressor: to the target from
// where the voice curve left it.
double PlanStage::levellerGain(qsizetype track) const
{
    return DialogueAim::programmeAimFor(m_env, m_measured, m_voices, track)
        - m_voices.plannedInput(track, m_measured).integratedLufs;
}

// A track's measuring chain through the leveller, into the meter named
// instance (unnamed in a run of one track).
QString PlanStage::levellerChain(qsizetype track, const QString &instance) const
{
    const StreamPlan::AudioTrack &input = m_probed.streams.audio.at(track);
    return FilterChains::join({DecodedDuration::zeroStartFilter(), m_measured.headChain(m_probed.streams, track),
                               m_env.trackChain(input),
                               m_voices.stage(track, m_env.trackRate(input), instance),
                               FilterChains::leveller(levellerGain(track),
                                                      DialogueAim::programmeAimFor(m_env, m_measured, m_voices, track)),
                               FilterChains::meter(instance)});
}

// The tracks to level, each measured through its leveller chain. Several
// go through one ffmpeg run, each chain into its own meter and output, so
// the file is read and ffmpeg started once, not once per track; a track
// that run cannot stand for (ffmpeg failed, a graph rebuilt mid-stream,
// a report or length missing, nothing audible) goes through a run of its
// own, which also names any failure.
Outcome<QList<MeasuredInput>> PlanStage::measureLevelled(const QList<qsizetype> &tracks)
{
    QList<std::optional<MeasuredInput>> through(tracks.size());
    if (tracks.size() > 1) {
        QList<int> streams;
        QStringList chains;
        for (qsizetype k = 0; k < tracks.size(); ++k) {
            streams.append(m_probed.streams.audio.at(tracks.at(k)).input.index);
            chains.append(levellerChain(tracks.at(k), QStringLiteral("level%1").arg(k)));
        }
        const Outcome<QString> pass =
            m_env.runner.runFFmpegBytes(StreamPlan::measureArguments(m_env.input->childPath(), streams, chains), m_env.options);
        if (m_env.cancelled())
            return JobErrors::cancelled();
        if (!pass && (pass.error().kind != EngineError::Kind::ffmpegFailed || pass.error().signal))
            return JobErrors::measuringFailed(pass.error());
        for (qsizetype k = 0; pass && k < tracks.size(); ++k) {
            const std::optional<Ebur128Report> report =
                Ebur128Report::parse(pass.value(), QStringLiteral("ebur128@level%1").arg(k));
            const std::optional<double> seconds = DecodedDuration::ofOutput(pass.value(), int(k));
            if (!report || report->parts > 1 || !seconds)
                continue;
            const Outcome<MeasuredInput> input = MeasuredInput::fromReport(report, seconds);
            if (input)
                through[k] = input.value();
        }
    }
    QList<MeasuredInput> measured;
    for (qsizetype k = 0; k < tracks.size(); ++k) {
        if (!through.at(k)) {
            const Outcome<MeasuredInput> alone =
                m_env.measureTrack(m_probed.streams.audio.at(tracks.at(k)), levellerChain(tracks.at(k), {}));
            if (!alone)
                return alone.error();
            through[k] = alone.value();
        }
        measured.append(*through.at(k));
    }
    return measured;
}

} // namespace Norvane
