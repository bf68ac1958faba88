// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/plan/albumloudness.h"

#include "common/testmedia.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace Norvane;
using namespace Qt::StringLiterals;

namespace {

QList<float> blocks(int count, float lufs)
{
    return QList<float>(count, lufs);
}

constexpr float minusInf = -std::numeric_limits<float>::infinity();

// What ebur128=framelog=verbose prints: M: every 100 ms, and the integrated
// loudness in the summary at the end.
struct MeterLog
{
    QList<float> momentary;
    double integrated = std::nan("");
    double truePeak = std::nan("");
};

MeterLog meter(const QStringList &inputsAndGraph)
{
    // The per-frame lines are logged at the verbose level.
    QStringList args{u"-hide_banner"_s, u"-nostats"_s, u"-v"_s, u"verbose"_s};
    args << inputsAndGraph << u"-f"_s << u"null"_s << u"-"_s;
    bool ok = false;
    const QString log = QString::fromUtf8(Test::runTool(u"ffmpeg"_s, args, &ok));
    MeterLog result;
    if (!ok)
        return result;
    static const QRegularExpression frame(uR"(\bt:\s*[\d.]+\s.*\bM:\s*(\S+))"_s);
    static const QRegularExpression integrated(uR"(^\s*I:\s*(-?[\d.]+) LUFS)"_s, QRegularExpression::MultilineOption);
    static const QRegularExpression peak(uR"(^\s*Peak:\s*(-?[\d.]+) dBFS)"_s, QRegularExpression::MultilineOption);
    for (const QString &line : log.split(u'\n')) {
        const auto m = frame.match(line);
        if (m.hasMatch()) {
            const QString value = m.captured(1);
            result.momentary.append(value == u"-inf" ? minusInf : value.toFloat());
        }
    }
    const qsizetype summary = log.lastIndexOf(u"Summary:"_s);
    const QString tail = summary >= 0 ? log.mid(summary) : QString();
    if (const auto m = integrated.match(tail); m.hasMatch())
        result.integrated = m.captured(1).toDouble();
    if (const auto m = peak.match(tail); m.hasMatch())
        result.truePeak = m.captured(1).toDouble();
    return result;
}

} // namespace

class TestAlbumLoudness : public QObject
{
    Q_OBJECT

private slots:
    void gatedOverEveryFile_data()
    {
        QTest::addColumn<QList<QList<float>>>("series");
        QTest::addColumn<double>("expected"); // NaN: nothing audible

        QTest::addRow("one steady file") << QList<QList<float>>{blocks(30, -20)} << -20.0;
        // Relative gate: 10 log10((10 * 10^-2 + 10 * 10^-3.5) / 20) - 10 = -32.9,
        // so the quiet file's blocks fall under it; the mean of the files'
        // figures would say -27.5.
        QTest::addRow("quiet file gated out")
            << QList<QList<float>>{blocks(10, -20), blocks(10, -35)} << -20.0;
        // Gate at 10 log10((10 * 10^-2 + 10 * 10^-3) / 20) - 10 = -32.6: the
        // quiet blocks pass it and count: 10 log10(0.0055) = -22.596.
        QTest::addRow("quiet file above the gate")
            << QList<QList<float>>{blocks(10, -20), blocks(10, -30)} << -22.596;
        // Both pass the gate (-32.0): 10 log10((10^-2 + 10^-2.6) / 2) = -22.037.
        QTest::addRow("energy mean, not LUFS mean")
            << QList<QList<float>>{blocks(10, -20), blocks(10, -26)} << -22.037;
        // Longer files weigh more: 10 log10((3 * 10^-2 + 10^-2.6) / 4) = -20.900.
        QTest::addRow("blocks weigh, not files")
            << QList<QList<float>>{blocks(30, -20), blocks(10, -26)} << -20.900;
        QTest::addRow("under the absolute gate ignored")
            << QList<QList<float>>{blocks(10, -20) + blocks(20, -80), blocks(5, -71)} << -20.0;
        QTest::addRow("silence and NaN ignored")
            << QList<QList<float>>{blocks(3, minusInf) + blocks(10, -18) + blocks(2, std::nanf(""))} << -18.0;
        QTest::addRow("nothing audible") << QList<QList<float>>{blocks(10, -75), blocks(4, minusInf)}
                                         << std::nan("");
        QTest::addRow("no files") << QList<QList<float>>{} << std::nan("");
    }

    void gatedOverEveryFile()
    {
        QFETCH(QList<QList<float>>, series);
        QFETCH(double, expected);
        const std::optional<double> loudness = AlbumLoudness::gatedLoudness(series);
        if (std::isnan(expected)) {
            QVERIFY(!loudness);
            return;
        }
        QVERIFY(loudness);
        QVERIFY2(std::abs(*loudness - expected) < 0.001, qPrintable(QString::number(*loudness)));
    }

    void oneGainCappedByTheCeiling_data()
    {
        using File = AlbumLoudness::File;
        using Anchor = AlbumLoudness::Anchor;
        QTest::addColumn<QList<File>>("files");
        QTest::addColumn<double>("target");
        QTest::addColumn<Anchor>("anchor");
        QTest::addColumn<double>("gain");
        QTest::addColumn<bool>("limited");
        QTest::addColumn<double>("heldBack");
        QTest::addColumn<int>("peakFile");
        QTest::addColumn<double>("reached");

        const File loud{blocks(10, -20), -9.0, -20.0};
        const File quiet{blocks(10, -26), -14.0, -26.0};
        const File peaky{blocks(10, -26), -2.5, -26.0};
        // Album -22.037 (see above).
        QTest::addRow("album to target") << QList<File>{loud, quiet} << -16.0 << Anchor::album << 6.037 << false
                                         << 0.0 << 0 << -16.0;
        QTest::addRow("album lowered") << QList<File>{loud, quiet} << -23.0 << Anchor::album << -0.963 << false
                                       << 0.0 << 0 << -23.0;
        // A quiet file's peak sets the cap: -1 - (-2.5) = 1.5 dB of room.
        QTest::addRow("peak of a quiet file caps") << QList<File>{loud, peaky} << -16.0 << Anchor::album << 1.5
                                                   << true << 4.537 << 1 << -20.537;
        QTest::addRow("loudest file to target") << QList<File>{quiet, loud} << -16.0 << Anchor::loudest << 4.0
                                                << false << 0.0 << 1 << -18.037;
        QTest::addRow("loudest anchor capped") << QList<File>{peaky, loud} << -14.0 << Anchor::loudest << 1.5
                                               << true << 4.5 << 0 << -20.537;
        // A peak above the ceiling already: the gain must lower the album
        // even though the target lies above it.
        QTest::addRow("gain lowered under the target")
            << QList<File>{File{blocks(10, -15), 2.0, -15.0}} << -14.0 << Anchor::album << -3.0 << true << 4.0 << 0
            << -18.0;
    }

    void oneGainCappedByTheCeiling()
    {
        QFETCH(QList<AlbumLoudness::File>, files);
        QFETCH(double, target);
        QFETCH(AlbumLoudness::Anchor, anchor);
        QFETCH(double, gain);
        QFETCH(bool, limited);
        QFETCH(double, heldBack);
        QFETCH(int, peakFile);
        QFETCH(double, reached);

        const AlbumLoudness::Plan plan = AlbumLoudness::plan(files, target, -1.0, anchor);
        QVERIFY(plan.albumLufs);
        QVERIFY2(std::abs(plan.gainDb - gain) < 0.001, qPrintable(QString::number(plan.gainDb)));
        QCOMPARE(plan.limitedByCeiling, limited);
        QVERIFY2(std::abs(plan.heldBackDb - heldBack) < 0.001, qPrintable(QString::number(plan.heldBackDb)));
        QVERIFY2(std::abs(plan.wantedGainDb - (gain + heldBack)) < 0.001, "wanted = given + held back");
        QCOMPARE(plan.peakFile, peakFile);
        QVERIFY(plan.reachedLufs);
        QVERIFY2(std::abs(*plan.reachedLufs - reached) < 0.001, qPrintable(QString::number(*plan.reachedLufs)));
        QVERIFY(plan.highestPeakDbtp + plan.gainDb <= -1.0 + 1e-9);
    }

    void silentAlbumGetsNoGain()
    {
        const AlbumLoudness::Plan plan =
            AlbumLoudness::plan({AlbumLoudness::File{blocks(20, minusInf), -90.0, -70.0}}, -14.0);
        QVERIFY(!plan.albumLufs);
        QVERIFY(!plan.reachedLufs);
        QCOMPARE(plan.gainDb, 0.0);
    }

    // Three files at different levels, measured one by one as the measuring
    // pass does; their blocks gated together must give what ffmpeg's meter
    // gives for the three played one after the other. The meter playing them
    // as one also sees the few blocks that straddle two files, which no
    // file's own series holds: with pieces of a few seconds these alone move
    // the figure by about 0.1 LU, so the pieces last 15 to 20 s (tracks of
    // an album last minutes).
    void matchesTheMeterOnTheFilesPlayedAsOne()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList sources{
            u"sine=frequency=440:sample_rate=48000:duration=20,volume=-8dB"_s,
            u"anoisesrc=color=pink:amplitude=0.05:sample_rate=48000:duration=15:seed=7"_s,
            u"aevalsrc=0.2*sin(2*PI*220*t)*(0.5+0.5*sin(2*PI*0.5*t)):sample_rate=48000:duration=18"_s,
        };
        QStringList paths;
        QList<AlbumLoudness::File> files;
        for (const QString &source : sources) {
            const QString path = dir.filePath(u"piece%1.wav"_s.arg(paths.size()));
            bool ok = false;
            Test::runTool(u"ffmpeg"_s,
                          {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, source,
                           u"-ac"_s, u"1"_s, u"-c:a"_s, u"pcm_s16le"_s, path},
                          &ok);
            QVERIFY2(ok, qPrintable(source));
            const MeterLog log = meter({u"-i"_s, path, u"-af"_s, u"ebur128=framelog=verbose:peak=true"_s});
            QVERIFY2(log.momentary.size() > 30, qPrintable(path));
            QVERIFY(!std::isnan(log.integrated));
            files.append({log.momentary, log.truePeak, log.integrated});
            paths << path;
        }
        QVERIFY(std::abs(files.at(0).integratedLufs - files.at(1).integratedLufs) > 3.0);

        const MeterLog whole = meter({u"-i"_s, paths.at(0), u"-i"_s, paths.at(1), u"-i"_s, paths.at(2),
                                      u"-filter_complex"_s,
                                      u"[0:a][1:a][2:a]concat=n=3:v=0:a=1,ebur128=framelog=verbose"_s});
        QVERIFY(!std::isnan(whole.integrated));

        const AlbumLoudness::Plan plan = AlbumLoudness::plan(files, -20.0);
        QVERIFY(plan.albumLufs);
        QVERIFY2(std::abs(*plan.albumLufs - whole.integrated) <= 0.1,
                 qPrintable(u"album %1, meter on the whole %2"_s.arg(*plan.albumLufs).arg(whole.integrated)));
        // Not what a mean of the files' figures would give.
        double mean = 0;
        for (const auto &file : files)
            mean += file.integratedLufs / files.size();
        QVERIFY(std::abs(mean - whole.integrated) > 0.3);
    }
};

QTEST_GUILESS_MAIN(TestAlbumLoudness)
#include "tst_albumloudness.moc"
