// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "jobsettings.h"

#include "optiontables.h"

namespace Norvane {

// The custom options count only under the custom scene; under any other scene this gives no value,
// even though `custom` still holds its own values.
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
    // A named delivery wins and keeps its own ceiling. An empty name, or a name find() does not
    // know, falls through to the scene's own target.
    if (!delivery.isEmpty()) {
        if (const std::optional<DeliveryTarget> named = DeliveryTargets::find(delivery))
            return *named;
    }
    DeliveryTarget own;
    const SceneInfo &row = OptionTables::scene(scene);
    // A scene with a fixed target takes its row from DeliveryTargets by the scene's raw name. If
    // no row has that name, the struct's defaults are kept.
    if (row.targetLufs) {
        own = DeliveryTargets::find(QString::fromLatin1(row.raw)).value_or(own);
    } else {
        // The scene's own settings give the target.
        own.name = QString::fromLatin1(row.raw);
        own.textKey = QString::fromLatin1(row.nameKey);
        own.targetLufs = custom.targetLufs;
        own.sceneDefault = true;
    }
    // Only the scene path gets the job's ceiling; a named delivery has already returned with its
    // own.
    own.ceilingDbtp = ceilingDbtp;
    return own;
}

} // namespace Norvane
