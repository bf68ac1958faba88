// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "readerpool.h"

#include "engine/ffmpeg/ffmpegrunner.h"
#include "model/l10n.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Norvane {

namespace {

const QString programName = QStringLiteral("norvane-reader");

} // namespace

// The first source that applies wins. NORVANE_READER is used without checking that it exists. The
// resource-folder copy only has to exist. The copy beside the running program (its folder found
// through /proc/self/exe) has to be executable. When nothing is found, the bare name comes back,
// so the failure shows up later, when a worker is started.
QString ReaderPool::defaultExecutable(const QString &resourceDir)
{
    const QString set = qEnvironmentVariable("NORVANE_READER");
    if (!set.isEmpty())
        return set;
    if (!resourceDir.isEmpty() && QFileInfo::exists(QDir(resourceDir).filePath(programName)))
        return QDir(resourceDir).filePath(programName);
    const QString beside =
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).dir().filePath(programName);
    if (QFileInfo(beside).isExecutable())
        return beside;
    const QString found = QStandardPaths::findExecutable(programName);
    return found.isEmpty() ? programName : found;
}

// The stall limit is read from the environment once, here, so later changes to
// NORVANE_STALL_SECONDS do not reach this pool's workers.
ReaderPool::ReaderPool(QString executable, std::shared_ptr<ReadingCache> cache)
    : m_executable(std::move(executable))
    , m_stallLimit(FFmpegRunner::Lookup::fromEnvironment().stallLimit)
    , m_cache(std::move(cache))
{
}

ReaderPool::~ReaderPool() = default;

template<typename T>
Outcome<T> ReaderPool::withWorker(const std::function<Outcome<T>(ReaderWorker &)> &request)
{
    // An idle worker is taken from the back under the lock, and the request then runs outside it.
    // Reads running at once therefore each hold their own worker and never wait on one another.
    std::unique_ptr<ReaderWorker> worker;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            worker = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    // A new worker takes the niceness set at this moment; its process starts only on its first
    // exchange.
    if (!worker)
        worker = std::make_unique<ReaderWorker>(m_executable, m_stallLimit, m_niceness);
    Outcome<T> result = request(*worker);
    // On this path the worker is not put back: it is destroyed when the function returns.
    if (!result && result.error().kind == EngineError::Kind::ffmpegMissing) {
        // Named as a missing ffmpeg is: with the variable that chose it.
        const bool chosen = !qEnvironmentVariable("NORVANE_READER").isEmpty();
        QString message = L10n::t(chosen ? QStringLiteral("Error_ReaderOverrideMissing")
                                         : QStringLiteral("Error_ReaderMissing"));
        message.replace(QStringLiteral("{cause}"), result.error().message);
        return EngineError::withMessage(EngineError::Kind::ffmpegMissing, message);
    }
    // isRunning() reaps a worker whose process has ended, so only a live worker returns to the
    // idle list and a dead one is dropped.
    if (worker->isRunning()) {
        const std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(worker));
    }
    return result;
}

Outcome<QList<ReadTrack>> ReaderPool::read(const QByteArray &path, const RunControl *control,
                                           ReaderWorker::FramePeaks peaks)
{
    return withWorker<QList<ReadTrack>>([&](ReaderWorker &worker) { return worker.read(path, control, peaks); });
}

// A read is kept only when the file was the same before it and after it,
// so that what is kept is of the file as it is now.
Outcome<QList<ReadTrack>> ReaderPool::measure(const QByteArray &path, const QList<int> &streams,
                                              const RunControl *control, ReaderWorker::FramePeaks peaks, Keep keep)
{
    // A kept read holds the frame peaks, which a read that leaves them
    // ignores; a read without them is not kept.
    const std::optional<ReadingCache::Identity> before = ReadingCache::of(path);
    // The identity is taken before the read, so a file that changes during the read cannot match
    // it afterwards.
    if (before) {
        if (std::optional<QList<ReadTrack>> kept = m_cache->tracks(*before, streams))
            return *kept;
    }
    Outcome<QList<ReadTrack>> read = withWorker<QList<ReadTrack>>(
        [&](ReaderWorker &worker) { return worker.measure(path, streams, control, peaks); });
    // All four conditions must hold before anything is stored. With a stream list [1, 3], the
    // stored tracks can only answer a later measure() of [1, 3] on the same identity.
    if (read && keep == Keep::yes && peaks == ReaderWorker::FramePeaks::taken && before
        && ReadingCache::of(path) == before)
        m_cache->keepTracks(*before, streams, read.value());
    return read;
}

Outcome<MediaInfo> ReaderPool::probe(const QByteArray &path, const RunControl *control, Keep keep)
{
    const std::optional<ReadingCache::Identity> before = ReadingCache::of(path);
    if (before) {
        if (std::optional<MediaInfo> kept = m_cache->probe(*before))
            return *kept;
    }
    Outcome<MediaInfo> probed = withWorker<MediaInfo>([&](ReaderWorker &worker) { return worker.probe(path, control); });
    if (probed && keep == Keep::yes && before && ReadingCache::of(path) == before)
        m_cache->keepProbe(*before, probed.value());
    return probed;
}

void ReaderPool::closeIdle()
{
    std::vector<std::unique_ptr<ReaderWorker>> closing;
    {
        const std::lock_guard lock(m_mutex);
        // The workers are swapped out under the lock but destroyed outside it, so waiting up to a
        // second for each one to exit does not block reads on other threads.
        closing.swap(m_idle);
    }
    // Each worker's destructor ends its input and waits for it.
}

} // namespace Norvane
