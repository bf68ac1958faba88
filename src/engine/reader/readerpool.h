// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "readerworker.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Norvane {

// The reading workers of a process: one per read running at once (a batch
// reads one file per job slot, so as many as it has slots), each started
// on its first read and kept for the next. A worker that died is dropped;
// the next read starts another. Thread-safe.
class ReaderPool
{
public:
    // The worker's program: NORVANE_READER when set, else norvane-reader
    // in the resource folder (where a bundled ffmpeg is looked for too),
    // else beside this program, else on the search path.
    static QString defaultExecutable(const QString &resourceDir = {});

    // Each worker under the stall limit ffmpeg's runs have
    // (NORVANE_STALL_SECONDS, FFmpegRunner::Lookup).
    explicit ReaderPool(QString executable = defaultExecutable());
    ~ReaderPool();

    ReaderPool(const ReaderPool &) = delete;
    ReaderPool &operator=(const ReaderPool &) = delete;

    // ReaderWorker::read(), measure() and probe() on an idle worker.
    Outcome<QList<ReadTrack>> read(const QByteArray &path, const RunControl *control,
                                   ReaderWorker::FramePeaks peaks = ReaderWorker::FramePeaks::taken);
    Outcome<QList<ReadTrack>> measure(const QByteArray &path, const QList<int> &streams, const RunControl *control,
                                      ReaderWorker::FramePeaks peaks = ReaderWorker::FramePeaks::taken);
    Outcome<MediaInfo> probe(const QByteArray &path, const RunControl *control);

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
    std::mutex m_mutex;
    std::vector<std::unique_ptr<ReaderWorker>> m_idle;
};

} // namespace Norvane
