// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileurl.h"

#include <QFile>

#include <dirent.h>
#include <sys/stat.h>

namespace Norvane {

namespace FileUrl {

FilePath toPath(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    // A host (file://server/share) only comes from a dropped network
    // location; QUrl's own form of it is all we can offer.
    if (!url.host().isEmpty())
        return FilePath(QFile::encodeName(url.toLocalFile()));
    // The fully encoded path holds every byte, also those that are not UTF-8.
    return FilePath(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QUrl fromPath(const FilePath &path)
{
    if (LocalPath::isUtf8(path.bytes()))
        return QUrl::fromLocalFile(QString::fromUtf8(path.bytes()));
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + path.bytes().toPercentEncoding("/"), QUrl::StrictMode);
}

namespace {

bool exists(const QByteArray &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

// The one entry of folder whose lossy decoding reads as shown; empty when
// there is none or more than one.
QByteArray uniqueEntry(const QByteArray &folder, const QString &shown)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return {};
    QByteArray found;
    int matches = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (QString::fromUtf8(name) == shown) {
            found = name;
            ++matches;
        }
    }
    ::closedir(dir);
    return matches == 1 ? found : QByteArray();
}

} // namespace

QUrl recoverBytes(const QUrl &url)
{
    const QByteArray path = toPath(url).bytes();
    if (!path.startsWith('/') || exists(path) || !QString::fromUtf8(path).contains(QChar::ReplacementCharacter))
        return url;
    QByteArray recovered = "/";
    for (const QByteArray &component : path.split('/')) {
        if (component.isEmpty())
            continue;
        QByteArray next = LocalPath::join(recovered, component);
        if (!exists(next)) {
            const QByteArray entry = uniqueEntry(recovered, QString::fromUtf8(component));
            if (entry.isEmpty())
                return url;
            next = LocalPath::join(recovered, entry);
        }
        recovered = next;
    }
    return fromPath(FilePath(recovered));
}

} // namespace FileUrl

} // namespace Norvane
