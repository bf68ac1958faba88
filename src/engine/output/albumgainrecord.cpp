// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "albumgainrecord.h"

#include "recordfile.h"

#include <QByteArrayList>

namespace Norvane {
namespace AlbumGainRecord {

namespace {

const QByteArray recordName = QByteArrayLiteral(".norvane-album-gains");

} // namespace

QString gainText(double gainDb)
{
    return QString::number(gainDb, 'f', 2);
}

std::optional<QString> recordedGain(const FilePath &output)
{
    const QByteArray content = RecordFile::read(LocalPath::join(output.folder().bytes(), recordName));
    // Names are percent-encoded, so neither a tab nor a newline in one
    // splits a line.
    const QByteArray wanted = output.fileName().toPercentEncoding();
    std::optional<QString> gain;
    for (const QByteArray &line : content.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0 && line.sliced(tab + 1) == wanted)
            gain = QString::fromLatin1(line.first(tab));
    }
    return gain;
}

std::optional<QString> record(const FilePath &output, double gainDb)
{
    return RecordFile::append(LocalPath::join(output.folder().bytes(), recordName),
                              gainText(gainDb).toLatin1() + '\t' + output.fileName().toPercentEncoding() + '\n');
}

} // namespace AlbumGainRecord
} // namespace Norvane
