// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mediaanalysis.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace Norvane {

// Stores each value as given; nothing is checked here.
MediaAnalysis::MediaAnalysis(std::optional<qint64> sampleRate, std::optional<qint64> bitDepth,
                             std::optional<qint64> channels, QString format,
                             std::optional<double> integratedLufs, std::optional<double> truePeak)
    : m_sampleRate(sampleRate), m_bitDepth(bitDepth), m_channels(channels), m_format(std::move(format)),
      m_integratedLufs(integratedLufs), m_truePeak(truePeak)
{
}

// Keeps the stored true peak and replaces only the integrated loudness.
MediaAnalysis MediaAnalysis::withIntegratedLufs(std::optional<double> lufs) const
{
    return MediaAnalysis(m_sampleRate, m_bitDepth, m_channels, m_format, lufs, m_truePeak);
}

// Replaces both loudness fields. Passing no value clears a field.
MediaAnalysis MediaAnalysis::withLoudness(std::optional<double> lufs, std::optional<double> truePeak) const
{
    return MediaAnalysis(m_sampleRate, m_bitDepth, m_channels, m_format, lufs, truePeak);
}

MediaAnalysis MediaAnalysis::withChannels(std::optional<qint64> channels) const
{
    return MediaAnalysis(m_sampleRate, m_bitDepth, channels, m_format, m_integratedLufs, m_truePeak);
}

// Absent optionals write no key. "format" is always written, even when empty.
QJsonObject MediaAnalysis::toJson() const
{
    QJsonObject object;
    if (m_sampleRate)
        object.insert(QStringLiteral("sampleRate"), *m_sampleRate);
    if (m_bitDepth)
        object.insert(QStringLiteral("bitDepth"), *m_bitDepth);
    if (m_channels)
        object.insert(QStringLiteral("channels"), *m_channels);
    object.insert(QStringLiteral("format"), m_format);
    // JSON has no infinities; a silent file measures -inf, which has no
    // serialised form and is left out like an empty field.
    if (m_integratedLufs && std::isfinite(*m_integratedLufs))
        object.insert(QStringLiteral("integratedLufs"), *m_integratedLufs);
    if (m_truePeak && std::isfinite(*m_truePeak))
        object.insert(QStringLiteral("truePeak"), *m_truePeak);
    return object;
}

// Unlike toJson(), a non-finite loudness is kept here.
QVariantMap MediaAnalysis::toVariantMap() const
{
    QVariantMap map;
    if (m_sampleRate)
        map.insert(QStringLiteral("sampleRate"), *m_sampleRate);
    if (m_bitDepth)
        map.insert(QStringLiteral("bitDepth"), *m_bitDepth);
    if (m_channels)
        map.insert(QStringLiteral("channels"), *m_channels);
    map.insert(QStringLiteral("format"), m_format);
    if (m_integratedLufs)
        map.insert(QStringLiteral("integratedLufs"), *m_integratedLufs);
    if (m_truePeak)
        map.insert(QStringLiteral("truePeak"), *m_truePeak);
    return map;
}

// Example: a sample rate of 48000 and format "wav" give {"sampleRate":48000,"format":"wav"}. Keys
// that toJson() left out are skipped, so a non-finite loudness is absent here too.
QByteArray MediaAnalysis::toJsonText() const
{
    // QJsonObject sorts its keys; write them in field order instead.
    static const char *const order[] = {"sampleRate", "bitDepth", "channels", "format", "integratedLufs", "truePeak"};
    const QJsonObject object = toJson();
    QByteArray text = "{";
    for (const char *key : order) {
        const QJsonValue value = object.value(QLatin1StringView(key));
        if (value.isUndefined())
            continue;
        // A comma goes before every key but the first, since text is just "{" until then.
        if (text.size() > 1)
            text += ',';
        // A one-element array is the simplest way to have Qt encode a value.
        const QByteArray encoded = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        // The encoded array is "[value]"; dropping its first and last byte leaves the value's own
        // JSON. The keys are plain ASCII and need no escaping.
        text += '"' + QByteArray(key) + "\":" + encoded.mid(1, encoded.size() - 2);
    }
    return text + '}';
}

namespace {

// Absent or null gives empty; a value of another type is an error.
bool readInteger(const QJsonObject &object, const QString &key, std::optional<qint64> *out, QString *error)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    const double number = value.toDouble();
    // Accepts only a JSON number with no fraction and a magnitude of at most 9e15. That is below
    // 2^53, so each accepted value is an exact whole double that fits qint64. So 44100 passes,
    // while 44100.5 and "44100" fail.
    if (!value.isDouble() || number != std::trunc(number) || std::abs(number) > 9.0e15) {
        if (error)
            *error = QStringLiteral("MediaAnalysis: \"%1\" must be an integer").arg(key);
        return false;
    }
    *out = qint64(number);
    return true;
}

// Any JSON number is taken, with no range check.
bool readDouble(const QJsonObject &object, const QString &key, std::optional<double> *out, QString *error)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isDouble()) {
        if (error)
            *error = QStringLiteral("MediaAnalysis: \"%1\" must be a number").arg(key);
        return false;
    }
    *out = value.toDouble();
    return true;
}

} // namespace

// "format" is checked first. The other fields are read in order, and the first failure stops the
// read with that field's error.
std::optional<MediaAnalysis> MediaAnalysis::fromJson(const QJsonObject &object, QString *error)
{
    const QJsonValue format = object.value(QStringLiteral("format"));
    if (!format.isString()) {
        if (error)
            *error = QStringLiteral("MediaAnalysis: \"format\" is required and must be a string");
        return std::nullopt;
    }
    std::optional<qint64> sampleRate, bitDepth, channels;
    std::optional<double> lufs, peak;
    if (!readInteger(object, QStringLiteral("sampleRate"), &sampleRate, error)
        || !readInteger(object, QStringLiteral("bitDepth"), &bitDepth, error)
        || !readInteger(object, QStringLiteral("channels"), &channels, error)
        || !readDouble(object, QStringLiteral("integratedLufs"), &lufs, error)
        || !readDouble(object, QStringLiteral("truePeak"), &peak, error))
        return std::nullopt;
    return MediaAnalysis(sampleRate, bitDepth, channels, format.toString(), lufs, peak);
}

} // namespace Norvane
