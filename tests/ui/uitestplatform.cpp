/*
 * Each chooser call is counted and answered with the value the test prepared, reveals are only
 * recorded, and previews succeed for local files without playing anything.
 */
#include "uitestplatform.h"

QList<QUrl> UiTestPlatform::chooseFiles()
{
    ++chooseFilesCalls;
    return filesToChoose;
}

std::optional<QUrl> UiTestPlatform::chooseFolder()
{
    ++chooseFolderCalls;
    return folderToChoose;
}

std::unique_ptr<Norvane::PreviewPlayer> UiTestPlatform::createPreviewPlayer()
{
    return std::make_unique<SilentPreviewPlayer>();
}

void UiTestPlatform::revealFile(const QUrl &file)
{
    revealed << file;
}

bool SilentPreviewPlayer::play(const QUrl &url, QString *error)
{
    if (url.isLocalFile())
        return true;
    // A null error pointer means the caller wants no message.
    if (error)
        *error = QStringLiteral("not a local file");
    return false;
}
