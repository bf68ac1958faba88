// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The voice leveller's curve from meter blocks made here: speakers at
// different levels, pauses with room noise, slopes and bounds.
#include "engine/plan/voiceleveller.h"

#include <QtEndian>
#include <QtTest>

#include <cmath>
#include <cstring>

using namespace Norvane;
using T = VoiceLeveller::Tuning;

namespace {

// Turns of `seconds` each at the given loudness, separated by pauses of
// room noise; returns the blocks and where each turn's blocks lie.
struct Programme
{
    QList<float> blocks;
    QList<std::pair<qsizetype, qsizetype>> turns;
};

Programme interview(const QList<float> &turnLufs, double turnSeconds, double pauseSeconds, float noiseLufs)
{
    Programme p;
    const auto append = [&](float lufs, double seconds, int seed) {
        for (int n = 0; n < int(seconds / T::blockSeconds); ++n)
            p.blocks.append(lufs + float(((n * 7 + seed) % 5) - 2) * 0.5f); // +-1 LU of wobble
    };
    append(noiseLufs, pauseSeconds, 0);
    for (qsizetype turn = 0; turn < turnLufs.size(); ++turn) {
        const qsizetype start = p.blocks.size();
        append(turnLufs.at(turn), turnSeconds, int(turn));
        p.turns.append({start, p.blocks.size()});
        append(noiseLufs, pauseSeconds, int(turn) + 3);
    }
    return p;
}

// How many blocks before a turn the gain may start to rise: the highest
// gain at the steepest rise, and the lead.
qsizetype riseBlocks()
{
    return qsizetype(std::ceil(T::highestDb / T::riseDbPerSecond / T::blockSeconds + T::leadSeconds / T::blockSeconds))
        + 1;
}

double energyMean(const QList<float> &values)
{
    double sum = 0.0;
    for (const float v : values)
        sum += std::pow(10.0, v / 10.0);
    return 10.0 * std::log10(sum / double(values.size()));
}

} // namespace

class TestVoiceLeveller : public QObject
{
    Q_OBJECT

private slots:
    // A host and a guest 10 and 16 dB down: after the curve every turn's
    // middle stands within 1 LU of every other, the pauses are not lifted
    // above the plain gain, and the curve stays in its bounds.
    void evensOutTurns_data()
    {
        QTest::addColumn<float>("guestDown");
        QTest::addRow("10 dB") << 10.0f;
        QTest::addRow("16 dB") << 16.0f;
    }
    void evensOutTurns()
    {
        QFETCH(float, guestDown);
        const float host = -20.0f;
        const Programme p = interview({host, host - guestDown, host, host - guestDown, host}, 8.0, 2.0, -62.0f);
        const double fileLufs = -22.0;
        const VoiceLeveller::Curve curve = VoiceLeveller::curve(p.blocks, fileLufs);
        QCOMPARE(curve.gainDb.size(), p.blocks.size());
        QList<double> turnLoudness;
        for (const auto &[start, end] : p.turns) {
            // The middle of the turn, past the rise.
            QList<float> moved;
            for (qsizetype n = start + 25; n < end - 5; ++n)
                moved.append(p.blocks.at(n) + curve.gainDb.at(n));
            turnLoudness.append(energyMean(moved));
        }
        const auto [low, high] = std::minmax_element(turnLoudness.cbegin(), turnLoudness.cend());
        QVERIFY2(*high - *low <= 1.0, qPrintable(QString::number(*high - *low)));
        // Pauses: after the hold and the fall, and before the rise to the
        // next turn, never above the plain gain.
        const qsizetype hold = qsizetype(T::holdSeconds / T::blockSeconds) + 1;
        for (qsizetype t = 0; t < p.turns.size(); ++t) {
            const qsizetype pauseStart = p.turns.at(t).second;
            const qsizetype pauseEnd = t + 1 < p.turns.size() ? p.turns.at(t + 1).first - riseBlocks() : p.blocks.size();
            const qsizetype fallBlocks = qsizetype(std::ceil(T::highestDb / T::fallDbPerSecond / T::blockSeconds));
            for (qsizetype n = pauseStart + hold + fallBlocks; n < pauseEnd; ++n)
                QVERIFY2(curve.gainDb.at(n) <= 0.0f, qPrintable(QString::number(n)));
        }
        QVERIFY(curve.lowestDb >= T::lowestDb && curve.highestDb <= T::highestDb);
        QVERIFY(curve.highestDb > guestDown - 4.0);
    }

    void slopesAndBounds()
    {
        // A guest 30 dB down asks for more than the highest gain.
        const Programme p = interview({-20.0f, -50.0f, -20.0f}, 6.0, 1.5, -75.0f);
        const VoiceLeveller::Curve curve = VoiceLeveller::curve(p.blocks, -21.0);
        QVERIFY(!curve.isEmpty());
        QCOMPARE(curve.highestDb, T::highestDb);
        for (qsizetype n = 1; n < curve.gainDb.size(); ++n) {
            const double step = curve.gainDb.at(n) - curve.gainDb.at(n - 1);
            QVERIFY2(step <= T::riseDbPerSecond * T::blockSeconds + 1e-4, qPrintable(QString::number(n)));
            QVERIFY2(-step <= T::fallDbPerSecond * T::blockSeconds + 1e-4, qPrintable(QString::number(n)));
        }
    }

    void steadySpeakerIsLeftAlone()
    {
        const Programme p = interview({-20.0f, -20.0f, -20.0f}, 10.0, 0.8, -60.0f);
        const VoiceLeveller::Curve curve = VoiceLeveller::curve(p.blocks, -20.3);
        QVERIFY(curve.highestDb - curve.lowestDb <= 1.5);
        QVERIFY(std::fabs(curve.highestDb) <= 1.0);
    }

    // Where the limiter made the plain gain larger, the pauses come down by
    // as much; the speech keeps its gains.
    void pausesComeDown()
    {
        const Programme p = interview({-20.0f, -30.0f, -20.0f}, 8.0, 3.0, -62.0f);
        const VoiceLeveller::Curve curve = VoiceLeveller::curve(p.blocks, -22.0);
        const VoiceLeveller::Curve lowered = VoiceLeveller::withPauseFloor(curve, -4.0);
        QCOMPARE(lowered.gainDb.size(), curve.gainDb.size());
        bool anyPause = false;
        // Past the rise before a turn and the fall after one.
        const qsizetype fallBlocks =
            qsizetype(std::ceil((T::highestDb + 4.0) / T::fallDbPerSecond / T::blockSeconds + T::holdSeconds / T::blockSeconds)) + 1;
        const auto nearTurn = [&](qsizetype n) {
            for (const auto &[start, end] : p.turns)
                if ((n < start && n >= start - riseBlocks()) || (n >= end && n < end + fallBlocks))
                    return true;
            return false;
        };
        for (qsizetype n = 0; n < curve.gainDb.size(); ++n) {
            if (curve.pause.at(n) && !nearTurn(n)) {
                anyPause = true;
                QVERIFY(lowered.gainDb.at(n) <= -4.0f + 1e-4f);
            }
        }
        QVERIFY(anyPause);
        const auto &[start, end] = p.turns.at(1);
        const qsizetype middle = (start + end) / 2;
        QCOMPARE(lowered.gainDb.at(middle), curve.gainDb.at(middle));
    }

    // A short quiet turn after a long pause: its gain stands in place at
    // its first block, the rise starts in the pause only as early as the
    // steepest rise needs, and the gain is back at the plain gain a few
    // hundred milliseconds into the pause after it.
    void shortTurnLiftedFromItsFirstBlock()
    {
        Programme p = interview({-20.0f}, 8.0, 6.0, -62.0f);
        const qsizetype guestStart = p.blocks.size();
        for (int n = 0; n < 12; ++n) // 1.2 s, 12 dB down
            p.blocks.append(-32.0f + float((n % 3) - 1) * 0.5f);
        const qsizetype guestEnd = p.blocks.size();
        for (int n = 0; n < 40; ++n)
            p.blocks.append(-62.0f);
        const VoiceLeveller::Curve curve = VoiceLeveller::curve(p.blocks, -21.0);
        QVERIFY(!curve.isEmpty());
        const float lift = curve.wantedDb.at(guestStart + 5);
        QVERIFY2(lift > 9.0f, qPrintable(QString::number(lift)));
        for (qsizetype n = guestStart; n < guestEnd; ++n)
            QVERIFY2(curve.gainDb.at(n) >= curve.wantedDb.at(n) - 0.01f,
                     qPrintable(QStringLiteral("block %1: %2 of %3").arg(n).arg(curve.gainDb.at(n)).arg(curve.wantedDb.at(n))));
        // Nothing rises earlier than the steepest rise and the lead need.
        const qsizetype riseStart = guestStart - riseBlocks();
        for (qsizetype n = p.turns.first().second + 10; n < riseStart; ++n)
            QVERIFY2(curve.gainDb.at(n) <= 0.0f, qPrintable(QString::number(n)));
        // Back down: at most 3 dB over the plain gain 0.3 s after the last
        // block of the turn (whose 400 ms window reaches past it by 0.2 s).
        for (qsizetype n = guestEnd + 3; n < p.blocks.size(); ++n)
            QVERIFY2(curve.gainDb.at(n) <= 3.0f, qPrintable(QStringLiteral("%1: %2").arg(n).arg(curve.gainDb.at(n))));
        // No step anywhere: each block within the slopes of the one before.
        for (qsizetype n = 1; n < curve.gainDb.size(); ++n) {
            const double step = curve.gainDb.at(n) - curve.gainDb.at(n - 1);
            QVERIFY(step <= T::riseDbPerSecond * T::blockSeconds + 1e-4);
            QVERIFY(-step <= T::fallDbPerSecond * T::blockSeconds + 1e-4);
        }
    }

    // Where the classifier tells no speech (music, a noisy stretch), the
    // blocks are no foreground whatever their level: they keep the plain
    // gain, while a quiet voice a few LU over a noisy floor is still lifted.
    void onlySpeechIsLevelled()
    {
        Programme p = interview({-20.0f}, 8.0, 1.0, -40.0f);
        const qsizetype musicStart = p.blocks.size();
        for (int n = 0; n < 60; ++n) // music 10 LU down
            p.blocks.append(-30.0f + float(n % 4) * 0.5f);
        const qsizetype musicEnd = p.blocks.size();
        for (int n = 0; n < 30; ++n) // the room alone, 20 LU down
            p.blocks.append(-40.0f + float(n % 3) * 0.5f);
        const qsizetype guestStart = p.blocks.size();
        for (int n = 0; n < 60; ++n) // a guest 6 LU over the room
            p.blocks.append(-34.0f + float(n % 3) * 0.5f);
        const qsizetype guestEnd = p.blocks.size();
        QList<bool> speech(p.blocks.size(), false);
        for (const auto &[start, end] : p.turns)
            for (qsizetype n = start; n < end; ++n)
                speech[n] = true;
        for (qsizetype n = guestStart; n < guestEnd; ++n)
            speech[n] = true;
        const VoiceLeveller::Curve curve = VoiceLeveller::curve(p.blocks, -22.0, speech);
        QVERIFY(!curve.isEmpty());
        for (qsizetype n = musicStart + 5; n < musicEnd; ++n) {
            QVERIFY2(curve.gainDb.at(n) <= 0.0f, qPrintable(QStringLiteral("music %1: %2").arg(n).arg(curve.gainDb.at(n))));
            QVERIFY(curve.pause.at(n));
        }
        for (qsizetype n = musicEnd; n < guestStart - riseBlocks(); ++n)
            QVERIFY2(curve.gainDb.at(n) <= 0.0f, qPrintable(QStringLiteral("room %1: %2").arg(n).arg(curve.gainDb.at(n))));
        QVERIFY2(curve.gainDb.at((guestStart + guestEnd) / 2) > 8.0f,
                 qPrintable(QString::number(curve.gainDb.at((guestStart + guestEnd) / 2))));
        // Without the classifier the music would have been lifted as a voice.
        const VoiceLeveller::Curve byLevel = VoiceLeveller::curve(p.blocks, -22.0);
        QVERIFY(byLevel.gainDb.at((musicStart + musicEnd) / 2) > 3.0f);
    }

    void nothingToLevel()
    {
        QVERIFY(VoiceLeveller::curve(QList<float>(50, -120.7f), -70.0).isEmpty());
        QVERIFY(VoiceLeveller::curve({}, -20.0).isEmpty());
    }

    // What the curve will make of the track: the blocks moved by their
    // gains, gated as ebur128 gates them, and the frame peaks moved too.
    void predictsTheLevelledTrack()
    {
        const Programme p = interview({-20.0f, -32.0f}, 10.0, 2.0, -62.0f);
        const VoiceLeveller::Curve curve = VoiceLeveller::curve(p.blocks, -22.0);
        QList<float> peaks(p.blocks.size(), -30.0f);
        const qsizetype guestMiddle = (p.turns.at(1).first + p.turns.at(1).second) / 2;
        peaks[guestMiddle] = -12.0f;
        const std::optional<VoiceLeveller::Levelled> levelled = VoiceLeveller::levelled(p.blocks, peaks, curve);
        QVERIFY(levelled);
        QVERIFY2(std::fabs(levelled->integratedLufs - -22.0) <= 1.0, qPrintable(QString::number(levelled->integratedLufs)));
        const double gainThere = std::max(curve.gainDb.at(guestMiddle + 1), curve.gainDb.at(guestMiddle + 2));
        QVERIFY(std::fabs(levelled->truePeak - (-12.0 + gainThere)) < 1e-4);
        QVERIFY(!VoiceLeveller::levelled(p.blocks, {}, curve));
    }

    void rendersLinearGains()
    {
        VoiceLeveller::Curve curve;
        curve.gainDb = {0.0f, 0.0f, 6.0f, 6.0f, -6.0f};
        const QByteArray wav = VoiceLeveller::renderWav(curve, 1000, 1.0);
        QCOMPARE(wav.left(4), QByteArray("RIFF"));
        QCOMPARE(qFromLittleEndian<quint16>(wav.constData() + 20), quint16(3));
        QCOMPARE(qFromLittleEndian<quint32>(wav.constData() + 24), quint32(1000));
        const quint32 dataBytes = qFromLittleEndian<quint32>(wav.constData() + 40);
        QCOMPARE(qsizetype(dataBytes) + 44, wav.size());
        const auto at = [&](double seconds) {
            const quint32 bits = qFromLittleEndian<quint32>(wav.constData() + 44 + 4 * qsizetype(std::lround(seconds * 1000)));
            float value;
            std::memcpy(&value, &bits, 4);
            return double(value);
        };
        // Block 2 stands at 0.1 s, block 3 at 0.2 s, block 4 at 0.3 s.
        QVERIFY(std::fabs(at(VoiceLeveller::Curve::timeOf(2)) - std::pow(10.0, 6.0 / 20.0)) < 1e-4);
        QVERIFY(std::fabs(at(0.25) - 1.0) < 1e-4); // halfway from +6 to -6 dB
        QVERIFY(std::fabs(at(1.2) - std::pow(10.0, -6.0 / 20.0)) < 1e-4); // held past the end
    }
};

QTEST_GUILESS_MAIN(TestVoiceLeveller)
#include "tst_voiceleveller.moc"
