// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "controller/platform.h"

namespace Norvane {

// The controller's platform on a Linux desktop: Qt Widgets file dialogs,
// the file manager over D-Bus and a Qt Multimedia preview player.
class DesktopPlatform : public Platform
{
public:
    QList<QUrl> chooseFiles() override;
    std::optional<QUrl> chooseFolder(const QString &title) override;
    std::optional<QUrl> chooseReportFile(const QString &title, const QUrl &suggested) override;
    // The Qt Multimedia player; on a system without sound output, a player
    // that refuses every file with that reason instead of playing nothing.
    std::unique_ptr<PreviewPlayer> createPreviewPlayer() override;
    // Shows the file selected in the file manager, or opens its folder when
    // no file manager answers on D-Bus; failed when neither works.
    void revealFile(const QUrl &file, std::function<void()> failed) override;
    bool openWebPage(const QUrl &url) override;

    // Whether the system offers a sound output device.
    static bool hasSoundOutput();
};

} // namespace Norvane
