// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/batchrunner.h"
#include "engine/engineerror.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace Norvane {

// A file checked as it is against a delivery target (--measure --delivery).
struct DeliveryCheck
{
    DeliveryTarget target;
    DeliveryVerdict verdict;
    double integratedLufs = 0.0;
    double truePeak = 0.0;
    std::optional<double> maxShortTermLufs;
};

// Turns what happened to one file into the line norvane-cli prints for it:
// plain text (tab-separated, the input as the bytes given) or one JSON
// object. No I/O, so every line can be checked without running anything.
class CliFormatter
{
public:
    virtual ~CliFormatter() = default;

    static std::unique_ptr<CliFormatter> create(bool json);

    // A file the batch processed, failed or skipped.
    virtual QByteArray processed(const QByteArray &input, const BatchRunner::Result &result) const = 0;
    // A file measured with --measure: its integrated loudness, or why not.
    virtual QByteArray measured(const QByteArray &input, const Outcome<double> &loudness) const = 0;
    // A file refused before anything ran (not a regular file, a name too
    // long); measuring says whether the run only measures.
    virtual QByteArray refused(const QByteArray &input, const QString &message, bool measuring) const = 0;
    // A file that never started because the run was stopped.
    virtual QByteArray notStarted(const QByteArray &input) const = 0;
    // A file checked with --measure --delivery: its verdict and figures, or
    // why it could not be measured.
    virtual QByteArray checked(const QByteArray &input, const QString &delivery,
                               const Outcome<DeliveryCheck> &check) const = 0;
};

// A verdict on one line: the target's name, pass or fail, and why.
QString verdictText(const QString &delivery, const DeliveryVerdict &verdict);

// Tab-separated text; a message's line breaks are written as \n.
class TextFormatter : public CliFormatter
{
public:
    QByteArray processed(const QByteArray &input, const BatchRunner::Result &result) const override;
    QByteArray measured(const QByteArray &input, const Outcome<double> &loudness) const override;
    QByteArray refused(const QByteArray &input, const QString &message, bool measuring) const override;
    QByteArray notStarted(const QByteArray &input) const override;
    QByteArray checked(const QByteArray &input, const QString &delivery,
                       const Outcome<DeliveryCheck> &check) const override;

    // A message on one line: trailing space dropped, \, CR and LF escaped.
    static QString oneLine(QString text);
};

// One compact JSON object per file; paths whose bytes are not UTF-8 show
// U+FFFD, loudness figures that are not finite are null.
class JsonFormatter : public CliFormatter
{
public:
    QByteArray processed(const QByteArray &input, const BatchRunner::Result &result) const override;
    QByteArray measured(const QByteArray &input, const Outcome<double> &loudness) const override;
    QByteArray refused(const QByteArray &input, const QString &message, bool measuring) const override;
    QByteArray notStarted(const QByteArray &input) const override;
    QByteArray checked(const QByteArray &input, const QString &delivery,
                       const Outcome<DeliveryCheck> &check) const override;
};

} // namespace Norvane
