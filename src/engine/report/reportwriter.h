// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/fileoutcome.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace Norvane {

struct JobSettings;

// A batch's report: one row per input, in the given order.
struct ReportBatch
{
    QDateTime date;
    QString settings; // one human line: scene, target, format
    QList<FileOutcome> entries;

    // The report of a run with these settings (measuring: one that only
    // checked files against a delivery target): its settings line, and every
    // row's target where the row does not know it.
    static ReportBatch of(const JobSettings &settings, bool measuring, QList<FileOutcome> outcomes);
    // The settings line: scene, target (or delivery target and ceiling),
    // format.
    static QString settingsLine(const JobSettings &settings, bool measuring);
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
};

} // namespace Norvane
