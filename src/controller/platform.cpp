#include "platform.h"

#include "mediapreviewplayer.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QMutex>
#include <QSettings>

namespace Norvane {

namespace {

QMutex factoryMutex;
Platform::Factory &defaultFactory()
{
    static Platform::Factory factory;
    return factory;
}

void openContainingFolder(const QUrl &file)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath()));
}

} // namespace

Platform::Platform() = default;
Platform::~Platform() = default;

QStringList Platform::openDialogNameFilters()
{
    const QList<std::pair<QString, QString>> types = {
        {QStringLiteral("WAV audio"), QStringLiteral("*.wav *.wave")},
        {QStringLiteral("AIFF audio"), QStringLiteral("*.aif *.aiff *.aifc")},
        {QStringLiteral("MP3 audio"), QStringLiteral("*.mp3")},
        {QStringLiteral("MPEG-4 audio"), QStringLiteral("*.m4a *.m4b *.m4p")},
        {QStringLiteral("MPEG-4 movie"), QStringLiteral("*.mp4 *.m4v")},
        {QStringLiteral("Movies"),
         QStringLiteral("*.mov *.qt *.mp4 *.m4v *.avi *.mpg *.mpeg *.3gp *.3g2 *.mkv *.webm")},
        {QStringLiteral("FLAC audio"), QStringLiteral("*.flac")},
    };
    QStringList all;
    QStringList filters;
    for (const auto &[name, patterns] : types) {
        for (const QString &pattern : patterns.split(u' ')) {
            if (!all.contains(pattern))
                all << pattern;
        }
        filters << QStringLiteral("%1 (%2)").arg(name, patterns);
    }
    filters.prepend(QStringLiteral("All supported files (%1)").arg(all.join(u' ')));
    return filters;
}

QList<QUrl> Platform::chooseFiles()
{
    return QFileDialog::getOpenFileUrls(nullptr, QString(), QUrl(), openDialogNameFilters().join(QStringLiteral(";;")));
}

std::optional<QUrl> Platform::chooseFolder()
{
    const QUrl url = QFileDialog::getExistingDirectoryUrl(nullptr, QString(), QUrl(), QFileDialog::ShowDirsOnly);
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

std::unique_ptr<PreviewPlayer> Platform::createPreviewPlayer()
{
    return std::make_unique<MediaPreviewPlayer>();
}

void Platform::revealFile(const QUrl &file)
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

std::unique_ptr<QSettings> Platform::openSettings()
{
    if (!m_settingsFile.isEmpty())
        return std::make_unique<QSettings>(m_settingsFile, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Norvane"),
                                       QStringLiteral("Norvane"));
}

void Platform::setSettingsFile(const QString &path)
{
    m_settingsFile = path;
}

QString Platform::settingsFile() const
{
    return m_settingsFile;
}

void Platform::setDefaultFactory(Factory factory)
{
    QMutexLocker lock(&factoryMutex);
    defaultFactory() = std::move(factory);
}

std::shared_ptr<Platform> Platform::createDefault()
{
    Factory factory;
    {
        QMutexLocker lock(&factoryMutex);
        factory = defaultFactory();
    }
    if (factory) {
        if (auto platform = factory())
            return platform;
    }
    return std::make_shared<Platform>();
}

} // namespace Norvane
