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
    switch (scene) {
    case SceneKind::speech:
        return speechTargetLufs;
    case SceneKind::classical:
        return classicalTargetLufs;
    case SceneKind::custom:
        return custom.targetLufs;
    }
    return speechTargetLufs;
}

} // namespace Norvane
