// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The reading worker: a long-lived process that reads files and meters
// their audio for the engine, one file per request. A codec that crashes
// takes this process down, not the engine; the engine starts another.
//
// Started as: norvane-reader [ENGINE-PID]
// It speaks the protocol of readerprotocol.h on its standard input and
// output.

#include "filemeter.h"
#include "fileprobe.h"
#include "readerprotocol.h"

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <utility>

#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace Protocol = NorvaneReader::Protocol;

void send(const Protocol::Line &line)
{
    const std::string text = line.text();
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void answerFailure(const std::string &reason)
{
    send(Protocol::Line(Protocol::Word::fail).add(Protocol::Field::reason, reason));
}

void answerFigures(const NorvaneReader::FileFigures &figures)
{
    if (!figures.error.empty())
        return answerFailure(figures.error);
    using namespace Protocol;
    for (const NorvaneReader::TrackFigures &track : figures.tracks) {
        send(Line(Word::track)
                 .add(Field::channels, track.channels)
                 .add(Field::rate, track.sampleRate)
                 .add(Field::samples, int64_t(track.samples))
                 .add(Field::integrated, track.integratedLufs, figureDecimals)
                 .add(Field::range, track.loudnessRange, figureDecimals)
                 .add(Field::truePeak, track.truePeak, figureDecimals)
                 .add(Field::nonFinite, int64_t(track.nonFinite))
                 .add(Field::dc, track.dcOffset, dcDecimals)
                 .add(Field::threshold, track.threshold, figureDecimals)
                 .add(Field::layout, track.layout)
                 .add(Field::momentary, track.momentary, seriesDecimals)
                 .add(Field::shortTerm, track.shortTerm, seriesDecimals)
                 .add(Field::peaks, track.framePeaks, seriesDecimals));
    }
}

void answerFacts(const NorvaneReader::FileFacts &facts)
{
    if (!facts.error.empty())
        return answerFailure(facts.error);
    using namespace Protocol;
    send(Line(Word::format).add(Field::tags, facts.hasTags).add(Field::name, facts.formatName));
    for (const NorvaneReader::StreamFacts &stream : facts.streams) {
        send(Line(Word::stream)
                 .add(Field::index, stream.index)
                 .add(Field::type, stream.type)
                 .add(Field::codec, stream.codec)
                 .add(Field::isDefault, stream.isDefault)
                 .add(Field::picture, stream.attachedPicture)
                 .add(Field::tags, stream.hasTags)
                 .add(Field::rate, stream.sampleRate)
                 .add(Field::channels, stream.channels)
                 .add(Field::sampleFormat, stream.sampleFormat)
                 .add(Field::layout, stream.layout));
    }
}

void answer(const std::string &text)
{
    using namespace Protocol;
    const std::optional<Line> request = Line::parse(text);
    const std::optional<std::string> path = request ? request->text(Field::path) : std::nullopt;
    if (!path || path->empty())
        return answerFailure("unreadable request");
    if (request->word() == Word::probe)
        return answerFacts(NorvaneReader::probeFile(*path));
    // peaks=0: no true peak of each 100 ms is wanted.
    const bool framePeaks = request->integer(Field::peaks).value_or(1) != 0;
    if (request->word() == Word::read)
        return answerFigures(NorvaneReader::measureFile(*path, {}, framePeaks));
    const std::optional<std::vector<int>> streams = request->integers(Field::streams);
    if (request->word() != Word::measure || !streams || streams->empty())
        return answerFailure("unreadable request");
    answerFigures(NorvaneReader::measureFile(*path, *streams, framePeaks));
}

// The CPU time this process has spent so far, user and system (seconds).
std::pair<double, double> cpuSoFar()
{
    rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// Answers one request; when NORVANE_READER_CPU_LOG names a file, appends
// the CPU time the request took with its line (for the benchmarks, which
// tell the engine's stages apart by it: the worker lives across requests,
// so its process time alone does not say which request spent it).
void answerTimed(const std::string &text, const char *cpuLog)
{
    if (!cpuLog || !*cpuLog)
        return answer(text);
    const auto [user0, system0] = cpuSoFar();
    answer(text);
    const auto [user1, system1] = cpuSoFar();
    if (FILE *log = std::fopen(cpuLog, "a")) {
        std::fprintf(log, "reader\t%.3f %.3f\t%s\n", user1 - user0, system1 - system0, text.c_str());
        std::fclose(log);
    }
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
    const std::string hello = NorvaneReader::Protocol::hello();
    std::fwrite(hello.data(), 1, hello.size(), stdout);
    std::fflush(stdout);
    const char *cpuLog = std::getenv("NORVANE_READER_CPU_LOG");
    std::string line;
    while (std::getline(std::cin, line)) {
        answerTimed(line, cpuLog);
        send(NorvaneReader::Protocol::Line(NorvaneReader::Protocol::Word::end));
        std::fflush(stdout);
    }
    return 0;
}
