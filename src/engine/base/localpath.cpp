// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "localpath.h"

#include <cerrno>

#include <unistd.h>

namespace Norvane {

FilePath FilePath::fromArgument(const QByteArray &argument)
{
    return FilePath(LocalPath::absolute(argument));
}

QString FilePath::display() const
{
    return LocalPath::display(m_bytes);
}

QByteArray FilePath::fileName() const
{
    return LocalPath::fileName(m_bytes);
}

FilePath FilePath::folder() const
{
    return FilePath(LocalPath::folder(m_bytes));
}

FilePath FilePath::child(const QByteArray &name) const
{
    return FilePath(LocalPath::join(m_bytes, name));
}

namespace LocalPath {

QByteArray absolute(const QByteArray &path)
{
    // A path that starts with '/' is returned as it is; neither form is checked for ".." or links.
    if (path.startsWith('/'))
        return path;
    QByteArray cwd(4096, '\0');
    // getcwd fails with ERANGE while the buffer is too short, so the buffer doubles until the path
    // fits; any other error leaves the path relative.
    while (::getcwd(cwd.data(), static_cast<size_t>(cwd.size())) == nullptr) {
        if (errno != ERANGE)
            return path;
        cwd.resize(cwd.size() * 2);
    }
    // Cuts the buffer back to the NUL that getcwd wrote.
    cwd.truncate(static_cast<qsizetype>(qstrlen(cwd.constData())));
    QByteArray relative = path;
    // Leading "./" prefixes are stripped, so "./a.wav" becomes cwd + "/a.wav"; a bare "." means
    // the working folder itself.
    while (relative.startsWith("./"))
        relative.remove(0, 2);
    if (relative == ".")
        relative.clear();
    return relative.isEmpty() ? cwd : join(cwd, relative);
}

QByteArray fileName(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.sliced(slash + 1);
}

QByteArray folder(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // A bare name lies in the working folder, hence ".".
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.first(slash);
}

QByteArray join(const QByteArray &folder, const QByteArray &name)
{
    if (folder.endsWith('/'))
        return folder + name;
    return folder + '/' + name;
}

bool isUtf8(const QByteArray &bytes)
{
    // A round trip: an invalid byte decodes to U+FFFD, which encodes to different bytes, so the
    // comparison fails.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

QString display(const QByteArray &path)
{
    return QString::fromUtf8(path);
}

} // namespace LocalPath

} // namespace Norvane
