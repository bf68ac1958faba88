// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "jobstage.h"

namespace Norvane {

// The road's fourth stage: each track's gain plan (GainPlan: a plain gain,
// or a gain and a limiter where the scene allows it; an album's fixed gain
// as it was decided). A track whose limiter would work hard is measured
// once more through the leveller and planned on that.
class PlanStage
{
public:
    PlanStage(const JobEnv &env, const ProbedFile &probed, const MeasuredTracks &measured, const EvenedVoices &voices);

    Outcome<LevelledPlans> run();

private:
    QList<GainPlan> plan() const;
    double levellerGain(qsizetype track) const;
    QString levellerChain(qsizetype track, const QString &instance) const;
    Outcome<QList<MeasuredInput>> measureLevelled(const QList<qsizetype> &tracks);

    const JobEnv &m_env;
    const ProbedFile &m_probed;
    const MeasuredTracks &m_measured;
    const EvenedVoices &m_voices;
};

} // namespace Norvane
