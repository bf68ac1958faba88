// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decodedduration.h"

#include "engine/base/loudnessresult.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace Norvane {
namespace DecodedDuration {

// Reads audio lengths out of ffmpeg's standard-error text and checks them against an expected
// length. fromStats takes the last progress time, ofOutput divides one output's encoded sample
// count by its header's rate, and matches compares a length within tolerance.
QString zeroStartFilter()
{
    return QStringLiteral("asetpts=PTS-STARTPTS");
}

std::optional<double> fromStats(const QString &errorText)
{
    // Progress lines end in '\r' and the last one in '\n'; the last match
    // is the final report. ffmpeg writes "-" before a negative time.
    static const QRegularExpression time(
        QStringLiteral(R"(time=\s*(-?)(\d+):(\d{2}):(\d{2}(?:\.\d+)?)(?![\d.:]))"));
    // Matching is anchored at the last "time=", so a final "time=N/A" gives no value rather than
    // an earlier line's time. Example: "time=00:01:02.50" gives 0·3600 + 1·60 + 2.50 = 62.5 s.
    const qsizetype last = errorText.lastIndexOf(QStringLiteral("time="));
    if (last < 0)
        return std::nullopt;
    const QRegularExpressionMatch match = time.match(errorText, last, QRegularExpression::NormalMatch,
                                                     QRegularExpression::AnchorAtOffsetMatchOption);
    if (!match.hasMatch())
        return std::nullopt;
    const double seconds = match.captured(2).toDouble() * 3600.0 + match.captured(3).toDouble() * 60.0
        + match.captured(4).toDouble();
    return match.captured(1).isEmpty() ? seconds : -seconds;
}

std::optional<double> ofOutput(const QString &errorText, int output)
{
    const QString number = QString::number(output);
    // The header pattern lazily skips the indented lines after "Output #N, " up to that output's
    // first stream, and only then takes the Hz. Example: 308700 samples at 44100 Hz is 7 s.
    const QRegularExpression header(QStringLiteral(R"(^Output #%1, .*\n(?:[ \t].*\n)*?\s*Stream #%1:0\S*: Audio: [^\n]*?, ([0-9]+) Hz)")
                                        .arg(number),
                                    QRegularExpression::MultilineOption);
    const QRegularExpression samples(
        QStringLiteral(R"(^\s*Output stream #%1:0 \(audio\): [0-9]+ frames encoded \(([0-9]+) samples\))").arg(number),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch rate = header.match(errorText);
    const QRegularExpressionMatch count = samples.match(errorText);
    if (!rate.hasMatch() || !count.hasMatch())
        return std::nullopt;
    const double hertz = rate.captured(1).toDouble();
    if (hertz <= 0.0)
        return std::nullopt;
    return count.captured(1).toDouble() / hertz;
}

bool matches(double expectedSeconds, double actualSeconds)
{
    // With the header's 0.1 s and 1 %, 5 s allows 0.1 s and 60 s allows 0.6 s. The 1e-6 lets a
    // difference of exactly the tolerance pass despite rounding.
    const double allowed = std::max(LoudnessGoals::durationToleranceSeconds,
                                    LoudnessGoals::durationToleranceRatio * std::fabs(expectedSeconds));
    // Both lengths are printed in hundredths of a second.
    return std::fabs(actualSeconds - expectedSeconds) <= allowed + 1e-6;
}

} // namespace DecodedDuration
} // namespace Norvane
