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

QByteArray renderWav(const VoiceLeveller::Curve &curve, double roomDb, int rate, double padSeconds)
{
    return VoiceLeveller::renderMappedWav(curve, rate, padSeconds, 0.0,
                                          [roomDb](double db) { return float(-share(db - roomDb)); });
}

double noiseLevelDb(std::optional<double> floorLufs)
{
    if (!floorLufs || !std::isfinite(*floorLufs))
        return T::quietNoiseDb;
    return std::clamp(*floorLufs + T::noiseLevelOverFloorDb, T::lowestNoiseDb, T::highestNoiseDb);
}

QString stage(const QString &sharesPath, qint64 sampleRate, double noiseDb, const QString &label)
{
    const QString late = QString::number(latencySamples(sampleRate));
    const QString in = label + QStringLiteral("in");
    const QString dry = label + QStringLiteral("dry");
    const QString noise = label + QStringLiteral("noise");
    const QString shares = label + QStringLiteral("share");
    const QString less = label + QStringLiteral("less");
    // afftdn's input is padded by its latency so that it gives out all of
    // the noise, which is then trimmed by as much at the start: in time
    // with the track, sample for sample, and as long.
    return QStringLiteral("asplit[%1][%2];").arg(dry, in)
        + QStringLiteral("[%1]apad=pad_len=%2,afftdn=nr=%3:nf=%4:om=noise,atrim=start_sample=%2,asetpts=PTS-STARTPTS[%5];")
              .arg(in, late, QString::number(T::reductionDb, 'f', 1), QString::number(std::clamp(noiseDb, T::lowestNoiseDb, T::highestNoiseDb), 'f', 1), noise)
        + QStringLiteral("amovie=") + FilterChains::escapeFilterGraphValue(sharesPath) + QStringLiteral(",aresample=")
        + QString::number(sampleRate) + QStringLiteral(",aformat=sample_fmts=fltp:channel_layouts=mono[%1];").arg(shares)
        + QStringLiteral("[%1][%2]amultiply[%3];").arg(noise, shares, less)
        + QStringLiteral("[%1][%2]amerge=inputs=2,pan=mono|c0=c0+c1").arg(dry, less);
}

} // namespace Norvane::RoomTone
