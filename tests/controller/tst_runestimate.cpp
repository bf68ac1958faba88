// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The run's percent and time left: files weighed by length plus a fixed
// cost per file learned from the finished ones, only growing, and the
// estimate once a few files are done.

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
            estimate.setFraction(i, 0.5);
            QVERIFY(estimate.percent() >= previous);
            previous = estimate.percent();
            now += took;
            estimate.setFinished(i, now);
            QVERIFY(estimate.percent() >= previous);
            previous = estimate.percent();
            if (i + 1 < RunEstimate::filesBeforeEstimate)
                QVERIFY(!estimate.secondsLeft(now));
            else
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
