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

// Starts the window; returns the application's exit status.
int runApplication(int argc, char *argv[]);

} // namespace Norvane
