// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/fileoutcome.h"
#include "engine/base/jobprogress.h"
#include "engine/base/localpath.h"
#include "engine/batch/batchrunner.h"
#include "engine/report/reportwriter.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace Norvane {

struct CliOptions;
class CliFormatter;
class ProcessService;
class RunControl;

Q_DECLARE_LOGGING_CATEGORY(lcCli)

// False when the line could not be written (a reader that closed the pipe).
bool writeLine(std::FILE *stream, const QByteArray &line);
bool writeLine(std::FILE *stream, const QString &line);

// Prints each file's line on standard output in input order, whichever file
// ends first, and, on a terminal, keeps one progress line for the batch on
// standard error. Thread-safe.
class Reporter
{
public:
    // outputClosed runs once, when standard output can take no more lines.
    Reporter(qsizetype total, bool showProgress, std::function<void()> outputClosed)
        : m_lines(size_t(total))
        , m_resolved(size_t(total), false)
        , m_progress(total)
        , m_showProgress(showProgress)
        , m_outputClosed(std::move(outputClosed))
    {
    }

    bool outputClosed() const
    {
        const std::lock_guard lock(m_mutex);
        return m_closed;
    }

    void lengthsKnown(const std::vector<std::optional<double>> &seconds)
    {
        const std::lock_guard lock(m_mutex);
        m_progress.setLengths(seconds);
    }

    void started(qsizetype index)
    {
        const std::lock_guard lock(m_mutex);
        m_progress.setFraction(index, 0.0);
        drawProgress();
    }

    void progress(qsizetype index, double fraction)
    {
        const std::lock_guard lock(m_mutex);
        m_progress.setFraction(index, fraction);
        drawProgress();
    }

    // line: what to print for the file, or nothing.
    void finished(qsizetype index, const std::optional<QByteArray> &line, bool failed)
    {
        const std::lock_guard lock(m_mutex);
        m_anyFailed = m_anyFailed || failed;
        m_lines[size_t(index)] = line;
        m_resolved[size_t(index)] = true;
        if (line)
            m_progress.setFinished(index);
        flushLines();
        drawProgress();
    }

    // After the batch: what is left (files that ended after a gap left by a
    // file that never started, each of those given notStarted) and the
    // progress line's end.
    void end(const std::function<QByteArray(qsizetype)> &notStarted)
    {
        const std::lock_guard lock(m_mutex);
        for (; m_next < m_lines.size(); ++m_next) {
            if (m_lines[m_next])
                printLine(*m_lines[m_next]);
            else if (!m_resolved[m_next])
                printLine(notStarted(qsizetype(m_next)));
        }
        if (m_drawn.isEmpty())
            return;
        const QByteArray bytes = "\r\033[K" + m_drawn.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }

    // A line of the batch's own, out of the files' order: on standard
    // output, or on standard error.
    void note(const QString &line, bool error)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_drawn.isEmpty()) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            m_drawn.clear();
        }
        if (error)
            writeLine(stderr, line);
        else
            writeOut(line.toUtf8());
        drawProgress();
    }

    bool anyFailed() const
    {
        const std::lock_guard lock(m_mutex);
        return m_anyFailed;
    }

private:
    void flushLines()
    {
        for (; m_next < m_lines.size() && m_resolved[m_next]; ++m_next) {
            if (m_lines[m_next])
                printLine(*m_lines[m_next]);
        }
    }

    void printLine(const QByteArray &line)
    {
        // The progress line goes first and comes back below the new line.
        if (!m_drawn.isEmpty()) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            m_drawn.clear();
        }
        writeOut(line);
    }

    // A closed standard output stops the batch, as a signal would; what is
    // left is not written there, and the report still is.
    void writeOut(const QByteArray &line)
    {
        if (m_closed || writeLine(stdout, line))
            return;
        m_closed = true;
        if (m_outputClosed)
            m_outputClosed();
    }

    void drawProgress()
    {
        if (!m_showProgress)
            return;
        const QString text = QStringLiteral("%1 of %2 done · %3 %")
                                 .arg(m_progress.finished())
                                 .arg(m_progress.total())
                                 .arg(qint64(m_progress.percent()));
        if (text == m_drawn)
            return;
        m_drawn = text;
        const QByteArray bytes = "\r\033[K" + text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }

    mutable std::mutex m_mutex;
    std::vector<std::optional<QByteArray>> m_lines;
    std::vector<bool> m_resolved;
    size_t m_next = 0;
    BatchProgress m_progress;
    const bool m_showProgress;
    QString m_drawn;
    bool m_anyFailed = false;
    bool m_closed = false;
    std::function<void()> m_outputClosed;
};

// What --report tells of each input, filled from the batch's threads; the
// inputs that never reach it stay not started.
class ReportCollector
{
public:
    explicit ReportCollector(const QList<QByteArray> &inputs)
    {
        m_outcomes.reserve(inputs.size());
        for (const QByteArray &input : inputs) {
            FileOutcome outcome;
            outcome.input = FilePath(input);
            m_outcomes.append(outcome);
        }
    }

    // The input as given stays the row's name.
    void set(qsizetype index, FileOutcome outcome)
    {
        const std::lock_guard lock(m_mutex);
        outcome.input = m_outcomes.at(index).input;
        m_outcomes[index] = std::move(outcome);
    }

    ReportBatch batch(const JobSettings &settings, bool measuring) const
    {
        const std::lock_guard lock(m_mutex);
        return ReportBatch::of(settings, measuring, m_outcomes);
    }

private:
    mutable std::mutex m_mutex;
    QList<FileOutcome> m_outcomes;
};

// One call's FILEs as each mode of norvane-cli runs them: the options, the
// engine's service, the formatter of the lines, the run's control, the
// reporter of the lines and the report's rows. inputs holds every FILE;
// accepted the indexes of those not refused before anything ran.
struct CliBatch
{
    const CliOptions &options;
    ProcessService &service;
    const CliFormatter &formatter;
    std::shared_ptr<RunControl> control;
    Reporter &reporter;
    ReportCollector &collector;
    std::vector<FilePath> inputs;
    std::vector<qsizetype> accepted;
    int jobs = 1;

    // Runs work(i, job) for each accepted file i, jobs at a time, each
    // announced as started and given a control of its own whose progress
    // goes to the reporter; a stop ends the files not begun.
    void forEachFile(const std::function<void(qsizetype i, const std::shared_ptr<RunControl> &job)> &work);
};

// A measuring run that ended without its meter's report.
EngineError noLoudnessReport();

// The modes of a batch of FILEs, one file each (--status is BatchStatus,
// --watch WatchFolder).
namespace CliModes {
void measure(CliBatch &batch);
void storeMeasurements(CliBatch &batch);
void check(CliBatch &batch);
// The exit status when nothing could be written at all.
std::optional<int> normalize(CliBatch &batch);
} // namespace CliModes

} // namespace Norvane
