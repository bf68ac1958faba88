/*
 * Keeps the export folder across launches as its cleaned absolute path in UTF-8, under one
 * settings key. save() builds that value with createBookmark() and flushes it. restore() checks
 * the stored value with resolveBookmark(), returns the folder only when it is writable, and
 * rewrites a value whose canonical path differs. Each call opens its own settings object through
 * the injected opener, and failures are only printed.
 */
#include "exportdirstore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <cstdio>

namespace Norvane {

namespace {

// Flushing at once lets the message appear even when the process ends soon after.
void consoleLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

ExportDirStore::ExportDirStore(SettingsOpener openSettings) : m_openSettings(std::move(openSettings)) {}

std::optional<QByteArray> ExportDirStore::createBookmark(const QUrl &folder, QString *error)
{
    if (!folder.isLocalFile()) {
        *error = QStringLiteral("“%1” is not a local folder.").arg(folder.toDisplayString());
        return std::nullopt;
    }
    const QFileInfo info(folder.toLocalFile());
    if (!info.isDir()) {
        *error = QStringLiteral("The folder “%1” does not exist.").arg(info.absoluteFilePath());
        return std::nullopt;
    }
    // cleanPath drops ".", ".." and doubled slashes, so /a/./b/ is stored as /a/b, but symlinks
    // stay as given.
    return QDir::cleanPath(info.absoluteFilePath()).toUtf8();
}

std::optional<QUrl> ExportDirStore::resolveBookmark(const QByteArray &bookmark, bool *isStale, QString *error)
{
    const QString path = QString::fromUtf8(bookmark);
    // A NUL or broken UTF-8 would silently name another path.
    if (bookmark.isEmpty() || bookmark.contains('\0') || path.toUtf8() != bookmark || !QDir::isAbsolutePath(path)) {
        *error = QStringLiteral("The stored value is not an absolute folder path.");
        return std::nullopt;
    }
    const QFileInfo info(path);
    if (!info.isDir()) {
        *error = QStringLiteral("The folder “%1” does not exist.").arg(path);
        return std::nullopt;
    }
    // Symlinks are resolved here: a stored /data/out that links to /mnt/out is marked stale, and
    // the URL names /mnt/out.
    const QString canonical = info.canonicalFilePath();
    *isStale = canonical != path;
    return QUrl::fromLocalFile(canonical);
}

void ExportDirStore::save(const QUrl &folder) const
{
    QString error;
    const std::optional<QByteArray> bookmark = createBookmark(folder, &error);
    if (!bookmark) {
        consoleLine(QStringLiteral("Failed to save exportDir bookmark: ") + error);
        return;
    }
    const std::unique_ptr<QSettings> settings = m_openSettings();
    settings->setValue(bookmarkKey(), *bookmark);
    settings->sync();
}

std::optional<QUrl> ExportDirStore::restore() const
{
    const std::unique_ptr<QSettings> settings = m_openSettings();
    const QVariant stored = settings->value(bookmarkKey());
    // A missing key or a value of another type gives no folder and prints nothing.
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;

    bool stale = false;
    QString error;
    const std::optional<QUrl> folder = resolveBookmark(stored.toByteArray(), &stale, &error);
    if (!folder) {
        consoleLine(QStringLiteral("Failed to restore exportDir bookmark: ") + error);
        return std::nullopt;
    }

    // Writing there is the access the folder is restored for.
    std::optional<QUrl> granted;
    // An existing folder that is not writable still gets its stale value rewritten below, but the
    // caller receives no value.
    if (QFileInfo(folder->toLocalFile()).isWritable())
        granted = folder;

    if (stale) {
        const std::optional<QByteArray> fresh = createBookmark(*folder, &error);
        if (fresh)
            settings->setValue(bookmarkKey(), *fresh);
        else
            consoleLine(QStringLiteral("Failed to restore exportDir bookmark: ") + error);
    }
    return granted;
}

} // namespace Norvane
