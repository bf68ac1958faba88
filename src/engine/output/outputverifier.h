// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/engineerror.h"
#include "engine/base/loudnesscurve.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "engine/reader/readerworker.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Norvane {

class ReaderPool;
class RunControl;

// What the meter measured on a written file.
struct OutputMeasurement
{
    double integratedLufs = 0.0;
    double truePeak = 0.0;      // dBTP (ebur128 prints it as dBFS)
    double loudnessRange = 0.0; // LU
    double seconds = 0.0;       // audio decoded
    LoudnessCurve curve;        // short-term loudness, thinned
    QList<float> blocks;        // momentary loudness (400 ms blocks every 100 ms), LUFS
};

// Reads a written file back before it is published: it must decode, hold
// an audio stream, last as long as its input and carry audible audio. Its
// ebur128 measurement (true peak on) is what the export reached. ffmpeg's
// exit status of the pass that wrote the file proves none of this: on a
// full disk it exits 0 after failing to write the file's end.
class OutputVerifier
{
public:
    explicit OutputVerifier(FFmpegRunner &runner);

    // What a written track must be.
    struct Expectation
    {
        // As long as the input track it came from.
        double seconds = 0.0;
        // A silent input track written as it was.
        bool mayBeSilent = false;
        // The largest DC offset (a share of full scale, either sign) it may
        // hold; no value: not measured. K-weighting ignores DC, so ebur128
        // alone does not see a track turned into a constant.
        std::optional<double> largestDcOffset;
    };

    // Measures audio stream `track` of path on its own (a cancel of the
    // options' control fails it with -999) and checks it against the length
    // of the input track it came from. The path is bytes: a file's name need
    // not be UTF-8, and an unnamed file is /proc/self/fd/N of the options'
    // passed descriptor.
    Outcome<OutputMeasurement> verify(const QByteArray &path, int track, double expectedSeconds,
                                      const FFmpegRunner::RunOptions &options) const;
    Outcome<OutputMeasurement> verify(const QByteArray &path, int track, const Expectation &expected,
                                      const FFmpegRunner::RunOptions &options) const;
    // The first audio stream of a path given as text.
    Outcome<OutputMeasurement> verify(const QString &path, double expectedSeconds,
                                      const FFmpegRunner::RunOptions &options) const;

    // Every audio track of path read back at once by a reading worker,
    // whose decoder and meter are not the ffmpeg program's that wrote the
    // file: a written file is judged by another reader than its writer.
    // Track n is judged against expected[n]. A worker that dies while it
    // reads fails the file (outputRejected, with the signal).
    static Outcome<QList<OutputMeasurement>> readBack(ReaderPool &readers, const QByteArray &path,
                                                      const QList<Expectation> &expected,
                                                      const RunControl *control);
    // The verdict on one track as the worker read it.
    static Outcome<OutputMeasurement> judge(const ReadTrack &track, const Expectation &expected);

    // The measuring run of one audio stream: ebur128 with true peak, its
    // 100 ms lines giving the curve, into the null muxer.
    // With measureDc, astats measures the DC offset before the meter.
    static QList<QByteArray> arguments(const QByteArray &path, int track, bool measureDc = false);

    // The verdict on the standard error of a measuring run that exited 0.
    static Outcome<OutputMeasurement> check(const QString &errorText, double expectedSeconds);
    static Outcome<OutputMeasurement> check(const QString &errorText, const Expectation &expected);

    // The largest DC offset magnitude astats printed; no value without one.
    static std::optional<double> dcOffset(const QString &errorText);

    // The integrated loudness, loudness range and true peak of the last
    // ebur128 summary in the text ("I: -14.0 LUFS", "LRA: 5.2 LU",
    // "Peak: -1.3 dBFS"); seconds is left 0. No value when the summary or
    // one of the three is missing.
    static std::optional<OutputMeasurement> parseSummary(const QString &errorText);

    // ffmpeg's lines that report an error ("Error writing trailer of …: No
    // space left on device"), at most the last few, joined by line breaks.
    static QString errorLines(const QString &errorText);

private:
    FFmpegRunner &m_runner;
};

} // namespace Norvane
