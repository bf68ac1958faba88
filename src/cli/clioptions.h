// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "shardselection.h"
#include "model/jobsettings.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace Norvane {

// The command line of norvane-cli, parsed and checked.
struct CliOptions
{
    bool help = false;
    bool version = false;
    bool measure = false;
    bool json = false;
    // ffmpeg's command lines and the logs of failed passes on stderr.
    bool verbose = false;
    // Files at once; 0: one per core.
    int jobs = 0;
    bool skipExisting = false;
    // One gain for the whole batch; the loudest file on target rather than
    // the album as a whole with albumLoudest.
    bool album = false;
    bool albumLoudest = false;
    // With --album and --skip-existing: write also when the album's gain
    // differs from the one its existing outputs were written with.
    bool albumNewGain = false;
    // --blocks: the folder of an album's stored measurements (absolute;
    // empty when none). --measure stores into it, --album reads from it.
    QByteArray blocksDir;
    // --watch: the folder whose new files are processed until a stop
    // (absolute); empty when none.
    QByteArray watchDir;
    // --status: the export folder whose batch is counted (absolute); empty
    // when none.
    QByteArray statusDir;
    // --shard K/N: only this slice of the FILEs.
    std::optional<ShardSelection> shard;
    // Paths as the bytes given; outDir made absolute.
    QByteArray outDir;
    // --report: the report to write after the batch (.html or .csv), as the
    // bytes given; empty when none.
    QByteArray report;
    // The window's defaults until options say otherwise.
    JobSettings settings;
    QList<QByteArray> files;

    // The options, or no value with the reason in *error (bad use).
    // arguments excludes the program name.
    static std::optional<CliOptions> parse(const QList<QByteArray> &arguments, QString *error);

    static QString usage();
    // The program's name and version, one line.
    static QString versionText();
};

} // namespace Norvane
