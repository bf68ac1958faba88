// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/localpath.h"

#include <QString>

#include <optional>

namespace Norvane {

// The gain each album output was written with, kept beside the outputs in
// one hidden file of the output folder (.norvane-album-gains), so that a
// resumed album (--skip-existing after a stop, or with outputs deleted) can
// tell whether the files it writes would get the gain of those it leaves.
// A record beside the outputs rather than a tag inside them: it works for
// every container alike, and the outputs stay exactly what the engine
// wrote. One line per written output, appended under a lock, so several
// calls writing into one folder (also on several machines) share it; the
// last line for a name holds.
namespace AlbumGainRecord {

// The gain as the writing pass applies it: two decimals. Two gains are the
// same when these texts are.
QString gainText(double gainDb);

// The gain recorded for the output (its gainText()), or none.
std::optional<QString> recordedGain(const FilePath &output);

// Records that output was written with gainDb; the error as text when the
// record could not be written.
std::optional<QString> record(const FilePath &output, double gainDb);

} // namespace AlbumGainRecord

} // namespace Norvane
