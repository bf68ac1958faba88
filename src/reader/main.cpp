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
    if (request->word() == Word::read)
        return answerFigures(NorvaneReader::measureFile(*path));
    const std::optional<std::vector<int>> streams = request->integers(Field::streams);
    if (request->word() != Word::measure || !streams || streams->empty())
        return answerFailure("unreadable request");
    answerFigures(NorvaneReader::measureFile(*path, *streams));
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
    std::string line;
    while (std::getline(std::cin, line)) {
        answer(line);
        send(NorvaneReader::Protocol::Line(NorvaneReader::Protocol::Word::end));
        std::fflush(stdout);
    }
    return 0;
}
