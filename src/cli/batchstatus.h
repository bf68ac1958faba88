// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace Norvane {

struct CliOptions;
struct FileOutcome;

// How far a batch written into one export folder has got, read from the
// folder alone, so that an operator sees a batch spread over machines
// (a Slurm array, an Indexed Job, several --watch services) without asking
// any of them: norvane-cli --status DIR.
//
// An input is
// - done when its output name without a counter exists (as --skip-existing
//   sees it);
// - running when a live run holds the claim on that name (a run with
//   --skip-existing or --watch claims each name it writes, with an flock
//   that the kernel drops when the run dies);
// - failed when a run with --skip-existing or --watch recorded its failure
//   in the folder's .norvane-failures and the input has not changed since
//   (a changed input is taken again, so it counts as left);
// - left otherwise.
namespace BatchStatus {

struct Counts
{
    qsizetype done = 0;
    qsizetype running = 0;
    qsizetype failed = 0;
    qsizetype left = 0;
    qsizetype total() const { return done + running + failed + left; }
};

// The state of each input (absolute paths as bytes) of a batch with
// options' scene and format, written into outDir.
Counts count(const CliOptions &options, const QByteArray &outDir, const QList<QByteArray> &inputs);

// The summary as one line: text, or a JSON object with done, running,
// failed, left and total.
QByteArray summary(const Counts &counts, bool json);

// Records in the export folder that input failed, so that --status tells
// it from one not yet tried; does nothing for any other outcome, and for a
// run that does not resume (without --skip-existing), which leaves no
// trace in the folder.
void noteOutcome(const CliOptions &options, const QByteArray &input, const FileOutcome &result);

// norvane-cli --status DIR: the counts of the FILEs (or of the inputs
// measured into --blocks) on standard output; the exit status is 0 when
// every input is done, 1 otherwise.
int run(const CliOptions &options);

} // namespace BatchStatus

} // namespace Norvane
