// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileintake.h"

#include "fileurl.h"

#include "engine/base/localpath.h"
#include "engine/base/runcontrol.h"
#include "engine/batch/processservice.h"
#include "engine/ffmpeg/audiofilereader.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "engine/ffmpeg/mediaprobe.h"
#include "filelistmodel.h"
#include "platform.h"

#include <QPointer>
#include <QThread>

#include <algorithm>

namespace Norvane {

// The list model is a Qt child of the intake. m_control is one object shared by every measurement
// task.
FileIntake::FileIntake(std::shared_ptr<Platform> platform, ProcessService &service, QObject *parent)
    : QObject(parent),
      m_platform(std::move(platform)),
      m_service(service),
      m_list(new FileListModel(this)),
      m_control(std::make_shared<RunControl>())
{
    // std::max keeps at least one worker even if the system reports no ideal count.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    connect(m_list, &FileListModel::countChanged, this, &FileIntake::countChanged);
}

// The order matters. clear() drops tasks not yet started, cancel() tells running ones to stop
// through the shared control, and waitForDone() blocks until they return, so no task outlives the
// pool.
FileIntake::~FileIntake()
{
    m_pool.clear();
    m_control->cancel();
    m_pool.waitForDone();
}

int FileIntake::count() const
{
    return m_list->count();
}

const std::vector<FileItemPtr> &FileIntake::items() const
{
    return m_list->items();
}

void FileIntake::setCurrentIndex(int index)
{
    // Only -1 (no selection) or an existing row is accepted. Any other value is ignored silently.
    if (index < -1 || index >= count())
        return;
    setCurrent(index);
}

void FileIntake::setCurrent(int index)
{
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    emit currentChanged();
}

FileItem *FileIntake::current() const
{
    return m_currentIndex >= 0 && m_currentIndex < count() ? m_list->at(m_currentIndex) : nullptr;
}

void FileIntake::choose()
{
    const QList<QUrl> urls = m_platform->chooseFiles();
    if (!urls.isEmpty())
        add(urls);
}

void FileIntake::add(const QList<QUrl> &urls)
{
    QList<FilePath> paths;
    for (const QUrl &url : urls) {
        if (FilePath path = FileUrl::toPath(url); !path.isEmpty())
            paths.append(std::move(path));
    }
    addPaths(paths);
}

void FileIntake::addPaths(const QList<FilePath> &paths)
{
    std::vector<FileItemPtr> fresh;
    for (const FilePath &path : paths) {
        const auto listed = [&path](const FileItemPtr &item) { return item->path() == path; };
        // A duplicate is checked against both the listed rows and the rows built in this call, so
        // a path given twice in one call becomes one row, and a listed path is skipped.
        if (std::any_of(items().begin(), items().end(), listed) || std::any_of(fresh.begin(), fresh.end(), listed))
            continue;
        // The one reading of the file's headers: the row shows its format,
        // a run orders the files by the length read here.
        fresh.push_back(FileItem::create(path, AudioFileReader::header(path)));
    }
    // Nothing new means no signals at all.
    if (fresh.empty())
        return;
    emit aboutToChange();
    // Any real addition ends the chance to undo a clear.
    forgetCleared();
    // Taken before appending, so the first new row becomes current only when the list was empty.
    const bool wasEmpty = count() == 0;
    for (const FileItemPtr &item : fresh) {
        m_list->append(item);
        item->setAnalyzingLufs(true);
    }
    // The total grows across calls until every measurement has ended. For example, add 3 files,
    // one finishes, then add 2: the counts are 1 of 5.
    m_measureTotal += int(fresh.size());
    emit measuringChanged();
    for (const FileItemPtr &item : fresh)
        startMeasurement(item);
    if (wasEmpty)
        setCurrent(0);
    emit added();
}

void FileIntake::startMeasurement(const FileItemPtr &item)
{
    // The task holds the item, not the intake: its result is applied to the
    // item even after the item has left the list.
    // TagLib reads an MPEG-4 file's channel count from its sample entry, a
    // nominal field many encoders leave at 2 for mono AAC; ffprobe reads the
    // codec's own configuration.
    static const QStringList nominalChannels = {QStringLiteral("M4A"), QStringLiteral("MP4"),
                                                QStringLiteral("MOV"), QStringLiteral("AAC"),
                                                QStringLiteral("3GP"), QStringLiteral("3G2"), QStringLiteral("QT")};
    // The format is compared in upper case; a file without an analysis is never probed.
    const bool probeChannels = item->analysis() && nominalChannels.contains(item->analysis()->format().toUpper());
    // The task holds the item, a copy of the shared control and the path. It holds the intake only
    // as a QPointer, so it can tell when the intake is gone. The service is reached through a
    // pointer because it must outlive the intake.
    m_pool.start([service = &m_service, control = m_control, path = item->path(), item, probeChannels,
                  self = QPointer<FileIntake>(this)]() mutable {
        const Outcome<std::optional<ProcessService::IntakeLoudness>> measured =
            service->readIntake(path, RunPriority::background, control);
        std::optional<double> lufs;
        std::optional<double> truePeak;
        std::optional<double> lra;
        LoudnessCurve curve;
        // Figures are taken only when the read succeeded and returned a measurement; otherwise
        // they stay empty and the curve stays default.
        if (measured && measured.value()) {
            lufs = measured.value()->integratedLufs;
            truePeak = measured.value()->truePeak;
            lra = measured.value()->loudnessRange;
            curve = measured.value()->shortTerm;
        }
        // ffmpeg ran to its end and gave up on the file; a launch failure, a
        // signal or a cancel says nothing about the file itself.
        const bool unreadable = !measured && measured.error().kind == EngineError::Kind::inputUnreadable;
        // Why: a file ffprobe reads but that holds no audio track is named
        // as such now, not only when a run fails on it.
        bool noAudio = false;
        std::optional<qint64> channels;
        // The probe runs for two cases: to tell a file with no audio from an unreadable one, and
        // to read the true channel count of a format whose header count is nominal and whose
        // measurement succeeded.
        if (unreadable || (probeChannels && lufs)) {
            FFmpegRunner::RunOptions options;
            options.niceness = 10;
            options.control = control;
            const Outcome<MediaInfo> probed = MediaProbe::probe(service->runner(), path.bytes(), options);
            // A failed probe leaves the file plainly unreadable, not without audio.
            noAudio = unreadable && probed && probed.value().audioStreams().isEmpty();
            // Channels are taken only from a readable file, and a count of 0 is ignored.
            if (probed && !unreadable) {
                if (const std::optional<MediaStream> audio = probed.value().primaryAudio(); audio && audio->channels > 0)
                    channels = audio->channels;
            }
        }
        // The raw pointer is taken before the item is moved into the lambda. Queued with the item
        // as context, the lambda runs on the item's thread.
        FileItem *target = item.get();
        QMetaObject::invokeMethod(
            target,
            [item = std::move(item), lufs, truePeak, lra, channels, curve = std::move(curve), unreadable, noAudio,
             self] {
                if (noAudio)
                    item->setNoAudio();
                else if (unreadable)
                    item->setUnreadable(true);
                // Cleared whatever the result, so a failed measurement also stops the row's busy
                // state.
                item->setAnalyzingLufs(false);
                item->setIntakeCurve(curve);
                item->setIntakeLra(lra);
                // Loudness is merged into the header's analysis only when both exist. A probed
                // channel count replaces the header's.
                if (lufs && item->analysis()) {
                    MediaAnalysis measured = item->analysis()->withLoudness(lufs, truePeak);
                    if (channels)
                        measured = measured.withChannels(channels);
                    item->setAnalysis(measured);
                }
                // Once the intake is destroyed, the ending is not counted.
                if (self)
                    self->measurementEnded();
            },
            Qt::QueuedConnection);
    });
}

void FileIntake::measurementEnded()
{
    ++m_measured;
    // When every measurement asked for has ended, both counters return to 0; the signal is emitted
    // either way.
    if (m_measured >= m_measureTotal) {
        m_measured = 0;
        m_measureTotal = 0;
    }
    emit measuringChanged();
}

void FileIntake::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    emit lockedChanged();
}

void FileIntake::remove(FileItem *item)
{
    if (!item || m_locked)
        return;
    const auto it = std::find_if(items().begin(), items().end(),
                                 [item](const FileItemPtr &listed) { return listed.get() == item; });
    if (it == items().end())
        return;
    // The row is taken before removal so the selection can be adjusted afterwards.
    const int row = int(it - items().begin());
    emit aboutToChange();
    forgetCleared();
    m_list->removeById(item->id());
    // A selection after the removed row moves up with its file. For example, current 4 with row 2
    // removed becomes 3.
    if (m_currentIndex > row) {
        setCurrent(m_currentIndex - 1);
    } else if (m_currentIndex == row) {
        // The next row takes the selection (the one before at the end).
        m_currentIndex = std::min(row, count() - 1);
        emit currentChanged();
    }
    if (count() == 0)
        emit emptied();
}

void FileIntake::clear()
{
    if (count() == 0 || m_locked)
        return;
    emit aboutToChange();
    // The cleared items are kept as shared pointers, so their running measurements still update
    // them.
    m_cleared = items();
    m_list->clear();
    setCurrent(-1);
    emit canUndoClearChanged();
    emit emptied();
}

void FileIntake::undoClear()
{
    if (m_cleared.empty())
        return;
    emit aboutToChange();
    // std::exchange leaves m_cleared empty, so a second undo does nothing.
    const std::vector<FileItemPtr> cleared = std::exchange(m_cleared, {});
    const bool wasEmpty = count() == 0;
    for (const FileItemPtr &item : cleared) {
        // A path already listed is not appended a second time.
        const bool listed = std::any_of(items().begin(), items().end(), [&item](const FileItemPtr &other) {
            return other->path() == item->path();
        });
        if (!listed)
            m_list->append(item);
    }
    // Only the first row is selected, not the one selected before the clear, and only if the list
    // was empty.
    if (wasEmpty && count() > 0)
        setCurrent(0);
    emit canUndoClearChanged();
}

void FileIntake::forgetCleared()
{
    if (m_cleared.empty())
        return;
    m_cleared.clear();
    emit canUndoClearChanged();
}

QString FileIntake::logOf(FileItem *item) const
{
    // A null item gives an empty log.
    return item ? item->failureLog() : QString();
}

} // namespace Norvane
