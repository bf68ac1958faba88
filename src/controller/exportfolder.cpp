// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "exportfolder.h"

#include "exportfolderstore.h"
#include "model/l10n.h"
#include "platform.h"

#include <QFileInfo>
#include <QSettings>

namespace Norvane {

namespace {

ExportFolderStore storeOf(const std::shared_ptr<Platform> &platform)
{
    return ExportFolderStore([platform] { return platform->openSettings(); });
}

} // namespace

ExportFolder::ExportFolder(std::shared_ptr<Platform> platform, QObject *parent)
    : QObject(parent), m_platform(std::move(platform))
{
    if (const std::optional<QUrl> folder = storeOf(m_platform).restore())
        m_url = *folder;
}

QString ExportFolder::path() const
{
    return m_url.isLocalFile() ? m_url.toLocalFile() : QString();
}

void ExportFolder::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    emit lockedChanged();
}

void ExportFolder::choose()
{
    chooseWithTitle(L10n::t(QStringLiteral("Dialog_ExportFolder_Title")));
}

bool ExportFolder::chooseWithTitle(const QString &title)
{
    if (m_locked)
        return false;
    const std::optional<QUrl> folder = m_platform->chooseFolder(title);
    // The dialog runs its own event loop: a run may have begun there.
    if (!folder || folder->isEmpty() || m_locked)
        return false;
    setUrl(*folder);
    storeOf(m_platform).save(*folder);
    return true;
}

QString ExportFolder::problem() const
{
    const QString local = path();
    const QFileInfo info(local);
    if (!info.isDir())
        return L10n::t(QStringLiteral("Error_ExportFolderMissing")) + local;
    if (!info.isWritable())
        return L10n::t(QStringLiteral("Error_ExportFolderReadOnly")) + local;
    return {};
}

void ExportFolder::setUrl(const QUrl &url)
{
    if (url == m_url)
        return;
    m_url = url;
    emit urlChanged();
}

} // namespace Norvane
