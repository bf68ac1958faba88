// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "exportfolderstore.h"

#include "uilog.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <unistd.h>

namespace Norvane {

ExportFolderStore::ExportFolderStore(SettingsOpener openSettings) : m_openSettings(std::move(openSettings)) {}

// Names that are not UTF-8 are rejected because the stored form is UTF-8 text. The result is made
// absolute and cleaned but not resolved, so "/a/./b/../c" is stored as "/a/c" and links stay as
// written.
std::optional<QByteArray> ExportFolderStore::encodeFolder(const FilePath &folder, QString *error)
{
    if (!LocalPath::isUtf8(folder.bytes())) {
        *error = QStringLiteral("The name of “%1” is not UTF-8.").arg(folder.display());
        return std::nullopt;
    }
    const QFileInfo info(QString::fromUtf8(folder.bytes()));
    if (!info.isDir()) {
        *error = QStringLiteral("The folder “%1” does not exist.").arg(info.absoluteFilePath());
        return std::nullopt;
    }
    return QDir::cleanPath(info.absoluteFilePath()).toUtf8();
}

std::optional<FilePath> ExportFolderStore::decodeFolder(const QByteArray &stored, bool *isStale, QString *error)
{
    const QString path = QString::fromUtf8(stored);
    // A NUL or broken UTF-8 would silently name another path.
    if (stored.isEmpty() || stored.contains('\0') || path.toUtf8() != stored || !QDir::isAbsolutePath(path)) {
        *error = QStringLiteral("The stored value is not an absolute folder path.");
        return std::nullopt;
    }
    const QFileInfo info(path);
    if (!info.isDir()) {
        *error = QStringLiteral("The folder “%1” does not exist.").arg(path);
        return std::nullopt;
    }
    // canonicalFilePath resolves links, "." and "..". A value "/home/u/out" that is a link to
    // "/data/out" is therefore stale, and the canonical "/data/out" is returned.
    const QString canonical = info.canonicalFilePath();
    *isStale = canonical != path;
    return FilePath(canonical.toUtf8());
}

void ExportFolderStore::save(const FilePath &folder) const
{
    QString error;
    const std::optional<QByteArray> encoded = encodeFolder(folder, &error);
    if (!encoded) {
        qCWarning(lcNorvaneUi).noquote() << "Cannot remember the export folder:" << error;
        return;
    }
    const std::unique_ptr<QSettings> settings = m_openSettings();
    // The key's value is always a byte array, the type restore() requires.
    settings->setValue(settingsKey(), *encoded);
    // sync writes the value out before save returns.
    settings->sync();
}

std::optional<FilePath> ExportFolderStore::restore() const
{
    const std::unique_ptr<QSettings> settings = m_openSettings();
    const QVariant stored = settings->value(settingsKey());
    // A missing key or a value of any other type counts as nothing stored, and no warning is
    // logged.
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;

    bool stale = false;
    QString error;
    const std::optional<FilePath> folder = decodeFolder(stored.toByteArray(), &stale, &error);
    if (!folder) {
        qCWarning(lcNorvaneUi).noquote() << "Cannot restore the export folder:" << error;
        return std::nullopt;
    }

    // Writing there is the access the folder is restored for.
    std::optional<FilePath> granted;
    // A folder that exists but is not writable is not returned, yet its stored value is kept, so
    // it is found again once it becomes writable.
    if (::access(folder->constData(), W_OK) == 0)
        granted = folder;

    // A stale value is replaced by its canonical form, so the next restore finds it not stale. The
    // return value does not depend on whether this rewrite works.
    if (stale) {
        const std::optional<QByteArray> fresh = encodeFolder(*folder, &error);
        if (fresh)
            settings->setValue(settingsKey(), *fresh);
        else
            qCWarning(lcNorvaneUi).noquote() << "Cannot restore the export folder:" << error;
    }
    return granted;
}

} // namespace Norvane
