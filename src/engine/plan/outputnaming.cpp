// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "outputnaming.h"

#include "model/optiontables.h"

#include "engine/base/localpath.h"

#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

namespace Norvane {

namespace {

QByteArray baseBytes(const QByteArray &fileName)
{
    const qsizetype dot = fileName.lastIndexOf('.');
    return dot < 0 ? fileName : fileName.first(dot);
}

// The extension of a file name in lower case; names that are not UTF-8
// only have their ASCII letters lowered.
QByteArray lowerExtensionBytes(const QByteArray &fileName)
{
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
    if (base.size() <= room)
        return base;
    if (room <= 0)
        return {};
    qsizetype cut = room;
    if (LocalPath::isUtf8(base)) {
        while (cut > 0 && (static_cast<unsigned char>(base.at(cut)) & 0xC0) == 0x80)
            --cut;
    }
    return base.first(cut);
}

// The format's extension, or the input's own in lower case.
QByteArray extensionBytes(const FilePath &input, ExportFormat format)
{
    const char *extension = OptionTables::format(format).extension;
    return extension ? QByteArray(extension) : lowerExtensionBytes(input.fileName());
}

} // namespace

bool OutputNaming::pathTaken(const FilePath &path)
{
    struct stat info;
    return ::lstat(path.constData(), &info) == 0;
}

qsizetype OutputNaming::nameMax(const QByteArray &folder)
{
    const long max = ::pathconf(folder.constData(), _PC_NAME_MAX);
    return max > 0 ? max : 255;
}

QString OutputNaming::sceneTag(SceneKind scene, std::optional<double> customLufs)
{
    const QString tag = QString::fromLatin1(OptionTables::scene(scene).tag);
    // A scene without a target of its own carries the target in the tag;
    // targets outside everyday sizes have no number in the name.
    if (!OptionTables::scene(scene).targetLufs && customLufs && std::isfinite(*customLufs)
        && std::fabs(*customLufs) < 1e15)
        return tag + u'_' + QString::number(static_cast<qint64>(std::round(*customLufs)));
    return tag;
}

QString OutputNaming::outputExtension(const FilePath &input, ExportFormat format)
{
    return QString::fromUtf8(extensionBytes(input, format));
}

FilePath OutputNaming::makeOutputPath(const FilePath &inputPath, SceneKind scene, ExportFormat format,
                                      std::optional<double> customLufs, const FilePath &outDir)
{
    for (qint64 n = 0;; ++n) {
        const FilePath path = numberedOutputPath(inputPath, scene, format, customLufs, outDir, n);
        if (!pathTaken(path))
            return path;
    }
}

FilePath OutputNaming::numberedOutputPath(const FilePath &inputPath, SceneKind scene, ExportFormat format,
                                          std::optional<double> customLufs, const FilePath &outDir, qint64 n)
{
    const QByteArray fileName = inputPath.fileName();
    const QByteArray base = baseBytes(fileName);
    const QByteArray tag = "_[" + sceneTag(scene, customLufs).toUtf8() + ']';
    const QByteArray extension = extensionBytes(inputPath, format);
    QByteArray suffix = n == 0 ? tag : tag + '_' + QByteArray::number(n);
    if (!extension.isEmpty())
        suffix += '.' + extension;
    // A base too long for the file system is shortened, not refused.
    return outDir.child(fitted(base, nameMax(outDir.bytes()) - suffix.size()) + suffix);
}

} // namespace Norvane
