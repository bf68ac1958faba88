// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "albumgainrecord.h"

#include <QByteArrayList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane {
namespace AlbumGainRecord {

namespace {

const QByteArray recordName = QByteArrayLiteral(".norvane-album-gains");

// Holds an open descriptor and its lock until it goes out of scope. The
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

QString gainText(double gainDb)
{
    return QString::number(gainDb, 'f', 2);
}

std::optional<QString> recordedGain(const FilePath &output)
{
    const LockedDescriptor file(LocalPath::join(output.folder().bytes(), recordName), O_RDONLY, LOCK_SH);
    if (file.fd() < 0)
        return std::nullopt;
    QByteArray content;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        content.append(buffer, qsizetype(n));
    }
    // Names are percent-encoded, so neither a tab nor a newline in one
    // splits a line.
    const QByteArray wanted = output.fileName().toPercentEncoding();
    std::optional<QString> gain;
    for (const QByteArray &line : content.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0 && line.sliced(tab + 1) == wanted)
            gain = QString::fromLatin1(line.first(tab));
    }
    return gain;
}

std::optional<QString> record(const FilePath &output, double gainDb)
{
    const LockedDescriptor file(LocalPath::join(output.folder().bytes(), recordName),
                                O_WRONLY | O_APPEND | O_CREAT, LOCK_EX);
    if (file.fd() < 0) {
        // ENXIO: a FIFO that no one reads.
        if (errno == ELOOP || errno == EINVAL || errno == ENXIO)
            return QString::fromLatin1(recordName)
                + QStringLiteral(" is not a regular file (a link or a pipe stands in its place); it was left alone");
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    const QByteArray line = gainText(gainDb).toLatin1() + '\t' + output.fileName().toPercentEncoding() + '\n';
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

} // namespace AlbumGainRecord
} // namespace Norvane
