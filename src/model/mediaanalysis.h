// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace Norvane {

// What is known about one input file: its basic audio properties, read at
// intake, and its integrated loudness once measured. Immutable: a change
// means a new record.
class MediaAnalysis
{
public:
    MediaAnalysis(std::optional<qint64> sampleRate, std::optional<qint64> bitDepth,
                  std::optional<qint64> channels, QString format,
                  std::optional<double> integratedLufs, std::optional<double> truePeak);

    std::optional<qint64> sampleRate() const { return m_sampleRate; }
    std::optional<qint64> bitDepth() const { return m_bitDepth; }
    std::optional<qint64> channels() const { return m_channels; }
    QString format() const { return m_format; }
    std::optional<double> integratedLufs() const { return m_integratedLufs; }
    std::optional<double> truePeak() const { return m_truePeak; }

    // A copy with the measured loudness set and everything else unchanged.
    MediaAnalysis withIntegratedLufs(std::optional<double> lufs) const;
    // The same with the true peak (dBTP) too.
    MediaAnalysis withLoudness(std::optional<double> lufs, std::optional<double> truePeak) const;
    // The same with another channel count.
    MediaAnalysis withChannels(std::optional<qint64> channels) const;

    // Keyed form: optional fields write a key only when present; "format"
    // is required when reading; unknown keys are ignored.
    QJsonObject toJson() const;
    // The same object as compact JSON text with its keys in field order.
    QByteArray toJsonText() const;
    static std::optional<MediaAnalysis> fromJson(const QJsonObject &object, QString *error = nullptr);

    // The keyed form as a map, for QML (absent fields have no key; unlike
    // JSON, a measured -inf is kept).
    QVariantMap toVariantMap() const;

private:
    std::optional<qint64> m_sampleRate;
    std::optional<qint64> m_bitDepth;
    std::optional<qint64> m_channels;
    QString m_format;
    std::optional<double> m_integratedLufs;
    std::optional<double> m_truePeak;
};

} // namespace Norvane
