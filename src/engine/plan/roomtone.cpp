// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "roomtone.h"

#include "filterchains.h"

#include <algorithm>
#include <cmath>

namespace Norvane::RoomTone {

using T = Tuning;

double share(double liftDb)
{
    if (!(liftDb >= T::smallestLiftDb))
        return 0.0;
    const double kept = std::pow(10.0, -std::min(liftDb, T::reductionDb) / 20.0);
    const double left = std::pow(10.0, -T::reductionDb / 20.0);
    // The noise left is 1 - w (1 - left); it should be kept.
    return std::clamp((1.0 - kept) / (1.0 - left), 0.0, 1.0);
}

double roomLevelDb(const VoiceLeveller::Curve &curve, double floorDb)
{
    QList<float> voices;
    for (qsizetype n = 0; n < curve.gainDb.size(); ++n)
        if (curve.voice.value(n))
            voices.append(curve.gainDb.at(n));
    const double pauses = std::min(0.0, floorDb);
    if (voices.isEmpty())
        return pauses;
    const qsizetype at = qsizetype(T::loudestVoicesShare * double(voices.size() - 1));
    std::nth_element(voices.begin(), voices.begin() + at, voices.end());
    return std::min(pauses, double(voices.at(at)));
}

qint64 latencySamples(qint64 sampleRate)
{
    // afftdn's window is 50 ms rounded down to a multiple of four samples;
    // its output stands half a window late.
    return (sampleRate * 5 / 100 / 4) * 4 / 2;
}

QByteArray renderWav(const VoiceLeveller::Curve &curve, double roomDb, int rate, qint64 trackRate, double padSeconds)
{
    const double lead = double(latencySamples(trackRate)) / double(trackRate);
    return VoiceLeveller::renderMappedWav(curve, rate, padSeconds, lead,
                                          [roomDb](double db) { return float(-share(db - roomDb)); });
}

QString stage(const QString &sharesPath, qint64 sampleRate, const QString &label)
{
    const QString late = QString::number(latencySamples(sampleRate));
    const QString in = label + QStringLiteral("in");
    const QString dry = label + QStringLiteral("dry");
    const QString noise = label + QStringLiteral("noise");
    const QString shares = label + QStringLiteral("share");
    const QString less = label + QStringLiteral("less");
    const QString delayed = label + QStringLiteral("late");
    // The track is padded by the filter's latency so afftdn gives out all
    // of it, and trimmed by as much at the start once the noise is taken
    // away: as long as it came, sample for sample.
    return QStringLiteral("apad=pad_len=%1,asplit[%2][%3];").arg(late, dry, in)
        + QStringLiteral("[%1]afftdn=nr=%2:nf=%3:om=noise[%4];")
              .arg(in, QString::number(T::reductionDb, 'f', 1), QString::number(T::noiseFloorDb, 'f', 1), noise)
        + QStringLiteral("amovie=") + FilterChains::escapeFilterGraphValue(sharesPath) + QStringLiteral(",aresample=")
        + QString::number(sampleRate) + QStringLiteral(",aformat=sample_fmts=fltp:channel_layouts=mono[%1];").arg(shares)
        + QStringLiteral("[%1][%2]amultiply[%3];").arg(noise, shares, less)
        + QStringLiteral("[%1]adelay=delays=%2S:all=1[%3];").arg(dry, late, delayed)
        + QStringLiteral("[%1][%2]amix=inputs=2:normalize=0:duration=first,atrim=start_sample=%3,asetpts=PTS-STARTPTS")
              .arg(delayed, less, late);
}

} // namespace Norvane::RoomTone
