#pragma once

#include <QStringList>

#include <csignal>

namespace Norvane {

// norvane-cli: processes or measures the given files through the engine's
// BatchRunner, exactly as the window's batch does, up to --jobs at once, and
// prints one line per file in the given order. SIGINT/SIGTERM stop the
// running ffmpeg children.
class CliApp
{
public:
    static constexpr int exitOk = 0;
    static constexpr int exitFailed = 1;
    static constexpr int exitUsage = 2;

    // SIGINT and SIGTERM. Blocked first thing in main(), before any thread
    // exists, so that only the watcher thread of run() receives them.
    static sigset_t stopSignals();
    static void blockStopSignals();

    // arguments excludes the program name; returns the exit status.
    static int run(const QStringList &arguments);
};

} // namespace Norvane
