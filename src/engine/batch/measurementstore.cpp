// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "measurementstore.h"

#include "engine/plan/filterchains.h"
#include "engine/plan/gainplan.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>

#include <sys/stat.h>

namespace Norvane {
namespace MeasurementStore {

namespace {

constexpr char magic[] = "NVBLOCK1";
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_4;
const QByteArray suffix = QByteArrayLiteral(".blocks");

struct Identity
{
    qint64 size = 0;
    qint64 modifiedNs = 0;
};

std::optional<Identity> identityOf(const QByteArray &path)
{
    struct stat info;
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return Identity{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec)};
}

std::optional<Entry> read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QDataStream in(&file);
    in.setVersion(streamVersion);
    QByteArray head(sizeof magic - 1, '\0');
    if (in.readRawData(head.data(), int(head.size())) != head.size() || head != QByteArray(magic))
        return std::nullopt;
    Entry entry;
    in >> entry.input >> entry.size >> entry.modifiedNs >> entry.settings >> entry.seconds >> entry.integratedLufs
        >> entry.blocks >> entry.truePeaks >> entry.lossy;
    if (in.status() != QDataStream::Ok || !in.atEnd() || entry.truePeaks.isEmpty()
        || entry.truePeaks.size() != entry.lossy.size())
        return std::nullopt;
    return entry;
}

} // namespace

AlbumLoudness::File Entry::albumFile() const
{
    AlbumLoudness::File file;
    file.blocks = blocks;
    file.integratedLufs = integratedLufs;
    file.truePeakDbtp = -std::numeric_limits<double>::infinity();
    for (qsizetype t = 0; t < truePeaks.size(); ++t)
        file.truePeakDbtp = std::max(file.truePeakDbtp, truePeaks.at(t) + GainPlan::plainMargin(lossy.at(t)));
    return file;
}

QString settingsKey(const JobSettings &settings)
{
    QString key = QStringLiteral("scene=%1 target=%2 format=%3")
                      .arg(rawValue(settings.scene), QString::number(settings.targetLufs(), 'g', 17),
                           rawValue(settings.exportFormat));
    key += FilterChains::behaviourOf(settings.scene).optionsKey(settings);
    return key;
}

QByteArray fileNameFor(const QByteArray &absoluteInput)
{
    return QCryptographicHash::hash(absoluteInput, QCryptographicHash::Sha256).toHex().left(32) + suffix;
}

std::optional<Entry> entryFor(const FilePath &input, const JobSettings &settings,
                              const NormalizeJob::Measurement &measured)
{
    const std::optional<Identity> identity = identityOf(input.bytes());
    if (!identity || measured.tracks.isEmpty())
        return std::nullopt;
    const MeasuredInput &primary = measured.tracks.at(measured.primaryTrack);
    Entry entry;
    entry.input = LocalPath::absolute(input.bytes());
    entry.size = identity->size;
    entry.modifiedNs = identity->modifiedNs;
    entry.settings = settingsKey(settings);
    entry.seconds = primary.seconds;
    entry.integratedLufs = primary.integratedLufs;
    entry.blocks = primary.blockLoudness;
    for (qsizetype t = 0; t < measured.tracks.size(); ++t) {
        entry.truePeaks.append(measured.tracks.at(t).truePeak);
        entry.lossy.append(measured.lossy.value(t));
    }
    return entry;
}

std::optional<QString> store(const QByteArray &folder, const Entry &entry)
{
    const QString path = QFile::decodeName(LocalPath::join(folder, fileNameFor(entry.input)));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    QDataStream out(&file);
    out.setVersion(streamVersion);
    // Doubles on the wire: a float goes to a double and back unchanged.
    out.writeRawData(magic, int(sizeof magic - 1));
    out << entry.input << entry.size << entry.modifiedNs << entry.settings << entry.seconds << entry.integratedLufs
        << entry.blocks << entry.truePeaks << entry.lossy;
    if (out.status() != QDataStream::Ok || !file.commit())
        return file.errorString();
    return std::nullopt;
}

QList<Entry> load(const QByteArray &folder, const JobSettings &settings, QStringList *problems)
{
    QList<Entry> entries;
    const QString wanted = settingsKey(settings);
    const QDir dir(QFile::decodeName(folder));
    const QStringList names = dir.entryList({QStringLiteral("*.blocks")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        const QString shownStore = LocalPath::display(LocalPath::join(folder, QFile::encodeName(name)));
        const std::optional<Entry> entry = read(dir.filePath(name));
        if (!entry) {
            problems->append(QStringLiteral("stored measurement cannot be read: %1").arg(shownStore));
            continue;
        }
        const QString shownInput = LocalPath::display(entry->input);
        const std::optional<Identity> now = identityOf(entry->input);
        if (!now)
            problems->append(QStringLiteral("input of a stored measurement is gone: %1 (measured in %2)")
                                 .arg(shownInput, shownStore));
        else if (now->size != entry->size || now->modifiedNs != entry->modifiedNs)
            problems->append(
                QStringLiteral("input has changed since it was measured; measure it again: %1").arg(shownInput));
        else if (entry->settings != wanted)
            problems->append(QStringLiteral("measured with other settings (%1, this run: %2): %3")
                                 .arg(entry->settings, wanted, shownInput));
        else
            entries.append(*entry);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.input < b.input; });
    return entries;
}

} // namespace MeasurementStore
} // namespace Norvane
