#include "platform.h"

#include "model/l10n.h"
#include "previewplayer.h"

#include <QSettings>

namespace Norvane {

namespace {

// For programs without a desktop (QML tests): everything works except what
// needs the user or the sound output.
class NoSoundPlayer : public PreviewPlayer
{
public:
    bool play(const QUrl &, QString *error) override
    {
        *error = L10n::t(QStringLiteral("Error_NoSoundOutput"));
        return false;
    }
    void stop() override {}
};

class NoDesktopPlatform : public Platform
{
public:
    QList<QUrl> chooseFiles() override { return {}; }
    std::optional<QUrl> chooseFolder(const QString &) override { return std::nullopt; }
    std::unique_ptr<PreviewPlayer> createPreviewPlayer() override { return std::make_unique<NoSoundPlayer>(); }
    void revealFile(const QUrl &, std::function<void()> failed) override { failed(); }
    bool openWebPage(const QUrl &) override { return false; }
};

// "Name (patterns)": the dialog takes the patterns from the brackets at the end.
QString filterEntry(const QString &name, const QString &patterns)
{
    return name + QStringLiteral(" (") + patterns + u')';
}

} // namespace

Platform::Platform() = default;
Platform::~Platform() = default;

QStringList Platform::openDialogNameFilters()
{
    const QList<std::pair<QString, QString>> types = {
        {L10n::t(QStringLiteral("Filter_WAV")), QStringLiteral("*.wav *.wave")},
        {L10n::t(QStringLiteral("Filter_AIFF")), QStringLiteral("*.aif *.aiff *.aifc")},
        {L10n::t(QStringLiteral("Filter_MP3")), QStringLiteral("*.mp3")},
        {L10n::t(QStringLiteral("Filter_MPEG4Audio")), QStringLiteral("*.m4a *.m4b *.m4p")},
        {L10n::t(QStringLiteral("Filter_MPEG4Movie")), QStringLiteral("*.mp4 *.m4v")},
        {L10n::t(QStringLiteral("Filter_Movies")),
         QStringLiteral("*.mov *.qt *.mp4 *.m4v *.avi *.mpg *.mpeg *.3gp *.3g2 *.mkv *.webm")},
        {L10n::t(QStringLiteral("Filter_FLAC")), QStringLiteral("*.flac")},
    };
    QStringList all;
    QStringList filters;
    for (const auto &[name, patterns] : types) {
        for (const QString &pattern : patterns.split(u' ')) {
            if (!all.contains(pattern))
                all << pattern;
        }
        filters << filterEntry(name, patterns);
    }
    filters.prepend(filterEntry(L10n::t(QStringLiteral("Filter_AllSupported")), all.join(u' ')));
    filters << filterEntry(L10n::t(QStringLiteral("Filter_AllFiles")), QStringLiteral("*"));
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

std::shared_ptr<Platform> Platform::withoutDesktop()
{
    return std::make_shared<NoDesktopPlatform>();
}

} // namespace Norvane
