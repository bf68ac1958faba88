#pragma once

#include "controller/platform.h"

namespace Norvane {

// The controller's platform on a Linux desktop: Qt Widgets file dialogs,
// the file manager over D-Bus and a Qt Multimedia preview player.
class DesktopPlatform : public Platform
{
public:
    QList<QUrl> chooseFiles() override;
    std::optional<QUrl> chooseFolder() override;
    std::unique_ptr<PreviewPlayer> createPreviewPlayer() override;
    // Shows the file selected in the file manager, or opens its folder when
    // no file manager answers on D-Bus.
    void revealFile(const QUrl &file) override;

    // Makes every controller created without a platform use this one.
    static void installAsDefault();
};

} // namespace Norvane
