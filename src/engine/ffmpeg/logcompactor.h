// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace Norvane {

// Keeps what is read from a child's standard error small, whatever the
// length of the file: ebur128 prints a line every 100 ms (36 000 an hour,
// about 150 bytes each) and ffmpeg a progress line twice a second. Lines
// are taken as they come and the text kept holds
// - every line that is neither of those, unchanged and in order;
// - of the progress lines ("size=…", "frame=…" ending in '\r'), only the
//   last one before another line (ffmpeg's final figures stay);
// - of one ebur128 instance's frame lines, packed lines of up to 4096
//   frames: "[Parsed_ebur128_0 @ 0x…] frames: <t of the last> <base64>",
//   the base64 holding the momentary and short-term loudness of each frame
//   and its loudest channel's true peak, in tenths, as three little-endian
//   16-bit numbers (the figures ebur128 prints have one decimal). A frame line whose figures do not fit
//   stays as it is. The packed lines of every instance are written before
//   any other line, so they stay ahead of the summaries.
// Ebur128Report::parse() reads both forms.
class LogCompactor
{
public:
    // One complete line, without its end ('\n' or '\r', given as end).
    void addLine(QByteArrayView line, char end);
    // Everything kept, with tail (an unfinished last line) at its end.
    QByteArray finish(QByteArrayView tail);

    // The marker of a packed line, after the instance's prefix.
    static constexpr QByteArrayView packedMarker = "frames: ";
    // Each frame is packed as three little-endian 16-bit tenths: momentary
    // and short-term loudness, and the frame's true peak (this value when
    // the meter printed none, one more for -inf).
    static constexpr qint16 noPeakTenths = -32768;
    static constexpr int bytesPerFrame = 6;
    static constexpr int framesPerLine = 4096;

private:
    struct Instance
    {
        QByteArray prefix; // "[Parsed_ebur128_0 @ 0x…] "
        QByteArray values;
        QByteArray lastTime;
        int frames = 0;
    };

    bool addFrame(QByteArrayView line);
    void flush(Instance &instance);
    void flushAll();

    QByteArray m_text;
    QByteArray m_progress;
    std::vector<Instance> m_instances;
};

} // namespace Norvane
