// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Short forms of the engine's calls for tests: paths from QStrings, a job
// with a control of its own.

#include "engine/base/localpath.h"
#include "engine/base/runcontrol.h"
#include "engine/batch/processservice.h"

#include <QFile>

#include <memory>

namespace Norvane::Test {

inline FilePath pathOf(const QString &path)
{
    return FilePath(QFile::encodeName(path));
}

inline Outcome<ProcessedFile> processFile(ProcessService &service, const FilePath &input, const JobSettings &settings,
                                          std::optional<qint64> inputSampleRate, const FilePath &outputDir,
                                          const std::shared_ptr<RunControl> &control = std::make_shared<RunControl>(),
                                          const FilePath &plannedOutput = FilePath())
{
    return service.process(input, settings, inputSampleRate, outputDir, control, plannedOutput);
}

// The intake's measurement; no value when it failed.
inline std::optional<double> measureLufs(ProcessService &service, const FilePath &input)
{
    const Outcome<std::optional<double>> measured =
        service.measureIntegratedLufs(input, RunPriority::background, std::make_shared<RunControl>());
    return measured ? measured.value() : std::nullopt;
}

} // namespace Norvane::Test

Q_DECLARE_METATYPE(Norvane::EngineError::Kind)
