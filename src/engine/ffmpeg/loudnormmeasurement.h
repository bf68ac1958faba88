// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include <optional>

namespace Norvane {

// The five values of a loudnorm measuring pass, kept as the report's text so
// that they go back into the second pass unchanged.
struct LoudnormMeasurement
{
    QString inputI;
    QString inputTP;
    QString inputLRA;
    QString inputThresh;
    QString targetOffset;

    // Used whenever the report is missing or unreadable.
    static LoudnormMeasurement fallback();

    // Reads the JSON report at the end of ffmpeg's standard error: from the
    // first '{' to the last '}'. Each member falls back on its own.
    static LoudnormMeasurement fromReport(const QString &errorText);
    // The same, but no value when the text holds no report object at all.
    static std::optional<LoudnormMeasurement> findReport(const QString &errorText);

    // The whole text as a C-locale floating-point number (no leading blank,
    // nothing after it); no value otherwise.
    static std::optional<double> parseLufs(const QString &text);
};

} // namespace Norvane
