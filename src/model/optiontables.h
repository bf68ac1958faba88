// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "options.h"

#include <QtGlobal>

#include <span>

namespace Norvane {

// Everything that tells one export format from another: the raw value,
// texts, extension, encoder and its settings, and the command line's note.
struct FormatInfo
{
    ExportFormat kind;
    const char *raw;
    const char *nameKey;
    const char *descriptionKey;
    // The extension of what it writes; null: the input's own.
    const char *extension;
    // The encoder and its bit rate (empty: none) and sample rate (0: the
    // input's); a null encoder keeps the input's codec, as the container
    // table allows.
    const char *encoder;
    const char *bitrate;
    qint64 sampleRate;
    const char *cliNote;
};

namespace OptionTables {

std::span<const SceneInfo> scenes();
std::span<const FormatInfo> formats();
// The row of a scene: sceneTable[kind].
constexpr const SceneInfo &scene(SceneKind kind)
{
    return sceneTable[size_t(kind)];
}
const FormatInfo &format(ExportFormat kind);

} // namespace OptionTables

} // namespace Norvane
