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
// taken once its size and time have not changed for quietSeconds(), and
// only when its container does not say it is incomplete: a WAV or AIFF
// whose audio chunk is missing, unsized or longer than the file, an MP4
// without its index or with a box past its end, a FLAC without its total
// length (writers fill these in when they finish). A file that waits for
// that is said once.
//
// Files whose output exists are skipped, as --skip-existing does, so a
// restart does not write them again (each is reported skipped once). A
// file written by this run that changes afterwards is taken again, into a
// new output (the name with _1), and said on standard error: the earlier
// output is of a version that is gone. A file that fails is reported once
// and taken again only after it changes. One that another run is writing
// is said once. Hidden files (a leading dot, as many copy tools name a
// file they are still writing) are left alone.
class WatchFolder
{
public:
    // Long enough for a writer that pauses (a copy over a slow share).
    static constexpr double defaultQuietSeconds = 10.0;
    // NORVANE_WATCH_QUIET_SECONDS when set (0.5 s to a day), else the
    // default.
    static double quietSeconds();

    // Runs until control is cancelled; the exit status.
    static int run(const CliOptions &options, ProcessService &service, const CliFormatter &formatter,
                   const std::shared_ptr<RunControl> &control);
};

} // namespace Norvane
