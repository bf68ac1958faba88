// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace Norvane {

// One of N slices of a batch, for a batch spread over several calls that
// are each handed the same list (a cluster job array, parallel machines).
//
// A file's slice follows from a hash of its identity alone, not from its
// place in the list or the name it was given by: its size and the first
// 64 KiB of its content. Machines that expand the same glob in another
// order (their collation differs), lists with files added, and tasks that
// reach the files by other spellings or links of a folder (in//a.wav,
// inlink/a.wav) or under other mount points still agree on who writes
// which file, so every file is written exactly once (copies of the same
// file fall in one slice together). A file that cannot be read is known
// by its resolved real path instead. The price is that slices of a small
// batch can differ in size, and a read of each file's head.
struct ShardSelection
{
    // 0-based, below count.
    int index = 0;
    int count = 1;
    // Where it came from, for the line that says so: "--shard 2/3",
    // "SLURM_ARRAY_TASK_ID=…".
    QString source;

    // "K/N" as --shard takes it, K from 1 to N; no value when malformed.
    static std::optional<ShardSelection> parse(const QString &text);

    // The slice a cluster scheduler hands this process: Slurm job arrays
    // (SLURM_ARRAY_TASK_ID with SLURM_ARRAY_TASK_COUNT, and the array's
    // SLURM_ARRAY_TASK_MIN and SLURM_ARRAY_TASK_STEP when set) first, then
    // a Kubernetes Indexed Job (JOB_COMPLETION_INDEX with NORVANE_SHARDS,
    // the job's completions). No value without either; *error says why
    // when they are set but cannot be used (an index without a count, out
    // of range), since working on every file instead would write each one
    // in every task.
    static std::optional<ShardSelection> fromEnvironment(const QProcessEnvironment &environment, QString *error);

    // The identity of the file at path that its slice follows from.
    static QByteArray identityOf(const QByteArray &path);
    // Whether the file of this identity belongs to this slice.
    bool contains(const QByteArray &identity) const;

    // The line a sharded run starts with.
    QString describe(qsizetype selected, qsizetype given) const;
};

} // namespace Norvane
