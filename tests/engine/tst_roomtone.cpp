// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Keeping the room down under a lifted voice: the share of afftdn's noise
// taken away for a lift, the room's level, and the latency the stage makes
// up for, checked against the real ffmpeg at the rates files come in.
#include "common/testmedia.h"
#include "engine/plan/roomtone.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>

using namespace Norvane;
using namespace Norvane::Test;

class TestRoomTone : public QObject
{
    Q_OBJECT

private slots:
    // The noise left, 1 - share (1 - what afftdn leaves), is the lift
    // taken back; no lift, or a tiny one, takes nothing.
    void shareTakesBackTheLift_data()
    {
        QTest::addColumn<double>("liftDb");
        QTest::addColumn<double>("leftDb");
        QTest::addRow("none") << 0.0 << 0.0;
        QTest::addRow("lowered") << -6.0 << 0.0;
        QTest::addRow("tiny") << 0.3 << 0.0;
        QTest::addRow("6 dB") << 6.0 << -6.0;
        QTest::addRow("15 dB") << 15.0 << -15.0;
        QTest::addRow("past the reduction") << 40.0 << -RoomTone::Tuning::reductionDb;
    }
    void shareTakesBackTheLift()
    {
        QFETCH(double, liftDb);
        QFETCH(double, leftDb);
        const double share = RoomTone::share(liftDb);
        QVERIFY(share >= 0.0 && share <= 1.0);
        const double residual = std::pow(10.0, -RoomTone::Tuning::reductionDb / 20.0);
        const double left = 1.0 - share * (1.0 - residual);
        QVERIFY2(std::fabs(20.0 * std::log10(left) - leftDb) < 0.01, qPrintable(QString::number(share)));
    }

    // The room is kept at the pauses' level, or at the loudest voices'
    // gain where the curve lowers them under it.
    void roomLevel()
    {
        VoiceLeveller::Curve curve;
        curve.gainDb = {0.0f, -3.0f, -3.0f, -3.0f, 8.0f, 8.0f, 8.0f, 0.0f, 0.0f, 0.0f, -3.0f};
        curve.voice = {false, true, true, true, true, true, true, false, false, false, true};
        QCOMPARE(RoomTone::roomLevelDb(curve, 0.0), -3.0);
        QCOMPARE(RoomTone::roomLevelDb(curve, -5.0), -5.0);
        curve.gainDb = {0.0f, 6.0f, 6.0f, 0.0f};
        curve.voice = {false, true, true, false};
        QCOMPARE(RoomTone::roomLevelDb(curve, 0.0), 0.0);
        QCOMPARE(RoomTone::roomLevelDb({}, -2.0), -2.0);
    }

    // afftdn is told the track's noise floor, within the bounds it takes.
    void noiseLevel()
    {
        QCOMPARE(RoomTone::noiseLevelDb(-45.0), -45.0 + RoomTone::Tuning::noiseLevelOverFloorDb);
        QCOMPARE(RoomTone::noiseLevelDb(-120.0), RoomTone::Tuning::lowestNoiseDb);
        QCOMPARE(RoomTone::noiseLevelDb(-5.0), RoomTone::Tuning::highestNoiseDb);
        QCOMPARE(RoomTone::noiseLevelDb(std::nullopt), RoomTone::Tuning::quietNoiseDb);
    }

    // A click through the stage (shares of zero) comes out where it went
    // in, and the file as long as it came, at every common rate: the
    // latency the stage pads and trims is afftdn's own.
    void stageKeepsTimeAndLength_data()
    {
        QTest::addColumn<int>("rate");
        for (const int rate : {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000, 192000})
            QTest::addRow("%d", rate) << rate;
    }
    void stageKeepsTimeAndLength()
    {
        QFETCH(int, rate);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // No lift anywhere: the shares are all zero.
        VoiceLeveller::Curve flat;
        flat.gainDb = QList<float>(20, 0.0f);
        const QString shares = dir.filePath(QStringLiteral("shares.wav"));
        QFile file(shares);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(RoomTone::renderWav(flat, 0.0, 1000, 5.0)) > 0);
        file.close();
        const QString graph = QStringLiteral("aevalsrc='if(eq(n,%1),1,0)':s=%2:d=3,atrim=end_sample=%3,").arg(rate).arg(rate).arg(2 * rate)
            + RoomTone::stage(shares, rate, -50.0, QStringLiteral("room"));
        bool ok = false;
        const QByteArray samples = runTool(QStringLiteral("ffmpeg"),
                                           {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                            QStringLiteral("lavfi"), QStringLiteral("-i"), graph, QStringLiteral("-f"),
                                            QStringLiteral("f32le"), QStringLiteral("-")},
                                           &ok);
        QVERIFY2(ok, samples.constData());
        QCOMPARE(samples.size(), qsizetype(2 * rate) * 4);
        qsizetype peak = 0;
        float peakValue = 0.0f;
        for (qsizetype n = 0; n < samples.size() / 4; ++n) {
            float value;
            std::memcpy(&value, samples.constData() + n * 4, 4);
            if (std::fabs(value) > std::fabs(peakValue)) {
                peakValue = value;
                peak = n;
            }
        }
        QCOMPARE(peak, qsizetype(rate));
        QVERIFY2(std::fabs(peakValue - 1.0f) < 1e-3f, qPrintable(QString::number(peakValue)));
    }

    // The graph holds our numbers and the escaped path, nothing else of
    // the outside: a path with the graph's own marks stays one value.
    void pathIsOneValue()
    {
        const QString stage =
            RoomTone::stage(QStringLiteral("/tmp/a'b,c;[d]:e.wav"), 48000, -42.26, QStringLiteral("room"));
        QVERIFY(!stage.contains(QStringLiteral("a'b,c;[d]:e")));
        QVERIFY(stage.contains(QStringLiteral("apad=pad_len=1200,afftdn=nr=30.0:nf=-42.3:om=noise,atrim=start_sample=1200")));
    }
};

QTEST_GUILESS_MAIN(TestRoomTone)
#include "tst_roomtone.moc"
