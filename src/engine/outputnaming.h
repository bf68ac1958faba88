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
    static QUrl makeOutputURL(const QUrl &input, SceneKind scene, ExportFormat format,
                              std::optional<double> customLufs, const QUrl &outDir);
    // The name with counter n: <base>_[<tag>].<ext> for 0, else
    // <base>_[<tag>]_<n>.<ext>, whether it exists or not.
    static QUrl numberedOutputURL(const QUrl &input, SceneKind scene, ExportFormat format,
                                  std::optional<double> customLufs, const QUrl &outDir, qint64 n);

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
};

} // namespace Norvane
