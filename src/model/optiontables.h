// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "options.h"

#include <QtGlobal>

#include <span>

namespace Norvane {

// Everything that tells one scene from another apart from its filters
// (FilterChains) and its rule for limiting (FilterChains::dynamicsRule):
// the raw value, texts, output tag, target and the command line's note. Rows
// in SceneKind's order; tst_options walks every row against the enum's
// meta-object.
struct SceneInfo
{
    SceneKind kind;
    // The stable external form (settings, --scene, JSON).
    const char *raw;
    // Text table keys: its name, and the picker panel's description.
    const char *nameKey;
    const char *descriptionKey;
    // The tag in output names: <name>_[<tag>].<ext>.
    const char *tag;
    // The row of the delivery table that holds its target and tolerance;
    // null where the scene's own settings give the target (custom).
    const char *deliveryName;
    // What --help says of it after its name; empty: nothing.
    const char *cliNote;
};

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
const SceneInfo &scene(SceneKind kind);
const FormatInfo &format(ExportFormat kind);

} // namespace OptionTables

} // namespace Norvane
