// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "preview.h"

#include "fileintake.h"
#include "fileurl.h"
#include "model/l10n.h"
#include "platform.h"
#include "previewplayer.h"

namespace Norvane {

Preview::Preview(std::shared_ptr<Platform> platform, FileIntake &files, QObject *parent)
    : QObject(parent), m_platform(std::move(platform)), m_files(files)
{
    // Another row chosen, or the playing one removed: the sound no longer
    // matches the selected row.
    connect(&files, &FileIntake::currentChanged, this, [this] {
        const FileItem *current = m_files.current();
        if (!current || current->path() != m_path)
            stop();
    });
}

Preview::~Preview() = default;

void Preview::toggle()
{
    if (m_playing)
        stop();
    else
        start();
}

void Preview::start()
{
    const FileItem *item = m_files.current();
    if (!item)
        return;
    stop();
    std::unique_ptr<PreviewPlayer> created = m_platform->createPreviewPlayer();
    const quint64 serial = ++m_serial;
    // Queued: an error reported inside play() is handled after the start.
    connect(
        created.get(), &PreviewPlayer::errorOccurred, this,
        [this, serial](const QString &description) { onPlayerError(serial, description); }, Qt::QueuedConnection);
    QString error;
    if (!created->play(FileUrl::fromPath(item->path()), &error)) {
        emit alert(L10n::t(QStringLiteral("Error_Preview")) + error);
        return;
    }
    m_player = std::move(created);
    m_path = item->path();
    setPlaying(true);
}

void Preview::stop()
{
    if (m_player) {
        m_player->stop();
        m_player.reset();
    }
    m_path = {};
    setPlaying(false);
}

void Preview::onPlayerError(quint64 serial, const QString &description)
{
    // Only the first error of the preview that is still held counts.
    if (serial != m_serial || !m_player)
        return;
    stop();
    emit alert(L10n::t(QStringLiteral("Error_Preview")) + description);
}

void Preview::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    emit playingChanged();
}

} // namespace Norvane
