// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "resourcelocator.h"

#include <QDir>
#include <QFileInfo>

namespace Norvane {

QString applicationResourceDir()
{
    // /proc/self/exe works before (and without) a QCoreApplication.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // A path that cannot be resolved comes back empty, and then there is no resource directory.
    if (exe.isEmpty())
        return {};
    const QDir binDir = QFileInfo(exe).absoluteDir();
    // The installed layout is tried before the build tree's, and the first that exists as a folder
    // wins.
    for (const QString &relative : {QStringLiteral("../share/norvane"), QStringLiteral("../resources")}) {
        const QString candidate = QDir::cleanPath(binDir.absoluteFilePath(relative));
        if (QFileInfo(candidate).isDir())
            return candidate;
    }
    return {};
}

QString resourceFilePath(const QString &resourceDir, const QString &name, const QString &extension)
{
    if (resourceDir.isEmpty())
        return {};
    // With an empty extension, name is the whole file name with no trailing dot; name x with
    // extension wav gives x.wav.
    const QString fileName = extension.isEmpty() ? name : name + u'.' + extension;
    const QFileInfo info(QDir(resourceDir).absoluteFilePath(fileName));
    return info.exists() ? info.absoluteFilePath() : QString();
}

} // namespace Norvane
