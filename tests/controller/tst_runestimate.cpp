// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The run's percent and time left: files weighed by length plus a fixed
// cost per file learned from the finished ones, their stages by what each
// costs per second of audio, only growing, and the estimate once a file
// has told its rate.

#include "controller/batch.h"
#include "controller/runestimate.h"
#include "model/l10n.h"

#include <QTest>

using namespace Norvane;
using namespace Qt::StringLiterals;

class TstRunEstimate : public QObject
{
    Q_OBJECT

private slots:
    // Files of lengths L take wall time rate × (L + cost): after two
    // finished files of different lengths the cost is known exactly.
    void learnsTheFixedCost_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("cost");
        QTest::addRow("slow start, fast audio") << 0.01 << 50.0;
        QTest::addRow("no fixed cost") << 0.02 << 0.0;
        QTest::addRow("small fixed cost") << 0.05 << 2.0;
    }
    void learnsTheFixedCost()
    {
        QFETCH(double, rate);
        QFETCH(double, cost);
        const std::vector<std::optional<double>> lengths{10.0, 600.0, 60.0, 5.0};
        RunEstimate estimate(4, 0.0);
        estimate.setLengths(lengths);
        QCOMPARE(estimate.fileCost(), RunEstimate::initialFileCost);
        double now = 0.0;
        for (qsizetype i = 0; i < 2; ++i) {
            estimate.setStarted(i, now);
            now += rate * (*lengths[size_t(i)] + cost);
            estimate.setFinished(i, now);
        }
        QVERIFY2(qAbs(estimate.fileCost() - cost) < 1e-6, qPrintable(QString::number(estimate.fileCost())));
    }

    // Ten one-second clips and one long file: by length alone the clips
    // would count for almost nothing; with the learned cost the percent
    // tells time. It only grows, and the estimate comes after the first file.
    void percentTellsTimeAndOnlyGrows()
    {
        constexpr double rate = 0.01; // seconds of wall time per second of audio
        constexpr double cost = 100.0; // seconds of audio a file's fixed cost is worth
        std::vector<std::optional<double>> lengths(10, 1.0);
        lengths.insert(lengths.begin(), 1000.0);
        RunEstimate estimate(qsizetype(lengths.size()), 0.0);
        estimate.setLengths(lengths);
        double now = 0.0;
        double previous = 0.0;
        const double total = [&] {
            double t = 0.0;
            for (const auto &l : lengths)
                t += rate * (*l + cost);
            return t;
        }();
        for (qsizetype i = 0; i < qsizetype(lengths.size()); ++i) {
            estimate.setStarted(i, now);
            const double took = rate * (*lengths[size_t(i)] + cost);
            estimate.setFraction(i, 0.5, now);
            QVERIFY(estimate.percent() >= previous);
            previous = estimate.percent();
            now += took;
            estimate.setFinished(i, now);
            QVERIFY(estimate.percent() >= previous);
            previous = estimate.percent();
            QVERIFY(estimate.secondsLeft(now));
            // Once the cost is learned, the time left is right, and the
            // percent keeps moving with the clips rather than sitting near
            // the end.
            if (i >= 2 && i + 1 < qsizetype(lengths.size()))
                QVERIFY2(qAbs(*estimate.secondsLeft(now) - (total - now)) < 0.02 * total,
                         qPrintable(u"%1 vs %2"_s.arg(*estimate.secondsLeft(now)).arg(total - now)));
            if (i == 5)
                QVERIFY2(estimate.percent() < 95.0, qPrintable(QString::number(estimate.percent())));
        }
        QCOMPARE(estimate.percent(), 100.0);
        QCOMPARE(*estimate.secondsLeft(now), 0.0);
    }

    // Equal files count exactly k / n, whatever the cost.
    void equalFilesCountEqually()
    {
        RunEstimate estimate(4, 0.0);
        estimate.setLengths({1.0, 1.0, std::nullopt, 1.0});
        for (qsizetype i = 0; i < 4; ++i) {
            estimate.setStarted(i, double(i));
            estimate.setFinished(i, double(i) + 0.5);
            QCOMPARE(estimate.percent(), double(i + 1) / 4.0 * 100.0);
        }
    }

    // One job through a batch, each file's stages reported in order as a
    // job reports them (measuring and writing tell their position every
    // half second, checking none), with true per-stage rates that the prior
    // costs match or not. The percent stays near the elapsed share of the
    // run throughout, the time left is given within the first twentieth of
    // the run and its end moves little past the first tenth, and the
    // percent is 100 exactly at the end.
    void percentFollowsTheStages_data()
    {
        QTest::addColumn<QList<double>>("lengths");
        // Wall seconds per second of audio: measuring, writing, checking.
        QTest::addColumn<QList<double>>("rates");
        // Wall seconds per file, whatever its length.
        QTest::addColumn<double>("fixed");
        QTest::addColumn<double>("mostOff");
        // How far the foretold end may be from the real one, past the
        // first tenth of the run, as a share of the run.
        QTest::addColumn<double>("endOff");
        const QList<double> mixed{30, 600, 5, 12, 240, 3, 90, 45, 2, 1800, 20, 8, 150, 60, 4, 360, 15, 7};
        const QList<double> longFirst{3600, 1200, 30, 10, 5, 60, 20, 4, 2, 8, 15, 3};
        const QList<double> longLast{3, 5, 8, 2, 12, 30, 4, 20, 60, 7, 900, 2400};
        QTest::addRow("mixed, priors right") << mixed << QList<double>{0.006, 0.004, 0.0028} << 0.8 << 5.0 << 0.05;
        // The priors wrong: writing far slower than measuring. The bar and
        // the end are off until the first file has ended its stages.
        QTest::addRow("mixed, slow writing") << mixed << QList<double>{0.004, 0.02, 0.002} << 0.25 << 15.0 << 0.2;
        QTest::addRow("long first, slow writing") << longFirst << QList<double>{0.005, 0.008, 0.003} << 0.3 << 15.0 << 0.4;
        QTest::addRow("long first") << longFirst << QList<double>{0.007, 0.005, 0.003} << 0.9 << 5.0 << 0.05;
        QTest::addRow("long last, slow start") << longLast << QList<double>{0.006, 0.004, 0.003} << 1.0 << 5.0 << 0.1;
        // Measuring tells its position here (as the reading worker does),
        // checking does not: the bar waits while the long file is checked.
        QTest::addRow("one long among clips")
            << QList<double>{4, 6, 3, 2, 5, 7, 3000, 4, 2, 6, 3, 5} << QList<double>{0.006, 0.004, 0.003} << 0.8 << 15.0 << 0.2;
    }
    void percentFollowsTheStages()
    {
        QFETCH(QList<double>, lengths);
        QFETCH(QList<double>, rates);
        QFETCH(double, fixed);
        QFETCH(double, mostOff);
        QFETCH(double, endOff);
        // Half the fixed time goes to launching and probing, the rest to
        // the writing and checking runs.
        const auto stageTime = [&](int stage, double length) {
            return rates[stage] * length + fixed * (stage == 0 ? 0.5 : 0.25);
        };
        double total = 0.0;
        for (const double length : lengths)
            for (int stage = 0; stage < RunEstimate::stageCount; ++stage)
                total += stageTime(stage, length);

        RunEstimate estimate(lengths.size(), 0.0);
        std::vector<std::optional<double>> seconds(lengths.begin(), lengths.end());
        estimate.setLengths(seconds);
        double now = 0.0;
        double worst = 0.0;
        double worstEnd = 0.0;
        std::optional<double> firstShown;
        const auto check = [&] {
            const double share = now / total * 100.0;
            worst = std::max(worst, qAbs(estimate.percent() - share));
            if (const std::optional<double> left = estimate.secondsLeft(now)) {
                if (!firstShown)
                    firstShown = now;
                if (estimate.percent() < 100.0 && now > 0.1 * total)
                    worstEnd = std::max(worstEnd, qAbs(now + *left - total) / total);
            }
        };
        for (qsizetype i = 0; i < lengths.size(); ++i) {
            const double length = lengths[i];
            estimate.setStarted(i, now);
            check();
            for (int stage = 0; stage < RunEstimate::stageCount; ++stage) {
                const double took = stageTime(stage, length);
                if (stage != RunEstimate::checking) {
                    for (double at = 0.5; at < took; at += 0.5) {
                        const double before = now;
                        now += at;
                        estimate.setFraction(i, (stage + at / took) / 3.0, now);
                        check();
                        now = before;
                    }
                }
                now += took;
                if (stage + 1 < RunEstimate::stageCount) {
                    estimate.setFraction(i, (stage + 1) / 3.0, now);
                    check();
                }
            }
            if (i + 1 < lengths.size())
                QVERIFY(estimate.percent() < 100.0);
            estimate.setFinished(i, now);
            check();
        }
        QCOMPARE(estimate.percent(), 100.0);
        QCOMPARE(*estimate.secondsLeft(now), 0.0);
        QVERIFY(firstShown);
        QVERIFY2(*firstShown <= 0.05 * total, qPrintable(QString::number(*firstShown)));
        QVERIFY2(worst <= mostOff, qPrintable(u"%1 points off the elapsed share"_s.arg(worst)));
        QVERIFY2(worstEnd <= endOff, qPrintable(u"end off by %1 of the run"_s.arg(worstEnd)));
        qInfo("%s: at most %.1f points off, end at most %.0f %% off", QTest::currentDataTag(), worst, worstEnd * 100);
    }

    void timeLeftText_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        const QString under = L10n::t(u"Status_TimeLeft_UnderMinute"_s);
        QTest::addRow("20 s") << 20.0 << under;
        QTest::addRow("50 s") << 50.0 << L10n::tf(u"Status_TimeLeft_Minutes"_s, {1});
        QTest::addRow("130 s") << 130.0 << L10n::tf(u"Status_TimeLeft_Minutes"_s, {2});
        QTest::addRow("1 h") << 3600.0 << L10n::tf(u"Status_TimeLeft_Minutes"_s, {60});
    }
    void timeLeftText()
    {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        QCOMPARE(Batch::timeLeftText(seconds), expected);
        QVERIFY(!expected.contains(u'%'));
    }
};

QTEST_GUILESS_MAIN(TstRunEstimate)
#include "tst_runestimate.moc"
