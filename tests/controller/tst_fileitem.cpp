// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "controller/fileitem.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

using namespace Norvane;

class TestFileItem : public QObject
{
    Q_OBJECT

private slots:
    void newItems()
    {
        const QUrl url = QUrl::fromLocalFile(u"/tmp/talk.wav"_qs);
        const FileItemPtr a = FileItem::create(url, std::nullopt);
        const FileItemPtr b = FileItem::create(url, MediaAnalysis(48000, 24, 2, u"WAV"_qs, std::nullopt, std::nullopt));
        QVERIFY(a->id() != b->id());
        QVERIFY(!a->id().isNull());
        QCOMPARE(a->url(), url);
        QCOMPARE(a->fileName(), u"talk.wav"_qs);
        QCOMPARE(a->status().kind(), FileItemStatus::Case::pending);
        QVERIFY(!a->isAnalyzingLufs());
        QVERIFY(!a->analysis());
        QVERIFY(!a->analysisVariant().isValid());
        QCOMPARE(b->analysis()->sampleRate(), 48000);
        QCOMPARE(b->analysisVariant().toMap().value(u"bitDepth"_qs).toLongLong(), 24);
    }

    void everyAssignmentAnnounces()
    {
        const FileItemPtr item = FileItem::create(QUrl::fromLocalFile(u"/tmp/a.wav"_qs), std::nullopt);
        QSignalSpy status(item.get(), &FileItem::statusChanged);
        QSignalSpy analyzing(item.get(), &FileItem::isAnalyzingLufsChanged);
        QSignalSpy analysis(item.get(), &FileItem::analysisChanged);
        item->setStatus(FileItemStatus::pending());
        item->setStatus(FileItemStatus::pending());
        item->setAnalyzingLufs(false);
        item->setAnalysis(std::nullopt);
        QCOMPARE(status.count(), 2);
        QCOMPARE(analyzing.count(), 1);
        QCOMPARE(analysis.count(), 1);

        const QUrl out = QUrl::fromLocalFile(u"/tmp/a_[Speech].wav"_qs);
        item->setStatus(FileItemStatus::done(out));
        QCOMPARE(item->statusName(), u"done"_qs);
        QCOMPARE(item->outputUrl(), out);
        item->setStatus(FileItemStatus::failed(u"boom"_qs));
        QCOMPARE(item->statusName(), u"failed"_qs);
        QCOMPARE(item->failureMessage(), u"boom"_qs);
        QVERIFY(item->outputUrl().isEmpty());
    }

    void loudnessResultAnnounces()
    {
        const FileItemPtr item = FileItem::create(QUrl::fromLocalFile(u"/tmp/c.wav"_qs), std::nullopt);
        QSignalSpy changed(item.get(), &FileItem::loudnessResultChanged);
        QVERIFY(!item->outputLufs().isValid());
        QVERIFY(!item->targetLufs().isValid());
        QVERIFY(!item->belowTarget());
        LoudnessResult below{.targetLufs = -14.0, .outputLufs = -17.5, .outputTruePeak = -1.0, .inputLufs = -30.2, .inputTruePeak = -12.7};
        below.peakReductionDb = 1.5;
        below.limitingNeededDb = 4.3;
        item->setLoudnessResult(below);
        item->setLoudnessResult(below);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(item->targetLufs().toDouble(), -14.0);
        QCOMPARE(item->outputLufs().toDouble(), -17.5);
        QCOMPARE(item->outputTruePeak().toDouble(), -1.0);
        QCOMPARE(item->inputLufs().toDouble(), -30.2);
        QCOMPARE(item->inputTruePeak().toDouble(), -12.7);
        QVERIFY(item->belowTarget());
        QCOMPARE(item->property("belowTarget").toBool(), true);
        QCOMPARE(item->property("outputLufs").toDouble(), -17.5);
        QCOMPARE(item->property("peakReductionDb").toDouble(), 1.5);
        QCOMPARE(item->property("limitingNeededDb").toDouble(), 4.3);
        // Under the target without a rule that stopped short: no warning.
        item->setLoudnessResult(LoudnessResult{.targetLufs = -14.0, .outputLufs = -17.5, .outputTruePeak = -1.0, .inputLufs = -30.2, .inputTruePeak = -12.7});
        QVERIFY(!item->belowTarget());
        item->setLoudnessResult(LoudnessResult{.targetLufs = -14.0, .outputLufs = -14.9, .outputTruePeak = -2.0, .inputLufs = -20.0, .inputTruePeak = -8.0});
        QVERIFY(!item->belowTarget());
        item->setLoudnessResult(std::nullopt);
        QCOMPARE(changed.count(), 5);
        QVERIFY(!item->outputLufs().isValid());
        QVERIFY(!item->belowTarget());
    }

    void lastReferenceDroppedOnWorkerTearsDownOnMainThread()
    {
        FileItemPtr item = FileItem::create(QUrl::fromLocalFile(u"/tmp/b.wav"_qs), std::nullopt);
        QThread *destroyedOn = nullptr;
        connect(item.get(), &QObject::destroyed, this, [&] { destroyedOn = QThread::currentThread(); },
                Qt::DirectConnection);
        QThread *worker = QThread::create([held = std::move(item)]() mutable { held.reset(); });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QVERIFY(!destroyedOn); // queued, not yet run
        QTRY_VERIFY(destroyedOn);
        QCOMPARE(destroyedOn, QThread::currentThread());
    }

    void lastReferenceDroppedOnMainThreadTearsDownAtOnce()
    {
        FileItemPtr item = FileItem::create(QUrl::fromLocalFile(u"/tmp/c.wav"_qs), std::nullopt);
        bool destroyed = false;
        connect(item.get(), &QObject::destroyed, this, [&] { destroyed = true; });
        item.reset();
        QVERIFY(destroyed);
    }
};

QTEST_GUILESS_MAIN(TestFileItem)
#include "tst_fileitem.moc"
