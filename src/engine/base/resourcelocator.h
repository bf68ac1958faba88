// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace Norvane {

// Where the application's resources (impulse responses, an optional bundled
// ffmpeg) live: <dir of executable>/../share/norvane once installed, else
// <dir of executable>/../resources (the build tree: build/bin next to
// build/resources). Empty when neither folder exists.
QString applicationResourceDir();

// The file <dir>/<name>.<extension> when it exists; empty otherwise.
QString resourceFilePath(const QString &resourceDir, const QString &name, const QString &extension);

} // namespace Norvane
