// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

#include <memory>

namespace Norvane {

class CliFormatter;
class ProcessService;
class RunControl;
struct CliOptions;

// norvane-cli --watch: every file that appears in a folder is processed
// into the output folder once it has stopped changing, until a stop.
//
// The folder is looked at twice a second rather than through inotify: a
// network share (NFS, SMB), where recordings often land, reports no events
// for files written by other machines, and a file has to be seen unchanged
// for a while anyway, since a writer that copies in chunks closes the file
// only at the end on some systems and several times on others. A file is
// taken once its size and time have not changed for settleSeconds.
//
// Files whose output exists are skipped, as --skip-existing does, so a
// restart does not write them again (each is reported skipped once). A
// file that fails is reported once and taken again only after it changes.
// Hidden files (a leading dot, as many copy tools name a file they are
// still writing) are left alone.
class WatchFolder
{
public:
    static constexpr double settleSeconds = 2.0;

    // Runs until control is cancelled; the exit status.
    static int run(const CliOptions &options, ProcessService &service, const CliFormatter &formatter,
                   const std::shared_ptr<RunControl> &control);
};

} // namespace Norvane
