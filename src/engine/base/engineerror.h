// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "loudnessresult.h"

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace Norvane {

// Why a file (or one ffmpeg run) failed, in words every layer shares: the
// front ends decide from the kind, show the message, and keep the log for
// whoever wants the details.
struct EngineError
{
    enum class Kind {
        cancelled,          // stopped by the user
        ffmpegMissing,      // ffmpeg (or ffprobe) could not be started
        ffmpegFailed,       // ffmpeg ended with a failure for another reason (a signal, ...)
        inputUnreadable,    // ffmpeg could not read the input
        noAudio,            // the input has no audio stream
        noEncoder,          // no encoder or container can write this output
        contentMismatch,    // the input holds more than its extension's container can keep
        measuringFailed,    // the input was read but gave no usable measurement
        outputRejected,     // the written file failed its check and was deleted
        diskFull,           // a write got ENOSPC
        outputNotWritable,  // the output could not be created or given its name
        correctionNotWritten, // a correction pass was needed but its result could not be written
    };

    Kind kind = Kind::ffmpegFailed;
    // One line for people: what went wrong and what to do.
    QString message;
    // How the ffmpeg run ended, when one did: its exit status, or the
    // signal that ended it (never both).
    std::optional<int> exitStatus;
    std::optional<int> signal;
    // ffmpeg's whole standard error of the failed run, for the details.
    QString log;
    // What a file that was written but not published reached, when its
    // figures are known (a correction that could not be written).
    std::optional<LoudnessResult> reached;
    // The input was measured and held nothing audible (a silent track).
    bool heardNothing = false;

    // The message of a kind from the text tables, with cause (one line of
    // ffmpeg's, or a path) after it when there is one.
    static EngineError make(Kind kind, const QString &cause = {});
    // An error of a kind with a message of its own.
    static EngineError withMessage(Kind kind, QString message)
    {
        EngineError error;
        error.kind = kind;
        error.message = std::move(message);
        return error;
    }
    // The text table key of a kind's message.
    static QString messageKey(Kind kind);
    // The same error as another kind (a run's failure seen by the step
    // that knows what it meant), keeping the run's status, signal and log.
    EngineError as(Kind newKind) const;

    // The line of an ffmpeg log that tells what went wrong: the last one
    // that is not progress, a banner or a closing remark, without the
    // "[muxer @ 0x…]" prefixes. Empty when there is none.
    static QString causeOf(const QString &log);
    // Whether the log reports a write that failed with ENOSPC.
    static bool reportsDiskFull(const QString &log);
};

// A value or an EngineError.
template <typename T>
class Outcome
{
public:
    Outcome(T value) : m_data(std::move(value)) {}
    Outcome(EngineError error) : m_data(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(m_data); }
    explicit operator bool() const { return ok(); }
    const T &value() const { return std::get<T>(m_data); }
    const EngineError &error() const { return std::get<EngineError>(m_data); }

private:
    std::variant<T, EngineError> m_data;
};

} // namespace Norvane
