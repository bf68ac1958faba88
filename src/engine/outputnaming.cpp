/*
 * Chooses the names of exported files and the ffmpeg encoder options for each export format.
 * makeOutputPath puts a scene tag and the target extension after the input's base name, shortens
 * the base to the folder's name limit, and numbers the tag until the name is free. Output is first
 * written to a hidden temporary file created beside the final path. publishOutput then moves that
 * file under its name without replacing anything; whenever another file took the wanted name
 * meanwhile, it asks makeOutputURL for the next free name. Paths are handled as bytes, so names
 * that are not UTF-8 keep their exact bytes.
 */
#include "outputnaming.h"

#include "localpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane {

namespace {

// Text after the last dot: "a.b.flac" gives "flac", a name without a dot gives an empty string,
// and ".hidden" gives "hidden".
QString extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : fileName.sliced(dot + 1);
}

// "a.b.flac" gives "a.b"; a name without a dot is kept whole.
QString baseOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? fileName : fileName.first(dot);
}

// Same rule as baseOf, applied to raw bytes.
QByteArray baseBytes(const QByteArray &fileName)
{
    const qsizetype dot = fileName.lastIndexOf('.');
    return dot < 0 ? fileName : fileName.first(dot);
}

// The extension of a file name in lower case; names that are not UTF-8
// only have their ASCII letters lowered.
QByteArray lowerExtensionBytes(const QByteArray &fileName)
{
    // "Track.FLAC" gives "flac"; a name without a dot gives an empty extension.
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot < 0)
        return {};
    const QByteArray extension = fileName.sliced(dot + 1);
    return LocalPath::isUtf8(extension) ? QString::fromUtf8(extension).toLower().toUtf8() : extension.toLower();
}

// The longest start of base within room bytes, not ending inside a UTF-8
// sequence when base is UTF-8.
QByteArray fitted(const QByteArray &base, qsizetype room)
{
    // A base that fits is returned unchanged.
    if (base.size() <= room)
        return base;
    // With no room left, the base is dropped and the suffix alone forms the name.
    if (room <= 0)
        return {};
    qsizetype cut = room;
    // Steps back while the byte at the cut is a continuation byte (10xxxxxx). Room 5 on "abcdéf",
    // where é takes bytes 4 and 5, gives "abcd".
    if (LocalPath::isUtf8(base)) {
        while (cut > 0 && (static_cast<unsigned char>(base.at(cut)) & 0xC0) == 0x80)
            --cut;
    }
    return base.first(cut);
}

// 0 on success, else errno; EEXIST when the name is taken.
int moveWithoutReplacing(const QByteArray &from, const QByteArray &to)
{
    // Only EINVAL, ENOSYS and ENOTSUP fall back to link and unlink. Any other errno, EEXIST
    // included, is returned at once.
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

} // namespace

// QFile::encodeName turns the path into local 8-bit bytes before the check.
bool OutputNaming::pathTaken(const QString &path)
{
    return pathTaken(QFile::encodeName(path));
}

bool OutputNaming::pathTaken(const QByteArray &path)
{
    struct stat info;
    // lstat, not stat: a symlink whose target is missing still counts as taken.
    return ::lstat(path.constData(), &info) == 0;
}

qsizetype OutputNaming::nameMax(const QByteArray &folder)
{
    const long max = ::pathconf(folder.constData(), _PC_NAME_MAX);
    // Falls back to 255 bytes when pathconf fails or reports no limit.
    return max > 0 ? max : 255;
}

QString OutputNaming::sceneTag(SceneKind scene, std::optional<double> customLufs)
{
    switch (scene) {
    case SceneKind::speech:
        return QStringLiteral("Speech");
    case SceneKind::classical:
        return QStringLiteral("Classical");
    case SceneKind::custom:
        // Targets outside everyday sizes have no number in the name.
        if (customLufs && std::isfinite(*customLufs) && std::fabs(*customLufs) < 1e15)
            return QStringLiteral("Custom_") + QString::number(static_cast<qint64>(std::round(*customLufs)));
        return QStringLiteral("Custom");
    }
    return {};
}

QString OutputNaming::outputExtension(const QUrl &input, ExportFormat format)
{
    switch (format) {
    case ExportFormat::keepOriginal:
        // For keepOriginal, the input's extension in lower case, empty when it has none.
        return QString::fromUtf8(lowerExtensionBytes(LocalPath::fileName(LocalPath::fromUrl(input))));
    case ExportFormat::wav24_48:
        return QStringLiteral("wav");
    case ExportFormat::mp3_192:
        return QStringLiteral("mp3");
    }
    return {};
}

QUrl OutputNaming::makeOutputURL(const QUrl &input, SceneKind scene, ExportFormat format,
                                 std::optional<double> customLufs, const QUrl &outDir)
{
    return LocalPath::toUrl(
        makeOutputPath(LocalPath::fromUrl(input), scene, format, customLufs, LocalPath::fromUrl(outDir)));
}

// Names run base_[Tag].ext, then base_[Tag]_1.ext, _2 and so on. "Song.FLAC" with speech and
// keepOriginal gives "Song_[Speech].flac", and "Song_[Speech]_1.flac" if that is taken.
QByteArray OutputNaming::makeOutputPath(const QByteArray &inputPath, SceneKind scene, ExportFormat format,
                                        std::optional<double> customLufs, const QByteArray &outDir)
{
    const QByteArray fileName = LocalPath::fileName(inputPath);
    const QByteArray base = baseBytes(fileName);
    const QByteArray tag = "_[" + sceneTag(scene, customLufs).toUtf8() + ']';
    QByteArray extension;
    switch (format) {
    case ExportFormat::keepOriginal:
        extension = lowerExtensionBytes(fileName);
        break;
    case ExportFormat::wav24_48:
        extension = QByteArrayLiteral("wav");
        break;
    case ExportFormat::mp3_192:
        extension = QByteArrayLiteral("mp3");
        break;
    }
    // The limit counts bytes per name. The suffix's size is subtracted, so tag, number and
    // extension are always kept whole and only the base is cut.
    const qsizetype max = nameMax(outDir);
    for (qint64 n = 0;; ++n) {
        QByteArray suffix = n == 0 ? tag : tag + '_' + QByteArray::number(n);
        if (!extension.isEmpty())
            suffix += '.' + extension;
        // A base too long for the file system is shortened, not refused.
        const QByteArray path = LocalPath::join(outDir, fitted(base, max - suffix.size()) + suffix);
        // This only checks the name. publishOutput claims it later and asks again on EEXIST.
        if (!pathTaken(path))
            return path;
    }
}

// keepOriginal keeps the input rate (48000 when unknown) and picks the codec by the extension as
// given. "WAV" in upper case therefore falls through to AAC. wav24_48 forces 48000 Hz. mp3_192
// passes no -ar at all.
QStringList OutputNaming::buildAudioEncodeArgs(const QString &originalExt, ExportFormat exportFormat,
                                               std::optional<qint64> inputSampleRate)
{
    const QString rate = QString::number(inputSampleRate.value_or(48000));
    switch (exportFormat) {
    case ExportFormat::keepOriginal:
        if (originalExt == u"mp3")
            return {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                    QStringLiteral("192k"), QStringLiteral("-ar"), rate};
        if (originalExt == u"wav")
            return {QStringLiteral("-c:a"), QStringLiteral("pcm_s24le"), QStringLiteral("-ar"), rate};
        // AIFF holds only PCM and FLAC only FLAC: AAC would be refused.
        if (originalExt == u"aiff" || originalExt == u"aif")
            return {QStringLiteral("-c:a"), QStringLiteral("pcm_s24be"), QStringLiteral("-ar"), rate};
        if (originalExt == u"flac")
            return {QStringLiteral("-c:a"), QStringLiteral("flac"), QStringLiteral("-ar"), rate};
        return {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("192k"),
                QStringLiteral("-ar"), rate};
    case ExportFormat::wav24_48:
        return {QStringLiteral("-c:a"), QStringLiteral("pcm_s24le"), QStringLiteral("-ar"), QStringLiteral("48000")};
    case ExportFormat::mp3_192:
        return {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("192k")};
    }
    return {};
}

// Creates ".base.partial-<random base-36 number>.ext" beside finalPath, with the extension kept
// last. O_EXCL claims the name: an EEXIST collision is retried up to 100 times, and any other
// error stops at once. The file is closed empty and its path is returned; failure returns an empty
// string.
QString OutputNaming::createTemporaryOutput(const QString &finalPath, QString *error)
{
    const QFileInfo info(finalPath);
    const QString name = info.fileName();
    const QString extension = extensionOf(name);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Created like any new file (mode from the umask), so the published
        // output gets the permissions a plain ffmpeg run would give it.
        QString candidate = info.dir().filePath(u'.' + baseOf(name) + QStringLiteral(".partial-")
                                                + QString::number(QRandomGenerator::global()->generate(), 36));
        if (!extension.isEmpty())
            candidate += u'.' + extension;
        const int fd = ::open(QFile::encodeName(candidate).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              0666);
        if (fd >= 0) {
            ::close(fd);
            return candidate;
        }
        if (errno != EEXIST) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(errno));
            return {};
        }
    }
    // One hundred collisions in a row report EEXIST.
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(EEXIST));
    return {};
}

// Retries until the move succeeds or fails for a reason other than a taken name. On such a failure
// the temporary file stays where it was and the errno text goes to *error. On success it returns
// the URL the file got, which may differ from wanted.
std::optional<QUrl> OutputNaming::publishOutput(const QString &temporaryPath, const QUrl &wanted,
                                                const QUrl &input, SceneKind scene, ExportFormat format,
                                                std::optional<double> customLufs, const QUrl &outDir,
                                                QString *error)
{
    QUrl target = wanted;
    for (;;) {
        const int result = moveWithoutReplacing(QFile::encodeName(temporaryPath),
                                                QFile::encodeName(target.toLocalFile()));
        if (result == 0)
            return target;
        if (result != EEXIST) {
            if (error)
                *error = QString::fromLocal8Bit(std::strerror(result));
            return std::nullopt;
        }
        target = makeOutputURL(input, scene, format, customLufs, outDir);
    }
}

} // namespace Norvane
