// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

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
// output of the preview, the file manager and the settings store. The
// desktop library implements it with Qt Widgets, D-Bus and Qt Multimedia;
// tests implement it with stand-ins for the dialogs and the player.
class Platform
{
public:
    Platform();
    virtual ~Platform();

    Platform(const Platform &) = delete;
    Platform &operator=(const Platform &) = delete;

    // The open dialog for input files; an empty list when cancelled.
    virtual QList<QUrl> chooseFiles() = 0;
    // The folder dialog with the given title; no value when cancelled.
    virtual std::optional<QUrl> chooseFolder(const QString &title) = 0;
    // The save dialog for a report, starting at the suggested file; no value
    // when cancelled. It does not ask before replacing: the caller refuses
    // an existing name itself.
    virtual std::optional<QUrl> chooseReportFile(const QString &title, const QUrl &suggested) = 0;
    // A new player for one preview.
    virtual std::unique_ptr<PreviewPlayer> createPreviewPlayer() = 0;
    // Shows the file selected in the file manager. The answer may come
    // later: when nothing could show it, failed is called once, on this
    // thread.
    virtual void revealFile(const QUrl &file, std::function<void()> failed) = 0;
    // Opens a web page in the default browser; false when no browser could
    // be started.
    virtual bool openWebPage(const QUrl &url) = 0;
    // The store that keeps the export folder across launches: the user's
    // configuration directory, or the file given to setSettingsFile().
    virtual std::unique_ptr<QSettings> openSettings();

    void setSettingsFile(const QString &path);
    QString settingsFile() const;

    // Name filters of the open dialog, in the user's language: all
    // supported files first, then WAV, AIFF, MP3, MPEG-4 audio, MPEG-4
    // movie, movies, FLAC and all files.
    static QStringList openDialogNameFilters();

    // A platform with no dialogs, file manager, browser or sound output.
    static std::shared_ptr<Platform> withoutDesktop();
    // The player of a system without sound output: every play fails, saying
    // so.
    static std::unique_ptr<PreviewPlayer> noSoundPlayer();

private:
    QString m_settingsFile;
};

} // namespace Norvane
