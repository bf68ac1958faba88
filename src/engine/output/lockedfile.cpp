// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "lockedfile.h"

#include "engine/base/localpath.h"

#include <QCryptographicHash>
#include <QList>

#include <algorithm>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane {

namespace {

// Whether path still names the file open as fd.
bool pathNames(const QByteArray &path, int fd)
{
    // lstat, not stat, so a symbolic link at path never counts as naming the file, even when it
    // points to it; device and inode together identify the file.
    struct stat byPath, byFd;
    return ::lstat(path.constData(), &byPath) == 0 && ::fstat(fd, &byFd) == 0 && byPath.st_dev == byFd.st_dev
        && byPath.st_ino == byFd.st_ino;
}

int lockRetrying(int fd, int operation)
{
    int result;
    // flock interrupted by a signal is tried again, so EINTR never reaches a caller as a failure.
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

std::unique_ptr<LockedFile> LockedFile::claim(const QByteArray &path, Claim *claim, int *error)
{
    // Each pass through the loop is one open, lock and check; after 100 passes that all found the
    // file removed under them, the claim fails with EAGAIN.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Read-only is enough for flock, so runs of other users can take part.
        const int fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
        if (fd < 0) {
            if (error)
                *error = errno;
            *claim = Claim::failed;
            return nullptr;
        }
        // Non-blocking, so a live holder makes this return EWOULDBLOCK at once instead of waiting.
        if (lockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
            const int lockError = errno;
            ::close(fd);
            if (lockError == EWOULDBLOCK) {
                *claim = Claim::heldElsewhere;
                return nullptr;
            }
            if (error)
                *error = lockError;
            *claim = Claim::failed;
            return nullptr;
        }
        // Its holder removed it between our open and our lock: claim anew.
        if (!pathNames(path, fd)) {
            ::close(fd);
            // The open will create a fresh file at path, which the next pass tries to lock.
            continue;
        }
        *claim = Claim::taken;
        return std::unique_ptr<LockedFile>(new LockedFile(fd, path));
    }
    if (error)
        *error = EAGAIN;
    *claim = Claim::failed;
    return nullptr;
}

std::unique_ptr<LockedFile> LockedFile::createNew(const QByteArray &path, int *error)
{
    // O_EXCL makes the open fail with EEXIST when anything, even a dangling link, already has the
    // name; the mode is still narrowed by the umask.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (error)
            *error = errno;
        return nullptr;
    }
    // Only a sweeper can hold it now, and only for a moment.
    if (lockRetrying(fd, LOCK_EX) != 0 || !pathNames(path, fd)) {
        // The sweeper took it for a leftover and removed it: the caller
        // tries another name.
        ::close(fd);
        if (error)
            *error = EEXIST;
        return nullptr;
    }
    return std::unique_ptr<LockedFile>(new LockedFile(fd, path));
}

LockedFile::~LockedFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void LockedFile::removeAndRelease()
{
    // A second call, or a call after a failed removal, does nothing.
    if (m_fd < 0)
        return;
    // A file put at the same name by someone else after ours was removed is not unlinked.
    if (pathNames(m_path, m_fd))
        ::unlink(m_path.constData());
    ::close(m_fd);
    // Marked closed so the destructor does not close the descriptor again.
    m_fd = -1;
}

namespace {

bool allOf(QByteArrayView digits, QByteArrayView allowed)
{
    // True for an empty view, so callers check the length themselves.
    return std::all_of(digits.begin(), digits.end(), [allowed](char c) { return allowed.contains(c); });
}

std::chrono::system_clock::time_point changedAt(const struct stat &info)
{
    // The modification time with its nanoseconds, as a system_clock point comparable with
    // runStarted.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

} // namespace

bool LockedFile::isOwnName(const QByteArray &name)
{
    const QByteArrayView prefix = ".norvane-";
    if (!name.startsWith(prefix))
        return false;
    const QByteArrayView rest = QByteArrayView(name).sliced(prefix.size());
    if (rest.endsWith(".claim")) {
        // ".claim" is 6 characters; what is left must be the 40 lowercase hex digits that
        // claimPathFor's SHA-1 gives.
        const QByteArrayView digest = rest.chopped(6);
        return digest.size() == 40 && allOf(digest, "0123456789abcdef");
    }
    if (rest.endsWith(".partial")) {
        // ".partial" is 8 characters; what is left is 1 to 7 lowercase base-36 characters.
        const QByteArrayView number = rest.chopped(8);
        return !number.isEmpty() && number.size() <= 7 && allOf(number, "0123456789abcdefghijklmnopqrstuvwxyz");
    }
    return false;
}

void LockedFile::removeAbandoned(const QByteArray &folder, std::chrono::system_clock::time_point runStarted,
                                 bool partials)
{
    DIR *dir = ::opendir(folder.constData());
    // A folder that cannot be opened is left as it is, with no error.
    if (!dir)
        return;
    // All names are gathered and the folder closed before anything is unlinked, so the listing is
    // not changed while readdir walks it.
    QList<QByteArray> candidates;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (isOwnName(name) && (partials || !name.endsWith(".partial")))
            candidates.append(name);
    }
    ::closedir(dir);
    for (const QByteArray &name : candidates) {
        const QByteArray path = LocalPath::join(folder, name);
        // A link fails to open and is skipped; O_NONBLOCK keeps a FIFO from holding the open.
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        struct stat info;
        // A claim is always empty; a file changed since the run began may be
        // one that another run has just made and not locked yet.
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
            && (!name.endsWith(".claim") || info.st_size == 0) && changedAt(info) < runStarted
            && lockRetrying(fd, LOCK_EX | LOCK_NB) == 0 && pathNames(path, fd))
            ::unlink(path.constData());
        ::close(fd);
    }
}

QByteArray LockedFile::claimPathFor(const QByteArray &folder, const QByteArray &outputPath)
{
    // The hex digest has 40 characters however long the output path is, and matches the claim form
    // isOwnName accepts.
    const QByteArray digest = QCryptographicHash::hash(outputPath, QCryptographicHash::Sha1).toHex();
    return LocalPath::join(folder, ".norvane-" + digest + ".claim");
}

} // namespace Norvane
