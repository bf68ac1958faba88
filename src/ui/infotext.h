// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "model/mediaanalysis.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace Norvane {

// The number formats of the file list, with C printf semantics.
class InfoText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The true peak no export is pushed above, dBTP.
    Q_PROPERTY(double truePeakCeiling READ truePeakCeiling CONSTANT)

public:
    using QObject::QObject;

    // "-23.0 LUFS": one decimal, rounded.
    static QString loudness(double lufs);
    // "48.0 kHz · 24 bit · Stereo · WAV": rate, bit depth (or the compressed
    // note for AAC-family containers), channels and the stored format.
    static QString fileInfo(const MediaAnalysis &analysis);

    Q_INVOKABLE QString loudnessText(double lufs) const { return loudness(lufs); }
    // Takes an item's analysis as QML sees it (a map of the present keys);
    // empty for anything that is not an analysis.
    Q_INVOKABLE QString fileInfoText(const QVariant &analysis) const;

    // "-1.2 dBTP" and "20.9 dB": one decimal, rounded.
    static QString truePeak(double dbtp);
    static QString decibels(double db);
    Q_INVOKABLE QString truePeakText(double dbtp) const { return truePeak(dbtp); }
    Q_INVOKABLE QString decibelText(double db) const { return decibels(db); }
    double truePeakCeiling() const;
};

} // namespace Norvane
