// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "clibatch.h"

#include "engine/base/runcontrol.h"
#include "model/l10n.h"

namespace Norvane {

Q_LOGGING_CATEGORY(lcCli, "norvane.cli", QtInfoMsg)

bool writeLine(std::FILE *stream, const QByteArray &line)
{
    // The line and its newline go out in one fwrite, then a flush, so each line reaches a pipe as
    // it is written. The flush is tried even after a short write; either failing gives false.
    const QByteArray bytes = line + '\n';
    const bool written = std::fwrite(bytes.constData(), 1, bytes.size(), stream) == size_t(bytes.size());
    return std::fflush(stream) == 0 && written;
}

bool writeLine(std::FILE *stream, const QString &line)
{
    return writeLine(stream, line.toUtf8());
}

void CliBatch::forEachFile(const std::function<void(qsizetype i, const std::shared_ptr<RunControl> &job)> &work)
{
    // k counts through the accepted files, while i is the file's place among all inputs, which the
    // reporter and the work use. Each file gets its own RunControl built from the batch's control
    // and a progress object that feeds the reporter.
    BatchRunner::forEach(qsizetype(accepted.size()), jobs, *control, [&](qsizetype k) {
        const qsizetype i = accepted[size_t(k)];
        reporter.started(i);
        Reporter &lines = reporter;
        auto progress = std::make_shared<JobProgress>([&lines, i](double f) { lines.progress(i, f); });
        work(i, std::make_shared<RunControl>(control, progress));
    });
}

EngineError noLoudnessReport()
{
    EngineError error = EngineError::make(EngineError::Kind::measuringFailed);
    error.message = L10n::t(QStringLiteral("Error_NoLoudnessReport"));
    return error;
}

} // namespace Norvane
