// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>

#include <csignal>
#include <optional>

namespace Norvane {

struct CliOptions;

// norvane-cli: processes or measures the given files through the engine's
// BatchRunner, exactly as the window's batch does, up to --jobs at once, and
// prints one line per file in the given order. SIGINT, SIGTERM and SIGHUP
// stop the running ffmpeg children; a second signal kills them at once.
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

private:
    // Keeps the FILEs of this call's slice (--shard, or a scheduler's task
    // index) and says so on standard error; the exit status when the slice
    // cannot be used.
    static std::optional<int> selectShard(CliOptions &options);
};

} // namespace Norvane
