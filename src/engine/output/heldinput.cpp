// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "heldinput.h"

#include "engine/ffmpeg/ffmpegrunner.h"
#include "model/l10n.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace Norvane {

Outcome<std::shared_ptr<HeldInput>> HeldInput::open(const QByteArray &path)
{
    std::shared_ptr<HeldInput> input(new HeldInput);
    // O_NONBLOCK: a pipe put in the file's place must not hold the open.
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return EngineError::make(EngineError::Kind::inputUnreadable, QString::fromLocal8Bit(std::strerror(errno)));
    // A child keeps a passed descriptor under its own number, which must
    // not be one of the standard three (they are closed when we start so).
    if (fd <= STDERR_FILENO) {
        const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        const int error = errno;
        ::close(fd);
        if (moved < 0)
            return EngineError::make(EngineError::Kind::inputUnreadable, QString::fromLocal8Bit(std::strerror(error)));
        fd = moved;
    }
    input->m_fd = fd;
    if (::fstat(fd, &input->m_opened) != 0)
        return EngineError::make(EngineError::Kind::inputUnreadable, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(input->m_opened.st_mode)) {
        EngineError error = EngineError::make(EngineError::Kind::inputUnreadable);
        error.message = L10n::t(QStringLiteral("Error_InputNotAFile"));
        return error;
    }
    return input;
}

HeldInput::~HeldInput()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QByteArray HeldInput::childPath() const
{
    return FFmpegRunner::passedDescriptorPath(m_fd);
}

QByteArray HeldInput::readerPath() const
{
    return QByteArrayLiteral("/proc/") + QByteArray::number(::getpid()) + QByteArrayLiteral("/fd/")
        + QByteArray::number(m_fd);
}

bool HeldInput::changed() const
{
    struct stat now = {};
    if (::fstat(m_fd, &now) != 0)
        return true;
    return now.st_size != m_opened.st_size || now.st_mtim.tv_sec != m_opened.st_mtim.tv_sec
        || now.st_mtim.tv_nsec != m_opened.st_mtim.tv_nsec;
}

EngineError HeldInput::changedError()
{
    EngineError error = EngineError::make(EngineError::Kind::inputUnreadable);
    error.message = L10n::t(QStringLiteral("Error_InputChanged"));
    return error;
}

} // namespace Norvane
