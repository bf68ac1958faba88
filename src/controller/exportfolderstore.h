// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/localpath.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace Norvane {

// Remembers the export folder across launches under one settings key. The
// stored value is a byte string, the folder's absolute path in UTF-8; it is
// stale when it differs from the folder's canonical path. Problems go to the
// norvane.ui logging category.
class ExportFolderStore
{
public:
    // The key's name comes from an earlier release; it stays so that the
    // folders users chose then are still found.
    static QString settingsKey() { return QStringLiteral("Norvane_ExportDirBookmark"); }

    using SettingsOpener = std::function<std::unique_ptr<QSettings>()>;
    explicit ExportFolderStore(SettingsOpener openSettings);

    // Stores a folder the user confirmed and flushes the store.
    void save(const FilePath &folder) const;
    // The stored folder when it can be used (it exists and is writable);
    // a stale value is rewritten.
    std::optional<FilePath> restore() const;

    // The stored form of a folder, or no value with a description.
    static std::optional<QByteArray> encodeFolder(const FilePath &folder, QString *error);
    // The folder a stored value names, or no value with a description.
    static std::optional<FilePath> decodeFolder(const QByteArray &stored, bool *isStale, QString *error);

private:
    SettingsOpener m_openSettings;
};

} // namespace Norvane
