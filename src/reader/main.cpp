// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The reading worker: a long-lived process that reads files and meters
// their audio for the engine, one file per request. A codec that crashes
// takes this process down, not the engine; the engine starts another.
//
// Started as: norvane-reader [ENGINE-PID]
// Requests on standard input, one per line: the file's path as hex digits
// (a path is any bytes but NUL). Answers on standard output, per request:
//   fail <reason>
// or
//   ok <tracks>
// then per audio stream, in the file's order:
//   track <channels> <rate> <samples> <I> <LRA> <true peak> <non-finite> <DC>
//   momentary <count> <value>...
//   shortterm <count> <value>...

#include "filemeter.h"

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool fromHex(const std::string &hex, std::string *bytes)
{
    if (hex.size() % 2 != 0)
        return false;
    bytes->clear();
    for (size_t n = 0; n < hex.size(); n += 2) {
        const int high = hexValue(hex[n]);
        const int low = hexValue(hex[n + 1]);
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return false;
        bytes->push_back(char(high * 16 + low));
    }
    return !bytes->empty();
}

void writeSeries(const char *name, const std::vector<float> &values)
{
    std::printf("%s %zu", name, values.size());
    for (const float value : values)
        std::printf(" %.2f", double(value));
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    av_log_set_level(AV_LOG_QUIET);
    // A worker outlives no engine: when the process that started it dies
    // (it is then handed to another parent), it stops at once, even in the
    // middle of a long file. The engine names itself as the argument, so
    // that one that died before this point is noticed too. An engine that
    // merely ends its input is answered and left by the loop below.
    const pid_t engine = argc > 1 ? pid_t(std::strtol(argv[1], nullptr, 10)) : ::getppid();
    std::thread([engine] {
        while (::getppid() == engine)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        std::_Exit(0);
    }).detach();
    std::string line;
    std::string path;
    while (std::getline(std::cin, line)) {
        if (!fromHex(line, &path)) {
            std::printf("fail unreadable request\n");
            std::fflush(stdout);
            continue;
        }
        const NorvaneReader::FileFigures figures = NorvaneReader::measureFile(path);
        if (!figures.error.empty()) {
            std::string reason = figures.error;
            for (char &c : reason)
                if (c == '\n' || c == '\r')
                    c = ' ';
            std::printf("fail %s\n", reason.c_str());
        } else {
            std::printf("ok %zu\n", figures.tracks.size());
            for (const NorvaneReader::TrackFigures &track : figures.tracks) {
                std::printf("track %d %d %lld %.4f %.4f %.4f %lld %.9f\n", track.channels, track.sampleRate,
                            static_cast<long long>(track.samples), track.integratedLufs, track.loudnessRange,
                            track.truePeak, static_cast<long long>(track.nonFinite), track.dcOffset);
                writeSeries("momentary", track.momentary);
                writeSeries("shortterm", track.shortTerm);
            }
        }
        std::fflush(stdout);
    }
    return 0;
}
