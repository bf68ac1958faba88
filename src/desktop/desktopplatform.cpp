// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "desktopplatform.h"

#include "mediapreviewplayer.h"
#include "model/l10n.h"

#include <QAudioDevice>
#include "controller/fileurl.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMediaDevices>
#include <QProcess>

namespace Norvane {

namespace {

// Opens the file's folder with xdg-open and calls failed when it cannot be
// started or reports an error (it exits 3 when no program handles folders).
// QDesktopServices would only say whether xdg-open itself started.
void openContainingFolder(const QUrl &file, const std::function<void()> &failed)
{
    auto *process = new QProcess;
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({QFileInfo(file.toLocalFile()).absolutePath()});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, failed](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0)
                             failed();
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        failed();
        process->deleteLater();
    });
    process->start();
}

} // namespace

QList<QUrl> DesktopPlatform::chooseFiles()
{
    QList<QUrl> urls = QFileDialog::getOpenFileUrls(nullptr, L10n::t(QStringLiteral("Dialog_AddFiles_Title")), QUrl(), Platform::openDialogNameFilters().join(QStringLiteral(";;")));
    // The dialog hands back names that are not UTF-8 decoded lossily.
    for (QUrl &url : urls)
        url = FileUrl::recoverBytes(url);
    return urls;
}

std::optional<QUrl> DesktopPlatform::chooseFolder(const QString &title)
{
    const QUrl url = QFileDialog::getExistingDirectoryUrl(nullptr, title, QUrl(), QFileDialog::ShowDirsOnly);
    if (url.isEmpty())
        return std::nullopt;
    return FileUrl::recoverBytes(url);
}

std::optional<QUrl> DesktopPlatform::chooseReportFile(const QString &title, const QUrl &suggested)
{
    // The controller refuses an existing name with its own message; a
    // "replace?" question here would promise what it will not do.
    const QUrl url = QFileDialog::getSaveFileUrl(
        nullptr, title, suggested, QStringLiteral("HTML (*.html *.htm)"), nullptr,
        QFileDialog::DontConfirmOverwrite);
    if (url.isEmpty())
        return std::nullopt;
    return FileUrl::recoverBytes(url);
}

std::unique_ptr<PreviewPlayer> DesktopPlatform::createPreviewPlayer()
{
    if (!hasSoundOutput())
        return Platform::noSoundPlayer();
    return std::make_unique<MediaPreviewPlayer>();
}

bool DesktopPlatform::hasSoundOutput()
{
    return !QMediaDevices::defaultAudioOutput().isNull();
}

void DesktopPlatform::revealFile(const QUrl &file, std::function<void()> failed)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolder(file, failed);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, file, failed] {
        if (watcher->isError())
            openContainingFolder(file, failed);
        watcher->deleteLater();
    });
}

bool DesktopPlatform::openWebPage(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace Norvane
