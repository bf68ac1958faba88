// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "model/options.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace Norvane {

// The option enumerations for QML, scoped by their type:
// Options.SceneKind.classical, Options.ReverbAmount.small, ...
namespace OptionsQml {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(Norvane)
QML_NAMED_ELEMENT(Options)
} // namespace OptionsQml

} // namespace Norvane
