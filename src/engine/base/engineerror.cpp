// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engineerror.h"

#include "model/l10n.h"

#include <QRegularExpression>
#include <QStringList>

namespace Norvane {

namespace {

// A cause longer than this is cut: a message stays one readable line.
constexpr qsizetype causeMaxLength = 200;

// Lines of an ffmpeg log that never tell why it failed.
bool isNoise(const QString &line)
{
    // The list is built once. Entries are matched as prefixes of the trimmed line after its
    // bracket tags are removed, so "lib" drops every line that starts with lib, such as the
    // banner's library lines.
    static const QStringList prefixes{
        QStringLiteral("size="),       QStringLiteral("frame="),        QStringLiteral("video:"),
        QStringLiteral("Press [q]"),   QStringLiteral("Input #"),       QStringLiteral("Output #"),
        QStringLiteral("Stream mapping"), QStringLiteral("Stream #"),   QStringLiteral("Metadata:"),
        QStringLiteral("Duration:"),   QStringLiteral("Conversion failed"), QStringLiteral("Exiting normally"),
        QStringLiteral("Exiting with exit code"), QStringLiteral("ffmpeg version"), QStringLiteral("built with"),
        QStringLiteral("configuration:"), QStringLiteral("lib"),       QStringLiteral("Side data:"),
        QStringLiteral("Chapter #"),   QStringLiteral("encoder "),      QStringLiteral("{"),
        QStringLiteral("}"),           QStringLiteral("\""),
    };
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const QString &p) { return line.startsWith(p); });
}

} // namespace

QString EngineError::messageKey(Kind kind)
{
    // Every Kind has a case and there is no default. A kind added without a case can then be
    // caught by a compiler switch warning, and the final return covers any value outside the enum.
    switch (kind) {
    case Kind::cancelled:
        return QStringLiteral("Error_Cancelled");
    case Kind::ffmpegMissing:
        return QStringLiteral("Error_FFmpegMissing");
    case Kind::ffmpegFailed:
        return QStringLiteral("Error_FFmpegFailed");
    case Kind::inputUnreadable:
        return QStringLiteral("Error_InputUnreadable");
    case Kind::noAudio:
        return QStringLiteral("Error_NoAudio");
    case Kind::noEncoder:
        return QStringLiteral("Error_NoEncoder");
    case Kind::contentMismatch:
        return QStringLiteral("Error_ContentMismatch");
    case Kind::measuringFailed:
        return QStringLiteral("Error_MeasureFailed");
    case Kind::outputRejected:
        return QStringLiteral("Error_OutputRejected");
    case Kind::diskFull:
        return QStringLiteral("Error_DiskFull");
    case Kind::outputNotWritable:
        return QStringLiteral("Error_OutputNotWritten");
    case Kind::correctionNotWritten:
        return QStringLiteral("Error_CorrectionNotWritten");
    }
    return {};
}

EngineError EngineError::make(Kind kind, const QString &cause)
{
    // The texts mark where the cause goes with "{cause}" (no printf
    // placeholder: a cause is text, never formatted); a text without the
    // mark gets the cause at its end.
    QString text = L10n::t(messageKey(kind));
    // simplified() turns newlines and runs of whitespace into single spaces, so a multi-line cause
    // becomes one line.
    QString oneLine = cause.simplified();
    if (oneLine.size() > causeMaxLength)
        oneLine = oneLine.first(causeMaxLength - 1) + QChar(0x2026);
    const QString mark = QStringLiteral("{cause}");
    // With no cause, the mark is removed together with its parentheses, ASCII or full-width, and
    // then any bare mark, so no empty "()" is left behind.
    if (oneLine.isEmpty()) {
        text.remove(QStringLiteral(" ({cause})"));
        text.remove(QStringLiteral("（{cause}）"));
        text.remove(mark);
    } else if (text.contains(mark)) {
        text.replace(mark, oneLine);
    } else {
        text += QStringLiteral(" (") + oneLine + u')';
    }
    EngineError error;
    error.kind = kind;
    // A second simplified() closes the double spaces left where the mark was removed.
    error.message = text.simplified();
    return error;
}

EngineError EngineError::as(Kind newKind) const
{
    // A run ended by a signal gets "signal 9"-style text as its cause instead of a log line. Only
    // the status, signal and log are copied; reached and heardNothing keep their defaults.
    EngineError error = make(newKind, signal ? QStringLiteral("signal %1").arg(*signal) : causeOf(log));
    error.exitStatus = exitStatus;
    error.signal = signal;
    error.log = log;
    return error;
}

QString EngineError::causeOf(const QString &log)
{
    // "[mp3 @ 0x55d0c8] ", "[aist#0:0/pcm_s16le @ 0x…] ", "[out#0/wav @ 0x…] "
    static const QRegularExpression prefix(QStringLiteral(R"(^(\[[^\]]*\]\s*)+)"));
    // The log is split on CR and LF separately, so progress updates ending in \r become lines of
    // their own, and empty pieces are dropped.
    const QStringList lines = log.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        QString line = it->trimmed();
        // Removes one or more leading bracket tags: "[out#0/wav @ 0x1] Error opening output"
        // becomes "Error opening output".
        line.remove(prefix);
        line = line.trimmed();
        // The indentation test uses the untrimmed line, so indented detail lines are skipped even
        // when their text would pass.
        if (line.isEmpty() || isNoise(line) || it->startsWith(u' '))
            continue;
        return line;
    }
    return {};
}

// This is a plain substring test, so the phrase counts wherever it appears in the log.
bool EngineError::reportsDiskFull(const QString &log)
{
    // ffmpeg prints strerror(ENOSPC) of the write that failed.
    return log.contains(QStringLiteral("No space left on device"));
}

} // namespace Norvane
