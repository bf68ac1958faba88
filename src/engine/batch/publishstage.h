// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/processedfile.h"
#include "jobstage.h"

namespace Norvane {

// The road's last stage: the last check (an input that changed while it
// was read, a track off its target or over the ceiling), then the written
// file gets its name (linkat), never over one that appeared meanwhile.
class PublishStage
{
public:
    explicit PublishStage(const PlannedFile &file);

    Outcome<ProcessedFile> run(const WrittenFile &written) const;

private:
    std::optional<EngineError> publishable(const WrittenFile &written) const;

    const PlannedFile &m_file;
};

} // namespace Norvane
