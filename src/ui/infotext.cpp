// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "infotext.h"

#include "engine/base/loudnessresult.h"
#include "model/l10n.h"

#include <QJSValue>
#include <QJsonObject>

namespace Norvane {

QString InfoText::loudness(double lufs)
{
    // "%.1f" rounds to one decimal: -23.04 gives "-23.0 LUFS".
    return QString::asprintf("%.1f LUFS", lufs);
}

QString InfoText::fileInfo(const MediaAnalysis &analysis)
{
    const auto rate = analysis.sampleRate();
    // The rate in Hz over 1000 with one decimal: 44100 gives "44.1" and 48000 "48.0"; without a
    // rate the part is "-".
    const QString ratePart = rate ? QString::asprintf("%.1f", double(*rate) / 1000.0) : QStringLiteral("-");

    QString bitPart;
    if (const auto bits = analysis.bitDepth()) {
        bitPart = QString::number(*bits) + u' ' + L10n::t(QStringLiteral("FileInfo_Bit"));
    } else {
        // Lossy codecs have no bit depth; anything else names what is not known.
        static const QStringList compressed = {
            QStringLiteral("M4A"), QStringLiteral("MP4"),  QStringLiteral("MOV"), QStringLiteral("AAC"),
            QStringLiteral("MP3"), QStringLiteral("OGG"),  QStringLiteral("OPUS"), QStringLiteral("WMA"),
            QStringLiteral("WEBM"), QStringLiteral("3GP"), QStringLiteral("3G2")};
        // The format is compared upper-cased, so "mp3" matches too; a format outside the list with
        // no bit depth is reported as unknown.
        bitPart = compressed.contains(analysis.format().toUpper())
                      ? L10n::t(QStringLiteral("FileInfo_Compressed"))
                      : L10n::t(QStringLiteral("FileInfo_BitDepthUnknown"));
    }

    QString channelPart;
    if (const auto channels = analysis.channels()) {
        // Counts above two are shown as a bare number, such as "6".
        if (*channels == 1)
            channelPart = L10n::t(QStringLiteral("FileInfo_Mono"));
        else if (*channels == 2)
            channelPart = L10n::t(QStringLiteral("FileInfo_Stereo"));
        else
            channelPart = QString::number(*channels);
    } else {
        channelPart = QStringLiteral("-");
    }

    const QString dot = QStringLiteral(" · ");
    return ratePart + QStringLiteral(" kHz") + dot + bitPart + dot + channelPart + dot + analysis.format();
}

QString InfoText::fileInfoText(const QVariant &analysis) const
{
    QVariant value = analysis;
    // QML may pass a JavaScript object wrapped in a QJSValue; converting it to a variant turns it
    // into the map the next check accepts.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    // Anything that is not a map (null, a string, a list) gives an empty string.
    if (value.metaType().id() != QMetaType::QVariantMap)
        return {};
    // fromJson may refuse the map, and then the text is empty as well.
    const auto decoded = MediaAnalysis::fromJson(QJsonObject::fromVariantMap(value.toMap()));
    return decoded ? fileInfo(*decoded) : QString();
}

QString InfoText::truePeak(double dbtp)
{
    return QString::asprintf("%.1f dBTP", dbtp);
}

QString InfoText::decibels(double db)
{
    return QString::asprintf("%.1f dB", db);
}

double InfoText::truePeakCeiling() const
{
    // The LoudnessGoals constant, exposed so QML reads it from the same place as the C++ code.
    return LoudnessGoals::truePeakCeiling;
}

} // namespace Norvane
