// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "gainplan.h"

#include "albumloudness.h"
#include "decodedduration.h"
#include "engine/base/loudnessresult.h"
#include "engine/ffmpeg/ebur128report.h"
#include "model/l10n.h"

#include <algorithm>
#include <cmath>

namespace Norvane {

namespace {

// ebur128 prints -70 LUFS when no block passes its absolute gate.
constexpr double silentLufs = LoudnessGoals::absoluteGateLufs;
// Below this a limiter's reduction is no reduction worth reporting.
constexpr double noReduction = 0.05;

EngineError rejected(const QString &key)
{
    // Silent, or the measuring pass told too little about the input.
    EngineError error;
    // Every rejection is a measuringFailed error; only the translated message differs.
    error.kind = EngineError::Kind::measuringFailed;
    error.message = L10n::t(key);
    return error;
}

} // namespace

Outcome<MeasuredInput> MeasuredInput::fromPass(const QString &errorText, QStringView label)
{
    const std::optional<Ebur128Report> report = Ebur128Report::parse(errorText, label);
    // A rebuilt chain counts its time again from zero: the parts before the
    // last are added.
    std::optional<double> seconds = DecodedDuration::fromStats(errorText);
    // The earlier parts of a rebuilt chain are added only when a positive duration and a report
    // both exist.
    if (seconds && *seconds > 0.0 && report)
        *seconds += report->earlierPartsSeconds;
    return fromReport(report, seconds);
}

std::optional<InputFigures> MeasuredInput::ownFromPass(QStringView errorText, QStringView label)
{
    const std::optional<Ebur128Report> report = Ebur128Report::parse(errorText, label);
    // No checks here: unlike fromReport(), NaN or silent figures pass through as they are.
    if (!report)
        return std::nullopt;
    return InputFigures{.integratedLufs = report->integratedLufs,
                        .truePeak = report->truePeak,
                        .loudnessRange = report->loudnessRange,
                        .curve = report->shortTermCurve()};
}

Outcome<MeasuredInput> MeasuredInput::fromReport(const std::optional<Ebur128Report> &report,
                                                 std::optional<double> seconds)
{
    // NaN is tested first because a NaN would pass every comparison below unnoticed. A missing
    // figure is a missing report, not silence.
    if (!report || std::isnan(report->integratedLufs) || std::isnan(report->truePeak))
        return rejected(QStringLiteral("Error_NoLoudnessReport"));
    if (!std::isfinite(report->integratedLufs) || report->integratedLufs <= silentLufs
        || !std::isfinite(report->truePeak)) {
        EngineError silence = rejected(QStringLiteral("Error_NoAudibleAudio"));
        // heardNothing lets callers tell a silent input apart from a failed measurement.
        silence.heardNothing = true;
        return silence;
    }
    if (!seconds || *seconds <= 0.0)
        return rejected(QStringLiteral("Error_InputLengthUnknown"));
    MeasuredInput input;
    input.integratedLufs = report->integratedLufs;
    input.truePeak = report->truePeak;
    input.loudnessRange = report->loudnessRange;
    input.threshold = report->threshold;
    input.seconds = *seconds;
    input.blockLoudness = report->momentary;
    input.blockPeaks = report->framePeak;
    input.curve = report->shortTermCurve();
    return input;
}

double GainPlan::plainPeakCeiling() const
{
    // Lossy output uses lossyMargin for both ceilings; otherwise a plain gain and the limiter keep
    // separate margins.
    return m_ceiling - (m_lossy ? lossyMargin : plainGainMargin);
}

double GainPlan::defaultLimiterCeiling() const
{
    return m_ceiling - (m_lossy ? lossyMargin : limiterMargin);
}

void GainPlan::aim(double wantedGain, double plainCeiling, double limiterCeiling)
{
    m_limitingNeeded = 0.0;
    // If the wanted gain keeps the peaks under the plain ceiling, it is applied with no limiter.
    if (m_inputTruePeak + wantedGain <= plainCeiling) {
        m_gain = wantedGain;
        m_limiter.reset();
        return;
    }
    // How far the limiter would have to pull the peaks down to reach limiterCeiling at the wanted
    // gain.
    const double reduction = m_inputTruePeak + wantedGain - limiterCeiling;
    switch (m_rule) {
    case DynamicsRule::limitToTarget:
        m_gain = wantedGain;
        m_limiter = limiterCeiling;
        return;
    case DynamicsRule::keepDynamics:
        if (reduction <= transparentLimitingDb) {
            m_gain = wantedGain;
        } else {
            // Beyond transparentLimitingDb, the gain stops where the peaks reach limiterCeiling +
            // transparentLimitingDb. The full reduction the target needed is recorded in
            // m_limitingNeeded.
            m_gain = limiterCeiling + transparentLimitingDb - m_inputTruePeak;
            m_limitingNeeded = reduction;
        }
        m_limiter = limiterCeiling;
        // A gain that leaves the limiter nothing to do stays plain.
        if (m_inputTruePeak + m_gain <= plainCeiling)
            m_limiter.reset();
        return;
    }
}

GainPlan GainPlan::forInput(const MeasuredInput &input, double targetLufs, DynamicsRule rule, bool lossyOutput,
                           double encoderShiftDb, double ceilingDbtp)
{
    GainPlan plan;
    plan.m_ceiling = ceilingDbtp;
    plan.m_rule = rule;
    plan.m_lossy = lossyOutput;
    plan.m_inputLufs = input.integratedLufs;
    plan.m_inputTruePeak = input.truePeak;
    // The wanted gain is the target less the encoder's shift less the measured loudness.
    plan.aim(targetLufs - encoderShiftDb - input.integratedLufs, plan.plainPeakCeiling(),
             plan.defaultLimiterCeiling());
    return plan;
}

GainPlan GainPlan::plain(const MeasuredInput &input, double gainDb)
{
    GainPlan plan;
    plan.m_inputLufs = input.integratedLufs;
    plan.m_inputTruePeak = input.truePeak;
    plan.m_gain = gainDb;
    return plan;
}

std::optional<GainPlan> GainPlan::corrected(double outputLufs, double outputTruePeak, double targetLufs) const
{
    // The plan stands when no peak is over the ceiling and the loudness is within limitedAim of
    // the target.
    const double over = outputTruePeak - m_ceiling;
    const double miss = targetLufs - outputLufs;
    const double aimWithin = limitedAim;
    if (over <= 0.0 && std::fabs(miss) <= aimWithin)
        return std::nullopt;
    double plainCeiling = plainPeakCeiling();
    double limiterCeiling = m_limiter.value_or(defaultLimiterCeiling());
    if (over > 0.0) {
        // The encoder (or the way back from the oversampled rate) lifted
        // the peaks by `lift` above what went into it: leave that much
        // room, and a little more, under the ceiling.
        const double written = m_limiter ? std::min(*m_limiter, m_inputTruePeak + m_gain) : m_inputTruePeak + m_gain;
        const double lift = std::max(0.0, outputTruePeak - written);
        // Example: ceiling -1, output peak -0.4, written -1.2 give a lift of 0.8, so both ceilings
        // move to at most -1.8 - smallestCorrection.
        const double room = m_ceiling - LoudnessGoals::smallestCorrection - lift;
        plainCeiling = std::min(plainCeiling, room);
        limiterCeiling = std::min(limiterCeiling, room);
    }
    GainPlan next = *this;
    // This attempt's gain and result let slopeTo() measure the next one's slope.
    next.m_previous = std::pair(m_gain, outputLufs);
    // Under a limiter, a dB of gain buys less loudness, so the miss is divided by the slope.
    // Example: a miss of 0.6 at slope 0.5 steps 1.2 dB. When only the peaks are over, the step is
    // 0 and only the ceilings change.
    const double step = std::fabs(miss) > aimWithin ? miss / (m_limiter ? slopeTo(outputLufs) : 1.0) : 0.0;
    next.aim(m_gain + step, plainCeiling, limiterCeiling);
    // A correction that changes nothing returns empty, which ends the round of rewrites.
    if (over <= 0.0 && next.m_limiter == m_limiter
        && std::fabs(next.m_gain - m_gain) < LoudnessGoals::smallestCorrection)
        return std::nullopt;
    return next;
}

GainPlan GainPlan::shortOfTarget(double targetLufs, std::optional<double> gainDb) const
{
    GainPlan next = *this;
    const double limiterCeiling = m_limiter.value_or(defaultLimiterCeiling());
    // By default, the gain puts the peaks at the limiter's ceiling plus the transparent allowance.
    next.m_gain = gainDb.value_or(limiterCeiling + transparentLimitingDb - m_inputTruePeak);
    next.m_limiter = limiterCeiling;
    if (m_inputTruePeak + next.m_gain <= plainPeakCeiling())
        next.m_limiter.reset();
    // The limiting the full target gain would have needed, floored at 0.
    next.m_limitingNeeded = std::max(0.0, m_inputTruePeak + (targetLufs - m_inputLufs) - limiterCeiling);
    return next;
}

double GainPlan::slopeTo(double outputLufs) const
{
    // Without an earlier write, the point where the limiter starts: up to
    // there the written loudness is the measured one plus the gain.
    const double freeGain = m_limiter.value_or(plainPeakCeiling()) - m_inputTruePeak;
    const auto [gain, lufs] = m_previous.value_or(std::pair(freeGain, m_inputLufs + freeGain));
    // Two near-equal gains would divide by almost zero, so the slope is taken as 1.
    if (std::fabs(m_gain - gain) < LoudnessGoals::smallestCorrection)
        return 1.0;
    // Example: a previous attempt (4 dB, -18) and a current one (6 dB, -16.8) give 1.2 / 2 = 0.6,
    // clamped to [flattestSlope, 1].
    return std::clamp((outputLufs - lufs) / (m_gain - gain), flattestSlope, 1.0);
}

double GainPlan::peakReductionDb() const
{
    if (!m_limiter)
        return 0.0;
    const double reduction = m_inputTruePeak + m_gain - *m_limiter;
    // Example: peak -2 plus gain 3 against a limit of -1 reports 2 dB.
    return reduction > noReduction ? reduction : 0.0;
}

QString GainPlan::filters(qint64 sampleRate) const
{
    return FilterChains::gainStage(m_gain, m_limiter, sampleRate);
}

void GainPlan::aimPastLimiter(const QList<float> &momentary, const QList<float> &framePeaks)
{
    // Only a limited plan under limitToTarget is raised to make up the limiter's loss.
    if (m_rule != DynamicsRule::limitToTarget || !m_limiter)
        return;
    // The loss grows with the gain, mostly more slowly than the gain: a few
    // rounds settle it. Where every block is limited it grows as fast, and
    // the aim stops at limiterAimCapDb (the correction takes over).
    constexpr int rounds = 12;
    constexpr double settled = 0.005;
    const double planned = m_gain;
    // Fixed-point search: gain = planned + min(cap, loss at gain). It stops once the gain moves
    // less than 0.005 dB, or after 12 rounds.
    for (int round = 0; round < rounds; ++round) {
        const double next = planned
            + std::min(limiterAimCapDb, limiterLossDb(momentary, framePeaks, m_gain, *m_limiter, limiterLossShare));
        const bool done = std::fabs(next - m_gain) < settled;
        m_gain = next;
        if (done)
            break;
    }
}

double GainPlan::limiterLossDb(const QList<float> &momentary, const QList<float> &framePeaks, double gainDb,
                               double ceilingDbtp, double share)
{
    // A 400 ms block spans four 100 ms frame peaks. The loss is applied only when both series
    // align one to one.
    constexpr qsizetype framesPerBlock = 4;
    if (momentary.isEmpty() || framePeaks.size() != momentary.size())
        return 0.0;
    QList<float> limited;
    limited.reserve(momentary.size());
    for (qsizetype n = 0; n < momentary.size(); ++n) {
        double kept = 0.0;
        // The first blocks have fewer than four frames and average over those they have.
        const qsizetype first = std::max<qsizetype>(0, n - framesPerBlock + 1);
        for (qsizetype f = first; f <= n; ++f) {
            const double reduction = std::max(0.0, double(framePeaks.at(f)) + gainDb - ceilingDbtp);
            // Only share of the peak reduction counts as lost energy. Example: with share 0.5, a 4
            // dB reduction keeps 10^-0.2, about 0.631; one such frame among four untouched ones
            // lowers the block by about 0.42 dB.
            kept += std::pow(10.0, -share * reduction / 10.0);
        }
        limited.append(float(momentary.at(n) + 10.0 * std::log10(kept / double(n - first + 1))));
    }
    // Both series are gated at the same gain, so the difference is the limiter's loss alone. No
    // gated value on either side means no loss.
    const std::optional<double> before = AlbumLoudness::gatedLoudness({momentary}, gainDb);
    const std::optional<double> after = AlbumLoudness::gatedLoudness({limited}, gainDb);
    if (!before || !after)
        return 0.0;
    return std::max(0.0, *before - *after);
}

double GainPlan::cappedGain(double lufs, double truePeak, double targetLufs, double ceilingDbtp)
{
    // Example: -20 LUFS with a -2 dBTP peak, a target of -16 and a ceiling of -1 gives min(4, 1) =
    // 1 dB.
    return std::min(targetLufs - lufs, ceilingDbtp - truePeak);
}

} // namespace Norvane
