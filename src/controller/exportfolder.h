// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/localpath.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace Norvane {

class Platform;

// Where a run writes its files: chosen in the folder dialog, remembered
// across launches, and checked before a run starts.
class ExportFolder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The export folder belongs to the application")

    // The folder's path as people read it; empty when there is none.
    Q_PROPERTY(QString path READ path NOTIFY folderChanged)
    // While a run writes into the folder it cannot be changed.
    Q_PROPERTY(bool locked READ isLocked NOTIFY lockedChanged)

public:
    // Restores the remembered folder when it can still be written to.
    explicit ExportFolder(std::shared_ptr<Platform> platform, QObject *parent = nullptr);

    // Empty when none is chosen.
    const FilePath &folder() const { return m_folder; }
    QString path() const { return m_folder.display(); }

    // The folder dialog; a folder chosen there is used and remembered.
    // Nothing while locked.
    Q_INVOKABLE void choose();
    // The same with the dialog titled for the reason it is asked.
    bool chooseWithTitle(const QString &title);

    // Why a run cannot write into the folder now (it was deleted, or is no
    // longer writable), in the user's language; empty when it can.
    QString problem() const;

    bool isLocked() const { return m_locked; }
    void setLocked(bool locked);

signals:
    void folderChanged();
    void lockedChanged();

private:
    void setFolder(const FilePath &folder);

    std::shared_ptr<Platform> m_platform;
    FilePath m_folder;
    bool m_locked = false;
};

} // namespace Norvane
