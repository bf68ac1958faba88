// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The details part: curves turned into chart points (leading silence, -inf,
// NaN, thinning, clamping, minutes), the loudness and time axes, and the
// details of a real file measured at intake and then processed by the real
// ffmpeg, which follow the item and close when it leaves the list.

#include "controller/appcontroller.h"
#include "controller/batch.h"
#include "controller/exportfolder.h"
#include "controller/fileintake.h"
#include "controller/filelistmodel.h"
#include "controller/loudnessdetails.h"
#include "controller/runsettings.h"
#include "common/testmedia.h"
#include "common/testplatform.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

// Registering the curve as a metatype lets QTest carry it in a data column of chartPoints_data.
Q_DECLARE_METATYPE(Norvane::LoudnessCurve)

using namespace Norvane;
using namespace Norvane::Test;
using namespace Qt::StringLiterals;

namespace {

// The meter reports silence as minus infinity; the rows use it for stretches with nothing heard.
constexpr float inf = std::numeric_limits<float>::infinity();
// NaN stands for values with no reading, which the chart must skip rather than draw.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Builds a curve with only its interval (seconds between values) and short-term values set; every
// other field keeps its default.
LoudnessCurve curve(double interval, const QList<float> &values)
{
    LoudnessCurve c;
    c.interval = interval;
    c.shortTerm = values;
    return c;
}

// One field of each row of the details' figure rows.
QStringList rowKeys(const QVariantList &rows, const QString &field)
{
    QStringList keys;
    for (const QVariant &row : rows)
        keys << row.toMap().value(field).toString();
    return keys;
}

// Turns the QVariant list the details hand to the chart back into points, so the tests can read x
// and y.
QList<QPointF> pointsOf(const QVariantList &list)
{
    QList<QPointF> points;
    for (const QVariant &v : list)
        points << v.toPointF();
    return points;
}

} // namespace

class TstDetails : public QObject
{
    Q_OBJECT

private slots:
    // Each row runs the input curve through chartPoints with a floor of -60 and a ceiling of 0,
    // then gives the largest point count allowed, the seconds per time unit (1 for seconds, 60 for
    // minutes), and the points expected in that unit.
    void chartPoints_data()
    {
        QTest::addColumn<LoudnessCurve>("input");
        QTest::addColumn<int>("maxPoints");
        QTest::addColumn<double>("timeUnit");
        QTest::addColumn<QList<QPointF>>("expected");

        // Floor -60, ceiling 0 in every row.
        QTest::addRow("plain") << curve(0.1, {-20, -21, -22}) << 1000 << 1.0
                               << QList<QPointF>{{0, -20}, {0.1, -21}, {0.2, -22}};
        // Leading values up to the first audible one are dropped: at 0.5 s per value, -inf, -inf
        // and the under-gate -120.7 go, so the first point is index 3 at 1.5 s; the later -inf at
        // index 4 becomes -60 at 2.0 s.
        QTest::addRow("the meter's first seconds left out, silence later at the floor")
            << curve(0.5, {-inf, -inf, -120.7f, -30, -inf, -25}) << 1000 << 1.0
            << QList<QPointF>{{1.5, -30}, {2.0, -60}, {2.5, -25}};
        // -75 lies under the gate, so the middle point becomes the -60 floor, while the first -30
        // still starts the chart at 0.
        QTest::addRow("under the absolute gate counts as silence")
            << curve(1, {-30, -75, -30}) << 1000 << 1.0 << QList<QPointF>{{0, -30}, {1, -60}, {2, -30}};
        // 5 is pulled down to the 0 ceiling and -65 up to the -60 floor.
        QTest::addRow("clamped into the axis") << curve(1, {5, -65}) << 1000 << 1.0
                                               << QList<QPointF>{{0, 0}, {1, -60}};
        // Ten values and at most four points give stretches of three: indices 0–2 keep -20 at 0,
        // 3–5 keep -39 at 3, 6–8 keep -10 at 6, and the lone index 9 keeps -50.
        QTest::addRow("thinned: the loudest of each stretch, at its start")
            << curve(1, {-30, -20, -25, -40, -41, -39, -10, -11, -12, -50}) << 4 << 1.0
            << QList<QPointF>{{0, -20}, {3, -39}, {6, -10}, {9, -50}};
        // Six values and three points give pairs: {-20, NaN} keeps -20 at 0, {NaN, NaN} has
        // nothing to keep and sits at -60 at 2, and {-30, -31} keeps -30 at 4.
        QTest::addRow("NaN ignored, a stretch of NaN alone at the floor")
            << curve(1, {-20, notANumber, notANumber, notANumber, -30, -31}) << 3 << 1.0
            << QList<QPointF>{{0, -20}, {2, -60}, {4, -30}};
        // With 6 s between values and a 60 s unit, the second point lands at 6 / 60 = 0.1 minutes.
        QTest::addRow("minutes") << curve(6, {-20, -21}) << 1000 << 60.0
                                 << QList<QPointF>{{0, -20}, {0.1, -21}};
        // A curve of only silence has no first audible value, so no point is drawn at all.
        QTest::addRow("nothing heard") << curve(0.1, {-inf, -inf}) << 1000 << 1.0 << QList<QPointF>{};
        QTest::addRow("empty") << curve(0.1, {}) << 1000 << 1.0 << QList<QPointF>{};
    }

    // x is compared fuzzily with 1 added to both sides, because qFuzzyCompare fails against an
    // exact 0; y is compared exactly, since clamped, floored and kept values come out unchanged.
    void chartPoints()
    {
        QFETCH(LoudnessCurve, input);
        QFETCH(int, maxPoints);
        QFETCH(double, timeUnit);
        QFETCH(QList<QPointF>, expected);
        const QList<QPointF> points = LoudnessDetails::chartPoints(input, -60, 0, maxPoints, timeUnit);
        QCOMPARE(points.size(), expected.size());
        for (qsizetype i = 0; i < points.size(); ++i) {
            QVERIFY2(qFuzzyCompare(1 + points[i].x(), 1 + expected[i].x()) && points[i].y() == expected[i].y(),
                     qPrintable(u"point %1: (%2, %3)"_s.arg(i).arg(points[i].x()).arg(points[i].y())));
        }
    }

    // Uses the default point limit and time unit, which the other tests leave out.
    void aFullCurveStaysWithinTheLimit()
    {
        // A curve at the engine's own limit, thinned for the chart.
        LoudnessCurve c;
        c.interval = 1.2;
        // i % 7 cycles 0 to 6, so the values run -30 to -24 with no silence.
        for (int i = 0; i < LoudnessCurve::maxPoints; ++i)
            c.shortTerm << float(-30 + (i % 7));
        // Thinning must keep between half the chart limit and the limit itself.
        const QList<QPointF> points = LoudnessDetails::chartPoints(c, -60, 0);
        QVERIFY(points.size() <= LoudnessDetails::maxChartPoints);
        QVERIFY(points.size() >= LoudnessDetails::maxChartPoints / 2);
        // No leading silence, so the first stretch starts at 0.
        QCOMPARE(points.first().x(), 0.0);
        // Each point sits at the start of its stretch, so the last one comes before the curve's
        // full length.
        QVERIFY(points.last().x() < c.seconds());
        // The loudest of each stretch is always one of its own values, so every y stays inside -30
        // to -24.
        for (const QPointF &p : points)
            QVERIFY(p.y() >= -30 && p.y() <= -24);
    }

    // Each row gives short-term values and a target, then the loudness axis's expected lower and
    // upper ends.
    void loudnessRange_data()
    {
        QTest::addColumn<QList<float>>("values");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");

        QTest::addRow("around the curve and the target") << QList<float>{-30, -20} << -14.0 << -40.0 << -10.0;
        // With nothing audible, only the target places the axis: -23 yields -40 to -20.
        QTest::addRow("nothing heard: around the target, 20 LU tall") << QList<float>{-inf, -inf} << -23.0
                                                                        << -40.0 << -20.0;
        // -100 and -120.7 are under the gate and ignored, so only -20 and the target -14 decide
        // the axis: -30 to -10.
        QTest::addRow("silence under the gate left out") << QList<float>{-100, -120.7f, -20} << -14.0 << -30.0
                                                         << -10.0;
        // A curve above the target widens the top: -3 brings the upper end up to 0.
        QTest::addRow("loud input") << QList<float>{-8, -3} << -14.0 << -20.0 << 0.0;
    }

    void loudnessRange()
    {
        QFETCH(QList<float>, values);
        QFETCH(double, target);
        QFETCH(double, min);
        QFETCH(double, max);
        const LoudnessCurve c = curve(0.1, values);
        // The range takes a list of curve pointers; here one curve and the target.
        const LoudnessDetails::Range range = LoudnessDetails::loudnessRange({&c}, target);
        QCOMPARE(range.min, min);
        QCOMPARE(range.max, max);
    }

    // Runs the real intake and a real batch on a spoken recording, checking the details window
    // before and after processing.
    void detailsOfAMeasuredThenProcessedFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A quiet reader (pocketsphinx-testdata, installed by scripts/build):
        // the processed curve differs from the input's, and the speech
        // scene evens out the voice.
        const QString input = dir.filePath(u"talk.wav"_s);
        bool made = false;
        // ffmpeg lowers the source by 6 dB and mixes it to one channel, so the processed file must
        // be brought up noticeably.
        runTool(u"ffmpeg"_s,
                {u"-v"_s, u"error"_s, u"-i"_s,
                 u"/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-0870.wav"_s,
                 u"-af"_s, u"volume=-6dB"_s, u"-ac"_s, u"1"_s, input},
                &made);
        // runTool sets made only when ffmpeg succeeded; without the input there is nothing to
        // test.
        QVERIFY(made);
        // The out folder becomes the export folder, so the batch has a place to write its results.
        QVERIFY(QDir(dir.path()).mkdir(u"out"_s));

        // Settings live in the temporary folder, so no stored user settings reach the test.
        auto platform = std::make_shared<TestPlatform>(dir.filePath(u"settings.ini"_s));
        platform->folderToChoose = QUrl::fromLocalFile(dir.filePath(u"out"_s));
        AppController vm(platform, testService());
        vm.batch()->setSettleTime(0);
        // The test platform answers the folder dialog with folderToChoose.
        vm.exportFolder()->choose();
        LoudnessDetails &details = *vm.details();
        QVERIFY(!details.isOpen());

        vm.files()->add({QUrl::fromLocalFile(input)});
        FileItem *item = vm.files()->model()->at(0);
        // The intake measures in the background; the test waits up to 60 s for it.
        QTRY_VERIFY_WITH_TIMEOUT(!item->isAnalyzingLufs(), 60000);
        // Details are offered only once the intake has measured the file.
        QVERIFY(details.available(item));

        // Measured only: the curve before alone, against the target a run
        // would take now.
        QSignalSpy opened(&details, &LoudnessDetails::itemChanged);
        details.show(item);
        QCOMPARE(opened.count(), 1);
        QVERIFY(details.isOpen());
        QCOMPARE(details.fileName(), u"talk.wav"_s);
        QVERIFY(!details.isProcessed());
        QCOMPARE(details.targetLufs(), vm.settings()->value().targetLufs());
        // The before loudness is the intake's integrated value itself, not a new measurement.
        QCOMPARE(details.value(FigureId::inputLufs), QVariant(*item->analysis()->integratedLufs()));
        // The intake measured every figure of the "before" side.
        QVERIFY(details.value(FigureId::inputLra).isValid() && details.value(FigureId::inputLra).toDouble() > 0.0);
        QVERIFY(details.value(FigureId::inputTruePeak).isValid());
        QVERIFY(details.value(FigureId::inputTruePeak).toDouble() < 0.0);
        // PLR is the true peak minus the integrated loudness, worked from the two shown figures: a
        // peak of -3 and a loudness of -20 give 17.
        QCOMPARE(details.value(FigureId::inputPlr).toDouble(), details.value(FigureId::inputTruePeak).toDouble() - details.value(FigureId::inputLufs).toDouble());
        // Without a run, the output and gain figures are invalid QVariants.
        QVERIFY(!details.value(FigureId::outputLufs).isValid());
        QVERIFY(!details.value(FigureId::gainDb).isValid());
        // The figure rows: the before column of each before/after pair, in
        // the table's order; nothing of a run yet.
        QCOMPARE(rowKeys(details.beforeAfterRows(), u"key"_s),
                 (QStringList{u"inputLufs"_s, u"inputLra"_s, u"inputTruePeak"_s, u"inputPlr"_s}));
        QCOMPARE(rowKeys(details.beforeAfterRows(), u"afterKey"_s),
                 (QStringList{u"outputLufs"_s, u"outputLra"_s, u"outputTruePeak"_s, u"outputPlr"_s}));
        QCOMPARE(rowKeys(details.beforeAfterRows(), u"labelKey"_s),
                 (QStringList{u"Report_Integrated"_s, u"Report_Lra"_s, u"Report_TruePeak"_s, u"Report_Plr"_s}));
        // Each row has a before value and no after value yet.
        for (const QVariant &row : details.beforeAfterRows()) {
            const QVariantMap map = row.toMap();
            QVERIFY2(map.value(u"before"_s).isValid(), qPrintable(map.value(u"key"_s).toString()));
            QVERIFY(!map.value(u"after"_s).isValid());
        }
        QCOMPARE(details.beforeAfterRows().at(0).toMap().value(u"before"_s), details.value(FigureId::inputLufs));
        QVERIFY(details.runRows().isEmpty());
        QVERIFY(details.afterPoints().isEmpty());
        // No run, no settings of one.
        QCOMPARE(details.settingsLine(), QString());
        // Every point of the measured curve must lie within both axes.
        const QList<QPointF> before = pointsOf(details.beforePoints());
        QVERIFY(!before.isEmpty());
        for (const QPointF &p : before) {
            QVERIFY(p.x() >= 0 && p.x() <= details.timeMax());
            QVERIFY(p.y() >= details.loudnessMin() && p.y() <= details.loudnessMax());
        }
        // A clip of at least 8 s keeps the time axis in seconds.
        QVERIFY(details.timeMax() >= 8.0 && !details.timeInMinutes());

        // Another target while only measured: the line follows.
        vm.settings()->setScene(SceneKind::classical);
        QCOMPARE(details.targetLufs(), vm.settings()->value().targetLufs());
        // The classical scene names no delivery, so there is no label and the ceiling is -1.0.
        QCOMPARE(details.deliveryLabel(), QString());
        QCOMPARE(details.truePeakCeiling(), -1.0);
        // A named target: its figures and rules, no verdict before a run.
        vm.settings()->setScene(SceneKind::custom);
        vm.settings()->setCustomDelivery(u"ebu-r128-s1"_s);
        // The EBU S1 delivery brings a -23 target and a -18 short-term maximum.
        QCOMPARE(details.targetLufs(), -23.0);
        QCOMPARE(details.maxShortTermLufs(), QVariant(-18.0));
        vm.settings()->setCustomDelivery(u"atsc-a85"_s);
        QCOMPARE(details.deliveryLabel(), u"ATSC A/85 (US broadcast) · -24 LUFS"_s);
        // ATSC A/85 gives a -2 dBTP ceiling, 2 LU tolerance and no short-term maximum; there is no
        // verdict without a run.
        QCOMPARE(details.truePeakCeiling(), -2.0);
        QCOMPARE(details.toleranceLu(), 2.0);
        QVERIFY(!details.maxShortTermLufs().isValid());
        QVERIFY(!details.deliveryPass().isValid());
        vm.settings()->setScene(SceneKind::speech);
        vm.settings()->setSpeechDelivery(u"apple"_s);
        QCOMPARE(details.targetLufs(), -16.0);
        QCOMPARE(details.deliveryLabel(), u"Apple Podcasts · -16 LUFS"_s);

        // Kept to compare with the run's own input measurement further down.
        const double intakeLufs = *item->analysis()->integratedLufs();
        // Processed while open: before and after, and the figures of the run.
        QSignalSpy ended(vm.batch(), &Batch::passEnded);
        vm.batch()->start();
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() == 1, 120000);
        QCOMPARE(item->statusName(), u"done"_s);
        QVERIFY(details.isOpen());
        QVERIFY(details.isProcessed());
        const LoudnessResult result = *item->loudnessResult();
        QCOMPARE(details.targetLufs(), result.targetLufs);
        QCOMPARE(result.targetLufs, -16.0);
        // The verdict of the run's target, in the details and on the row.
        QCOMPARE(result.delivery, u"apple"_s);
        QVERIFY(result.verdict);
        QCOMPARE(details.deliveryLabel(), u"Apple Podcasts · -16 LUFS"_s);
        QCOMPARE(item->deliveryLabel(), details.deliveryLabel());
        QCOMPARE(details.deliveryPass(), QVariant(result.verdict->pass));
        QCOMPARE(item->deliveryPass(), QVariant(result.verdict->pass));
        QCOMPARE(details.deliveryReason(), result.verdict->reason);
        QCOMPARE(item->deliveryReason(), result.verdict->reason);
        // A pass is exactly a verdict without a reason.
        QCOMPARE(result.verdict->pass, result.verdict->reason.isEmpty());
        // Apple's tolerance is 1 LU, against the 2 LU shown for ATSC above.
        QCOMPARE(details.toleranceLu(), 1.0);
        QCOMPARE(details.truePeakCeiling(), result.ceilingDbtp);
        // The settings it was written with, the speech options that were on
        // named as the report names them.
        QVERIFY2(details.settingsLine().startsWith(u"Speech · Apple Podcasts · -16 LUFS · "_s),
                 qPrintable(details.settingsLine()));
        QVERIFY2(details.settingsLine().endsWith(u" · Even out voices · Reduce background noise"_s),
                 qPrintable(details.settingsLine()));
        QCOMPARE(item->ceilingDbtp(), QVariant(result.ceilingDbtp));
        QCOMPARE(details.value(FigureId::outputLufs), QVariant(result.outputLufs));
        QCOMPARE(details.value(FigureId::gainDb), QVariant(result.gainDb));
        QCOMPARE(details.value(FigureId::peakReductionDb), QVariant(result.peakReductionDb));
        QCOMPARE(details.value(FigureId::inputLra), QVariant(result.inputLra));
        QCOMPARE(details.value(FigureId::outputPlr).toDouble(), result.outputTruePeak - result.outputLufs);
        QCOMPARE(details.value(FigureId::inputPlr).toDouble(), result.inputTruePeak - result.inputLufs);
        // The output must land within 1 LU of the -16 target.
        QVERIFY(std::abs(details.value(FigureId::outputLufs).toDouble() - result.targetLufs) <= 1.0);
        // One "before": the run's input figures are the file's own, as the
        // intake measured them, and the shares lead from them to the output.
        QVERIFY2(std::abs(details.value(FigureId::inputLufs).toDouble() - intakeLufs) <= 0.1,
                 qPrintable(u"%1 / %2"_s.arg(details.value(FigureId::inputLufs).toDouble()).arg(intakeLufs)));
        // The level steps from input to output add up: input plus scene, gain, leveller, limiter
        // and encoder shares must reach the output within 0.3 LU.
        const double sum = details.value(FigureId::inputLufs).toDouble() + details.value(FigureId::sceneDb).toDouble() + details.value(FigureId::gainDb).toDouble()
            + details.value(FigureId::levellerDb).toDouble() + details.value(FigureId::limiterDb).toDouble() + result.encoderDb;
        QVERIFY2(std::abs(sum - result.outputLufs) <= 0.3, qPrintable(QString::number(sum)));
        // The run's figures: the changes of level, signed (the gain, then
        // the shares that moved the loudness), then the peak reduction.
        QStringList shown{u"gainDb"_s};
        for (const FigureId share : {FigureId::sceneDb, FigureId::levellerDb, FigureId::limiterDb}) {
            if (std::abs(details.value(share).toDouble()) >= 0.05)
                shown << QString::fromLatin1(figure(share).key);
        }
        shown << u"peakReductionDb"_s;
        // How much was speech, where the voices were evened out.
        QVERIFY(result.speechShare);
        shown << u"speechShare"_s;
        QCOMPARE(rowKeys(details.runRows(), u"key"_s), shown);
        for (const QVariant &row : details.runRows()) {
            const QVariantMap map = row.toMap();
            // Only the level changes are shown signed; peak reduction and speech share are not.
            const bool change = map.value(u"key"_s) != u"peakReductionDb"_s && map.value(u"key"_s) != u"speechShare"_s;
            QCOMPARE(map.value(u"signed"_s).toBool(), change);
        }
        QCOMPARE(details.runRows().at(0).toMap().value(u"value"_s), QVariant(result.gainDb));
        QCOMPARE(details.beforeAfterRows().at(0).toMap().value(u"after"_s), QVariant(result.outputLufs));
        // The speech scene evened out the voices: its gain curve is drawn.
        QVERIFY(result.levelMinDb && result.levelMaxDb);
        const QList<QPointF> gains = pointsOf(details.gainPoints());
        QVERIFY(!gains.isEmpty());
        for (const QPointF &p : gains)
            QVERIFY(p.y() >= details.gainMin() && p.y() <= details.gainMax());
        const QList<QPointF> after = pointsOf(details.afterPoints());
        QVERIFY(!after.isEmpty());
        // Brought up: the curve after lies well above the one before.
        const auto mean = [](const QList<QPointF> &points) {
            double sum = 0;
            for (const QPointF &p : points)
                sum += p.y();
            return sum / double(points.size());
        };
        // Input 6 dB down brought to -16 LUFS: the mean of the after curve must exceed the before
        // curve's by more than 10 LU.
        QVERIFY2(mean(after) - mean(pointsOf(details.beforePoints())) > 10,
                 qPrintable(u"%1 %2"_s.arg(mean(after)).arg(mean(pointsOf(details.beforePoints())))));

        // The file leaves the list: the details close.
        QSignalSpy closed(&details, &LoudnessDetails::itemChanged);
        // Removing the item emits itemChanged once, closes the details and clears the curve.
        vm.files()->remove(item);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!details.isOpen());
        QVERIFY(details.beforePoints().isEmpty());
    }

    // A clip shorter than the 3 s short-term window is drawn from its
    // momentary loudness, over (nearly) its whole length; a longer one keeps
    // the short-term curve.
    void shortClipsGetAPlot_data()
    {
        // Each row gives a clip length and whether the intake should draw it from momentary
        // loudness.
        QTest::addColumn<double>("seconds");
        QTest::addColumn<bool>("momentary");
        QTest::addRow("1 s") << 1.0 << true;
        QTest::addRow("2.5 s") << 2.5 << true;
        QTest::addRow("3.3 s") << 3.3 << true;
        QTest::addRow("8 s") << 8.0 << false;
    }
    void shortClipsGetAPlot()
    {
        QFETCH(double, seconds);
        QFETCH(bool, momentary);
        QTemporaryDir dir;
        const QString clip = dir.filePath(u"clip.wav"_s);
        // makeTone writes a tone of the given length.
        QVERIFY(makeTone(clip, seconds));
        auto platform = std::make_shared<TestPlatform>(dir.filePath(u"settings.ini"_s));
        AppController vm(platform, testService());
        vm.files()->add({QUrl::fromLocalFile(clip)});
        FileItem *item = vm.files()->model()->at(0);
        QTRY_VERIFY_WITH_TIMEOUT(!item->isAnalyzingLufs(), 60000);
        // The intake's choice and the details' choice must agree.
        QCOMPARE(item->intakeCurve().momentary, momentary);
        vm.details()->show(item);
        QVERIFY(vm.details()->isOpen());
        QCOMPARE(vm.details()->isMomentary(), momentary);
        const QList<QPointF> before = pointsOf(vm.details()->beforePoints());
        QVERIFY(!before.isEmpty());
        const double drawn = before.last().x() - before.first().x();
        // Momentary clips must cover all but 0.8 s (a 2.5 s clip at least 1.7 s); short-term ones
        // at least half (8 s gives 4 s).
        QVERIFY2(drawn >= (momentary ? seconds - 0.8 : seconds * 0.5), qPrintable(QString::number(drawn)));
    }

    // A silent file is marked at intake: nothing to normalise, no details.
    void aSilentFileIsMarkedAtIntake()
    {
        QTemporaryDir dir;
        const QString silent = dir.filePath(u"silence.wav"_s);
        bool made = false;
        // anullsrc gives 2 s of digital silence at 48 kHz stereo.
        runTool(u"ffmpeg"_s,
                {u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, u"anullsrc=r=48000:cl=stereo"_s, u"-t"_s,
                 u"2"_s, silent},
                &made);
        QVERIFY(made);
        const QString tone = dir.filePath(u"tone.wav"_s);
        // A 2 s tone alongside it shows that marking depends on the content, not the length.
        QVERIFY(makeTone(tone, 2));
        auto platform = std::make_shared<TestPlatform>(dir.filePath(u"settings.ini"_s));
        AppController vm(platform, testService());
        vm.files()->add({QUrl::fromLocalFile(silent), QUrl::fromLocalFile(tone)});
        // Both files are measured in the background; the test waits for each.
        for (const FileItemPtr &item : vm.files()->model()->items())
            QTRY_VERIFY_WITH_TIMEOUT(!item->isAnalyzingLufs(), 60000);
        FileItem *quiet = vm.files()->model()->at(0);
        QVERIFY(quiet->isSilent());
        // Silent is its own state, apart from unreadable.
        QVERIFY(!quiet->isUnreadable());
        QVERIFY(!vm.details()->available(quiet));
        QVERIFY(!vm.files()->model()->at(1)->isSilent());
    }

    void noDetailsForAnUnreadableFile()
    {
        QTemporaryDir dir;
        const QString garbage = dir.filePath(u"notes.wav"_s);
        // makeGarbage writes a file with a .wav name that cannot be read as audio.
        QVERIFY(makeGarbage(garbage));
        auto platform = std::make_shared<TestPlatform>(dir.filePath(u"settings.ini"_s));
        AppController vm(platform, testService());
        vm.files()->add({QUrl::fromLocalFile(garbage)});
        FileItem *item = vm.files()->model()->at(0);
        QVERIFY(!vm.details()->available(item)); // still measuring
        QTRY_VERIFY_WITH_TIMEOUT(!item->isAnalyzingLufs(), 60000);
        QVERIFY(!vm.details()->available(item));
        vm.details()->show(item);
        // show on an item without details leaves the window closed.
        QVERIFY(!vm.details()->isOpen());
        // A null item is never available.
        QVERIFY(!vm.details()->available(nullptr));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstDetails)
#include "tst_details.moc"
