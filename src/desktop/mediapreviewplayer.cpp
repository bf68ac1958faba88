// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mediapreviewplayer.h"

#include <QAudioOutput>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>

namespace Norvane {


MediaPreviewPlayer::MediaPreviewPlayer(QObject *parent)
    : PreviewPlayer(parent), m_player(new QMediaPlayer(this)), m_output(new QAudioOutput(this))
{
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString &text) { emit errorOccurred(text); });
}

MediaPreviewPlayer::~MediaPreviewPlayer()
{
    m_player->stop();
}

bool MediaPreviewPlayer::play(const QUrl &url, QString *error)
{
    // The player reports a missing file only later; a file that cannot be
    // opened at all is refused here, as the platform player would.
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        QFile file(path);
        if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = QFileInfo(path).isDir() ? QStringLiteral("%1 is a folder").arg(path) : file.errorString();
            return false;
        }
    }
    m_player->setSource(url);
    m_player->play();
    return true;
}

void MediaPreviewPlayer::stop()
{
    m_player->stop();
}

} // namespace Norvane
