// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "jobstage.h"

namespace Norvane {

// The road's fifth stage: ffmpeg writes the file into an unnamed temporary
// output in the output folder, and a reading worker reads every track it
// wrote back in one read (OutputVerifier) and checks it against its input.
// Only a file that passed is kept; the corrections write through it again.
class WriteStage
{
public:
    explicit WriteStage(const PlannedFile &file);

    Outcome<WrittenFile> run(const QList<GainPlan> &plans) const;

private:
    OutputVerifier::Expectation expectation(qsizetype track, const GainPlan &plan) const;
    quint32 streamSerial() const;

    const PlannedFile &m_file;
};

} // namespace Norvane
