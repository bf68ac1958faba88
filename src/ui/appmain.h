#pragma once

namespace Norvane {

// Starts the window; returns the application's exit status.
int runApplication(int argc, char *argv[]);

} // namespace Norvane
