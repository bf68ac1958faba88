// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/loudnesscurve.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace Norvane {

struct LoudnessResult;

// What a batch did to one input, as a report shows it. Figures are unknown
// (no value) where the file never got that far.
struct ReportEntry
{
    enum class Status { done, failed, skipped, stopped, notStarted };

    QString input; // display form of the input's path
    Status status = Status::notStarted;
    QString output; // display form of the written file; empty when none
    std::optional<double> targetLufs;
    std::optional<double> inputLufs;
    std::optional<double> inputLra;
    std::optional<double> inputTruePeak;
    std::optional<double> outputLufs;
    std::optional<double> outputLra;
    std::optional<double> outputTruePeak;
    std::optional<double> gainDb;
    std::optional<double> peakReductionDb;
    // What the scene's filters, the levellers and the limiter did to the
    // loudness (LU), and the voice leveller's lowest and highest gain around
    // the plain gain (dB), where there is one.
    std::optional<double> sceneDb;
    std::optional<double> levellerDb;
    std::optional<double> limiterDb;
    std::optional<double> levelMinDb;
    std::optional<double> levelMaxDb;
    // The voice leveller's gain over time, dB; empty without one.
    LoudnessCurve levelCurve;
    // The run's true-peak ceiling, dBTP.
    double ceilingDbtp = -1.0;
    // The delivery target's name and the file's verdict against it (no
    // value: none given); the loudest short-term loudness it was judged on.
    QString delivery;
    std::optional<bool> deliveryPass;
    QString deliveryReason;
    std::optional<double> maxShortTermLufs;
    QString message; // why a file failed or was skipped; a note otherwise
    LoudnessCurve before;
    LoudnessCurve after;

    // Takes the figures and curves of what a file reached; a file whose
    // damaged samples were silenced gets that note where it has no message.
    void setLoudness(const LoudnessResult &loudness);
};

struct ReportBatch
{
    QDateTime date;
    QString settings; // one human line: scene, target, format
    QList<ReportEntry> entries;
};

// Writes a batch's report as one self-contained HTML page or as CSV, chosen
// by the file's extension. The page loads nothing: its style and plots are
// inline, and its content-security policy forbids any fetch.
class ReportWriter
{
public:
    enum class Format { html, csv };

    struct Result
    {
        // The path written; it differs from the one asked for when that
        // name was taken (a report never replaces a file).
        QByteArray path;
        // The extension is neither .html/.htm nor .csv: nothing was written.
        bool refused = false;
        // Why nothing was written, for people.
        QString error;

        bool written() const { return !path.isEmpty(); }
    };

    // The format a path asks for, by its extension (any case).
    static std::optional<Format> formatOf(const QByteArray &path);

    static QByteArray html(const ReportBatch &batch);
    // RFC 4180: CRLF line ends, fields quoted where needed, UTF-8. A text
    // field that a spreadsheet would take for a formula (starting with =, +,
    // -, @, tab or CR) is quoted and gets a leading apostrophe.
    static QByteArray csv(const ReportBatch &batch);

    // Writes through a temporary file in the target's folder, published under
    // the path or, when that exists, under name_1.ext, name_2.ext, ...
    static Result write(const QByteArray &path, const ReportBatch &batch);

    // The CSV status word of a status.
    static QString statusWord(ReportEntry::Status status);
};

} // namespace Norvane
