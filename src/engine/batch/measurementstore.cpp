// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "measurementstore.h"

#include "engine/plan/filterchains.h"
#include "engine/plan/gainplan.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane {
namespace MeasurementStore {

namespace {

// The second form adds a SHA-256 over everything before it, so that a file
// damaged on the shared folder is refused instead of giving a wrong gain.
// Files of the first form carry none: they are refused too (measured again
// they cost one pass), as nothing tells a damaged one from a sound one.
constexpr char magic[] = "NVBLOCK2";
// The old header is recognised only so that such a file gets its own reason for being refused.
constexpr char oldMagic[] = "NVBLOCK1";
// sizeof includes the literal's terminating NUL, so one is taken off: the header is 8 bytes.
constexpr qsizetype magicSize = sizeof magic - 1;
// SHA-256 digest length in bytes.
constexpr qsizetype checksumSize = 32;
// Far more than the blocks of a day's audio (864,000 floats as doubles).
constexpr qint64 largestStored = qint64(64) << 20;
// The version is fixed for both store and read, so the encoding does not follow the Qt version in
// use.
constexpr QDataStream::Version streamVersion = QDataStream::Qt_6_4;
// load lists only names with this ending. The temporary names in replaceFile lack it, so a
// half-written file is never read.
const QByteArray suffix = QByteArrayLiteral(".blocks");

// A stored entry is used only while both the input's size and modification time still match these.
struct Identity
{
    qint64 size = 0;
    qint64 modifiedNs = 0;
};

// stat follows links. Anything that is not a regular file, or cannot be stat'ed, has no identity.
// Example: 2 s and 5 ns gives 2,000,000,005.
std::optional<Identity> identityOf(const QByteArray &path)
{
    struct stat info;
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return Identity{qint64(info.st_size), qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec)};
}

QString errnoText()
{
    // errno is read at the call, so this must come before any other call that could change it.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The whole of a stored file, read without following a link in its place
// and without waiting on a pipe: anything but a plain file is refused.
std::optional<QByteArray> readPlainFile(const QByteArray &path, QString *why)
{
    // O_NOFOLLOW makes opening a link fail with ELOOP. O_NONBLOCK keeps the open from waiting on a
    // FIFO writer.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        *why = errno == ELOOP ? QStringLiteral("a symbolic link, not followed") : errnoText();
        return std::nullopt;
    }
    const auto closing = qScopeGuard([fd] { ::close(fd); });
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *why = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    // The fstat size is checked first. The loop checks again as content grows, because the file
    // can grow while being read.
    if (info.st_size > largestStored) {
        *why = QStringLiteral("too large to be a stored measurement");
        return std::nullopt;
    }
    QByteArray content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A read interrupted by a signal is retried rather than treated as an error.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *why = errnoText();
            return std::nullopt;
        }
        if (n == 0)
            break;
        content.append(buffer, qsizetype(n));
        if (content.size() > largestStored) {
            *why = QStringLiteral("too large to be a stored measurement");
            return std::nullopt;
        }
    }
    return content;
}

std::optional<Entry> read(const QByteArray &path, QString *why)
{
    const std::optional<QByteArray> content = readPlainFile(path, why);
    if (!content)
        return std::nullopt;
    // This is tested before the length and header check, so an older file gets its own reason
    // instead of "not a stored measurement".
    if (content->startsWith(oldMagic)) {
        *why = QStringLiteral("written by an older version without a checksum");
        return std::nullopt;
    }
    if (content->size() < magicSize + checksumSize || !content->startsWith(magic)) {
        *why = QStringLiteral("not a stored measurement");
        return std::nullopt;
    }
    // The hashed body includes the header, matching what store hashes.
    const QByteArray body = content->first(content->size() - checksumSize);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != content->last(checksumSize)) {
        *why = QStringLiteral("damaged (its checksum does not match)");
        return std::nullopt;
    }
    QDataStream in(body.sliced(magicSize));
    in.setVersion(streamVersion);
    Entry entry;
    in >> entry.input >> entry.size >> entry.modifiedNs >> entry.settings >> entry.seconds >> entry.integratedLufs
        >> entry.blocks >> entry.truePeaks >> entry.lossy;
    // atEnd refuses trailing bytes. truePeaks and lossy must pair one to one because albumFile
    // indexes lossy by the truePeaks index.
    if (in.status() != QDataStream::Ok || !in.atEnd() || entry.truePeaks.isEmpty()
        || entry.truePeaks.size() != entry.lossy.size()) {
        *why = QStringLiteral("malformed");
        return std::nullopt;
    }
    return entry;
}

// Writes content into folder under name as a whole file or not at all: into
// a new file of a random name (created, never opened through a link), then
// renamed over the name, which replaces whatever stands there (a link too)
// instead of writing through it.
std::optional<QString> replaceFile(const QByteArray &folder, const QByteArray &name, const QByteArray &content)
{
    // mkostemp replaces the XXXXXX. The temporary file sits in the target folder so the rename
    // stays within one file system.
    QByteArray temporary = LocalPath::join(folder, QByteArrayLiteral(".norvane-blocks-XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return errnoText();
    // The guard unlinks the temporary on every failing return and is dismissed only after the
    // rename succeeds.
    auto removing = qScopeGuard([&] { ::unlink(temporary.constData()); });
    // mkostemp creates the file readable by its owner only, so it is widened to let others read
    // the shared folder.
    bool ok = ::fchmod(fd, 0644) == 0;
    // Short writes advance at. A write of 0 bytes or an error other than EINTR stops the loop with
    // ok false.
    for (qsizetype at = 0; ok && at < content.size();) {
        const ssize_t n = ::write(fd, content.constData() + at, size_t(content.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        at += std::max<ssize_t>(n, 0);
    }
    // fsync comes before the rename, so the name never points at content that is not yet on disk.
    ok = ok && ::fsync(fd) == 0;
    // The error text is taken before close, which may overwrite errno.
    const QString error = ok ? QString() : errnoText();
    if (::close(fd) != 0 && ok)
        return errnoText();
    if (!ok)
        return error;
    if (::rename(temporary.constData(), LocalPath::join(folder, name).constData()) != 0)
        return errnoText();
    removing.dismiss();
    return std::nullopt;
}

} // namespace

AlbumLoudness::File Entry::albumFile() const
{
    AlbumLoudness::File file;
    file.blocks = blocks;
    file.integratedLufs = integratedLufs;
    // Starting at minus infinity lets the first track's value win. read refuses an empty
    // truePeaks.
    file.truePeakDbtp = -std::numeric_limits<double>::infinity();
    for (qsizetype t = 0; t < truePeaks.size(); ++t)
        file.truePeakDbtp = std::max(file.truePeakDbtp, truePeaks.at(t) + GainPlan::plainMargin(lossy.at(t)));
    return file;
}

QString settingsKey(const JobSettings &settings)
{
    // 17 significant digits keep distinct target doubles from printing alike. The scene's own
    // options key follows.
    QString key = QStringLiteral("scene=%1 target=%2 format=%3")
                      .arg(rawValue(settings.scene), QString::number(settings.targetLufs(), 'g', 17),
                           rawValue(settings.exportFormat));
    key += FilterChains::behaviourOf(settings.scene).optionsKey(settings);
    return key;
}

QByteArray fileNameFor(const QByteArray &absoluteInput)
{
    // 32 hex digits, 128 bits of the path's hash, are kept. The same absolute input always maps to
    // one name, so storing again replaces its entry.
    return QCryptographicHash::hash(absoluteInput, QCryptographicHash::Sha256).toHex().left(32) + suffix;
}

std::optional<Entry> entryFor(const FilePath &input, const JobSettings &settings,
                              const NormalizeJob::Measurement &measured)
{
    const std::optional<Identity> identity = identityOf(input.bytes());
    // An input that cannot be stat'ed or has no tracks gives no entry.
    if (!identity || measured.tracks.isEmpty())
        return std::nullopt;
    // Duration, loudness and blocks come from the primary track only, while peaks and the lossy
    // flag come from every track.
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
        // value() gives false where lossy is shorter than tracks.
        entry.lossy.append(measured.lossy.value(t));
    }
    return entry;
}

std::optional<QString> store(const QByteArray &folder, const Entry &entry)
{
    QByteArray content(magic, magicSize);
    {
        // Append mode puts the fields after the header already in content.
        QDataStream out(&content, QIODevice::WriteOnly | QIODevice::Append);
        out.setVersion(streamVersion);
        // Doubles on the wire: a float goes to a double and back unchanged.
        out << entry.input << entry.size << entry.modifiedNs << entry.settings << entry.seconds << entry.integratedLufs
            << entry.blocks << entry.truePeaks << entry.lossy;
        if (out.status() != QDataStream::Ok)
            return QStringLiteral("cannot encode the measurement");
    }
    // The digest covers the header and every field, and it goes last, where read expects it.
    content += QCryptographicHash::hash(content, QCryptographicHash::Sha256);
    return replaceFile(folder, fileNameFor(entry.input), content);
}

// problems must not be null. Every refused or unusable file adds a line to it and is left out of
// the result.
QList<Entry> load(const QByteArray &folder, const JobSettings &settings, QStringList *problems)
{
    QList<Entry> entries;
    const QString wanted = settingsKey(settings);
    const QDir dir(QFile::decodeName(folder));
    // Hidden files are listed too. QDir::Name sorts by stored name, which is a hash, so the order
    // is fixed again below.
    const QStringList names = dir.entryList({QStringLiteral("*.blocks")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        const QString shownStore = LocalPath::display(LocalPath::join(folder, QFile::encodeName(name)));
        QString why;
        const std::optional<Entry> entry = read(LocalPath::join(folder, QFile::encodeName(name)), &why);
        if (!entry) {
            problems->append(QStringLiteral("stored measurement cannot be read (%1): %2").arg(why, shownStore));
            continue;
        }
        const QString shownInput = LocalPath::display(entry->input);
        // A gone input, a changed input and other settings are told apart, in that order, so each
        // problem names its cause.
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
    // Entries are sorted by input path, so the result does not depend on the hashed file names or
    // the listing order.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.input < b.input; });
    return entries;
}

} // namespace MeasurementStore
} // namespace Norvane
