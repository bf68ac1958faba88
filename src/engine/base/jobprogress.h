// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>

#include <functional>
#include <mutex>
#include <optional>

namespace Norvane {

// How far one job is, from 0 to 1, over its ffmpeg passes: pass k of n
// covers k/n to (k+1)/n, and within a pass ffmpeg's position (the "time=" of
// its statistics line, or "out_time_us=" of -progress output) is measured
// against the input's duration (the "Duration:" of the pass's banner, unless
// a duration was given). The value never goes down.
//
// Thread-safe. Lines come from the runner's reading loop on the job's
// thread; the listener is called there, outside any lock of this object,
// each time the value grows.
class JobProgress
{
public:
    using Listener = std::function<void(double fraction)>;

    explicit JobProgress(Listener listener = {});

    JobProgress(const JobProgress &) = delete;
    JobProgress &operator=(const JobProgress &) = delete;

    // The pass about to run: index from 0, of count passes.
    void beginPass(int index, int count);
    // The running pass is done: the value moves to its end (for a pass
    // that prints no position, such as a reading worker's).
    void endPass();
    // A duration known beforehand, in seconds; it then counts for every pass
    // in place of the banner's.
    void setDuration(double seconds);
    // One line of the running pass's standard error, without its line end.
    void addLine(QByteArrayView line);

    double value() const;

    // "Duration: 00:01:02.50, start: ..." gives 62.5; "Duration: N/A" none.
    static std::optional<double> parseDuration(QByteArrayView line);
    // The position of a statistics line ("... time=00:00:05.12 bitrate=...")
    // or of a -progress line ("out_time_us=5120000"), in seconds.
    static std::optional<double> parsePosition(QByteArrayView line);

private:
    // Raises the value to at least v; the new value when it grew.
    std::optional<double> raise(double v);
    void notify(std::optional<double> grown);

    const Listener m_listener;
    mutable std::mutex m_mutex;
    double m_value = 0.0;
    int m_pass = 0;
    int m_passCount = 1;
    std::optional<double> m_knownDuration;
    std::optional<double> m_passDuration;
};

} // namespace Norvane
