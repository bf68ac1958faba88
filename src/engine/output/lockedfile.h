// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>

#include <chrono>
#include <memory>

namespace Norvane {

// A file in an output folder that a process holds an flock on for as long
// as the file means something: a hidden temporary output being written, or
// the claim on an output name that a run is writing. The kernel drops the
// lock when its holder dies, however it dies, so a file whose lock can be
// taken is one that a crashed run left behind.
//
// The holder and a sweeper agree on the order: create or open, lock, then
// check that the path still names the locked file (a sweeper may have
// removed it in between); the sweeper removes a file only while holding its
// lock, so it never removes one whose holder is alive.
class LockedFile
{
public:
    enum class Claim { taken, heldElsewhere, failed };

    // Locks path, creating it when missing; *claim says whether it got it,
    // found it held by a live holder, or failed (errno in *error).
    static std::unique_ptr<LockedFile> claim(const QByteArray &path, Claim *claim, int *error = nullptr);
    // Creates path, which must not exist yet, and locks it (waiting only
    // for a sweeper that happens to hold it); null when it exists (EEXIST
    // in *error) or cannot be made.
    static std::unique_ptr<LockedFile> createNew(const QByteArray &path, int *error);

    // Closes without removing: the lock goes, the file stays.
    ~LockedFile();
    LockedFile(const LockedFile &) = delete;
    LockedFile &operator=(const LockedFile &) = delete;

    // Removes the file if the path still names it, then lets go of the lock.
    void removeAndRelease();

    const QByteArray &path() const { return m_path; }

    // Removes from folder the leftovers of runs that were killed: the
    // hidden files and claims that this program names (".norvane-" and 40
    // hex digits ".claim", empty; ".norvane-" and up to 7 base-36 digits
    // ".partial"), regular files of this user, that nobody holds and that
    // were last changed before runStarted. A file of the user's own that
    // only looks similar stays. Without partials, the claims alone: where
    // this build writes unnamed temporaries, a hidden file of that form is
    // not ours, however it is named.
    static void removeAbandoned(const QByteArray &folder, std::chrono::system_clock::time_point runStarted,
                                bool partials = true);
    // Whether name is one that this program gives a claim or hidden file.
    static bool isOwnName(const QByteArray &name);

    // The name, in folder, of the claim on the output path outputPath: short
    // whatever the output's name.
    static QByteArray claimPathFor(const QByteArray &folder, const QByteArray &outputPath);

private:
    LockedFile(int fd, QByteArray path) : m_fd(fd), m_path(std::move(path)) {}

    int m_fd = -1;
    QByteArray m_path;
};

} // namespace Norvane
