// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/localpath.h"
#include "model/options.h"

#include <QString>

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
    // The output's lower-case extension: the input's for keepOriginal.
    static QString outputExtension(const FilePath &input, ExportFormat format);

    // <base>_[<tag>][_<n>].<ext> in outDir, the first that names nothing.
    // Names keep the input's bytes; a base too long for the file system's
    // name limit is shortened (never inside a UTF-8 character) so that the
    // name fits.
    static FilePath makeOutputPath(const FilePath &input, SceneKind scene, ExportFormat format,
                                   std::optional<double> customLufs, const FilePath &outDir);
    // The name with counter n: <base>_[<tag>].<ext> for 0, else
    // <base>_[<tag>]_<n>.<ext>, whether it exists or not.
    static FilePath numberedOutputPath(const FilePath &input, SceneKind scene, ExportFormat format,
                                       std::optional<double> customLufs, const FilePath &outDir, qint64 n);
    // The longest file name the folder's file system takes, in bytes.
    static qsizetype nameMax(const QByteArray &folder);

    // Whether anything (file, folder, even a dangling link) has this path.
    static bool pathTaken(const FilePath &path);
};

} // namespace Norvane
