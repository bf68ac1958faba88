// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "readingcache.h"

#include <algorithm>

#include <sys/stat.h>

namespace Norvane {

std::optional<ReadingCache::Identity> ReadingCache::of(const QByteArray &path)
{
    struct stat info = {};
    // stat follows symbolic links, so the identity is the one of the file the path leads to; a
    // failing call or anything but a regular file (a directory, a FIFO, a device) gives no
    // identity, and nothing can be cached for it.
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // Seconds and nanoseconds become one count of nanoseconds, so two stamps compare as single
    // numbers: 2 s and 5 ns give 2000000005.
    const auto ns = [](const timespec &t) { return qint64(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return Identity{quint64(info.st_dev), quint64(info.st_ino), qint64(info.st_size), ns(info.st_mtim),
                    ns(info.st_ctim)};
}

const ReadingCache::Entry *ReadingCache::find(const Identity &file) const
{
    for (const Entry &entry : m_entries) {
        if (entry.file == file)
            return &entry;
    }
    return nullptr;
}

ReadingCache::Entry &ReadingCache::entryFor(const Identity &file)
{
    // A linear scan; with at most capacity entries, this stays short.
    for (Entry &entry : m_entries) {
        if (entry.file == file)
            return entry;
    }
    // The same file under an older identity can never be asked for again.
    std::erase_if(m_entries, [&file](const Entry &entry) {
        return entry.file.device == file.device && entry.file.inode == file.inode;
    });
    // Entries are only ever appended and lookups do not move them, so the front is the entry
    // created first, and it goes when the cache is full.
    if (m_entries.size() >= capacity)
        m_entries.erase(m_entries.begin());
    // A new entry holds neither probe nor tracks until the caller fills one in under the same
    // lock.
    m_entries.push_back(Entry{file, std::nullopt, {}});
    return m_entries.back();
}

qint64 ReadingCache::bytesOf(const Entry &entry)
{
    qint64 bytes = 0;
    // Only the three float series are counted; the fixed fields and the layout string are left out
    // of the budget.
    for (const auto &[stream, track] : entry.tracks)
        bytes += qint64(sizeof(float)) * (track.momentary.size() + track.shortTerm.size() + track.framePeaks.size());
    return bytes;
}

// Drops the oldest files until the series kept fit the budget; the newest
// file stays whatever its size.
void ReadingCache::trim()
{
    qint64 total = 0;
    for (const Entry &entry : m_entries)
        total += bytesOf(entry);
    // The second condition keeps at least the last entry, even when its series alone exceed
    // byteBudget.
    while (total > byteBudget && m_entries.size() > 1) {
        total -= bytesOf(m_entries.front());
        m_entries.erase(m_entries.begin());
    }
}

std::optional<MediaInfo> ReadingCache::probe(const Identity &file) const
{
    const std::lock_guard lock(m_mutex);
    const Entry *entry = find(file);
    return entry ? entry->media : std::nullopt;
}

void ReadingCache::keepProbe(const Identity &file, const MediaInfo &media)
{
    const std::lock_guard lock(m_mutex);
    entryFor(file).media = media;
}

std::optional<QList<ReadTrack>> ReadingCache::tracks(const Identity &file, const QList<int> &streams) const
{
    const std::lock_guard lock(m_mutex);
    const Entry *entry = find(file);
    // An empty list of streams gives no value, so an empty request never counts as a hit.
    if (!entry || streams.isEmpty())
        return std::nullopt;
    QList<ReadTrack> found;
    for (const int stream : streams) {
        const auto kept = std::find_if(entry->tracks.cbegin(), entry->tracks.cend(),
                                       [stream](const std::pair<int, ReadTrack> &t) { return t.first == stream; });
        // One stream that is not kept makes the whole answer none; a partial set is never
        // returned.
        if (kept == entry->tracks.cend())
            return std::nullopt;
        found.append(kept->second);
    }
    return found;
}

void ReadingCache::keepTracks(const Identity &file, const QList<int> &streams, const QList<ReadTrack> &tracks)
{
    // Lists that do not pair up are ignored, before the lock is taken.
    if (streams.size() != tracks.size())
        return;
    const std::lock_guard lock(m_mutex);
    Entry &entry = entryFor(file);
    for (qsizetype n = 0; n < streams.size(); ++n) {
        const int stream = streams.at(n);
        // Any earlier figures of the same stream are removed before the new ones are appended, so
        // each stream number appears once in an entry.
        entry.tracks.removeIf([stream](const std::pair<int, ReadTrack> &t) { return t.first == stream; });
        entry.tracks.append({stream, tracks.at(n)});
    }
    // Only keepTracks trims; keepProbe adds no series, so it cannot push the total over the
    // budget.
    trim();
}

} // namespace Norvane
