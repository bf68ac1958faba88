#pragma once

#include "engineerror.h"
#include "loudnormmeasurement.h"

#include <QString>

#include <optional>

namespace Norvane {

// The input as the measuring pass saw it through the scene's filters: the
// loudnorm report as printed, its loudness and true peak as numbers, and
// the length of the audio that came out of the chain.
struct MeasuredInput
{
    LoudnormMeasurement report;
    double integratedLufs = 0.0;
    double truePeak = 0.0;
    double seconds = 0.0;

    // Reads a measuring pass's standard error. Fails without a loudnorm
    // report or a readable loudness and true peak, without the length of
    // the audio, and for an input with nothing audible (loudnorm reports
    // -inf when no block passes its -70 LUFS gate).
    static Outcome<MeasuredInput> fromPass(const QString &errorText);
};

// How the processing pass brings a file to its target: loudnorm fed the
// measurement, or a plain gain in loudnorm's place; and after a written
// file missed its target, one more gain at the end of the chain.
class GainPlan
{
public:
    enum class Stage { loudnorm, plainGain };

    // loudnorm for an input it handles; a plain gain capped by the ceiling
    // for a short input (loudnorm's dynamic mode needs 3 s) and for values
    // that loudnorm's second pass refuses (a clipped input above 0 LUFS).
    static GainPlan forInput(const MeasuredInput &input, double targetLufs);

    // The plan for one more pass when the written file is more than the
    // tolerance away from the target and a gain brings it closer: all of
    // the gain when the true peak stays under the ceiling, else the part
    // the ceiling allows. No value when no gain worth a pass is left.
    std::optional<GainPlan> corrected(double outputLufs, double outputTruePeak, double targetLufs) const;

    Stage stage() const { return m_stage; }
    // In place of loudnorm (plainGain stage), dB.
    double plainGain() const { return m_plainGain; }
    // After loudnorm or the plain gain, dB.
    double correction() const { return m_correction; }

    // What follows the scene's chain: ",volume=<gain>dB" for a plain gain
    // or a correction, else nothing.
    QString gainFilters() const;

    // Whether loudnorm's second pass takes these values: measured_I and
    // measured_thresh in [-99, 0], measured_LRA in [0, 99], measured_TP and
    // offset in [-99, 99].
    static bool loudnormAccepts(const LoudnormMeasurement &report);
    // The gain that brings lufs to the target without lifting truePeak
    // above the ceiling (it may be a cut, for a peak already above it).
    static double cappedGain(double lufs, double truePeak, double targetLufs);

private:
    GainPlan(Stage stage, double plainGain, double correction)
        : m_stage(stage), m_plainGain(plainGain), m_correction(correction) {}

    Stage m_stage;
    double m_plainGain;
    double m_correction;
};

} // namespace Norvane
