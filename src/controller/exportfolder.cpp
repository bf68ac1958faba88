// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "exportfolder.h"

#include "exportfolderstore.h"
#include "fileurl.h"
#include "model/l10n.h"
#include "platform.h"

#include <QSettings>

#include <unistd.h>
#include <sys/stat.h>

namespace Norvane {

namespace {

// Builds a store that opens the platform's settings each time it reads or writes. The lambda holds
// its own copy of the shared pointer, so the platform stays alive as long as the store does.
ExportFolderStore storeOf(const std::shared_ptr<Platform> &platform)
{
    return ExportFolderStore([platform] { return platform->openSettings(); });
}

} // namespace

ExportFolder::ExportFolder(std::shared_ptr<Platform> platform, QObject *parent)
    : QObject(parent), m_platform(std::move(platform))
{
    // restore() yields a folder only when the stored one exists and is writable; otherwise
    // m_folder stays empty. The value is assigned directly, with no folderChanged.
    if (const std::optional<FilePath> folder = storeOf(m_platform).restore())
        m_folder = *folder;
}

void ExportFolder::setLocked(bool locked)
{
    // An equal value emits nothing, so lockedChanged fires only on a real change.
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
    // Checked before the dialog so that nothing opens while locked.
    if (m_locked)
        return false;
    const std::optional<QUrl> chosen = m_platform->chooseFolder(title);
    // The dialog runs its own event loop: a run may have begun there.
    if (!chosen || m_locked)
        return false;
    // A choice that converts to an empty path counts as no choice.
    const FilePath folder = FileUrl::toPath(*chosen);
    if (folder.isEmpty())
        return false;
    // The folder is used even when save() cannot remember it, because save() only logs a warning
    // then.
    setFolder(folder);
    storeOf(m_platform).save(folder);
    return true;
}

QString ExportFolder::problem() const
{
    struct stat info;
    // stat follows links, and a missing path and a path that is not a directory both get the
    // missing message, with the path appended to the translated text.
    if (m_folder.isEmpty() || ::stat(m_folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return L10n::t(QStringLiteral("Error_ExportFolderMissing")) + path();
    // The folder exists but access() refuses writing under the process's real user, so the
    // read-only message is given.
    if (::access(m_folder.constData(), W_OK) != 0)
        return L10n::t(QStringLiteral("Error_ExportFolderReadOnly")) + path();
    return {};
}

void ExportFolder::setFolder(const FilePath &folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    emit folderChanged();
}

} // namespace Norvane
