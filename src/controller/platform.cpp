// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform.h"

#include "engine/plan/containertable.h"

#include "model/l10n.h"
#include "previewplayer.h"

#include <QSettings>

namespace Norvane {

namespace {

// Stands in for the sound output. Every play() fails and writes a localized message into *error,
// which must therefore not be null. stop() has nothing to release.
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

// For programs without a desktop (QML tests): everything works except what
// needs the user or the sound output.
class NoDesktopPlatform : public Platform
{
public:
    QList<QUrl> chooseFiles() override { return {}; }
    std::optional<QUrl> chooseFolder(const QString &) override { return std::nullopt; }
    std::optional<QUrl> chooseReportFile(const QString &, const QUrl &) override { return std::nullopt; }
    // Returns a real player rather than null, because Preview::start calls play() on whatever
    // comes back without checking it, so a preview here ends in the usual failure alert.
    std::unique_ptr<PreviewPlayer> createPreviewPlayer() override { return Platform::noSoundPlayer(); }
    // failed must hold a callable. It is invoked at once, on the caller's thread, so the caller's
    // failure handling runs before revealFile returns.
    void revealFile(const QUrl &, std::function<void()> failed) override { failed(); }
    bool openWebPage(const QUrl &) override { return false; }
};

// "Name (patterns)": the dialog takes the patterns from the brackets at the end.
QString filterEntry(const QString &name, const QString &patterns)
{
    // For example, name "Name" with patterns "*.a *.b" gives "Name (*.a *.b)".
    return name + QStringLiteral(" (") + patterns + u')';
}

} // namespace

Platform::Platform() = default;
Platform::~Platform() = default;

namespace {

// Gives the localized label of a dialog group. A value outside the listed cases gets an empty
// name, so its entry would read " (patterns)".
QString filterName(ContainerTable::DialogGroup group)
{
    switch (group) {
    case ContainerTable::DialogGroup::wav:
        return L10n::t(QStringLiteral("Filter_WAV"));
    case ContainerTable::DialogGroup::aiff:
        return L10n::t(QStringLiteral("Filter_AIFF"));
    case ContainerTable::DialogGroup::mp3:
        return L10n::t(QStringLiteral("Filter_MP3"));
    case ContainerTable::DialogGroup::mpeg4Audio:
        return L10n::t(QStringLiteral("Filter_MPEG4Audio"));
    case ContainerTable::DialogGroup::mpeg4Movie:
        return L10n::t(QStringLiteral("Filter_MPEG4Movie"));
    case ContainerTable::DialogGroup::flac:
        return L10n::t(QStringLiteral("Filter_FLAC"));
    case ContainerTable::DialogGroup::otherAudio:
        return L10n::t(QStringLiteral("Filter_OtherAudio"));
    case ContainerTable::DialogGroup::movies:
        return L10n::t(QStringLiteral("Filter_Movies"));
    }
    return {};
}

} // namespace

// Keeps the order of ContainerTable::dialogGroups() for the per-group entries. The combined entry
// goes before them and the catch-all entry after them.
QStringList Platform::openDialogNameFilters()
{
    // Every type the engine writes back in its own format, from its table.
    QStringList all;
    QStringList filters;
    for (const ContainerTable::DialogGroup group : ContainerTable::dialogGroups()) {
        const QStringList patterns = ContainerTable::patterns(group);
        for (const QString &pattern : patterns) {
            // Each pattern enters the combined list once, in first-seen order. For example, groups
            // [*.a *.b] and [*.b *.c] give "*.a *.b *.c", while each group's own entry keeps its
            // full list.
            if (!all.contains(pattern))
                all << pattern;
        }
        filters << filterEntry(filterName(group), patterns.join(u' '));
    }
    // Prepended only after the loop, because the union of patterns is known only once every group
    // has been read.
    filters.prepend(filterEntry(L10n::t(QStringLiteral("Filter_AllSupported")), all.join(u' ')));
    filters << filterEntry(L10n::t(QStringLiteral("Filter_AllFiles")), QStringLiteral("*"));
    return filters;
}

std::unique_ptr<QSettings> Platform::openSettings()
{
    // A non-empty path selects an INI file at that path. Otherwise the native per-user store for
    // organization and application "Norvane" is used. Each call returns a new object that the
    // caller owns.
    if (!m_settingsFile.isEmpty())
        return std::make_unique<QSettings>(m_settingsFile, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Norvane"),
                                       QStringLiteral("Norvane"));
}

void Platform::setSettingsFile(const QString &path)
{
    // Affects only later openSettings() calls, not QSettings objects that are already open.
    m_settingsFile = path;
}

QString Platform::settingsFile() const
{
    return m_settingsFile;
}

std::unique_ptr<PreviewPlayer> Platform::noSoundPlayer()
{
    return std::make_unique<NoSoundPlayer>();
}

std::shared_ptr<Platform> Platform::withoutDesktop()
{
    // Shared because consumers such as Preview hold the platform as a std::shared_ptr.
    return std::make_shared<NoDesktopPlatform>();
}

} // namespace Norvane
