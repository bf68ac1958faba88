#pragma once

#include "controller/platform.h"
#include "controller/previewplayer.h"

#include <QList>
#include <QUrl>

#include <optional>

// The desktop without its modal dialogs and sound card: the dialogs answer
// with what the test prepared, reveals are recorded, and the preview player
// plays nothing. Settings go to a file of the test's own.
class UiTestPlatform : public Norvane::Platform
{
public:
    QList<QUrl> filesToChoose;
    std::optional<QUrl> folderToChoose;
    QList<QUrl> revealed;
    int chooseFilesCalls = 0;
    int chooseFolderCalls = 0;

    QList<QUrl> chooseFiles() override;
    std::optional<QUrl> chooseFolder() override;
    std::unique_ptr<Norvane::PreviewPlayer> createPreviewPlayer() override;
    void revealFile(const QUrl &file) override;
};

class SilentPreviewPlayer : public Norvane::PreviewPlayer
{
    Q_OBJECT

public:
    using PreviewPlayer::PreviewPlayer;
    bool play(const QUrl &url, QString *error) override;
    void stop() override {}
};
