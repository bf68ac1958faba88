// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/engineerror.h"

#include <QByteArray>

#include <sys/stat.h>

#include <memory>

namespace Norvane {

// A job's input, opened once and held open for the whole job: every pass
// reads this same open file through /proc/self/fd/N, so a name replaced,
// renamed or swapped for a pipe meanwhile changes nothing of what is read.
// What can still change is the file itself, written over in place: its size
// and modification time are compared with what they were at the start.
class HeldInput
{
public:
    // The input at path, open for reading, or inputUnreadable (with the
    // reason) or the not-a-file message for anything but a regular file.
    static Outcome<std::shared_ptr<HeldInput>> open(const QByteArray &path);
    ~HeldInput();

    HeldInput(const HeldInput &) = delete;
    HeldInput &operator=(const HeldInput &) = delete;

    // RunOptions::inputDescriptor, and the name the child reads it by.
    int descriptor() const { return m_fd; }
    QByteArray childPath() const;
    // The name a long-lived process of ours (a reading worker), which got
    // no descriptor at its start, opens the same file by:
    // /proc/<this process>/fd/<n>.
    QByteArray readerPath() const;

    // Whether the file's size or modification time differs from when it
    // was opened (or it can no longer be asked).
    bool changed() const;
    // The error of a file that changed while a job read it.
    static EngineError changedError();

private:
    HeldInput() = default;

    int m_fd = -1;
    struct stat m_opened = {};
};

} // namespace Norvane
