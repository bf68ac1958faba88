#include "model/fileitem.h"
#include "model/mediaanalysis.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cmath>
#include <limits>

using namespace Norvane;

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void analysisWritesOnlyPresentKeysInFieldOrder()
    {
        const MediaAnalysis sparse(48000, std::nullopt, std::nullopt, u"WAV"_qs, std::nullopt, std::nullopt);
        const QJsonObject object = sparse.toJson();
        QCOMPARE(object.keys(), (QStringList{u"format"_qs, u"sampleRate"_qs}));
        QCOMPARE(sparse.toJsonText(), QByteArray(R"({"sampleRate":48000,"format":"WAV"})"));

        const MediaAnalysis full(44100, 24, 2, u"FLAC"_qs, -23.5, -1.25);
        QCOMPARE(full.toJsonText(),
                 QByteArray(R"({"sampleRate":44100,"bitDepth":24,"channels":2,"format":"FLAC","integratedLufs":-23.5,"truePeak":-1.25})"));
        const auto back = MediaAnalysis::fromJson(QJsonDocument::fromJson(full.toJsonText()).object());
        QVERIFY(back);
        QCOMPARE(back->sampleRate(), 44100);
        QCOMPARE(back->bitDepth(), 24);
        QCOMPARE(back->channels(), 2);
        QCOMPARE(back->format(), u"FLAC"_qs);
        QCOMPARE(back->integratedLufs(), -23.5);
        QCOMPARE(back->truePeak(), -1.25);
    }

    void analysisDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addRow("format and null bitDepth") << QByteArray(R"({"format":"MP3","bitDepth":null})") << true;
        QTest::addRow("unknown keys ignored") << QByteArray(R"({"format":"","codec":"x"})") << true;
        QTest::addRow("no format") << QByteArray(R"({"sampleRate":48000})") << false;
        QTest::addRow("null format") << QByteArray(R"({"format":null})") << false;
        QTest::addRow("numeric format") << QByteArray(R"({"format":3})") << false;
        QTest::addRow("string sample rate") << QByteArray(R"({"format":"WAV","sampleRate":"48000"})") << false;
        QTest::addRow("fractional channels") << QByteArray(R"({"format":"WAV","channels":1.5})") << false;
        QTest::addRow("string loudness") << QByteArray(R"({"format":"WAV","integratedLufs":"-23"})") << false;
    }

    void analysisDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QString error;
        const auto analysis = MediaAnalysis::fromJson(QJsonDocument::fromJson(json).object(), &error);
        QCOMPARE(analysis.has_value(), ok);
        QCOMPARE(error.isEmpty(), ok);
        if (analysis && json.contains("MP3")) {
            QCOMPARE(analysis->format(), u"MP3"_qs);
            QVERIFY(!analysis->sampleRate() && !analysis->bitDepth() && !analysis->channels());
            QVERIFY(!analysis->integratedLufs() && !analysis->truePeak());
        }
    }

    void withIntegratedLufsCopiesEverythingElse()
    {
        const MediaAnalysis before(8000, 16, 1, u"WAV"_qs, std::nullopt, std::nullopt);
        const MediaAnalysis after = before.withIntegratedLufs(-std::numeric_limits<double>::infinity());
        QCOMPARE(after.sampleRate(), 8000);
        QCOMPARE(after.bitDepth(), 16);
        QCOMPARE(after.channels(), 1);
        QCOMPARE(after.format(), u"WAV"_qs);
        QVERIFY(after.integratedLufs() && std::isinf(*after.integratedLufs()));
        QVERIFY(!after.truePeak());
        // A silent file's -inf has no JSON form but still reaches the window.
        QVERIFY(!after.toJson().contains(u"integratedLufs"_qs));
        QVERIFY(std::isinf(after.toVariantMap().value(u"integratedLufs"_qs).toDouble()));
    }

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

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
