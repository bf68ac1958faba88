// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "temporaryoutput.h"

#include "engine/base/localpath.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "lockedfile.h"

#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace Norvane {

namespace {

std::atomic<bool> unnamedAllowed{true};

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// 0 on success, else errno; EEXIST when the name is taken.
int moveWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // File systems without RENAME_NOREPLACE: a hard link fails on a taken
    // name just as atomically.
    if (::link(from.constData(), to.constData()) != 0)
        return errno;
    ::unlink(from.constData());
    return 0;
}

// Whether open(O_TMPFILE) failed because the kernel or the file system has
// no unnamed files, rather than for a reason the named form shares.
bool unnamedUnsupported(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

} // namespace

void TemporaryOutput::setUnnamedAllowed(bool allowed)
{
    unnamedAllowed.store(allowed);
}

bool TemporaryOutput::makesNamedFiles(const QByteArray &folder)
{
    if (!unnamedAllowed.load() || ::access("/proc/self/fd", X_OK) != 0)
        return true;
    const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return unnamedUnsupported(errno);
}

std::unique_ptr<TemporaryOutput> TemporaryOutput::create(const QByteArray &folder, QString *error)
{
    std::unique_ptr<TemporaryOutput> output(new TemporaryOutput);
    // Created like any new file (mode from the umask), so the published
    // output gets the permissions a plain ffmpeg run would give it. The
    // child reaches the unnamed file through /proc.
    if (unnamedAllowed.load() && ::access("/proc/self/fd", X_OK) == 0) {
        output->m_fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (output->m_fd >= 0)
            return output;
        if (!unnamedUnsupported(errno)) {
            if (error)
                *error = reasonOf(errno);
            return nullptr;
        }
    }
    // What killed runs left here before this file's job began (only this
    // form leaves anything).
    LockedFile::removeAbandoned(folder, std::chrono::system_clock::now());
    // A short name, whatever the output's: the output name may be as long
    // as the file system allows. The file stays locked while it is ours, so
    // a later run can tell it from the leftover of a killed one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray name = ".norvane-" + QByteArray::number(QRandomGenerator::global()->generate(), 36)
            + ".partial";
        const QByteArray path = LocalPath::join(folder, name);
        int createError = 0;
        if (std::unique_ptr<LockedFile> lock = LockedFile::createNew(path, &createError)) {
            output->m_lock = std::move(lock);
            output->m_path = path;
            return output;
        }
        errno = createError;
        if (errno != EEXIST) {
            if (error)
                *error = reasonOf(errno);
            return nullptr;
        }
    }
    if (error)
        *error = reasonOf(EEXIST);
    return nullptr;
}

TemporaryOutput::~TemporaryOutput()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_path.isEmpty() && !m_published)
        ::unlink(m_path.constData());
}

bool TemporaryOutput::discard(QString *leftBehind)
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_path.isEmpty() || m_published)
        return true;
    const bool removed = ::unlink(m_path.constData()) == 0 || errno == ENOENT;
    if (!removed && leftBehind)
        *leftBehind = LocalPath::display(m_path);
    m_lock.reset();
    m_published = true; // nothing more to remove
    return removed;
}

QByteArray TemporaryOutput::childPath() const
{
    return isUnnamed() ? FFmpegRunner::passedDescriptorPath(m_fd) : m_path;
}

QByteArray TemporaryOutput::readerPath() const
{
    if (!isUnnamed())
        return m_path;
    return QByteArrayLiteral("/proc/") + QByteArray::number(::getpid()) + QByteArrayLiteral("/fd/")
        + QByteArray::number(m_fd);
}

std::optional<QByteArray> TemporaryOutput::publish(const QByteArray &wanted,
                                                   const std::function<QByteArray()> &nextName, QString *error)
{
    QByteArray target = wanted;
    for (;;) {
        int result = 0;
        if (isUnnamed()) {
            // linkat never replaces an existing name (EEXIST).
            const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0)
                result = errno;
        } else {
            result = moveWithoutReplacing(m_path, target);
        }
        if (result == 0) {
            m_published = true;
            return target;
        }
        if (result != EEXIST) {
            if (error)
                *error = reasonOf(result);
            return std::nullopt;
        }
        target = nextName();
    }
}

} // namespace Norvane
