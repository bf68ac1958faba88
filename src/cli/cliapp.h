#pragma once

#include <QByteArray>
#include <QList>

#include <csignal>

namespace Norvane {

// norvane-cli: processes or measures the given files one after another
// through ProcessService, exactly as the window's batch does, and prints one
// line per file. SIGINT, SIGTERM and SIGHUP stop the running ffmpeg child;
// a second signal kills it at once.
class CliApp
{
public:
    static constexpr int exitOk = 0;
    static constexpr int exitFailed = 1;
    static constexpr int exitUsage = 2;

    // SIGINT, SIGTERM and SIGHUP (a closed terminal or SSH session).
    // Blocked first thing in main(), before any thread exists, so that only
    // the watcher thread of run() receives them.
    static sigset_t stopSignals();
    static void blockStopSignals();

    // arguments excludes the program name and are the bytes given (file
    // names are passed on unchanged); returns the exit status.
    static int run(const QList<QByteArray> &arguments);
};

} // namespace Norvane
