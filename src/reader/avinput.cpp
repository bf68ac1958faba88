// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "avinput.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace NorvaneReader {

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

Input openInput(const std::string &path, std::string *error)
{
    // Only files: opening a FIFO with no writer, or a device, could wait
    // for ever.
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0) {
        *error = std::strerror(errno);
        return Input();
    }
    if (!S_ISREG(status.st_mode)) {
        *error = "not a regular file";
        return Input();
    }
    AVFormatContext *format = nullptr;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "scan_all_pmts", "1", 0);
    const int opened = avformat_open_input(&format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        *error = avError(opened);
        return Input();
    }
    Input input(format);
    if (const int status = avformat_find_stream_info(format, nullptr); status < 0) {
        *error = avError(status);
        return Input();
    }
    return input;
}

} // namespace NorvaneReader
