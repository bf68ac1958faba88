#pragma once

#include "loudnormmeasurement.h"
#include "model/jobsettings.h"

#include <QString>

#include <optional>

namespace Norvane {

// The scenes' ffmpeg audio filter graphs, in the measuring form (loudnorm
// reporting JSON) and the processing form (loudnorm fed the measurement).
class FilterChains
{
public:
    static constexpr double speechTargetLufs = JobSettings::speechTargetLufs;
    static constexpr double classicalTargetLufs = JobSettings::classicalTargetLufs;

    // The impulse responses are looked up in resourceDir.
    explicit FilterChains(QString resourceDir);

    // Shortest round-trip decimal form, always with a decimal point.
    static QString formatNumber(double value);

    static QString loudnormStr(double target, double lra, bool measureOnly,
                               const std::optional<LoudnormMeasurement> &measurement);
    static QString buildSpeechFilterChain(bool measureOnly,
                                          const std::optional<LoudnormMeasurement> &measurement);
    QString buildClassicalFilterChain(bool addSpace, ReverbRoomType roomType, ReverbAmount reverbAmount,
                                      std::optional<qint64> sampleRate, bool measureOnly,
                                      const std::optional<LoudnormMeasurement> &measurement) const;
    static QString buildCustomFilterChain(const CustomOptions &options, bool measureOnly,
                                          const std::optional<LoudnormMeasurement> &measurement);

    // A path as the value of a filter option inside a filter graph: escaped
    // for the option parser, then for the graph parser, so that blanks,
    // quotes, colons, commas, semicolons, brackets and backslashes survive.
    static QString escapeFilterGraphValue(const QString &value);

    static QString impulseResponseName(ReverbRoomType roomType);
    static QString mixWeights(ReverbAmount amount);
    QString impulseResponsePath(ReverbRoomType roomType) const;

private:
    QString m_resourceDir;
};

} // namespace Norvane
