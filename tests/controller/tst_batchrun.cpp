// The batch run through the controller with the real ffmpeg: status texts,
// progress and item states, stop and restart, bad inputs and an export
// folder that goes away mid-run.

#include "controller/filelistmodel.h"
#include "controller/loudnessviewmodel.h"
#include "model/l10n.h"
#include "common/testmedia.h"
#include "common/testplatform.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Norvane;
using namespace Norvane::Test;
using namespace Qt::StringLiterals;

namespace {

// Everything the window would see, in the order it happened.
class Recorder
{
public:
    explicit Recorder(LoudnessViewModel &vm) : m_vm(vm)
    {
        QObject::connect(&vm, &LoudnessViewModel::statusTextChanged, &m_context,
                         [this] { statusTexts << m_vm.statusText(); events << QStringLiteral("status"); });
        QObject::connect(&vm, &LoudnessViewModel::progressChanged, &m_context,
                         [this] { progress << m_vm.progress(); });
        QObject::connect(&vm, &LoudnessViewModel::isProcessingChanged, &m_context,
                         [this] { processing << m_vm.isProcessing(); });
        QObject::connect(&vm, &LoudnessViewModel::lastOutputURLChanged, &m_context,
                         [this] { lastOutputs << m_vm.lastOutputURL(); });
        QObject::connect(&vm, &LoudnessViewModel::batchPassEnded, &m_context,
                         [this] { events << QStringLiteral("passEnded"); });
        const auto &items = vm.fileItems()->items();
        for (size_t i = 0; i < items.size(); ++i) {
            FileItem *item = items[i].get();
            itemStates.append(QStringList());
            QObject::connect(item, &FileItem::statusChanged, &m_context, [this, item, i] {
                itemStates[qsizetype(i)] << item->statusName();
                events << QStringLiteral("item%1:%2").arg(i).arg(item->statusName());
            });
        }
    }

    int changesOfRunFields() const
    {
        return int(statusTexts.size() + progress.size() + processing.size() + lastOutputs.size());
    }

    QStringList statusTexts;
    QList<double> progress;
    QList<bool> processing;
    QList<QUrl> lastOutputs;
    QList<QStringList> itemStates;
    QStringList events;

private:
    LoudnessViewModel &m_vm;
    QObject m_context;
};

QString batchText(qint64 done, qint64 total)
{
    return L10n::tf(QStringLiteral("Status_ProcessingBatch"), {done, total});
}

} // namespace

class TstBatchRun : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_media;
    QString m_tone;    // 1 s
    QString m_long;    // 60 s: a stop or a vanishing folder lands while it runs
    QString m_peaky;   // 1 s, a click over a quiet tone: the ceiling holds it far below -14 LUFS
    QString m_garbage;

    struct Fixture
    {
        QTemporaryDir config;
        QTemporaryDir inputs;
        QTemporaryDir exportDir;
        std::shared_ptr<TestPlatform> platform;
        std::unique_ptr<LoudnessViewModel> vm;
    };

    // Inputs by kind: "tone", "long", "garbage", "folder", "missing".
    std::unique_ptr<Fixture> makeFixture(const QStringList &kinds)
    {
        auto f = std::make_unique<Fixture>();
        f->platform = std::make_shared<TestPlatform>(f->config.filePath(QStringLiteral("settings.ini")));
        f->platform->folderToChoose = QUrl::fromLocalFile(f->exportDir.path());
        f->vm = std::make_unique<LoudnessViewModel>(f->platform, nullptr);
        QList<QUrl> urls;
        for (int i = 0; i < kinds.size(); ++i) {
            const QString &kind = kinds.at(i);
            const QString path = f->inputs.filePath(QStringLiteral("in%1.wav").arg(i));
            if (kind == u"tone")
                QFile::copy(m_tone, path);
            else if (kind == u"long")
                QFile::copy(m_long, path);
            else if (kind == u"peaky")
                QFile::copy(m_peaky, path);
            else if (kind == u"garbage")
                QFile::copy(m_garbage, path);
            else if (kind == u"folder")
                QDir(f->inputs.path()).mkdir(QStringLiteral("in%1.wav").arg(i));
            urls << QUrl::fromLocalFile(path);
        }
        f->vm->addFiles(urls);
        f->vm->chooseExportDir();
        // Measurements would compete with the run for the two cores.
        for (const FileItemPtr &item : f->vm->fileItems()->items())
            [&] { QTRY_VERIFY_WITH_TIMEOUT(!item->isAnalyzingLufs(), 60000); }();
        return f;
    }

    static void waitForPassEnd(LoudnessViewModel &vm, int passes = 1)
    {
        QSignalSpy ended(&vm, &LoudnessViewModel::batchPassEnded);
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= passes, 120000);
    }

    static FileItem *item(const Fixture &f, int row) { return f.vm->fileItems()->at(row); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        m_tone = m_media.filePath(QStringLiteral("tone.wav"));
        m_long = m_media.filePath(QStringLiteral("long.wav"));
        m_garbage = m_media.filePath(QStringLiteral("garbage.wav"));
        m_peaky = m_media.filePath(QStringLiteral("peaky.wav"));
        QVERIFY(makeTone(m_tone, 1));
        QVERIFY(makeTone(m_long, 60));
        QVERIFY(makeTone(m_peaky, 1, {u"-af"_s, u"aeval='val(0)*0.03+if(between(t,0.5,0.5005),0.9,0)'"_s}));
        QVERIFY(makeGarbage(m_garbage));
    }

    void runSequences_data()
    {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QStringList>("statusTexts"); // "DONE": Status_Done, a blank and the output's name
        QTest::addColumn<QList<double>>("progress");
        QTest::addColumn<QStringList>("finalStates");
        QTest::addColumn<int>("lastOutputRow"); // -1: none

        const double third = 1.0 / 3.0 * 100.0;
        const double twoThirds = 2.0 / 3.0 * 100.0;
        QTest::addRow("one file")
            << QStringList{u"tone"_s} << QStringList{L10n::t(QStringLiteral("Status_Processing")), u"DONE"_s}
            << QList<double>{0.0, 100.0, 100.0} << QStringList{u"done"_s} << 0;
        QTest::addRow("one file that fails")
            << QStringList{u"garbage"_s}
            << QStringList{L10n::t(QStringLiteral("Status_Processing")), L10n::t(QStringLiteral("Status_Error"))}
            << QList<double>{0.0, 100.0, 100.0} << QStringList{u"failed"_s} << -1;
        QTest::addRow("three, the second fails")
            << QStringList{u"tone"_s, u"garbage"_s, u"tone"_s}
            << QStringList{batchText(0, 3), batchText(1, 3), batchText(3, 3),
                           L10n::tf(QStringLiteral("Status_DoneBatchWithErrors"), {2, 1})}
            << QList<double>{0.0, third, twoThirds, 100.0, 100.0} << QStringList{u"done"_s, u"failed"_s, u"done"_s} << 2;
        QTest::addRow("three, the last fails")
            << QStringList{u"tone"_s, u"tone"_s, u"garbage"_s}
            << QStringList{batchText(0, 3), batchText(1, 3), batchText(2, 3),
                           L10n::tf(QStringLiteral("Status_DoneBatchWithErrors"), {2, 1})}
            << QList<double>{0.0, third, twoThirds, 100.0, 100.0} << QStringList{u"done"_s, u"done"_s, u"failed"_s} << 1;
        QTest::addRow("folder, missing file and garbage")
            << QStringList{u"folder"_s, u"missing"_s, u"garbage"_s}
            << QStringList{batchText(0, 3), L10n::tf(QStringLiteral("Status_DoneBatchWithErrors"), {0, 3})}
            << QList<double>{0.0, third, twoThirds, 100.0, 100.0} << QStringList{u"failed"_s, u"failed"_s, u"failed"_s}
            << -1;
        QTest::addRow("one file below target")
            << QStringList{u"peaky"_s} << QStringList{L10n::t(QStringLiteral("Status_Processing")), u"DONE_BELOW"_s}
            << QList<double>{0.0, 100.0, 100.0} << QStringList{u"done"_s} << 0;
        QTest::addRow("three, one below target")
            << QStringList{u"tone"_s, u"peaky"_s, u"tone"_s}
            << QStringList{batchText(0, 3), batchText(1, 3), batchText(2, 3), batchText(3, 3),
                           L10n::tf(QStringLiteral("Status_DoneBatchBelowTarget"), {3, 1})}
            << QList<double>{0.0, third, twoThirds, 100.0, 100.0} << QStringList{u"done"_s, u"done"_s, u"done"_s} << 2;
        QTest::addRow("three: below target, failed, done")
            << QStringList{u"peaky"_s, u"garbage"_s, u"tone"_s}
            << QStringList{batchText(0, 3), batchText(1, 3), batchText(3, 3),
                           L10n::tf(QStringLiteral("Status_DoneBatchWithErrorsBelowTarget"), {2, 1, 1})}
            << QList<double>{0.0, third, twoThirds, 100.0, 100.0} << QStringList{u"done"_s, u"failed"_s, u"done"_s} << 2;
        QTest::addRow("two that succeed")
            << QStringList{u"tone"_s, u"tone"_s}
            << QStringList{batchText(0, 2), batchText(1, 2), batchText(2, 2),
                           L10n::tf(QStringLiteral("Status_DoneBatch"), {2})}
            << QList<double>{0.0, 50.0, 100.0, 100.0} << QStringList{u"done"_s, u"done"_s} << 1;
    }

    void runSequences()
    {
        QFETCH(QStringList, inputs);
        QFETCH(QStringList, statusTexts);
        QFETCH(QList<double>, progress);
        QFETCH(QStringList, finalStates);
        QFETCH(int, lastOutputRow);

        auto f = makeFixture(inputs);
        Recorder rec(*f->vm);
        f->vm->startOrStop();
        QVERIFY(f->vm->isProcessing());
        QCOMPARE(f->vm->batchTotal(), qint64(inputs.size()));
        waitForPassEnd(*f->vm);

        QVERIFY(!f->vm->isProcessing());
        QCOMPARE(rec.processing, QList<bool>({true, false}));
        QCOMPARE(f->vm->batchCompleted(), qint64(inputs.size()));
        for (QString &text : statusTexts) {
            if (text == u"DONE"_s)
                text = L10n::t(QStringLiteral("Status_Done")) + u' ' + f->vm->lastOutputURL().fileName();
            if (text == u"DONE_BELOW"_s)
                text = L10n::t(QStringLiteral("Status_DoneBelowTarget")) + u' ' + f->vm->lastOutputURL().fileName();
        }
        QCOMPARE(rec.statusTexts, statusTexts);
        QCOMPARE(rec.progress, progress);

        QStringList outputs;
        for (int row = 0; row < inputs.size(); ++row) {
            QCOMPARE(rec.itemStates.at(row), QStringList({u"pending"_s, u"processing"_s, finalStates.at(row)}));
            const FileItemStatus status = item(*f, row)->status();
            if (finalStates.at(row) == u"done") {
                const QString output = status.outputUrl().toLocalFile();
                QVERIFY(QFile::exists(output));
                QCOMPARE(QFileInfo(output).absolutePath(), f->exportDir.path());
                QCOMPARE(QFileInfo(output).fileName(), QStringLiteral("in%1_[Speech].wav").arg(row));
                outputs << QFileInfo(output).fileName();
                // The loudness reached, which only the clicks keep far below -14.
                const FileItem *done = item(*f, row);
                QCOMPARE(done->targetLufs().toDouble(), -14.0);
                QVERIFY(done->outputLufs().isValid() && done->outputTruePeak().isValid());
                QCOMPARE(done->belowTarget(), inputs.at(row) == u"peaky");
                if (inputs.at(row) == u"tone")
                    QVERIFY(qAbs(done->outputLufs().toDouble() + 14.0) <= 0.5);
            } else {
                QVERIFY2(!status.message().isEmpty(), "a failed file carries the engine's message");
                QVERIFY(!item(*f, row)->outputLufs().isValid());
            }
        }
        // Only finished outputs are left in the folder.
        QCOMPARE(filesIn(f->exportDir.path()), outputs);
        const QUrl expectedLast =
            lastOutputRow < 0 ? QUrl() : item(*f, lastOutputRow)->status().outputUrl();
        QCOMPARE(f->vm->lastOutputURL(), expectedLast);
        QCOMPARE(rec.lastOutputs, QList<QUrl>({expectedLast}));
    }

    void startWithEmptyListRaisesTheAlert()
    {
        auto f = makeFixture({});
        Recorder rec(*f->vm);
        QSignalSpy shown(f->vm.get(), &LoudnessViewModel::showErrorChanged);
        f->vm->startOrStop();
        QCOMPARE(shown.count(), 1);
        QVERIFY(f->vm->showError());
        QCOMPARE(f->vm->errorMessage(), L10n::t(QStringLiteral("Alert_NoFile_Message")));
        QCOMPARE(rec.changesOfRunFields(), 0);
    }

    void startWithoutFolderAsksForOne()
    {
        QTemporaryDir config;
        QTemporaryDir exportDir;
        auto platform = std::make_shared<TestPlatform>(config.filePath(QStringLiteral("settings.ini")));
        LoudnessViewModel vm(platform, nullptr);
        vm.addFiles({QUrl::fromLocalFile(m_tone)});
        Recorder rec(vm);

        vm.startOrStop(); // the dialog is cancelled: nothing happens
        QCOMPARE(platform->folderDialogs, 1);
        QCOMPARE(rec.changesOfRunFields(), 0);
        QCOMPARE(rec.itemStates.at(0), QStringList());

        platform->folderToChoose = QUrl::fromLocalFile(exportDir.path());
        vm.startOrStop();
        QCOMPARE(platform->folderDialogs, 2);
        QCOMPARE(vm.exportDir(), QUrl::fromLocalFile(exportDir.path()));
        QVERIFY(vm.isProcessing());
        waitForPassEnd(vm);
        QCOMPARE(filesIn(exportDir.path()), QStringList({u"tone_[Speech].wav"_s}));
    }

    void stopMidRun()
    {
        auto f = makeFixture(QStringList{u"long"_s, u"tone"_s, u"tone"_s});
        Recorder rec(*f->vm);
        f->vm->startOrStop();
        QTRY_COMPARE_WITH_TIMEOUT(item(*f, 0)->statusName(), QStringLiteral("processing"), 30000);
        QTest::qWait(300); // into the measuring pass

        f->vm->startOrStop();
        QVERIFY(!f->vm->isProcessing());
        QCOMPARE(f->vm->progress(), 0.0);
        QCOMPARE(f->vm->statusText(), L10n::t(QStringLiteral("Status_Cancelled")));
        const int changesAtStop = rec.changesOfRunFields();

        waitForPassEnd(*f->vm);

        QCOMPARE(rec.changesOfRunFields(), changesAtStop);
        QCOMPARE(childProcesses(), QStringList());
        QCOMPARE(f->vm->statusText(), L10n::t(QStringLiteral("Status_Cancelled")));
        QVERIFY(f->vm->lastOutputURL().isEmpty());
        QCOMPARE(item(*f, 0)->statusName(), QStringLiteral("failed"));
        QCOMPARE(item(*f, 0)->failureMessage(), QStringLiteral("用户取消"));
        QCOMPARE(item(*f, 1)->statusName(), QStringLiteral("pending"));
        QCOMPARE(item(*f, 2)->statusName(), QStringLiteral("pending"));
        QCOMPARE(rec.itemStates.at(1), QStringList({u"pending"_s}));
        QCOMPARE(filesIn(f->exportDir.path()), QStringList());
    }

    void restartRightAfterStop()
    {
        auto f = makeFixture(QStringList{u"long"_s, u"tone"_s, u"tone"_s});
        f->vm->startOrStop();
        QTRY_COMPARE_WITH_TIMEOUT(item(*f, 0)->statusName(), QStringLiteral("processing"), 30000);
        QTest::qWait(300);
        Recorder rec(*f->vm);
        f->vm->startOrStop();
        f->vm->startOrStop();
        QVERIFY(f->vm->isProcessing());
        QCOMPARE(f->vm->statusText(), batchText(0, 3));
        waitForPassEnd(*f->vm, 2);

        // The old pass ended before the new one touched a file, and its
        // cancelled file did not overwrite the new run's states.
        const qsizetype oldEnd = rec.events.indexOf(QStringLiteral("passEnded"));
        const qsizetype newStart = rec.events.indexOf(QStringLiteral("item0:processing"));
        QVERIFY(oldEnd >= 0 && newStart > oldEnd);
        QCOMPARE(rec.itemStates.at(0), QStringList({u"pending"_s, u"processing"_s, u"done"_s}));
        for (int row = 0; row < 3; ++row)
            QCOMPARE(item(*f, row)->statusName(), QStringLiteral("done"));
        QCOMPARE(f->vm->statusText(), L10n::tf(QStringLiteral("Status_DoneBatch"), {3}));
        QCOMPARE(f->vm->progress(), 100.0);
        QCOMPARE(filesIn(f->exportDir.path()).size(), 3);
    }

    void secondRunResetsItemsAndKeepsEarlierOutputs()
    {
        auto f = makeFixture(QStringList{u"tone"_s, u"tone"_s});
        f->vm->revealLastOutputInFinder();
        QCOMPARE(f->platform->revealed.size(), 0);

        f->vm->startOrStop();
        waitForPassEnd(*f->vm);
        const QString firstOutput = item(*f, 0)->outputUrl().toLocalFile();
        QFile first(firstOutput);
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray firstBytes = first.readAll();
        first.close();
        f->vm->revealLastOutputInFinder();
        QCOMPARE(f->platform->revealed, QList<QUrl>({f->vm->lastOutputURL()}));

        Recorder rec(*f->vm);
        f->vm->startOrStop();
        // Every item is pending again before the pass touches the first one.
        QCOMPARE(rec.itemStates.at(0), QStringList({u"pending"_s}));
        QCOMPARE(rec.itemStates.at(1), QStringList({u"pending"_s}));
        waitForPassEnd(*f->vm);
        QCOMPARE(rec.itemStates.at(0), QStringList({u"pending"_s, u"processing"_s, u"done"_s}));
        QCOMPARE(item(*f, 0)->outputUrl().fileName(), QStringLiteral("in0_[Speech]_1.wav"));
        QCOMPARE(filesIn(f->exportDir.path()).size(), 4);
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), firstBytes);
    }

    void runUsesTheSettingsOfItsStart()
    {
        auto f = makeFixture(QStringList{u"tone"_s});
        QTemporaryDir otherFolder;
        f->vm->setScene(SceneKind::custom);
        f->vm->setCustomTargetLufs(-23.0);
        f->vm->setCustomCompression(true);
        f->vm->setExportFormat(ExportFormat::mp3_192);
        f->vm->startOrStop();
        f->vm->setScene(SceneKind::speech);
        f->vm->setCustomTargetLufs(-14.0);
        f->vm->setExportFormat(ExportFormat::wav24_48);
        f->platform->folderToChoose = QUrl::fromLocalFile(otherFolder.path());
        f->vm->chooseExportDir();
        waitForPassEnd(*f->vm);

        QCOMPARE(item(*f, 0)->statusName(), QStringLiteral("done"));
        QCOMPARE(filesIn(f->exportDir.path()), QStringList({u"in0_[Custom_-23].mp3"_s}));
        QCOMPARE(filesIn(otherFolder.path()), QStringList());
    }

    void exportFolderGoesAwayMidRun_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::addRow("folder removed") << true;
        QTest::addRow("folder made read-only") << false;
    }

    void exportFolderGoesAwayMidRun()
    {
        QFETCH(bool, remove);
        if (!remove && geteuid() == 0)
            QSKIP("root writes into read-only folders");
        auto f = makeFixture(QStringList{u"long"_s, u"tone"_s, u"tone"_s});
        f->vm->startOrStop();
        QTRY_COMPARE_WITH_TIMEOUT(item(*f, 0)->statusName(), QStringLiteral("processing"), 30000);
        QTest::qWait(300);
        const QString folder = f->exportDir.path();
        if (remove)
            QVERIFY(QDir(folder).removeRecursively());
        else
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        waitForPassEnd(*f->vm);

        for (int row = 0; row < 3; ++row) {
            QCOMPARE(item(*f, row)->statusName(), QStringLiteral("failed"));
            QVERIFY2(item(*f, row)->failureMessage().contains(folder), qPrintable(item(*f, row)->failureMessage()));
        }
        QCOMPARE(f->vm->statusText(), L10n::tf(QStringLiteral("Status_DoneBatchWithErrors"), {0, 3}));
        if (remove)
            QVERIFY(!QFileInfo::exists(folder));
        else
            QCOMPARE(filesIn(folder), QStringList());
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void destroyingTheControllerStopsItsRun()
    {
        auto f = makeFixture(QStringList{u"long"_s, u"tone"_s});
        f->vm->startOrStop();
        QTRY_COMPARE_WITH_TIMEOUT(item(*f, 0)->statusName(), QStringLiteral("processing"), 30000);
        f->vm.reset();
        // The run's ffmpeg was ended and reaped, and it left nothing behind.
        QCOMPARE(childProcesses(), QStringList());
        QCOMPARE(filesIn(f->exportDir.path()), QStringList());
    }
};

QTEST_MAIN(TstBatchRun)
#include "tst_batchrun.moc"
