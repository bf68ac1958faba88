// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "avinput.h"

extern "C" {
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

namespace NorvaneReader {

std::string avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

namespace {

// Why a file that libav cannot open is unreadable, in words a person can
// act on. libav's own code says little here: garbage fails with "Invalid
// argument", a WAV cut inside its header with "Cannot allocate memory".
// What the file's first bytes look like tells more: nothing libav knows,
// or a format it knows that breaks off or is damaged.
std::string unreadableReason(const std::string &path, off_t size)
{
    if (size == 0)
        return "the file is empty";
    std::string start(4096 + AVPROBE_PADDING_SIZE, '\0');
    int read = 0;
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
        read = int(std::fread(start.data(), 1, 4096, file));
        std::fclose(file);
    }
    AVProbeData probe = {};
    probe.filename = ""; // by content alone, not by the name's extension
    probe.buf = reinterpret_cast<unsigned char *>(start.data());
    probe.buf_size = read;
    int score = 0;
    const AVInputFormat *format = av_probe_input_format3(&probe, 1, &score);
    if (!format || score <= AVPROBE_SCORE_RETRY)
        return "not an audio or video file";
    return "damaged or cut short";
}

} // namespace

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
        *error = opened == AVERROR(ENOENT) || opened == AVERROR(EACCES) ? avError(opened)
                                                                        : unreadableReason(path, status.st_size);
        return Input();
    }
    Input input(format);
    if (const int found = avformat_find_stream_info(format, nullptr); found < 0) {
        *error = unreadableReason(path, status.st_size);
        return Input();
    }
    return input;
}

} // namespace NorvaneReader
