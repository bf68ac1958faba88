// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "ebur128report.h"

#include "engine/base/loudnessresult.h"

#include "logcompactor.h"

#include "loudnormmeasurement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Norvane {

namespace {

// The number after the first `key` in line: blanks skipped, up to the next
// blank. ebur128 prints "S:-120.7" as well as "M: -21.8".
std::optional<float> valueAfter(QStringView line, QStringView key)
{
    const qsizetype at = line.indexOf(key);
    if (at < 0)
        return std::nullopt;
    qsizetype start = at + key.size();
    while (start < line.size() && line.at(start) == u' ')
        ++start;
    qsizetype end = start;
    while (end < line.size() && line.at(end) != u' ')
        ++end;
    bool ok = false;
    const float value = line.sliced(start, end - start).toFloat(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// The largest of the per-channel values after key ("FTPK: -20.1 -19.8
// dBFS"), up to unit; no value without any.
std::optional<float> largestAfter(QStringView line, QStringView key, QStringView unit)
{
    qsizetype at = line.indexOf(key);
    if (at < 0)
        return std::nullopt;
    at += key.size();
    const qsizetype end = line.indexOf(unit, at);
    std::optional<float> largest;
    for (const QStringView word : line.sliced(at, (end < 0 ? line.size() : end) - at).split(u' ', Qt::SkipEmptyParts)) {
        bool ok = false;
        const float value = word.toFloat(&ok);
        if (ok && (!largest || value > *largest))
            largest = value;
    }
    return largest;
}

// A summary figure: the value on the first line after `from` that starts
// (after blanks) with label and ends with unit.
std::optional<double> summaryValue(QStringView summary, QStringView label, QStringView unit)
{
    qsizetype lineStart = 0;
    while (lineStart < summary.size()) {
        qsizetype lineEnd = summary.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = summary.size();
        const QStringView line = summary.sliced(lineStart, lineEnd - lineStart).trimmed();
        if (line.startsWith(label) && line.endsWith(unit)) {
            const QStringView number =
                line.sliced(label.size(), line.size() - label.size() - unit.size()).trimmed();
            if (const std::optional<double> value = LoudnormMeasurement::parseLufs(number.toString()))
                return value;
            return std::nullopt;
        }
        lineStart = lineEnd + 1;
    }
    return std::nullopt;
}

double energy(double lufs)
{
    return std::pow(10.0, (lufs + 0.691) / 10.0);
}

double loudness(double meanEnergy)
{
    return -0.691 + 10.0 * std::log10(meanEnergy);
}

// The mean energy, as loudness, of the values above gate; no value when
// none is.
std::optional<double> gatedMean(const QList<float> &values, double gate)
{
    double sum = 0.0;
    qsizetype count = 0;
    for (const float value : values) {
        if (value > gate) {
            sum += energy(value);
            ++count;
        }
    }
    if (count == 0)
        return std::nullopt;
    return loudness(sum / double(count));
}

constexpr double absoluteGate = LoudnessGoals::absoluteGateLufs;

// Integrated loudness and its relative gate from 400 ms windows every
// 100 ms (ITU-R BS.1770: absolute gate, then 10 LU under the gated mean).
void integrateOver(Ebur128Report &report)
{
    const std::optional<double> ungated = gatedMean(report.momentary, absoluteGate);
    if (!ungated) {
        report.integratedLufs = absoluteGate;
        report.threshold = absoluteGate;
        return;
    }
    report.threshold = *ungated - 10.0;
    report.integratedLufs = gatedMean(report.momentary, std::max(absoluteGate, report.threshold)).value_or(absoluteGate);
}

// Loudness range from 3 s windows (EBU Tech 3342: gate 20 LU under the
// gated mean, the spread between the 10th and the 95th percentile).
void rangeOver(Ebur128Report &report)
{
    const std::optional<double> ungated = gatedMean(report.shortTerm, absoluteGate);
    report.loudnessRange = 0.0;
    if (!ungated)
        return;
    const double gate = std::max(absoluteGate, *ungated - 20.0);
    QList<float> kept;
    for (const float value : report.shortTerm)
        if (value > gate)
            kept.append(value);
    if (kept.isEmpty())
        return;
    std::sort(kept.begin(), kept.end());
    const auto at = [&](double share) { return kept.at(qsizetype(std::lround(share * double(kept.size() - 1)))); };
    report.loudnessRange = double(at(0.95)) - double(at(0.10));
}

} // namespace

std::optional<Ebur128Report> Ebur128Report::parse(QStringView errorText, QStringView label)
{
    QString prefixText;
    if (!label.isEmpty())
        prefixText = u'[' + label.toString() + u' ';
    const QStringView labelPrefix = prefixText;

    // The summary: the last "Summary:" line of that instance (of any
    // instance ffmpeg named itself, "Parsed_ebur128_N", when no label is
    // given). Its figures follow on lines without a prefix.
    qsizetype summaryAt = -1;
    for (qsizetype from = errorText.size(); from > 0;) {
        const qsizetype at = errorText.lastIndexOf(u"] Summary:", from - 1);
        if (at < 0)
            break;
        const qsizetype lineStart = errorText.lastIndexOf(u'\n', at) + 1;
        const QStringView head = errorText.sliced(lineStart, at - lineStart + 1);
        if (labelPrefix.isEmpty() ? head.contains(u"Parsed_ebur128") : head.startsWith(labelPrefix)) {
            summaryAt = at;
            break;
        }
        from = at;
    }
    if (summaryAt < 0)
        return std::nullopt;
    // Without a label the last summary's instance is the one read, in all
    // its parts (a rebuilt graph names its filters the same).
    if (labelPrefix.isEmpty()) {
        const qsizetype open = errorText.lastIndexOf(u'[', summaryAt);
        const qsizetype nameEnd = open < 0 ? -1 : errorText.indexOf(u" @ ", open);
        if (nameEnd > open && nameEnd < summaryAt)
            prefixText = errorText.sliced(open, nameEnd - open + 1).toString();
    }
    const QStringView prefix = prefixText;
    // The summary ends at the next prefixed line (another instance's).
    QStringView summary = errorText.sliced(summaryAt + 10);
    if (const qsizetype next = summary.indexOf(u"\n["); next >= 0)
        summary = summary.first(next);

    Ebur128Report report;
    const qsizetype integratedAt = summary.indexOf(u"Integrated loudness:");
    const qsizetype rangeAt = summary.indexOf(u"Loudness range:");
    const qsizetype peakAt = summary.indexOf(u"True peak:");
    if (integratedAt < 0 || rangeAt < integratedAt)
        return std::nullopt;
    const QStringView integratedPart = summary.sliced(integratedAt, rangeAt - integratedAt);
    const std::optional<double> integrated = summaryValue(integratedPart, u"I:", u"LUFS");
    const std::optional<double> threshold = summaryValue(integratedPart, u"Threshold:", u"LUFS");
    const std::optional<double> range = summaryValue(summary.sliced(rangeAt), u"LRA:", u"LU");
    const std::optional<double> peak =
        peakAt < 0 ? std::optional<double>(-INFINITY) : summaryValue(summary.sliced(peakAt), u"Peak:", u"dBFS");
    if (!integrated || !threshold || !range || !peak)
        return std::nullopt;
    report.integratedLufs = *integrated;
    report.threshold = *threshold;
    report.loudnessRange = *range;
    report.truePeak = *peak;

    // The per-frame lines before it: "[Parsed_ebur128_0 @ 0x…] t: 0.7 …
    // M: -21.8 S:-120.7 …". Progress reports may share a line (they end in
    // '\r'), so a line is cut at either.
    qsizetype lineStart = 0;
    const QStringView frames = errorText.first(summaryAt);
    double lastT = 0.0;
    qsizetype framesInPart = 0;
    report.momentary.reserve(frames.size() / 160);
    report.framePeak.reserve(frames.size() / 160);
    report.shortTerm.reserve(frames.size() / 160);
    while (lineStart < frames.size()) {
        qsizetype lineEnd = lineStart;
        while (lineEnd < frames.size() && frames.at(lineEnd) != u'\n' && frames.at(lineEnd) != u'\r')
            ++lineEnd;
        const QStringView line = frames.sliced(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        if (line.size() < 20 || line.front() != u'[')
            continue;
        if (prefix.isEmpty() ? !line.contains(u"ebur128") : !line.startsWith(prefix))
            continue;
        if (line.contains(u"] Summary:")) {
            // An instance that never saw a frame is no part: in a
            // -filter_complex run ffmpeg builds the graph once before the
            // run only to learn its outputs, and every meter of that one
            // prints an empty summary.
            if (framesInPart == 0)
                continue;
            framesInPart = 0;
            // An earlier part's end: its peak follows a few lines down.
            ++report.parts;
            report.earlierPartsSeconds += lastT;
            lastT = 0.0;
            QStringView rest = frames.sliced(lineStart);
            if (const qsizetype next = rest.indexOf(u"\n["); next >= 0)
                rest = rest.first(next);
            if (const qsizetype peakPart = rest.indexOf(u"True peak:"); peakPart >= 0)
                if (const std::optional<double> p = summaryValue(rest.sliced(peakPart), u"Peak:", u"dBFS"))
                    report.truePeak = std::max(report.truePeak, *p);
            continue;
        }
        // Frames packed as the runner keeps them (see LogCompactor).
        if (const qsizetype packed = line.indexOf(u"] frames: "); packed >= 0) {
            const QStringView rest = line.sliced(packed + 10);
            const qsizetype space = rest.indexOf(u' ');
            if (space < 0)
                continue;
            bool timeOk = false;
            const double t = rest.first(space).toDouble(&timeOk);
            const QByteArray values = QByteArray::fromBase64(rest.sliced(space + 1).toLatin1());
            constexpr int stride = LogCompactor::bytesPerFrame;
            for (qsizetype at = 0; at + stride <= values.size(); at += stride) {
                const auto tenths = [&](qsizetype i) {
                    return qint16(quint16(quint8(values.at(i))) | quint16(quint16(quint8(values.at(i + 1))) << 8));
                };
                report.momentary.append(float(tenths(at)) / 10.0f);
                report.shortTerm.append(float(tenths(at + 2)) / 10.0f);
                const qint16 peak = tenths(at + 4);
                if (peak == qint16(LogCompactor::noPeakTenths + 1))
                    report.framePeak.append(-std::numeric_limits<float>::infinity());
                else if (peak != LogCompactor::noPeakTenths)
                    report.framePeak.append(float(peak) / 10.0f);
                ++framesInPart;
            }
            if (timeOk)
                lastT = t;
            continue;
        }
        const qsizetype close = line.indexOf(u"] t:");
        if (close < 0)
            continue;
        const QStringView body = line.sliced(close + 4);
        if (const std::optional<float> t = valueAfter(line, u"] t:"))
            lastT = *t;
        const std::optional<float> m = valueAfter(body, u"M:");
        const std::optional<float> s = valueAfter(body, u"S:");
        if (!m || !s)
            continue;
        report.momentary.append(*m);
        report.shortTerm.append(*s);
        if (const std::optional<float> peak = largestAfter(body, u"FTPK:", u"dBFS"))
            report.framePeak.append(*peak);
        ++framesInPart;
    }
    if (report.parts > 1) {
        integrateOver(report);
        rangeOver(report);
    }
    return report;
}

LoudnessCurve Ebur128Report::shortTermCurve() const
{
    // A clip shorter than about 3 s never fills the short-term window: it
    // would be drawn as nothing, or a stub. Its momentary loudness stands in.
    const auto heard = [](const QList<float> &series) {
        return std::count_if(series.cbegin(), series.cend(), [](float v) { return v >= LoudnessGoals::absoluteGateLufs; });
    };
    constexpr qsizetype fewestShortTermPoints = 10; // one second
    const qsizetype heardShortTerm = heard(shortTerm);
    const bool useMomentary = heardShortTerm < fewestShortTermPoints && heard(momentary) > heardShortTerm;
    const QList<float> &series = useMomentary ? momentary : shortTerm;
    LoudnessCurve curve;
    curve.momentary = useMomentary;
    const qsizetype count = series.size();
    const qsizetype group = std::max<qsizetype>(1, (count + LoudnessCurve::maxPoints - 1) / LoudnessCurve::maxPoints);
    curve.interval = 0.1 * double(group);
    curve.shortTerm.reserve(count / group + 1);
    for (qsizetype start = 0; start < count; start += group) {
        const qsizetype end = std::min(count, start + group);
        curve.shortTerm.append(*std::max_element(series.cbegin() + start, series.cbegin() + end));
    }
    return curve;
}

} // namespace Norvane
