// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/engineerror.h"
#include "engine/ffmpeg/ebur128report.h"
#include "engine/ffmpeg/mediaprobe.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string_view>

namespace Norvane {

class RunControl;

// What the reading worker measured on one audio stream of a file, decoded
// at its own rate and in its own channels.
struct ReadTrack
{
    int channels = 0;
    int sampleRate = 0;
    qint64 samples = 0;              // per channel
    double integratedLufs = 0.0;     // -inf when no block passes the absolute gate
    double loudnessRange = 0.0;      // LU
    double truePeak = 0.0;           // dBTP, the loudest channel's
    qint64 nonFiniteSamples = 0;     // NaN and infinities, all channels
    double dcOffset = 0.0;           // the largest magnitude of a channel's mean
    double threshold = 0.0;          // the relative gate of the integrated loudness, LUFS
    // The layout the stream decoded to, as ffmpeg names it; "-" for
    // channels in no known order, "*" when it changed on the way.
    QString layout;
    QList<float> momentary;          // LUFS, every 100 ms
    QList<float> shortTerm;          // LUFS, every 100 ms
    QList<float> framePeaks;         // dBTP, the loudest channel's, every 100 ms

    double seconds() const { return sampleRate > 0 ? double(samples) / sampleRate : 0.0; }
    // The figures as ffmpeg's meter reports them.
    Ebur128Report report() const;
};

// One norvane-reader process, kept running across files: a request names a
// file, the answer is every audio stream's figures from one read of it (or
// its streams), in the protocol of reader/readerprotocol.h. A worker that
// speaks another version of it is not used.
// A worker that dies (a codec that crashed, a kill) fails the read it was
// doing and is not used again. Not thread-safe: one read at a time.
class ReaderWorker
{
public:
    // A worker that neither answers nor uses processor time for
    // stallLimit (a read that never returns, a stopped process) is killed,
    // as a stalled ffmpeg is; zero waits for ever.
    // niceness is added to this process's nice value for the worker (the
    // window's intake reads in the background, at nice 10, as its ffmpeg
    // runs do).
    explicit ReaderWorker(QString executable, std::chrono::milliseconds stallLimit = std::chrono::milliseconds(0),
                          int niceness = 0);
    // Closes the worker's input and reaps it (killed when it does not end
    // at once).
    ~ReaderWorker();

    ReaderWorker(const ReaderWorker &) = delete;
    ReaderWorker &operator=(const ReaderWorker &) = delete;

    // Every audio stream of path (bytes, as the file system has them), in
    // the file's order. Starts the process when it is not running. Fails
    // with inputUnreadable (the worker could not read the file; the reason
    // is its message), ffmpegFailed (the worker ended while reading; the
    // signal or exit status set), ffmpegMissing (it could not be started)
    // or cancelled (control cancelled meanwhile: the worker is killed).
    // FramePeaks::left: no true peak of each 100 ms (framePeaks empty), for
    // a read that needs only the whole stream's, which then costs less.
    enum class FramePeaks { taken, left };
    Outcome<QList<ReadTrack>> read(const QByteArray &path, const RunControl *control,
                                   FramePeaks peaks = FramePeaks::taken);
    // The same for the audio streams numbered streams (ffmpeg's input
    // stream indexes), in that order.
    Outcome<QList<ReadTrack>> measure(const QByteArray &path, const QList<int> &streams, const RunControl *control,
                                      FramePeaks peaks = FramePeaks::taken);
    // The file's streams, as MediaProbe reads them from ffprobe; fails as
    // read() does.
    Outcome<MediaInfo> probe(const QByteArray &path, const RunControl *control);

    // Whether the process runs; a dead one is reaped.
    bool isRunning();
    pid_t pid() const { return m_pid; }

    // The answer to one request, once it is complete; no value before.
    static std::optional<Outcome<QList<ReadTrack>>> parseAnswer(const QByteArray &answer);
    static std::optional<Outcome<MediaInfo>> parseProbe(const QByteArray &answer);
    // One request line of the protocol (readerprotocol.h): kind, the path's
    // bytes and, for a measure, the streams.
    static QByteArray request(std::string_view kind, const QByteArray &path, const QList<int> &streams,
                              FramePeaks peaks = FramePeaks::taken);
    // Why the worker's first line does not let it be used (another version
    // of the protocol, or none); no value when it does.
    static std::optional<EngineError> helloError(const QByteArray &line);

private:
    // Sends one request line and waits for its whole answer.
    template<typename T>
    Outcome<T> exchange(const QByteArray &request, std::optional<Outcome<T>> (*parse)(const QByteArray &),
                        const RunControl *control);
    bool start(QString *reason);
    // Ends the process (SIGKILL unless it ended already) and reaps it; the
    // error that tells how it ended.
    EngineError stop();

    QString m_executable;
    std::chrono::milliseconds m_stallLimit;
    int m_niceness = 0;
    pid_t m_pid = -1;
    int m_socket = -1;
    // Whether the running worker's first line was read and accepted.
    bool m_greeted = false;
};

} // namespace Norvane
