// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "jobsettings.h"

namespace Norvane {

std::optional<CustomOptions> JobSettings::customOptions() const
{
    if (scene == SceneKind::custom)
        return custom;
    return std::nullopt;
}

double JobSettings::targetLufs() const
{
    return deliveryTarget().targetLufs;
}

DeliveryTarget JobSettings::deliveryTarget() const
{
    if (!delivery.isEmpty()) {
        if (const std::optional<DeliveryTarget> named = DeliveryTargets::find(delivery))
            return *named;
    }
    DeliveryTarget own;
    switch (scene) {
    case SceneKind::speech:
        own = DeliveryTargets::find(QStringLiteral("speech")).value_or(own);
        break;
    case SceneKind::classical:
        own = DeliveryTargets::find(QStringLiteral("classical")).value_or(own);
        break;
    case SceneKind::custom:
        own.name = QStringLiteral("custom");
        own.textKey = QStringLiteral("Scene_Custom");
        own.targetLufs = custom.targetLufs;
        own.sceneDefault = true;
        break;
    }
    own.ceilingDbtp = ceilingDbtp;
    return own;
}

} // namespace Norvane
