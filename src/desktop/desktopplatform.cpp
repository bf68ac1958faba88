#include "desktopplatform.h"

#include "mediapreviewplayer.h"

#include "engine/localpath.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>

namespace Norvane {

namespace {

void openContainingFolder(const QUrl &file)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()));
}

} // namespace

QList<QUrl> DesktopPlatform::chooseFiles()
{
    QList<QUrl> urls = QFileDialog::getOpenFileUrls(nullptr, QString(), QUrl(), Platform::openDialogNameFilters().join(QStringLiteral(";;")));
    // The dialog hands back names that are not UTF-8 decoded lossily.
    for (QUrl &url : urls)
        url = LocalPath::recoverBytes(url);
    return urls;
}

std::optional<QUrl> DesktopPlatform::chooseFolder()
{
    const QUrl url = QFileDialog::getExistingDirectoryUrl(nullptr, QString(), QUrl(), QFileDialog::ShowDirsOnly);
    if (url.isEmpty())
        return std::nullopt;
    return LocalPath::recoverBytes(url);
}

std::unique_ptr<PreviewPlayer> DesktopPlatform::createPreviewPlayer()
{
    return std::make_unique<MediaPreviewPlayer>();
}

void DesktopPlatform::revealFile(const QUrl &file)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openContainingFolder(file);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file.toString(QUrl::FullyEncoded)} << QString();
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, file] {
        if (watcher->isError())
            openContainingFolder(file);
        watcher->deleteLater();
    });
}

void DesktopPlatform::installAsDefault()
{
    Platform::setDefaultFactory([] { return std::make_shared<DesktopPlatform>(); });
}

} // namespace Norvane
