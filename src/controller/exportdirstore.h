#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace Norvane {

// Remembers the export folder across launches under one settings key. The
// stored value is a byte string, the folder's absolute path in UTF-8; it is
// stale when it differs from the folder's canonical path.
class ExportDirStore
{
public:
    static QString bookmarkKey() { return QStringLiteral("Norvane_ExportDirBookmark"); }

    using SettingsOpener = std::function<std::unique_ptr<QSettings>()>;
    explicit ExportDirStore(SettingsOpener openSettings);

    // Stores a folder the user confirmed and flushes the store. A folder
    // that cannot be stored is reported on standard output only.
    void save(const QUrl &folder) const;

    // The stored folder when it can be used (it exists and is writable);
    // a stale value is rewritten. Failures are reported on standard output.
    std::optional<QUrl> restore() const;

    // The stored form of a folder, or no value with a description.
    static std::optional<QByteArray> createBookmark(const QUrl &folder, QString *error);
    // The folder a stored value names, or no value with a description.
    static std::optional<QUrl> resolveBookmark(const QByteArray &bookmark, bool *isStale, QString *error);

private:
    SettingsOpener m_openSettings;
};

} // namespace Norvane
