// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <string>
#include <vector>

namespace NorvaneReader {

// One stream of a file as libavformat reads it before decoding, in the
// words ffprobe prints for it: its type ("audio", "video", "subtitle",
// "data", "attachment"; "unknown"), the codec's name (empty when it has
// none), and for audio the rate, channels, layout name (empty for
// channels in no known order) and sample format (empty when unknown).
struct StreamFacts
{
    int index = 0;
    std::string type;
    std::string codec;
    bool isDefault = false;
    bool attachedPicture = false;
    bool hasTags = false;
    int sampleRate = 0;
    int channels = 0;
    std::string sampleFormat;
    std::string layout;
};

struct FileFacts
{
    std::string formatName;
    bool hasTags = false;
    std::vector<StreamFacts> streams;
    // Empty when the file was read; otherwise why it could not be.
    std::string error;
};

// Opens path and reads its streams as ffprobe -show_format -show_streams
// does (the stream information found by reading the file's start).
FileFacts probeFile(const std::string &path);

} // namespace NorvaneReader
