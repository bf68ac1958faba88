// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <memory>
#include <string>

namespace NorvaneReader {

struct InputCloser
{
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;

// libav's text for an error code.
std::string avError(int code);

// path opened, with its streams found by reading the file's start, as
// ffprobe opens a file (every program of a transport stream scanned); no
// input, with the reason in *error, when it cannot be read or is not a
// regular file.
Input openInput(const std::string &path, std::string *error);

} // namespace NorvaneReader
