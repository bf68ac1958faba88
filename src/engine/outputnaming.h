#pragma once

#include "engineerror.h"
#include "model/options.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace Norvane {

// Output file names (never an existing one) and the encoder options of each
// export format.
class OutputNaming
{
public:
    // "Speech", "Classical", "Custom_<rounded target>" or "Custom".
    static QString sceneTag(SceneKind scene, std::optional<double> customLufs);
    static QString outputExtension(const QUrl &input, ExportFormat format);

    // <base>_[<tag>][_<n>].<ext> in outDir, the first that names nothing.
    // Names keep the input's bytes; a base too long for the file system's
    // name limit is shortened (never inside a UTF-8 character) so that the
    // name fits.
    static QUrl makeOutputURL(const QUrl &input, SceneKind scene, ExportFormat format,
                              std::optional<double> customLufs, const QUrl &outDir);
    static QByteArray makeOutputPath(const QByteArray &inputPath, SceneKind scene, ExportFormat format,
                                     std::optional<double> customLufs, const QByteArray &outDir);
    // The longest file name the folder's file system takes, in bytes.
    static qsizetype nameMax(const QByteArray &folder);

    static QStringList buildAudioEncodeArgs(const QString &originalExt, ExportFormat exportFormat,
                                            std::optional<qint64> inputSampleRate);

    // Reserves a hidden, empty file next to finalPath with the same
    // extension, for ffmpeg to write into. Empty on failure (*error set).
    static QString createTemporaryOutput(const QString &finalPath, QString *error);

    // Moves the finished temporary file to wanted, or - when that name was
    // taken meanwhile - to the next free name from makeOutputURL. Never
    // replaces an existing file.
    static std::optional<QUrl> publishOutput(const QString &temporaryPath, const QUrl &wanted,
                                             const QUrl &input, SceneKind scene, ExportFormat format,
                                             std::optional<double> customLufs, const QUrl &outDir,
                                             QString *error);

    // Whether anything (file, folder, even a dangling link) has this path.
    static bool pathTaken(const QString &path);
    static bool pathTaken(const QByteArray &path);
};

} // namespace Norvane
