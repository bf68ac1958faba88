/*
 * Converts between file URLs and raw byte paths so that file names which are not valid UTF-8 keep
 * their exact bytes. recoverBytes repairs a path whose undecodable bytes were turned into
 * replacement characters, by matching each lost component against the entries of its directory.
 * The remaining functions split, join and absolutise paths as bytes without decoding them.
 */
#include "localpath.h"

#include <QFile>

#include <cerrno>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane {

namespace LocalPath {

QByteArray fromUrl(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    // A host (file://server/share) only comes from a dropped network
    // location; QUrl's own form of it is all we can offer.
    if (!url.host().isEmpty())
        return QFile::encodeName(url.toLocalFile());
    // The fully encoded path holds every byte, also those that are not UTF-8.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QUrl toUrl(const QByteArray &path)
{
    if (isUtf8(path))
        return QUrl::fromLocalFile(QString::fromUtf8(path));
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + path.toPercentEncoding("/"), QUrl::StrictMode);
}

namespace {

bool exists(const QByteArray &path)
{
    struct stat info;
    // lstat, so a dangling symlink still counts as present.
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
        // Several raw names decoding to the same text make the match ambiguous, and the entry is
        // refused.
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
    const QByteArray path = fromUrl(url);
    // Only absolute paths that do not exist and decode with a replacement character are touched;
    // anything else comes back unchanged.
    if (!path.startsWith('/') || exists(path) || !QString::fromUtf8(path).contains(QChar::ReplacementCharacter))
        return url;
    QByteArray recovered = "/";
    for (const QByteArray &component : path.split('/')) {
        // Skips the empty pieces produced by the leading slash and by doubled slashes.
        if (component.isEmpty())
            continue;
        QByteArray next = join(recovered, component);
        // Example: component "caf\xEF\xBF\xBD.flac" is missing, but in its folder only
        // "caf\xE9.flac" decodes to the same text, so its bytes replace it.
        if (!exists(next)) {
            const QByteArray entry = uniqueEntry(recovered, QString::fromUtf8(component));
            if (entry.isEmpty())
                return url;
            next = join(recovered, entry);
        }
        recovered = next;
    }
    return toUrl(recovered);
}

QByteArray absolute(const QByteArray &path)
{
    if (path.startsWith('/'))
        return path;
    QByteArray cwd(4096, '\0');
    // The buffer doubles on ERANGE; any other getcwd failure returns the path still relative.
    while (::getcwd(cwd.data(), static_cast<size_t>(cwd.size())) == nullptr) {
        if (errno != ERANGE)
            return path;
        cwd.resize(cwd.size() * 2);
    }
    // Cuts the buffer at getcwd's terminating NUL.
    cwd.truncate(static_cast<qsizetype>(qstrlen(cwd.constData())));
    QByteArray relative = path;
    while (relative.startsWith("./"))
        relative.remove(0, 2);
    if (relative == ".")
        relative.clear();
    // Example: "./a.wav" with working directory "/srv/x" gives "/srv/x/a.wav", and "." gives
    // "/srv/x".
    return relative.isEmpty() ? cwd : join(cwd, relative);
}

QByteArray fileName(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? path : path.sliced(slash + 1);
}

// Example: "/a/b" gives "/a", "/b" gives "/", and "b" gives ".".
QByteArray folder(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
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
    // Invalid bytes decode to U+FFFD, which re-encodes as different bytes, so only valid UTF-8
    // compares equal.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Lossy: undecodable bytes show as replacement characters, the form that recoverBytes later
// repairs.
QString display(const QByteArray &path)
{
    return QString::fromUtf8(path);
}

} // namespace LocalPath

} // namespace Norvane
