// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "controller/previewplayer.h"

class QAudioOutput;
class QMediaPlayer;

namespace Norvane {

// Preview through Qt Multimedia with its default backend.
class MediaPreviewPlayer : public PreviewPlayer
{
    Q_OBJECT

public:
    explicit MediaPreviewPlayer(QObject *parent = nullptr);
    ~MediaPreviewPlayer() override;

    bool play(const QUrl &url, QString *error) override;
    void stop() override;

private:
    QMediaPlayer *m_player;
    QAudioOutput *m_output;
};

} // namespace Norvane
