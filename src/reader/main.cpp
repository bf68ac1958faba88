// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The reading worker: a long-lived process that reads files and meters
// their audio for the engine, one file per request. A codec that crashes
// takes this process down, not the engine; the engine starts another.
//
// Started as: norvane-reader [ENGINE-PID]
// Requests on standard input, one per line; a path is any bytes but NUL,
// written as hex digits. Three kinds:
//   <path>                          every audio stream's figures
//   measure <path> <stream>...      the figures of the streams numbered
//   probe <path>                    the file's streams
// Each is answered on standard output with
//   fail <reason>
// or, for figures,
//   ok <tracks>
// then per track (audio stream), in the order asked or the file's:
//   track <channels> <rate> <samples> <I> <LRA> <true peak> <non-finite> <DC> <threshold> <layout>
//   momentary <count> <value>...
//   shortterm <count> <value>...
//   peaks <count> <value>...
// or, for a probe,
//   ok <streams>
//   format <has tags> <format name>
// then per stream, in the file's order ("-" for an empty word, the layout
// last: its name may hold spaces):
//   stream <index> <type> <codec> <default> <attached picture> <has tags> <rate> <channels> <sample format> <layout>

#include "filemeter.h"
#include "fileprobe.h"

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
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

const char *word(const std::string &text)
{
    return text.empty() ? "-" : text.c_str();
}

std::string oneLine(std::string text)
{
    for (char &c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

void answerFigures(const NorvaneReader::FileFigures &figures)
{
    if (!figures.error.empty()) {
        std::printf("fail %s\n", oneLine(figures.error).c_str());
        return;
    }
    std::printf("ok %zu\n", figures.tracks.size());
    for (const NorvaneReader::TrackFigures &track : figures.tracks) {
        std::printf("track %d %d %lld %.4f %.4f %.4f %lld %.9f %.4f %s\n", track.channels, track.sampleRate,
                    static_cast<long long>(track.samples), track.integratedLufs, track.loudnessRange,
                    track.truePeak, static_cast<long long>(track.nonFinite), track.dcOffset, track.threshold,
                    word(track.layout));
        writeSeries("momentary", track.momentary);
        writeSeries("shortterm", track.shortTerm);
        writeSeries("peaks", track.framePeaks);
    }
}

void answerFacts(const NorvaneReader::FileFacts &facts)
{
    if (!facts.error.empty()) {
        std::printf("fail %s\n", oneLine(facts.error).c_str());
        return;
    }
    std::printf("ok %zu\nformat %d %s\n", facts.streams.size(), facts.hasTags ? 1 : 0, word(facts.formatName));
    for (const NorvaneReader::StreamFacts &stream : facts.streams)
        std::printf("stream %d %s %s %d %d %d %d %d %s %s\n", stream.index, word(stream.type), word(stream.codec),
                    stream.isDefault ? 1 : 0, stream.attachedPicture ? 1 : 0, stream.hasTags ? 1 : 0,
                    stream.sampleRate, stream.channels, word(stream.sampleFormat), word(oneLine(stream.layout)));
}

// One request line: its kind, the path and, for a measure, the streams.
bool readRequest(const std::string &line, std::string *kind, std::string *path, std::vector<int> *streams)
{
    std::istringstream words(line);
    std::string first;
    words >> first;
    kind->clear();
    streams->clear();
    std::string hex = first;
    if (first == "probe" || first == "measure") {
        *kind = first;
        if (!(words >> hex))
            return false;
    }
    if (!fromHex(hex, path))
        return false;
    int stream = 0;
    while (*kind == "measure" && words >> stream)
        streams->push_back(stream);
    return words.eof() && !(*kind == "measure" && streams->empty());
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
    std::string kind;
    std::string path;
    std::vector<int> streams;
    while (std::getline(std::cin, line)) {
        if (!readRequest(line, &kind, &path, &streams))
            std::printf("fail unreadable request\n");
        else if (kind == "probe")
            answerFacts(NorvaneReader::probeFile(path));
        else
            answerFigures(NorvaneReader::measureFile(path, streams));
        std::fflush(stdout);
    }
    return 0;
}
