// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decodedduration.h"

#include "loudnessresult.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace Norvane {
namespace DecodedDuration {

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

bool matches(double expectedSeconds, double actualSeconds)
{
    const double allowed = std::max(LoudnessGoals::durationToleranceSeconds,
                                    LoudnessGoals::durationToleranceRatio * std::fabs(expectedSeconds));
    // Both lengths are printed in hundredths of a second.
    return std::fabs(actualSeconds - expectedSeconds) <= allowed + 1e-6;
}

} // namespace DecodedDuration
} // namespace Norvane
