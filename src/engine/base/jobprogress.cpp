// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "jobprogress.h"

#include <algorithm>
#include <cmath>

namespace Norvane {

namespace {

// [-]HH:MM:SS[.frac] at the start of text, in seconds; none when negative
// (ffmpeg shows negative times before the first sample) or malformed.
std::optional<double> parseClock(QByteArrayView text)
{
    // i is shared by the number lambda and the separator checks, so each part is read from where
    // the previous one ended.
    qsizetype i = 0;
    auto number = [&](bool fraction) -> std::optional<double> {
        const qsizetype start = i;
        double value = 0.0;
        double scale = 0.1;
        // Only digits are accepted, with no sign, so a leading '-' makes the hours part fail and a
        // negative time gives no value.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            const int digit = text[i] - '0';
            // Fraction digits add digit/10, digit/100 and so on: ".50" gives 0.5 + 0.00 = 0.5.
            if (fraction) {
                value += digit * scale;
                scale /= 10.0;
            } else {
                value = value * 10.0 + digit;
            }
            ++i;
        }
        if (i == start)
            return std::nullopt;
        return value;
    };
    const auto hours = number(false);
    if (!hours || i >= text.size() || text[i++] != ':')
        return std::nullopt;
    const auto minutes = number(false);
    if (!minutes || i >= text.size() || text[i++] != ':')
        return std::nullopt;
    const auto seconds = number(false);
    if (!seconds)
        return std::nullopt;
    double fraction = 0.0;
    // The fraction is optional, and a '.' with no digits after it counts as 0; trailing text after
    // the clock is ignored.
    if (i < text.size() && text[i] == '.') {
        ++i;
        fraction = number(true).value_or(0.0);
    }
    return *hours * 3600.0 + *minutes * 60.0 + *seconds + fraction;
}

// The text right after key, when key starts the line or follows a blank.
std::optional<QByteArrayView> valueAfter(QByteArrayView line, QByteArrayView key)
{
    // Each occurrence is tried in turn, so "time=" inside "out_time=" (preceded by '_') is skipped
    // in favour of a later one that follows a space.
    for (qsizetype at = line.indexOf(key); at >= 0; at = line.indexOf(key, at + 1)) {
        if (at == 0 || line[at - 1] == ' ')
            return line.sliced(at + key.size());
    }
    return std::nullopt;
}

} // namespace

JobProgress::JobProgress(Listener listener) : m_listener(std::move(listener)) {}

std::optional<double> JobProgress::parseDuration(QByteArrayView line)
{
    const auto rest = valueAfter(line, "Duration: ");
    if (!rest)
        return std::nullopt;
    return parseClock(*rest);
}

std::optional<double> JobProgress::parsePosition(QByteArrayView line)
{
    if (line.startsWith("out_time_us=")) {
        bool ok = false;
        // 12 is the length of "out_time_us="; text such as "N/A" fails to convert, and a negative
        // value is dropped just like a negative clock.
        const qint64 us = line.sliced(12).toLongLong(&ok);
        if (!ok || us < 0)
            return std::nullopt;
        return double(us) / 1e6;
    }
    const auto rest = valueAfter(line, "time=");
    if (!rest)
        return std::nullopt;
    return parseClock(*rest);
}

void JobProgress::beginPass(int index, int count)
{
    std::optional<double> grown;
    {
        const std::lock_guard lock(m_mutex);
        // A count below 1 is taken as one pass, and the index is clamped to 0..count, so the pass
        // fraction stays within 0..1.
        m_passCount = std::max(1, count);
        m_pass = std::clamp(index, 0, m_passCount);
        // Each pass reads its own banner again unless a duration was set.
        m_passDuration.reset();
        // Example: beginPass(1, 4) raises the value to at least 0.25.
        grown = raise(double(m_pass) / double(m_passCount));
    }
    notify(grown);
}

void JobProgress::endPass()
{
    std::optional<double> grown;
    {
        const std::lock_guard lock(m_mutex);
        // Example: pass 1 of 4 ends at 2/4 = 0.5; the last pass ends at exactly 1.
        grown = raise(double(std::min(m_pass + 1, m_passCount)) / double(m_passCount));
    }
    notify(grown);
}

void JobProgress::setDuration(double seconds)
{
    const std::lock_guard lock(m_mutex);
    if (std::isfinite(seconds) && seconds > 0.0)
        m_knownDuration = seconds;
}

void JobProgress::addLine(QByteArrayView line)
{
    std::optional<double> grown;
    {
        const std::lock_guard lock(m_mutex);
        // Until some duration is known, each line is read only as a possible banner, so position
        // lines are ignored; a zero duration is dropped so the division below never divides by
        // zero.
        if (!m_knownDuration && !m_passDuration) {
            // The first input's banner comes before any statistics line.
            m_passDuration = parseDuration(line);
            if (m_passDuration && *m_passDuration <= 0.0)
                m_passDuration.reset();
            return;
        }
        const std::optional<double> position = parsePosition(line);
        if (!position)
            return;
        const double duration = m_knownDuration ? *m_knownDuration : *m_passDuration;
        // Example: pass 1 of 2 with a position of 30 s in a 60 s input gives within = 0.5 and a
        // value of (1 + 0.5) / 2 = 0.75; positions past the end clamp to 1.
        const double within = std::clamp(*position / duration, 0.0, 1.0);
        grown = raise((double(m_pass) + within) / double(m_passCount));
    }
    notify(grown);
}

double JobProgress::value() const
{
    const std::lock_guard lock(m_mutex);
    return m_value;
}

std::optional<double> JobProgress::raise(double v)
{
    // Written as !(v > m_value) so that a NaN never replaces the stored value.
    v = std::min(v, 1.0);
    if (!(v > m_value))
        return std::nullopt;
    m_value = v;
    return v;
}

// Called only after the lock is released, so a listener may call value() without blocking on the
// non-recursive mutex.
void JobProgress::notify(std::optional<double> grown)
{
    if (grown && m_listener)
        m_listener(*grown);
}

} // namespace Norvane
