// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the engine's media tests share: Debian's ffmpeg and ffprobe, a
// folder of inputs a test case generates once, and what a test reads back
// from a file with ffmpeg, apart from the engine.

#include "testmedia.h"

#include <QByteArrayList>
#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace Norvane::Test {

inline const QString systemFfmpeg = QStringLiteral("/usr/bin/ffmpeg");
inline const QString systemFfprobe = QStringLiteral("/usr/bin/ffprobe");

// Inputs written by ffmpeg into one temporary folder, which lives as long
// as the test object.
class GeneratedInputs
{
public:
    bool isValid() const { return m_dir.isValid(); }
    QString folder() const { return m_dir.path(); }
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    // ffmpeg -v error -y ARGUMENTS <path of name>; ffmpeg's log fails the
    // test when it does not succeed.
    void generate(const QString &name, const QStringList &arguments) const
    {
        bool ok = false;
        const QByteArray log = runTool(systemFfmpeg, QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                                                 QStringLiteral("-y")}
                                                         + arguments + QStringList{path(name)},
                                       &ok);
        QVERIFY2(ok, log.constData());
    }

private:
    QTemporaryDir m_dir;
};

// The first group of pattern's last match in text as a number (inf and
// -inf as such; 0 when nothing matches).
inline double lastNumber(const QString &text, const QString &pattern)
{
    QString last;
    for (auto it = QRegularExpression(pattern, QRegularExpression::MultilineOption).globalMatch(text); it.hasNext();)
        last = it.next().captured(1);
    if (last.endsWith(QStringLiteral("inf")))
        return last.startsWith(u'-') ? -qInf() : qInf();
    return last.toDouble();
}

// The packets of a file's moving pictures (attached covers left out),
// copied out by ffmpeg, one line each: with their times, or only their
// size and hash, for a container that moves every stream by the same few
// milliseconds (Matroska starts the video later when Opus's encoder delay
// starts the audio early).
enum class PacketTimes { kept, ignored };
inline QByteArray videoDigest(const QString &path, PacketTimes times)
{
    QByteArrayList packets;
    const QByteArray text =
        runTool(systemFfmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                               QStringLiteral("-map"), QStringLiteral("0:V"), QStringLiteral("-c"), QStringLiteral("copy"),
                               QStringLiteral("-f"), QStringLiteral("framemd5"), QStringLiteral("-")});
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split(',');
        if (times == PacketTimes::kept)
            packets += line;
        else if (fields.size() == 6)
            packets += fields.at(4).trimmed() + ' ' + fields.at(5).trimmed();
    }
    return packets.join('\n');
}

} // namespace Norvane::Test
