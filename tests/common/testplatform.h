// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The one stand-in platform of the controller tests, the window tests and
// the intake benchmark: it replaces what cannot run headless (the modal
// dialogs, the file manager and the sound output). Everything else (TagLib,
// QSettings, ffmpeg) is the real thing.

#include "controller/platform.h"
#include "controller/previewplayer.h"
#include "engine/batch/processservice.h"
#include "model/l10n.h"

#include <QList>
#include <QPointer>
#include <QSettings>
#include <QUrl>

#include <memory>
#include <optional>

namespace Norvane::Test {

class TestPlayer : public PreviewPlayer
{
    Q_OBJECT

public:
    using PreviewPlayer::PreviewPlayer;

    bool play(const QUrl &url, QString *error) override
    {
        played << url;
        if (!refuseWith.isEmpty()) {
            *error = refuseWith;
            return false;
        }
        playing = true;
        return true;
    }
    void stop() override
    {
        ++stops;
        playing = false;
    }
    // What the platform player does with a file it cannot decode: reports
    // later, and more than once.
    void failLater(const QString &description, int times)
    {
        for (int i = 0; i < times; ++i)
            emit errorOccurred(description);
    }

    QString refuseWith;
    QList<QUrl> played;
    int stops = 0;
    bool playing = false;
};

class TestPlatform : public Platform
{
public:
    // Settings go to the given file (the user's own store when empty).
    explicit TestPlatform(const QString &settingsPath = {}) { setSettingsFile(settingsPath); }

    QList<QUrl> chooseFiles() override
    {
        ++fileDialogs;
        return filesToChoose;
    }
    std::optional<QUrl> chooseFolder(const QString &title) override
    {
        ++folderDialogs;
        folderDialogTitles << title;
        return folderToChoose;
    }
    std::optional<QUrl> chooseReportFile(const QString &title, const QUrl &suggested) override
    {
        reportDialogTitles << title;
        suggestedReportFiles << suggested;
        if (acceptSuggestedReportFile)
            return suggested;
        return reportFileToChoose;
    }
    std::unique_ptr<PreviewPlayer> createPreviewPlayer() override
    {
        auto player = std::make_unique<TestPlayer>();
        player->refuseWith = refuseWith;
        players << player.get();
        return player;
    }
    void revealFile(const QUrl &file, std::function<void()> failed) override
    {
        revealed << file;
        if (revealFails)
            failed();
    }
    bool openWebPage(const QUrl &url) override
    {
        openedPages << url;
        return !webPagesFail;
    }
    // What the desktop's player answers on a system without sound output.
    void simulateNoSoundOutput() { refuseWith = L10n::t(QStringLiteral("Error_NoSoundOutput")); }

    QPointer<TestPlayer> lastPlayer() const { return players.isEmpty() ? nullptr : players.last(); }

    QList<QUrl> filesToChoose;
    std::optional<QUrl> folderToChoose;
    QString refuseWith;
    int fileDialogs = 0;
    int folderDialogs = 0;
    QStringList folderDialogTitles;
    // What the report's save dialog answers; cancelled when empty.
    std::optional<QUrl> reportFileToChoose;
    // The save dialog takes the name it suggests, as a user pressing Save would.
    bool acceptSuggestedReportFile = false;
    QStringList reportDialogTitles;
    QList<QUrl> suggestedReportFiles;
    QList<QUrl> revealed;
    // No file manager and no launcher: every reveal fails.
    bool revealFails = false;
    QList<QUrl> openedPages;
    // No browser can be started.
    bool webPagesFail = false;
    QList<QPointer<TestPlayer>> players;
};

// The engine service of tests that need no control over its runner; one
// for the test program.
inline ProcessService &testService()
{
    static ProcessService service;
    return service;
}

} // namespace Norvane::Test
