// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "controller/fileitem.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace Norvane;

// Tests FileItem on its own: what a new item reports, how status and outcome change together with
// their signals, how loudness figures reach QML, and which thread runs the destructor when the
// last shared reference goes.
class TestFileItem : public QObject
{
    Q_OBJECT

private slots:
    // Two items made from one path. The second argument is an optional analysis and a header
    // length in seconds; empty braces give neither, so only b has headerSeconds() and analysis().
    void newItems()
    {
        const FilePath path("/tmp/talk.wav");
        const FileItemPtr a = FileItem::create(path, {});
        const FileItemPtr b = FileItem::create(
            path, {MediaAnalysis(48000, 24, 2, u"WAV"_qs, std::nullopt, std::nullopt), 12.5});
        // Ids are made per item, not from the path: the same path still gives two different,
        // non-null ids.
        QVERIFY(a->id() != b->id());
        QVERIFY(!a->id().isNull());
        QCOMPARE(a->path(), path);
        QCOMPARE(a->fileName(), u"talk.wav"_qs);
        QVERIFY(!a->headerSeconds());
        QCOMPARE(b->headerSeconds(), 12.5);
        QCOMPARE(a->statusName(), u"pending"_qs);
        QVERIFY(!a->outcome());
        QVERIFY(!a->isAnalyzingLufs());
        QVERIFY(!a->analysis());
        QVERIFY(!a->analysisVariant().isValid());
        QCOMPARE(b->analysis()->sampleRate(), 48000);
        // analysisVariant exposes the analysis to QML as a map keyed by field name, so the 24
        // passed as bit depth reads back under "bitDepth".
        QCOMPARE(b->analysisVariant().toMap().value(u"bitDepth"_qs).toLongLong(), 24);
    }

    // Setters here emit on each call, even when the value does not change. Two setPending calls on
    // a pending item give two statusChanged, and false or nullopt on a fresh item still emit once
    // each.
    void everyAssignmentAnnounces()
    {
        const FileItemPtr item = FileItem::create(FilePath("/tmp/a.wav"), {});
        QSignalSpy status(item.get(), &FileItem::statusChanged);
        QSignalSpy analyzing(item.get(), &FileItem::isAnalyzingLufsChanged);
        QSignalSpy analysis(item.get(), &FileItem::analysisChanged);
        item->setPending();
        item->setPending();
        item->setAnalyzingLufs(false);
        item->setAnalysis(std::nullopt);
        QCOMPARE(status.count(), 2);
        QCOMPARE(analyzing.count(), 1);
        QCOMPARE(analysis.count(), 1);

        item->setProcessing();
        QCOMPARE(item->statusName(), u"processing"_qs);
        // setProcessing adds the third status signal after the two setPending calls.
        QCOMPARE(status.count(), 3);

        // The engine's outcome as it is: its word, its output, its error.
        const FilePath out("/tmp/a_[Speech].wav");
        FileOutcome done;
        done.status = FileStatus::done;
        done.input = item->path();
        done.output = out;
        // The status word, the done flag and the output path and name all come from the outcome
        // handed in.
        item->setOutcome(done);
        QCOMPARE(item->statusName(), u"done"_qs);
        QCOMPARE(item->statusLabel(), statusText(FileStatus::done));
        QVERIFY(item->isDone());
        QCOMPARE(item->outputPath(), out);
        QCOMPARE(item->outputName(), u"a_[Speech].wav"_qs);
        QVERIFY(item->failureMessage().isEmpty());
        // The failure message and log read back from the EngineError kept inside the stored
        // outcome.
        EngineError error = EngineError::withMessage(EngineError::Kind::noAudio, u"boom"_qs);
        error.log = u"the log"_qs;
        item->setOutcome(FileOutcome::failed(item->path(), error));
        QCOMPARE(item->statusName(), u"failed"_qs);
        QCOMPARE(item->failureMessage(), u"boom"_qs);
        QCOMPARE(item->failureLog(), u"the log"_qs);
        QCOMPARE(item->outcome()->error->kind, EngineError::Kind::noAudio);
        QVERIFY(!item->isDone());
        // A failed outcome carries no output, so the output path and name read empty even after an
        // earlier done outcome set them.
        QVERIFY(item->outputPath().isEmpty());
        QVERIFY(item->outputName().isEmpty());
        // Taken by a run again: waiting, with nothing of the last one.
        item->setPending();
        QCOMPARE(item->statusName(), u"pending"_qs);
        QVERIFY(!item->outcome());
        QVERIFY(item->failureMessage().isEmpty());
    }

    // Loudness figures are kept as one optional LoudnessResult and read out per FigureId; with
    // none set, each figure is an invalid QVariant.
    void loudnessResultAnnounces()
    {
        const FileItemPtr item = FileItem::create(FilePath("/tmp/c.wav"), {});
        QSignalSpy changed(item.get(), &FileItem::loudnessResultChanged);
        QVERIFY(!item->figure(FigureId::outputLufs).isValid());
        QVERIFY(!item->figure(FigureId::targetLufs).isValid());
        QVERIFY(!item->belowTarget());
        // The target is -14 and the output -17.5, so the output ends 3.5 LU short. The two
        // reduction fields set next are what make belowTarget true here.
        LoudnessResult below{.targetLufs = -14.0, .outputLufs = -17.5, .outputTruePeak = -1.0, .inputLufs = -30.2, .inputTruePeak = -12.7};
        below.peakReductionDb = 1.5;
        below.limitingNeededDb = 4.3;
        item->setLoudnessResult(below);
        // The same result twice still gives two signals: the setter does not compare.
        item->setLoudnessResult(below);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(item->figure(FigureId::targetLufs).toDouble(), -14.0);
        QCOMPARE(item->figure(FigureId::outputLufs).toDouble(), -17.5);
        QCOMPARE(item->figure(FigureId::outputTruePeak).toDouble(), -1.0);
        QCOMPARE(item->figure(FigureId::inputLufs).toDouble(), -30.2);
        QCOMPARE(item->figure(FigureId::inputTruePeak).toDouble(), -12.7);
        QVERIFY(item->belowTarget());
        // belowTarget is also a Qt property, read by name as QML reads it.
        QCOMPARE(item->property("belowTarget").toBool(), true);
        // QML reads the figure table's keys; a PLR is worked out.
        const QVariantMap figures = item->property("figures").toMap();
        QCOMPARE(figures.value(u"outputLufs"_qs).toDouble(), -17.5);
        QCOMPARE(figures.value(u"peakReductionDb"_qs).toDouble(), 1.5);
        QCOMPARE(figures.value(u"limitingNeededDb"_qs).toDouble(), 4.3);
        // The input PLR is worked out as input true peak minus input loudness: -12.7 - (-30.2) =
        // 17.5.
        QCOMPARE(figures.value(u"inputPlr"_qs).toDouble(), -12.7 + 30.2);
        QVERIFY(!figures.contains(u"message"_qs));
        // Under the target without a rule that stopped short: no warning.
        item->setLoudnessResult(LoudnessResult{.targetLufs = -14.0, .outputLufs = -17.5, .outputTruePeak = -1.0, .inputLufs = -30.2, .inputTruePeak = -12.7});
        QVERIFY(!item->belowTarget());
        // Here the output is 0.9 LU under the target and no reduction is recorded, so there is
        // still no warning.
        item->setLoudnessResult(LoudnessResult{.targetLufs = -14.0, .outputLufs = -14.9, .outputTruePeak = -2.0, .inputLufs = -20.0, .inputTruePeak = -8.0});
        QVERIFY(!item->belowTarget());
        item->setLoudnessResult(std::nullopt);
        // Two, two and one assignments: five signals in all, the nullopt one included.
        QCOMPARE(changed.count(), 5);
        QVERIFY(!item->figure(FigureId::outputLufs).isValid());
        QVERIFY(item->figures().isEmpty());
        QVERIFY(!item->belowTarget());
    }

    // The lambda records the thread that emits destroyed. DirectConnection runs it there and not
    // on the test thread's event loop.
    void lastReferenceDroppedOnWorkerTearsDownOnMainThread()
    {
        FileItemPtr item = FileItem::create(FilePath("/tmp/b.wav"), {});
        QThread *destroyedOn = nullptr;
        connect(item.get(), &QObject::destroyed, this, [&] { destroyedOn = QThread::currentThread(); },
                Qt::DirectConnection);
        // The worker takes the only FileItemPtr by move, so held.reset() drops the last reference
        // on the worker thread.
        QThread *worker = QThread::create([held = std::move(item)]() mutable { held.reset(); });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        // The worker has finished, yet the item is not destroyed yet: its teardown waits on the
        // main thread's event loop.
        QVERIFY(!destroyedOn); // queued, not yet run
        // QTRY_VERIFY spins the event loop until the queued teardown runs.
        QTRY_VERIFY(destroyedOn);
        QCOMPARE(destroyedOn, QThread::currentThread());
    }

    // On the item's own thread, dropping the last reference destroys it before reset() returns.
    void lastReferenceDroppedOnMainThreadTearsDownAtOnce()
    {
        FileItemPtr item = FileItem::create(FilePath("/tmp/c.wav"), {});
        bool destroyed = false;
        connect(item.get(), &QObject::destroyed, this, [&] { destroyed = true; });
        item.reset();
        QVERIFY(destroyed);
    }
};

// QTEST_GUILESS_MAIN provides a QCoreApplication, whose event loop runs the teardown queued by the
// worker test.
QTEST_GUILESS_MAIN(TestFileItem)
#include "tst_fileitem.moc"
