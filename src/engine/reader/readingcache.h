// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "readerworker.h"

#include <QByteArray>
#include <QList>

#include <mutex>
#include <optional>
#include <vector>

namespace Norvane {

// What the reading workers read of files that have not changed since: the
// streams a probe found and each audio stream's figures, kept so that a
// file the window's intake read is not read again when its job starts. A
// file is the same while its device, inode, size, modification and change
// times are (a file written over in place changes its change time even
// where its modification time is set back). A read is kept only when the
// file was the same before and after it. Bounded; thread-safe.
class ReadingCache
{
public:
    struct Identity
    {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedNs = 0;
        qint64 changedNs = 0;
        bool operator==(const Identity &) const = default;
    };
    // The file path names now (a /proc/<pid>/fd/<n> name: the open file);
    // none when it cannot be asked or is no regular file.
    static std::optional<Identity> of(const QByteArray &path);

    std::optional<MediaInfo> probe(const Identity &file) const;
    void keepProbe(const Identity &file, const MediaInfo &media);
    // Every one of streams, in their order; none unless all are kept.
    std::optional<QList<ReadTrack>> tracks(const Identity &file, const QList<int> &streams) const;
    void keepTracks(const Identity &file, const QList<int> &streams, const QList<ReadTrack> &tracks);

    // The files, and the bytes of their series, kept at most; the oldest
    // file goes first.
    static constexpr size_t capacity = 512;
    static constexpr qint64 byteBudget = 64 * 1024 * 1024;

private:
    struct Entry
    {
        Identity file;
        std::optional<MediaInfo> media;
        QList<std::pair<int, ReadTrack>> tracks;
    };
    Entry &entryFor(const Identity &file);
    const Entry *find(const Identity &file) const;
    void trim();
    static qint64 bytesOf(const Entry &entry);

    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace Norvane
