// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "jobstage.h"

namespace Norvane {

class WriteStage;

// The road's sixth stage: the tracks that missed their target, or went
// over the ceiling, are written again (a secant step for a limited track),
// and a limited track that cannot reach its target ends short of it. The
// plans move with each write; the file that stands is the stage's output.
class CorrectStage
{
public:
    CorrectStage(PlannedFile &file, const WriteStage &writer);

    Outcome<WrittenFile> run(WrittenFile first);

private:
    Outcome<WrittenFile> fallShort(WrittenFile best, const QList<std::optional<GainPlan>> &under);
    EngineError correctionFailed(const WrittenFile &best, const EngineError &why) const;

    PlannedFile &m_file;
    const WriteStage &m_writer;
};

} // namespace Norvane
