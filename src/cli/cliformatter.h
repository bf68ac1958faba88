// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/engineerror.h"
#include "engine/batch/batchrunner.h"
#include "engine/plan/dialogueloudness.h"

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
    // The dialogue's figures, where the target is on the dialogue.
    std::optional<DialogueLoudness::Figures> dialogue;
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
    virtual QByteArray processed(const QByteArray &input, const FileOutcome &result) const = 0;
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

// Tab-separated text; names and messages escape control characters as
// `ls -b` does (\n, \t, \033, \\ ...), so that a line is one line, its
// columns stay apart and nothing reaches the terminal as a command.
class TextFormatter : public CliFormatter
{
public:
    QByteArray processed(const QByteArray &input, const FileOutcome &result) const override;
    QByteArray measured(const QByteArray &input, const Outcome<double> &loudness) const override;
    QByteArray refused(const QByteArray &input, const QString &message, bool measuring) const override;
    QByteArray notStarted(const QByteArray &input) const override;
    QByteArray checked(const QByteArray &input, const QString &delivery,
                       const Outcome<DeliveryCheck> &check) const override;

    // A message on one line: trailing space dropped, then escaped().
    static QString oneLine(QString text);
    // Bytes with backslash and control characters (C0, DEL and C1) escaped;
    // everything else, bytes that are not UTF-8 among it, kept.
    static QByteArray escaped(const QByteArray &bytes);
};

// One compact JSON object per file; paths whose bytes are not UTF-8 show
// U+FFFD and have their exact bytes beside them (inputBytes, outputBytes:
// base64); loudness figures are rounded to the hundredth, null when not
// finite; a stopped file's status is "stopped".
class JsonFormatter : public CliFormatter
{
public:
    QByteArray processed(const QByteArray &input, const FileOutcome &result) const override;
    QByteArray measured(const QByteArray &input, const Outcome<double> &loudness) const override;
    QByteArray refused(const QByteArray &input, const QString &message, bool measuring) const override;
    QByteArray notStarted(const QByteArray &input) const override;
    QByteArray checked(const QByteArray &input, const QString &delivery,
                       const Outcome<DeliveryCheck> &check) const override;
};

} // namespace Norvane
