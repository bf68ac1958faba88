// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/localpath.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace Norvane {

class FileIntake;
class Platform;
class PreviewPlayer;

// Plays the selected file of the list through the sound output. Errors of
// the player, reported at once or later, end the preview and are handed on
// once as an alert.
class Preview : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The preview belongs to the application")

    Q_PROPERTY(bool playing READ isPlaying NOTIFY playingChanged)

public:
    Preview(std::shared_ptr<Platform> platform, FileIntake &files, QObject *parent = nullptr);
    ~Preview() override;

    bool isPlaying() const { return m_playing; }
    // Whether a player is held (it is released when a preview stops).
    bool hasPlayer() const { return m_player != nullptr; }
    // The file playing now; empty when none.
    FilePath playingPath() const { return m_path; }

    Q_INVOKABLE void toggle();
    Q_INVOKABLE void stop();

signals:
    void playingChanged();
    void alert(const QString &message);

private:
    void start();
    void onPlayerError(quint64 serial, const QString &description);
    void setPlaying(bool playing);

    std::shared_ptr<Platform> m_platform;
    FileIntake &m_files;
    std::unique_ptr<PreviewPlayer> m_player;
    quint64 m_serial = 0;
    bool m_playing = false;
    FilePath m_path;
};

} // namespace Norvane
