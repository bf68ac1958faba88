// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "readerworker.h"
#include "readingcache.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Norvane {

// The reading workers of a process: one per read running at once (a batch
// reads one file per job slot, so as many as it has slots), each started
// on its first read and kept for the next. A worker that died is dropped;
// the next read starts another. A probe or a measuring read of a file the
// pool's ReadingCache holds unchanged is answered from it without a read;
// a read asked to keep its answer stores it there. Thread-safe.
class ReaderPool
{
public:
    // The worker's program: NORVANE_READER when set, else norvane-reader
    // in the resource folder (where a bundled ffmpeg is looked for too),
    // else beside this program, else on the search path.
    static QString defaultExecutable(const QString &resourceDir = {});

    // Each worker under the stall limit ffmpeg's runs have
    // (NORVANE_STALL_SECONDS, FFmpegRunner::Lookup).
    // Pools that share a cache answer each other's kept reads.
    explicit ReaderPool(QString executable = defaultExecutable(),
                        std::shared_ptr<ReadingCache> cache = std::make_shared<ReadingCache>());
    ~ReaderPool();

    // Workers started from now on run this much nicer than this process.
    void setNiceness(int niceness) { m_niceness = niceness; }

    ReaderPool(const ReaderPool &) = delete;
    ReaderPool &operator=(const ReaderPool &) = delete;

    // Whether a read's answer is kept for the next read of the same file.
    enum class Keep { no, yes };

    // ReaderWorker::read(), measure() and probe() on an idle worker; measure()
    // (of the streams named) and probe() answer from the cache where it
    // holds the file unchanged.
    Outcome<QList<ReadTrack>> read(const QByteArray &path, const RunControl *control,
                                   ReaderWorker::FramePeaks peaks = ReaderWorker::FramePeaks::taken);
    Outcome<QList<ReadTrack>> measure(const QByteArray &path, const QList<int> &streams, const RunControl *control,
                                      ReaderWorker::FramePeaks peaks = ReaderWorker::FramePeaks::taken,
                                      Keep keep = Keep::no);
    Outcome<MediaInfo> probe(const QByteArray &path, const RunControl *control, Keep keep = Keep::no);

    QString executable() const { return m_executable; }

    // Ends the idle workers (a worker reading now is kept and returns to
    // the pool when done): a batch calls it when it ends, so no worker
    // outlives the batch that started it.
    void closeIdle();

private:
    template<typename T>
    Outcome<T> withWorker(const std::function<Outcome<T>(ReaderWorker &)> &request);

    const QString m_executable;
    const std::chrono::milliseconds m_stallLimit;
    int m_niceness = 0;
    const std::shared_ptr<ReadingCache> m_cache;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<ReaderWorker>> m_idle;
};

} // namespace Norvane
