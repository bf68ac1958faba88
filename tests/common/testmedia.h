// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Short inputs made by the real ffmpeg at test time.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

namespace Norvane::Test {

// Runs a tool to its end (two minutes at most) and returns what it printed on
// both channels; *ok tells whether it exited normally with status 0.
inline QByteArray runTool(const QString &program, const QStringList &arguments, bool *ok = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (ok)
        *ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAll();
}

// A file's integrated loudness (LUFS) and true peak (dBTP) read by ffmpeg's
// own meter, apart from the engine's measurement; -inf where nothing was
// heard, NaN where the meter printed no summary.
struct MeterReading
{
    double integratedLufs = qQNaN();
    double truePeakDbtp = qQNaN();
};
inline MeterReading meterReading(const QString &path)
{
    const QString text = QString::fromUtf8(
        runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                                           QStringLiteral("-i"), path, QStringLiteral("-vn"), QStringLiteral("-af"),
                                           QStringLiteral("ebur128=peak=true"), QStringLiteral("-f"),
                                           QStringLiteral("null"), QStringLiteral("-")}));
    const auto value = [&text](const QString &pattern) {
        QString last;
        for (auto it = QRegularExpression(pattern).globalMatch(text); it.hasNext();)
            last = it.next().captured(1);
        return last.isEmpty() ? qQNaN() : last == u"-inf" ? -qInf() : last.toDouble();
    };
    return {value(QStringLiteral("I:\\s+(-?[0-9.]+|-inf) LUFS")), value(QStringLiteral("Peak:\\s+(-?[0-9.]+|-inf) dBFS"))};
}

// Runs ffmpeg with a lavfi sine source of the given length and the output
// options; returns whether the file was written.
inline bool makeTone(const QString &path, double seconds, const QStringList &outputOptions = {})
{
    QProcess ffmpeg;
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("sine=frequency=1000:sample_rate=48000:duration=%1").arg(seconds)};
    args << outputOptions << path;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        qWarning("ffmpeg failed: %s", ffmpeg.readAllStandardError().constData());
        return false;
    }
    return QFile::exists(path);
}

// Bytes that no reader takes for audio.
inline bool makeGarbage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes(4096, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7919 + 13) % 251);
    return file.write(bytes) == bytes.size();
}

inline QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The command line of process directory procDir (/proc/<pid>), when it
// names marker or has a file open whose path holds it (children read their
// input through a descriptor, /proc/self/fd/N, not by its name); empty
// otherwise.
inline QByteArray commandLineTouching(const QString &procDir, const QByteArray &marker)
{
    QFile cmdline(procDir + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return {};
    const QByteArray args = cmdline.readAll();
    if (args.contains(marker))
        return args;
    const QDir fds(procDir + QStringLiteral("/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (QFile::encodeName(QFile::symLinkTarget(fds.filePath(fd))).contains(marker))
            return args;
    }
    return {};
}

} // namespace Norvane::Test

// Processes this test has started and not yet reaped.
inline QStringList childProcesses()
{
    QStringList pids;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (children.open(QIODevice::ReadOnly))
            pids << QString::fromLatin1(children.readAll()).split(u' ', Qt::SkipEmptyParts);
    }
    return pids;
}

// Those of childProcesses() that run the program named (its /proc comm, as
// "ffmpeg"); each run also has a guard, a copy of this process.
inline QStringList childProcessesRunning(const QString &program)
{
    QStringList running;
    for (const QString &pid : childProcesses()) {
        QFile comm(QStringLiteral("/proc/") + pid + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && QString::fromUtf8(comm.readAll()).trimmed() == program)
            running << pid;
    }
    return running;
}
