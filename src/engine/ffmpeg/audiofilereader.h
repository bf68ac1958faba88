// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/localpath.h"
#include "model/mediaanalysis.h"

#include <optional>

namespace Norvane {

// Reads a file's stored audio format from its headers, without decoding.
class AudioFileReader
{
public:
    // Sample rate, channels, the bit depth of PCM-like audio (WAV, AIFF,
    // FLAC, ALAC) and the upper-cased extension; no value when the file
    // cannot be read as audio.
    static std::optional<MediaAnalysis> basicAnalysis(const FilePath &file);
    // The audio's length as the headers state it, in seconds; no value when
    // they cannot be read or state none.
    static std::optional<double> lengthSeconds(const FilePath &file);

    // Both from one reading of the headers.
    struct Header
    {
        std::optional<MediaAnalysis> analysis;
        std::optional<double> seconds;
    };
    static Header header(const FilePath &file);

    // How many files header() has opened in this process: callers that
    // keep what they read can be checked to open a file once.
    static qint64 openedFiles();
};

} // namespace Norvane
