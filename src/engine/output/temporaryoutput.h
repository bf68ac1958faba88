// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Norvane {

class LockedFile;

// The file ffmpeg writes a job's output into before the output gets its
// name. Where the file system allows, it is a file with no name at all
// (O_TMPFILE) that ffmpeg writes through /proc/self/fd/N of a descriptor
// handed to it: nothing is left behind whatever happens to the processes,
// and its name cannot make a long output name too long. Elsewhere it is a
// hidden file with a short name in the output folder, removed unless
// published, and locked while it is ours: the next run in that folder
// removes it if a kill left it behind.
class TemporaryOutput
{
public:
    // A temporary output in folder, or null with the reason in *error.
    static std::unique_ptr<TemporaryOutput> create(const QByteArray &folder, QString *error);
    // Removes a named temporary file that was not published; closes the
    // unnamed one (which the kernel then discards).
    ~TemporaryOutput();

    TemporaryOutput(const TemporaryOutput &) = delete;
    TemporaryOutput &operator=(const TemporaryOutput &) = delete;

    bool isUnnamed() const { return m_fd >= 0; }
    // The path a child opens the file by: FFmpegRunner::passedDescriptorPath(n)
    // for the unnamed file (then pass descriptorForChild() along), else the
    // hidden file's path.
    QByteArray childPath() const;
    // The path a long-lived process of ours (a reading worker), which got
    // no descriptor at its start, opens the file by: this process's
    // /proc/<pid>/fd/<n> for the unnamed file, else the hidden file's path.
    QByteArray readerPath() const;
    // RunOptions::passedDescriptor for a child that reads or writes the file.
    int descriptorForChild() const { return m_fd; }

    // Gives the file the name wanted or, when that is taken meanwhile, the
    // name that nextName() gives; never replaces an existing file. Returns
    // the path it got, or no value with the reason in *error.
    std::optional<QByteArray> publish(const QByteArray &wanted, const std::function<QByteArray()> &nextName,
                                      QString *error);

    // Drops an unpublished file now. False when the hidden file of the named
    // form could not be removed, with its path in *leftBehind.
    bool discard(QString *leftBehind);

    // Tests use this to run the named form on a file system that has
    // unnamed files.
    static void setUnnamedAllowed(bool allowed);
    // Whether create() would make a named hidden file in folder (unnamed
    // files not allowed, or the file system has none): only then can a
    // killed run have left one there to sweep.
    static bool makesNamedFiles(const QByteArray &folder);

private:
    TemporaryOutput() = default;

    int m_fd = -1;           // the unnamed file
    QByteArray m_path;       // the hidden file of the named form
    std::unique_ptr<LockedFile> m_lock; // held on it while it is ours
    bool m_published = false;
};

} // namespace Norvane
