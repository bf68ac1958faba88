#pragma once

#include "engineerror.h"
#include "model/options.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace Norvane {

// Output file names: never an existing one, never too long for the file
// system. (Encoders and containers: StreamPlan; the file ffmpeg writes
// before it gets its name: TemporaryOutput.)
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
    // The name with counter n: <base>_[<tag>].<ext> for 0, else
    // <base>_[<tag>]_<n>.<ext>, whether it exists or not.
    static QByteArray numberedOutputPath(const QByteArray &inputPath, SceneKind scene, ExportFormat format,
                                         std::optional<double> customLufs, const QByteArray &outDir, qint64 n);
    static QUrl numberedOutputURL(const QUrl &input, SceneKind scene, ExportFormat format,
                                  std::optional<double> customLufs, const QUrl &outDir, qint64 n);
    // The longest file name the folder's file system takes, in bytes.
    static qsizetype nameMax(const QByteArray &folder);

    // Whether anything (file, folder, even a dangling link) has this path.
    static bool pathTaken(const QString &path);
    static bool pathTaken(const QByteArray &path);
};

} // namespace Norvane
