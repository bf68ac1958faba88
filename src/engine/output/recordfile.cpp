// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "recordfile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane::RecordFile {

namespace {

// Holds an open descriptor and its lock until it goes out of scope. A
// record lives in a folder others may write to: a link planted under its
// name is not followed (it would append to the link's target), and a pipe
// or device is not opened for good (open() would wait on a FIFO for ever);
// both are refused, with errno saying why.
class LockedDescriptor
{
public:
    LockedDescriptor(const QByteArray &path, int flags, int lock)
        : m_fd(::open(path.constData(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644))
    {
        struct stat info;
        if (m_fd >= 0 && (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(m_fd);
            m_fd = -1;
            errno = EINVAL;
            return;
        }
        if (m_fd >= 0 && ::flock(m_fd, lock) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~LockedDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    LockedDescriptor(const LockedDescriptor &) = delete;
    LockedDescriptor &operator=(const LockedDescriptor &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

} // namespace

QByteArray read(const QByteArray &path)
{
    const LockedDescriptor file(path, O_RDONLY, LOCK_SH);
    QByteArray content;
    if (file.fd() < 0)
        return content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        content.append(buffer, qsizetype(n));
    }
    return content;
}

std::optional<QString> append(const QByteArray &path, const QByteArray &line)
{
    const LockedDescriptor file(path, O_WRONLY | O_APPEND | O_CREAT, LOCK_EX);
    if (file.fd() < 0) {
        // ENXIO: a FIFO that no one reads.
        if (errno == ELOOP || errno == EINVAL || errno == ENXIO)
            return QString::fromLocal8Bit(path.mid(path.lastIndexOf('/') + 1))
                + QStringLiteral(" is not a regular file (a link or a pipe stands in its place); it was left alone");
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(file.fd(), line.constData() + written, size_t(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
        written += qsizetype(n);
    }
    return std::nullopt;
}

} // namespace Norvane::RecordFile
