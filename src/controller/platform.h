#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QSettings;

namespace Norvane {

class PreviewPlayer;

// What the controller asks of the desktop: the modal dialogs, the sound
// output of the preview, the file manager and the settings store. Tests
// derive from it and replace the dialogs and the player.
class Platform
{
public:
    Platform();
    virtual ~Platform();

    Platform(const Platform &) = delete;
    Platform &operator=(const Platform &) = delete;

    // The open dialog for input files; an empty list when cancelled.
    virtual QList<QUrl> chooseFiles();
    // The folder dialog; no value when cancelled.
    virtual std::optional<QUrl> chooseFolder();
    // A new player for one preview.
    virtual std::unique_ptr<PreviewPlayer> createPreviewPlayer();
    // Shows the file selected in the file manager, or opens its folder when
    // no file manager answers on D-Bus.
    virtual void revealFile(const QUrl &file);
    // The store that keeps the export folder across launches: the user's
    // configuration directory, or the file given to setSettingsFile().
    virtual std::unique_ptr<QSettings> openSettings();

    void setSettingsFile(const QString &path);
    QString settingsFile() const;

    // Name filters of the open dialog: all supported files first, then WAV,
    // AIFF, MP3, MPEG-4 audio, MPEG-4 movie, movies and FLAC.
    static QStringList openDialogNameFilters();

    // The platform of controllers made without one (as QML makes them).
    // Window tests install a factory; an empty one restores the desktop.
    using Factory = std::function<std::shared_ptr<Platform>()>;
    static void setDefaultFactory(Factory factory);
    static std::shared_ptr<Platform> createDefault();

private:
    QString m_settingsFile;
};

} // namespace Norvane
