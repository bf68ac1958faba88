/*
 * Turns a measuring pass's standard error into a MeasuredInput, rejecting reports with no loudnorm
 * block, an unreadable loudness or peak, nothing audible, or no known length. GainPlan then picks
 * the processing stage for that input: loudnorm fed the report, or a plain gain capped by the
 * true-peak ceiling. After the written file is measured, corrected adds any further gain that is
 * needed, and gainFilters renders the plan's gain as a volume filter for the end of the chain.
 * Each correction adds to the correction already in the plan.
 */
#include "gainplan.h"

#include "decodedduration.h"
#include "loudnessresult.h"
#include "model/l10n.h"

#include <algorithm>
#include <cmath>

namespace Norvane {

namespace {

// Quieter than anything loudnorm takes as measured_I: nothing audible.
constexpr double quietestLufs = -99.0;

// Every rejection has kind measuringFailed, and the key selects the localised message.
EngineError rejected(const QString &key)
{
    // Silent, or the measuring pass told too little about the input.
    EngineError error;
    error.kind = EngineError::Kind::measuringFailed;
    error.message = L10n::t(key);
    return error;
}

// False for text that does not parse; NaN also fails both comparisons.
bool within(const QString &text, double low, double high)
{
    const std::optional<double> value = LoudnormMeasurement::parseLufs(text);
    return value && *value >= low && *value <= high;
}

} // namespace

Outcome<MeasuredInput> MeasuredInput::fromPass(const QString &errorText)
{
    // The report follows loudnorm's own log prefix; starting there keeps a
    // brace in an echoed file name from spoiling it.
    const qsizetype prefix = errorText.lastIndexOf(QStringLiteral("[Parsed_loudnorm"));
    const std::optional<LoudnormMeasurement> report =
        LoudnormMeasurement::findReport(prefix < 0 ? errorText : errorText.sliced(prefix));
    // A missing report and an unreadable loudness or peak share one message.
    if (!report)
        return rejected(QStringLiteral("Error_NoLoudnessReport"));
    const std::optional<double> lufs = LoudnormMeasurement::parseLufs(report->inputI);
    const std::optional<double> peak = LoudnormMeasurement::parseLufs(report->inputTP);
    if (!lufs || !peak || std::isnan(*lufs) || std::isnan(*peak))
        return rejected(QStringLiteral("Error_NoLoudnessReport"));
    // loudnorm's -inf, or anything below -99, means nothing audible.
    if (!std::isfinite(*lufs) || *lufs < quietestLufs || !std::isfinite(*peak))
        return rejected(QStringLiteral("Error_NoAudibleAudio"));
    // The length is read from the same standard error, from the decoded audio's stats.
    const std::optional<double> seconds = DecodedDuration::fromStats(errorText);
    if (!seconds || *seconds <= 0.0)
        return rejected(QStringLiteral("Error_InputLengthUnknown"));
    MeasuredInput input;
    input.report = *report;
    input.integratedLufs = *lufs;
    input.truePeak = *peak;
    input.seconds = *seconds;
    return input;
}

// Example: a two-second input, or a report outside loudnorm's ranges, gets plainGain with the
// capped gain; a longer input with an accepted report gets loudnorm and no gain.
GainPlan GainPlan::forInput(const MeasuredInput &input, double targetLufs)
{
    if (input.seconds < LoudnessGoals::shortInputSeconds || !loudnormAccepts(input.report))
        return GainPlan(Stage::plainGain, cappedGain(input.integratedLufs, input.truePeak, targetLufs), 0.0);
    return GainPlan(Stage::loudnorm, 0.0, 0.0);
}

// Example: target -16 and output -17.5 miss by 1.5 dB; with the peak 0.8 dB under the ceiling,
// only 0.8 is added. A cut for a file that is too loud is never capped, and anything under
// smallestCorrection is dropped.
std::optional<GainPlan> GainPlan::corrected(double outputLufs, double outputTruePeak, double targetLufs) const
{
    const double missing = targetLufs - outputLufs;
    if (std::fabs(missing) <= LoudnessGoals::tolerance)
        return std::nullopt;
    double gain = missing;
    if (gain > 0.0)
        gain = std::min(gain, std::max(0.0, LoudnessGoals::truePeakCeiling - outputTruePeak));
    if (std::fabs(gain) < LoudnessGoals::smallestCorrection)
        return std::nullopt;
    return GainPlan(m_stage, m_plainGain, m_correction + gain);
}

QString GainPlan::gainFilters() const
{
    // Example: a plain gain of 4.2 with a correction of -0.5 renders as ",volume=3.70dB"; a
    // plainGain plan still emits ",volume=0.00dB" when the total is zero.
    const double gain = m_stage == Stage::plainGain ? m_plainGain + m_correction : m_correction;
    if (m_stage == Stage::loudnorm && gain == 0.0)
        return {};
    return QStringLiteral(",volume=") + QString::number(gain, 'f', 2) + QStringLiteral("dB");
}

bool GainPlan::loudnormAccepts(const LoudnormMeasurement &report)
{
    return within(report.inputI, -99.0, 0.0) && within(report.inputTP, -99.0, 99.0)
        && within(report.inputLRA, 0.0, 99.0) && within(report.inputThresh, -99.0, 0.0)
        && within(report.targetOffset, -99.0, 99.0);
}

// Example: lufs -20 and target -16 ask for 4 dB, but with the peak 2.5 dB under the ceiling the
// result is 2.5.
double GainPlan::cappedGain(double lufs, double truePeak, double targetLufs)
{
    return std::min(targetLufs - lufs, LoudnessGoals::truePeakCeiling - truePeak);
}

} // namespace Norvane
