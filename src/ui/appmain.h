// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

class QCoreApplication;
class QQmlEngine;

namespace Norvane {

// Settings every host of the window needs before its QML engine starts (the
// program and the tests): the Fusion style, which follows the system palette,
// and Qt's own translations for the standard buttons ("OK", "Close").
void prepareWindowEnvironment(QCoreApplication &app);
// Makes the module "Norvane" importable from its resource path.
void prepareEngine(QQmlEngine &engine);
// The application's name and version, the base name of its desktop entry
// (the application id) and the window icon.
void setApplicationIdentity();

// Starts the window with the files named on the command line listed; answers
// --help and --version without one. Returns the exit status.
int runApplication(int argc, char *argv[]);

} // namespace Norvane
