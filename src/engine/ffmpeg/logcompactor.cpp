// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "logcompactor.h"

#include <QByteArrayList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <optional>

namespace Norvane {

namespace {

// A carriage return is what marks a progress line, so the same "size=" or "frame=" text ended by
// '\n' is not treated as progress and addLine keeps it as an ordinary line.
bool isProgress(QByteArrayView line, char end)
{
    return end == '\r' && (line.startsWith("size=") || line.startsWith("frame="));
}

// The number after key in line, in tenths, when it is one that fits.
std::optional<qint16> tenthsAfter(QByteArrayView line, QByteArrayView key)
{
    // The key may sit anywhere in line and its first occurrence is used. The number is the next
    // word after any blanks, ending at the next blank or at the end of the line.
    const qsizetype at = line.indexOf(key);
    if (at < 0)
        return std::nullopt;
    qsizetype start = at + key.size();
    while (start < line.size() && line.at(start) == ' ')
        ++start;
    qsizetype end = start;
    while (end < line.size() && line.at(end) != ' ')
        ++end;
    const QByteArray number = line.sliced(start, end - start).toByteArray();
    if (number.isEmpty())
        return std::nullopt;
    char *rest = nullptr;
    const double value = std::strtod(number.constData(), &rest);
    if (rest != number.constData() + number.size() || !std::isfinite(value))
        return std::nullopt;
    // Example: "-23.4" gives value -23.4 and tenths -234, which differ by almost nothing, so it is
    // accepted. "-23.45" gives -234.5, rounded to -235; the 0.5 gap exceeds the tolerance of about
    // 0.0012, so the line is kept unpacked. The ±32000 bound keeps every value inside qint16 and
    // away from noPeakTenths.
    const double tenths = std::round(value * 10.0);
    // Only what ebur128 printed with one decimal comes back the same.
    if (tenths < -32000.0 || tenths > 32000.0 || std::fabs(tenths - value * 10.0) > 1e-6 * std::fabs(value * 10.0) + 1e-3)
        return std::nullopt;
    return qint16(tenths);
}

// The loudest channel's true peak of the frame ("FTPK: -20.1 -19.8 dBFS"),
// in tenths: -inf as noPeakTenths + 1, LogCompactor::noPeakTenths without
// the field (a meter without peak=true).
qint16 framePeakTenths(QByteArrayView line)
{
    qsizetype at = line.indexOf("FTPK:");
    if (at < 0)
        return LogCompactor::noPeakTenths;
    at += 5;
    qsizetype end = line.indexOf("dBFS", at);
    if (end < 0)
        end = line.size();
    // Words that do not parse completely are skipped. If no word parses, or every word is "-inf"
    // (which strtod reads as minus infinity), largest stays non-finite and the result is -32767.
    // Example: "FTPK: -20.1 -19.8 dBFS" gives -19.8, stored as -198.
    double largest = -std::numeric_limits<double>::infinity();
    for (const QByteArray &word : line.sliced(at, end - at).toByteArray().split(' ')) {
        if (word.isEmpty())
            continue;
        char *rest = nullptr;
        const double value = std::strtod(word.constData(), &rest);
        if (rest == word.constData() + word.size() && value > largest)
            largest = value;
    }
    if (!std::isfinite(largest))
        return qint16(LogCompactor::noPeakTenths + 1);
    // Unlike the loudness figures, a peak is clamped rather than rejected, so a frame with an
    // extreme peak is still packed.
    return qint16(std::clamp(std::round(largest * 10.0), -32000.0, 32000.0));
}

} // namespace

bool LogCompactor::addFrame(QByteArrayView line)
{
    if (!line.startsWith('['))
        return false;
    // close is the position of the ']' that ends the instance tag; the text before it must name
    // ebur128, so bracketed lines from other filters pass through unchanged.
    const qsizetype close = line.indexOf("] t:");
    if (close < 0 || !line.first(close).contains("ebur128"))
        return false;
    const QByteArrayView body = line.sliced(close + 4);
    const std::optional<qint16> momentary = tenthsAfter(body, "M:");
    const std::optional<qint16> shortTerm = tenthsAfter(body, "S:");
    if (!momentary || !shortTerm)
        return false;
    // The time is the first word of the body (the text after "t:"), kept as text so the packed
    // line can show the time of its last frame exactly as printed.
    qsizetype timeStart = 0;
    while (timeStart < body.size() && body.at(timeStart) == ' ')
        ++timeStart;
    qsizetype timeEnd = timeStart;
    while (timeEnd < body.size() && body.at(timeEnd) != ' ')
        ++timeEnd;
    if (timeEnd == timeStart)
        return false;

    // The prefix keeps "] " (close + 2), matching the Instance::prefix form, so the prefix plus
    // the marker rebuilds the line's start.
    const QByteArrayView prefix = line.first(close + 2);
    Instance *instance = nullptr;
    for (Instance &known : m_instances) {
        if (known.prefix == prefix)
            instance = &known;
    }
    // An instance is added only when no prefix matches, so prefixes stay unique. The pointer is
    // taken after push_back, so a reallocation cannot leave it dangling.
    if (!instance) {
        m_instances.push_back({prefix.toByteArray(), {}, {}, 0});
        instance = &m_instances.back();
    }
    // Each frame appends bytesPerFrame bytes: momentary, short-term and peak, each written low
    // byte first.
    for (const qint16 value : {*momentary, *shortTerm, framePeakTenths(body)}) {
        const auto bits = quint16(value);
        instance->values += char(bits & 0xff);
        instance->values += char(bits >> 8);
    }
    instance->lastTime = body.sliced(timeStart, timeEnd - timeStart).toByteArray();
    // After 4096 frames the instance is written out at once, so one packed line holds at most
    // 24576 bytes of values (32768 base64 characters).
    if (++instance->frames >= framesPerLine)
        flush(*instance);
    return true;
}

void LogCompactor::flush(Instance &instance)
{
    // Returning when no frames are pending means an instance never produces an empty packed line.
    if (instance.frames == 0)
        return;
    m_text += instance.prefix + packedMarker.toByteArray() + instance.lastTime + ' '
        + instance.values.toBase64() + '\n';
    instance.values.clear();
    instance.frames = 0;
}

void LogCompactor::flushAll()
{
    for (Instance &instance : m_instances)
        flush(instance);
}

void LogCompactor::addLine(QByteArrayView line, char end)
{
    // Each progress line replaces the one still pending, so only the last one before the next
    // other line survives.
    if (isProgress(line, end)) {
        m_progress = line.toByteArray() + end;
        return;
    }
    if (addFrame(line))
        return;
    // Pending packed frames go out first and the held progress line next, so both stay ahead of
    // the line that ended them.
    flushAll();
    m_text += m_progress;
    m_progress.clear();
    m_text += line;
    m_text += end;
}

QByteArray LogCompactor::finish(QByteArrayView tail)
{
    // The same order as in addLine applies, and the unfinished tail comes last.
    flushAll();
    m_text += m_progress;
    m_progress.clear();
    m_text += tail;
    return std::move(m_text);
}

} // namespace Norvane
