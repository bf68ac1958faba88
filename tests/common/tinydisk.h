// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A real full disk for the tests that need one.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace Norvane::Test {

// A tmpfs of the given size ("180k") mounted on path for the test's
// lifetime; only root can mount, so mounted() tells whether it is there.
class TinyDisk
{
public:
    TinyDisk(const QString &path, const QString &size) : m_path(path)
    {
        m_mounted = ::geteuid() == 0
            && QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                  QStringLiteral("size=") + size, QStringLiteral("tmpfs"), path})
                == 0;
    }
    ~TinyDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_path});
    }
    TinyDisk(const TinyDisk &) = delete;
    TinyDisk &operator=(const TinyDisk &) = delete;

    bool mounted() const { return m_mounted; }

private:
    QString m_path;
    bool m_mounted = false;
};

} // namespace Norvane::Test
