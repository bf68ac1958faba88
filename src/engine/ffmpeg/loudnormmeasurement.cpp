// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "loudnormmeasurement.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocale>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace Norvane {

namespace {

QString member(const QJsonObject &report, QLatin1StringView key, const QString &fallback)
{
    // Every JSON type becomes text. A number such as -23.5 becomes "-23.5" in its shortest form, a
    // boolean becomes "1" or "0", and null, arrays, objects or a missing key give that member's
    // fallback.
    const QJsonValue value = report.value(key);
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QJsonValue::Null:
    case QJsonValue::Array:
    case QJsonValue::Object:
    case QJsonValue::Undefined:
        return fallback;
    }
    // The switch names every enumerator, so this return is reached only for a type value outside
    // them.
    return fallback;
}

} // namespace

LoudnormMeasurement LoudnormMeasurement::fallback()
{
    return {QStringLiteral("-70.0"), QStringLiteral("-70.0"), QStringLiteral("0.0"),
            QStringLiteral("-80.0"), QStringLiteral("0.0")};
}

LoudnormMeasurement LoudnormMeasurement::fromReport(const QString &errorText)
{
    return findReport(errorText).value_or(fallback());
}

std::optional<LoudnormMeasurement> LoudnormMeasurement::findReport(const QString &errorText)
{
    const LoudnormMeasurement defaults = fallback();
    // Log lines before the first '{' and after the last '}' are ignored. A text whose only '}'
    // comes before its first '{' holds no report.
    const qsizetype open = errorText.indexOf(u'{');
    const qsizetype close = errorText.lastIndexOf(u'}');
    if (open < 0 || close < 0 || close < open)
        return std::nullopt;
    QJsonParseError error;
    // A slice that does not parse, or that parses to something other than an object, gives no
    // value; fromReport then uses fallback() for all five members.
    const QJsonDocument document =
        QJsonDocument::fromJson(errorText.sliced(open, close - open + 1).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject report = document.object();
    return LoudnormMeasurement{member(report, QLatin1StringView("input_i"), defaults.inputI),
                               member(report, QLatin1StringView("input_tp"), defaults.inputTP),
                               member(report, QLatin1StringView("input_lra"), defaults.inputLRA),
                               member(report, QLatin1StringView("input_thresh"), defaults.inputThresh),
                               member(report, QLatin1StringView("target_offset"), defaults.targetOffset)};
}

std::optional<double> LoudnormMeasurement::parseLufs(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Leading blanks are rejected here because strtod would skip them silently; empty text is
    // rejected too.
    if (bytes.isEmpty() || std::isspace(static_cast<unsigned char>(bytes.front())))
        return std::nullopt;
    // strtod follows LC_NUMERIC, which the application may have changed.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char *end = nullptr;
    const double value = ::strtod_l(bytes.constData(), &end, cLocale);
    // Anything after the number fails the whole parse. Example: "-23.5" gives -23.5, while "-23.5
    // LUFS" gives no value.
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

} // namespace Norvane
