// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "controller/fileitem.h"
#include "controller/filelistmodel.h"

#include <QObject>
#include <QThreadPool>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace Norvane {

class Platform;
class ProcessService;
class RunControl;

// The batch list and how files enter it: each added file is read (TagLib)
// and measured (ffmpeg, in the background, at low priority). Also holds the
// selected row and the last cleared list, which can be brought back.
class FileIntake : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The file list belongs to the application")

    Q_PROPERTY(Norvane::FileListModel *model READ model CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The selected row; -1 when none. Follows its file when rows before it go.
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentChanged)
    Q_PROPERTY(Norvane::FileItem *current READ current NOTIFY currentChanged)
    // Measurements of added files: those finished and those asked for since
    // the list was last fully measured (both 0 when none is running).
    Q_PROPERTY(int measuredCount READ measuredCount NOTIFY measuringChanged)
    Q_PROPERTY(int measureTotal READ measureTotal NOTIFY measuringChanged)
    Q_PROPERTY(bool canUndoClear READ canUndoClear NOTIFY canUndoClearChanged)
    // While a run goes on, no file leaves the list (remove and clear do
    // nothing); files can still be added.
    Q_PROPERTY(bool locked READ isLocked NOTIFY lockedChanged)

public:
    // The service must outlive the intake.
    FileIntake(std::shared_ptr<Platform> platform, ProcessService &service, QObject *parent = nullptr);
    // Drops queued measurements and waits for the running ones.
    ~FileIntake() override;

    FileListModel *model() const { return m_list; }
    int count() const;
    const std::vector<FileItemPtr> &items() const;

    int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index);
    FileItem *current() const;

    int measuredCount() const { return m_measured; }
    int measureTotal() const { return m_measureTotal; }
    bool canUndoClear() const { return !m_cleared.empty(); }
    bool isLocked() const { return m_locked; }
    void setLocked(bool locked);

    // The open dialog; the files chosen there are added.
    Q_INVOKABLE void choose();
    // Adds the files not listed yet, in order, and starts measuring them.
    void addPaths(const QList<FilePath> &paths);
    // The same for dropped files; URLs of other than local files are left out.
    Q_INVOKABLE void add(const QList<QUrl> &urls);
    Q_INVOKABLE void remove(Norvane::FileItem *item);
    // ffmpeg's log of the item's failed run; empty when there is none.
    Q_INVOKABLE QString logOf(Norvane::FileItem *item) const;
    // Empties the list; undoClear() brings it back until the list changes
    // in another way.
    Q_INVOKABLE void clear();
    Q_INVOKABLE void undoClear();

signals:
    void countChanged();
    void currentChanged();
    void measuringChanged();
    void canUndoClearChanged();
    void lockedChanged();
    // Before rows are added or removed (a preview of a row stops).
    void aboutToChange();
    void added();
    // The list became empty.
    void emptied();

private:
    void startMeasurement(const FileItemPtr &item);
    void measurementEnded();
    void forgetCleared();
    void setCurrent(int index);

    std::shared_ptr<Platform> m_platform;
    ProcessService &m_service;
    FileListModel *m_list;
    int m_currentIndex = -1;
    bool m_locked = false;
    int m_measured = 0;
    int m_measureTotal = 0;
    std::vector<FileItemPtr> m_cleared;
    QThreadPool m_pool;
    // Shared by every measurement; cancelled only when the intake goes.
    std::shared_ptr<RunControl> m_control;
};

} // namespace Norvane
