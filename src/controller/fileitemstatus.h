// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/localpath.h"

#include <QString>

namespace Norvane {

// Where an item stands in a processing run. done carries the written
// output's path, failed the message to show; a file whose run was stopped is
// failed with the cancel message, marked as stopped.
class FileItemStatus
{
public:
    enum class Case { pending, processing, done, failed };

    static FileItemStatus pending() { return FileItemStatus(Case::pending, {}, {}); }
    static FileItemStatus processing() { return FileItemStatus(Case::processing, {}, {}); }
    static FileItemStatus done(const FilePath &output) { return FileItemStatus(Case::done, output, {}); }
    // log: ffmpeg's whole log of the run that failed, when one did.
    static FileItemStatus failed(const QString &message, const QString &log = {})
    {
        FileItemStatus status(Case::failed, {}, message);
        status.m_log = log;
        return status;
    }
    static FileItemStatus stopped(const QString &message)
    {
        FileItemStatus status(Case::failed, {}, message);
        status.m_stopped = true;
        return status;
    }

    Case kind() const { return m_case; }
    // The output of a done status; empty otherwise.
    FilePath outputPath() const { return m_output; }
    // The message of a failed status; empty otherwise.
    QString message() const { return m_message; }
    // A failed status that a stop of the run caused.
    bool isStopped() const { return m_stopped; }
    // ffmpeg's log of the failed run; empty when none ran or it said nothing.
    QString log() const { return m_log; }

    // "pending", "processing", "done" or "failed", as QML sees it.
    QString caseName() const;

private:
    FileItemStatus(Case c, FilePath output, QString message)
        : m_case(c), m_output(std::move(output)), m_message(std::move(message)) {}

    Case m_case;
    FilePath m_output;
    QString m_message;
    QString m_log;
    bool m_stopped = false;
};

} // namespace Norvane
