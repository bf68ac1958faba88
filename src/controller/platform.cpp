#include "platform.h"

#include "previewplayer.h"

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

// Controllers made before the application installed its platform (or in
// programs that have none) still work; they just cannot ask the user.
class NoSoundPlayer : public PreviewPlayer
{
public:
    bool play(const QUrl &, QString *error) override
    {
        *error = QStringLiteral("no sound output");
        return false;
    }
    void stop() override {}
};

class NoDesktopPlatform : public Platform
{
public:
    QList<QUrl> chooseFiles() override { return {}; }
    std::optional<QUrl> chooseFolder() override { return std::nullopt; }
    std::unique_ptr<PreviewPlayer> createPreviewPlayer() override { return std::make_unique<NoSoundPlayer>(); }
    void revealFile(const QUrl &) override {}
};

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
    return std::make_shared<NoDesktopPlatform>();
}

} // namespace Norvane
