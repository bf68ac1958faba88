// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The batch run through the controller with the real ffmpeg: status texts,
// progress (live, only growing) and item states for one and two jobs, stop
// and restart (also with two files running), names of inputs named alike,
// bad inputs and an export folder that goes away mid-run.

#include "common/testmedia.h"
#include "common/testplatform.h"
#include "controller/appcontroller.h"
#include "controller/batch.h"
#include "controller/exportfolder.h"
#include "controller/fileintake.h"
#include "controller/filelistmodel.h"
#include "controller/fileurl.h"
#include "controller/preview.h"
#include "controller/runsettings.h"
#include "engine/batch/processservice.h"
#include "engine/ffmpeg/audiofilereader.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "model/deliverytarget.h"
#include "model/l10n.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Norvane;
using namespace Norvane::Test;
using namespace Qt::StringLiterals;

namespace {

// Everything the window would see, in the order it happened.
class Recorder
{
public:
    explicit Recorder(AppController &vm) : m_vm(vm)
    {
        QObject::connect(vm.batch(), &Batch::statusTextChanged, &m_context,
                         [this] { statusTexts << m_vm.batch()->statusText(); events << QStringLiteral("status"); });
        QObject::connect(vm.batch(), &Batch::progressChanged, &m_context,
                         [this] { progress << m_vm.batch()->progress(); });
        QObject::connect(vm.batch(), &Batch::statusChanged, &m_context,
                         [this] { processing << m_vm.batch()->isRunning(); });
        QObject::connect(vm.batch(), &Batch::lastOutputChanged, &m_context,
                         [this] { lastOutputs << m_vm.batch()->lastOutput(); });
        QObject::connect(vm.batch(), &Batch::passEnded, &m_context,
                         [this] { events << QStringLiteral("passEnded"); });
        const auto &items = vm.files()->model()->items();
        for (size_t i = 0; i < items.size(); ++i) {
            FileItem *item = items[i].get();
            itemStates.append(QStringList());
            itemProgress.append(QList<double>());
            QObject::connect(item, &FileItem::statusChanged, &m_context, [this, item, i] {
                itemStates[qsizetype(i)] << item->statusName();
                events << QStringLiteral("item%1:%2").arg(i).arg(item->statusName());
            });
            QObject::connect(item, &FileItem::progressChanged, &m_context,
                             [this, item, i] { itemProgress[qsizetype(i)] << item->progress(); });
        }
    }

    int changesOfRunFields() const
    {
        return int(statusTexts.size() + progress.size() + processing.size() + lastOutputs.size());
    }

    QStringList statusTexts;
    QList<double> progress;
    QList<bool> processing;
    QList<FilePath> lastOutputs;
    QList<QStringList> itemStates;
    QList<QList<double>> itemProgress;
    QStringList events;

private:
    AppController &m_vm;
    QObject m_context;
};

QString batchText(qint64 done, qint64 total)
{
    return L10n::tf(QStringLiteral("Status_ProcessingBatch"), {done, total});
}

// The texts a run of total files shows while its progress moves, with the
// files done and the percent each stands for.
QMap<QString, QPair<qint64, qint64>> progressTexts(qint64 total)
{
    QMap<QString, QPair<qint64, qint64>> texts;
    for (qint64 percent = 0; percent <= 100; ++percent) {
        if (total == 1) {
            texts.insert(L10n::tf(QStringLiteral("Status_ProcessingPercent"), {percent}), {0, percent});
            continue;
        }
        for (qint64 done = 0; done <= total; ++done)
            texts.insert(L10n::tf(QStringLiteral("Status_ProcessingBatchPercent"), {done, total, percent}),
                         {done, percent});
    }
    // Once a file has told its rate, with the time left.
    const QList<QString> plain = texts.keys();
    for (const QString &text : plain) {
        for (const double seconds : {0.0, 60.0, 120.0, 180.0, 240.0, 300.0})
            texts.insert(text + QStringLiteral(" · ") + Batch::timeLeftText(seconds), texts.value(text));
    }
    return texts;
}

bool growing(const QList<double> &values)
{
    return std::is_sorted(values.begin(), values.end());
}

} // namespace

class TstBatchRun : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_media;
    QString m_tone;    // 1 s
    QString m_long;    // 60 s: a stop or a vanishing folder lands while it runs
    QString m_peaky;   // 1 s, a click over a quiet tone: classical stops far below -20 LUFS
    QString m_garbage;

    struct Fixture
    {
        QTemporaryDir config;
        QTemporaryDir inputs;
        QTemporaryDir exportDir;
        QTemporaryDir tools;
        // One line per ffmpeg launch: its pid. The stand-in then becomes the
        // real ffmpeg, so a test can tell which run it is in.
        QString launchLog;
        std::unique_ptr<ProcessService> service;
        std::shared_ptr<TestPlatform> platform;
        std::unique_ptr<AppController> vm;
    };

    // A stand-in ffmpeg in the runner's resource folder that logs each
    // launch, then execs the ffmpeg the runner would have chosen itself.
    static void installLaunchLogger(Fixture &f)
    {
        const QString real = FFmpegRunner().ffmpegExecutable();
        f.launchLog = f.tools.filePath(QStringLiteral("launches.log"));
        QFile script(f.tools.filePath(QStringLiteral("ffmpeg")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho $$ >> '" + QFile::encodeName(f.launchLog) + "'\nexec '"
                     + QFile::encodeName(real) + "' \"$@\"\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        f.service = std::make_unique<ProcessService>(
            std::make_shared<FFmpegRunner>(f.tools.path(), FFmpegRunner::Lookup::fromEnvironment()));
    }

    static QList<qint64> launches(const Fixture &f)
    {
        QFile log(f.launchLog);
        QList<qint64> pids;
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : log.readAll().split('\n')) {
                if (!line.isEmpty())
                    pids << line.toLongLong();
            }
        }
        return pids;
    }

    // Starts the run and returns once its first ffmpeg (the first file's
    // measuring pass) is running.
    static void startAndWaitForFirstPass(Fixture &f)
    {
        const qsizetype before = launches(f).size();
        f.vm->batch()->start();
        QTRY_VERIFY_WITH_TIMEOUT(launches(f).size() > before, 30000);
        const pid_t pid = pid_t(launches(f).at(before));
        QVERIFY2(::kill(pid, 0) == 0, "the first pass ended before the test could stop it");
        QCOMPARE(item(f, 0)->statusName(), QStringLiteral("processing"));
    }

    // Inputs by kind: "tone", "long", "garbage", "folder", "missing".
    std::unique_ptr<Fixture> makeFixture(const QStringList &kinds)
    {
        auto f = std::make_unique<Fixture>();
        f->platform = std::make_shared<TestPlatform>(f->config.filePath(QStringLiteral("settings.ini")));
        f->platform->folderToChoose = QUrl::fromLocalFile(f->exportDir.path());
        installLaunchLogger(*f);
        f->vm = std::make_unique<AppController>(f->platform, *f->service);
        // Start is taken at once after a run; the pause is tested on its own.
        f->vm->batch()->setSettleTime(0);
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
        f->vm->files()->add(urls);
        f->vm->exportFolder()->choose();
        // Measurements would compete with the run for the two cores.
        for (const FileItemPtr &item : f->vm->files()->model()->items())
            [&] { QTRY_VERIFY_WITH_TIMEOUT(!item->isAnalyzingLufs(), 60000); }();
        return f;
    }

    static void waitForPassEnd(AppController &vm, int passes = 1)
    {
        QSignalSpy ended(vm.batch(), &Batch::passEnded);
        QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= passes, 120000);
    }

    static FileItem *item(const Fixture &f, int row) { return f.vm->files()->model()->at(row); }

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
        QTest::addColumn<int>("jobs");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("endText"); // "DONE": Status_Done, a blank and the output's name
        QTest::addColumn<QStringList>("finalStates");
        QTest::addColumn<int>("lastOutputRow"); // -1: none

        for (int jobs : {1, 2}) {
            QTest::addRow("one file, %d jobs", jobs) << jobs << QStringList{u"tone"_s} << u"DONE"_s
                                                     << QStringList{u"done"_s} << 0;
            QTest::addRow("one file that fails, %d jobs", jobs)
                << jobs << QStringList{u"garbage"_s} << L10n::t(QStringLiteral("Status_Error"))
                << QStringList{u"failed"_s} << -1;
            QTest::addRow("three, the second fails, %d jobs", jobs)
                << jobs << QStringList{u"tone"_s, u"garbage"_s, u"tone"_s}
                << L10n::tf(QStringLiteral("Status_DoneBatchWithErrors"), {2, 1})
                << QStringList{u"done"_s, u"failed"_s, u"done"_s} << 2;
            QTest::addRow("three, the last fails, %d jobs", jobs)
                << jobs << QStringList{u"tone"_s, u"tone"_s, u"garbage"_s}
                << L10n::tf(QStringLiteral("Status_DoneBatchWithErrors"), {2, 1})
                << QStringList{u"done"_s, u"done"_s, u"failed"_s} << 1;
            QTest::addRow("folder, missing file and garbage, %d jobs", jobs)
                << jobs << QStringList{u"folder"_s, u"missing"_s, u"garbage"_s}
                << L10n::tf(QStringLiteral("Status_DoneBatchWithErrors"), {0, 3})
                << QStringList{u"failed"_s, u"failed"_s, u"failed"_s} << -1;
            QTest::addRow("two that succeed, %d jobs", jobs)
                << jobs << QStringList{u"tone"_s, u"tone"_s} << L10n::tf(QStringLiteral("Status_DoneBatch"), {2})
                << QStringList{u"done"_s, u"done"_s} << 1;
            QTest::addRow("one file below target, %d jobs", jobs)
                << jobs << QStringList{u"peaky"_s} << u"DONE_BELOW"_s << QStringList{u"done"_s} << 0;
            QTest::addRow("three, one below target, %d jobs", jobs)
                << jobs << QStringList{u"tone"_s, u"peaky"_s, u"tone"_s}
                << L10n::tf(QStringLiteral("Status_DoneBatchBelowTarget"), {3, 1})
                << QStringList{u"done"_s, u"done"_s, u"done"_s} << 2;
            QTest::addRow("three: below target, failed, done, %d jobs", jobs)
                << jobs << QStringList{u"peaky"_s, u"garbage"_s, u"tone"_s}
                << L10n::tf(QStringLiteral("Status_DoneBatchWithErrorsBelowTarget"), {2, 1, 1})
                << QStringList{u"done"_s, u"failed"_s, u"done"_s} << 2;
        }
    }

    void runSequences()
    {
        QFETCH(int, jobs);
        QFETCH(QStringList, inputs);
        QFETCH(QString, endText);
        QFETCH(QStringList, finalStates);
        QFETCH(int, lastOutputRow);

        auto f = makeFixture(inputs);
        f->vm->batch()->setJobs(jobs);
        // Speech limits a click away and reaches its target; classical keeps
        // the click and stops short of it.
        if (inputs.contains(u"peaky"_s))
            f->vm->settings()->setScene(SceneKind::classical);
        Recorder rec(*f->vm);
        f->vm->batch()->start();
        QVERIFY(f->vm->batch()->isRunning());
        const qint64 total = inputs.size();
        QCOMPARE(f->vm->batch()->total(), total);
        waitForPassEnd(*f->vm);

        QVERIFY(!f->vm->batch()->isRunning());
        QCOMPARE(rec.processing, QList<bool>({true, false}));
        QCOMPARE(f->vm->batch()->completed(), total);
        if (endText == u"DONE"_s)
            endText = L10n::t(QStringLiteral("Status_Done")) + u' ' + LocalPath::display(f->vm->batch()->lastOutput().fileName());
        if (endText == u"DONE_BELOW"_s)
            endText = L10n::t(QStringLiteral("Status_DoneBelowTarget")) + u' ' + LocalPath::display(f->vm->batch()->lastOutput().fileName());

        // Status: the start text, then the progress texts (files done and
        // percent only growing), then the summary.
        QVERIFY(rec.statusTexts.size() >= 2);
        QCOMPARE(rec.statusTexts.first(),
                 total == 1 ? L10n::t(QStringLiteral("Status_Processing")) : batchText(0, total));
        QCOMPARE(rec.statusTexts.last(), endText);
        const auto texts = progressTexts(total);
        QPair<qint64, qint64> previous{0, 0};
        for (qsizetype i = 1; i + 1 < rec.statusTexts.size(); ++i) {
            const QString &text = rec.statusTexts.at(i);
            QVERIFY2(texts.contains(text), qPrintable(text));
            const QPair<qint64, qint64> now = texts.value(text);
            QVERIFY2(now.first >= previous.first && now.second >= previous.second, qPrintable(text));
            previous = now;
        }
        if (total > 1)
            QCOMPARE(rec.statusTexts.at(rec.statusTexts.size() - 2), texts.key({total, 100}));

        // Progress: from 0 (where it rests, so the start does not announce
        // it) only growing, announced when it changes, 100 when the last
        // file ends. With one job, each finished file k of n shows exactly
        // k / n * 100 on the way.
        QVERIFY(!rec.progress.isEmpty());
        QVERIFY(rec.progress.first() > 0.0);
        QVERIFY(growing(rec.progress));
        QCOMPARE(rec.progress.last(), 100.0);
        QCOMPARE(rec.progress.count(100.0), 1);
        QCOMPARE(f->vm->batch()->progress(), 100.0);
        if (jobs == 1) {
            qsizetype at = 0;
            for (qint64 k = 1; k <= total; ++k) {
                at = rec.progress.indexOf(double(k) / double(total) * 100.0, at);
                QVERIFY2(at >= 0, qPrintable(QStringLiteral("%1 of %2").arg(k).arg(total)));
            }
        }

        QStringList outputs;
        for (int row = 0; row < inputs.size(); ++row) {
            QCOMPARE(rec.itemStates.at(row), QStringList({u"pending"_s, u"processing"_s, finalStates.at(row)}));
            QVERIFY(growing(rec.itemProgress.at(row)));
            if (finalStates.at(row) == u"done") {
                QCOMPARE(item(*f, row)->progress(), 1.0);
                const QString output = item(*f, row)->outputPath().display();
                QVERIFY(QFile::exists(output));
                QCOMPARE(QFileInfo(output).absolutePath(), f->exportDir.path());
                const bool classical = inputs.contains(u"peaky"_s);
                const double target = classical ? -20.0 : -14.0;
                QCOMPARE(QFileInfo(output).fileName(),
                         QStringLiteral("in%1_[%2].wav").arg(row).arg(classical ? u"Classical"_s : u"Speech"_s));
                outputs << QFileInfo(output).fileName();
                // The loudness reached, which only the clicks keep far below the target.
                const FileItem *done = item(*f, row);
                QCOMPARE(done->figure(FigureId::targetLufs).toDouble(), target);
                QVERIFY(done->figure(FigureId::outputLufs).isValid() && done->figure(FigureId::outputTruePeak).isValid());
                QCOMPARE(done->belowTarget(), inputs.at(row) == u"peaky");
                if (inputs.at(row) == u"tone")
                    QVERIFY(qAbs(done->figure(FigureId::outputLufs).toDouble() - target) <= 0.5);
            } else {
                QVERIFY2(!item(*f, row)->failureMessage().isEmpty(), "a failed file carries the engine's message");
                QVERIFY(!item(*f, row)->figure(FigureId::outputLufs).isValid());
            }
        }
        // Only finished outputs are left in the folder.
        QCOMPARE(filesIn(f->exportDir.path()), outputs);
        const FilePath expectedLast =
            lastOutputRow < 0 ? FilePath() : item(*f, lastOutputRow)->outputPath();
        QCOMPARE(f->vm->batch()->lastOutput(), expectedLast);
        // Announced once when a run wrote something; it rests empty otherwise.
        QCOMPARE(rec.lastOutputs, expectedLast.isEmpty() ? QList<FilePath>() : QList<FilePath>({expectedLast}));
    }

    // A long file's progress moves while it runs, in the window's progress,
    // status text and the item's own progress, and only grows.
    void progressMovesWhileAFileRuns()
    {
        auto f = makeFixture(QStringList{u"long"_s, u"tone"_s});
        f->vm->batch()->setJobs(2);
        Recorder rec(*f->vm);
        f->vm->batch()->start();
        waitForPassEnd(*f->vm);

        QVERIFY(growing(rec.progress));
        QCOMPARE(rec.progress.last(), 100.0);
        // Values from inside ffmpeg's passes, not only at files' ends.
        const auto between = [](double v) { return v > 0.0 && v < 100.0 && v != 50.0; };
        QVERIFY2(std::count_if(rec.progress.begin(), rec.progress.end(), between) >= 3,
                 qPrintable(QString::number(rec.progress.size())));
        const QList<double> &longFile = rec.itemProgress.at(0);
        QVERIFY(growing(longFile));
        QCOMPARE(longFile.last(), 1.0);
        QVERIFY(std::count_if(longFile.begin(), longFile.end(), [](double v) { return v > 0.0 && v < 0.5; }) >= 1);
        QVERIFY(std::count_if(longFile.begin(), longFile.end(), [](double v) { return v > 0.5 && v < 1.0; }) >= 1);
        // The status text showed several percents on the way.
        const auto texts = progressTexts(2);
        QSet<qint64> percents;
        for (const QString &text : rec.statusTexts) {
            if (texts.contains(text))
                percents.insert(texts.value(text).second);
        }
        QVERIFY2(percents.size() >= 3, qPrintable(rec.statusTexts.join(u" | "_s)));
        QCOMPARE(f->vm->batch()->statusText(), L10n::tf(QStringLiteral("Status_DoneBatch"), {2}));
    }

    // Two inputs named alike, the first one slower: names follow the list's
    // order, and the last output is the list's last success, whichever
    // finished last.
    void namesFollowTheListOrder()
    {
        auto f = makeFixture(QStringList{u"long"_s, u"tone"_s});
        const QString folder = f->inputs.filePath(QStringLiteral("again"));
        QVERIFY(QDir().mkpath(folder));
        const QString alike = folder + QStringLiteral("/in0.wav");
        QVERIFY(QFile::copy(m_tone, alike));
        f->vm->files()->add({QUrl::fromLocalFile(alike)});
        QTRY_VERIFY_WITH_TIMEOUT(!item(*f, 2)->isAnalyzingLufs(), 60000);
        f->vm->batch()->setJobs(2);
        f->vm->batch()->start();
        waitForPassEnd(*f->vm);

        QCOMPARE(item(*f, 0)->outputName(), QStringLiteral("in0_[Speech].wav"));
        QCOMPARE(item(*f, 1)->outputName(), QStringLiteral("in1_[Speech].wav"));
        QCOMPARE(item(*f, 2)->outputName(), QStringLiteral("in0_[Speech]_1.wav"));
        QCOMPARE(f->vm->batch()->lastOutput(), item(*f, 2)->outputPath());
        QCOMPARE(filesIn(f->exportDir.path()).size(), 3);
    }

    void startWithEmptyListRaisesTheAlert()
    {
        auto f = makeFixture({});
        Recorder rec(*f->vm);
        QSignalSpy shown(f->vm.get(), &AppController::alertVisibleChanged);
        f->vm->batch()->start();
        QCOMPARE(shown.count(), 1);
        QVERIFY(f->vm->isAlertVisible());
        QCOMPARE(f->vm->alertMessage(), L10n::t(QStringLiteral("Alert_NoFile_Message")));
        QCOMPARE(rec.changesOfRunFields(), 0);
    }

    // A folder deleted or made read-only since it was chosen: one alert at
    // Start, no run, no file touched.
    void unusableExportFolderStopsTheStart_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("messageKey");
        QTest::addRow("deleted") << true << u"Error_ExportFolderMissing"_s;
        QTest::addRow("read-only") << false << u"Error_ExportFolderReadOnly"_s;
    }
    void unusableExportFolderStopsTheStart()
    {
        QFETCH(bool, deleted);
        QFETCH(QString, messageKey);
        if (!deleted && ::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        auto f = makeFixture(QStringList{u"tone"_s, u"tone"_s});
        const QString folder = f->exportDir.path();
        if (deleted)
            QVERIFY(QDir(folder).removeRecursively());
        else
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        Recorder rec(*f->vm);
        QSignalSpy shown(f->vm.get(), &AppController::alertVisibleChanged);
        f->vm->batch()->start();
        QCOMPARE(shown.count(), 1);
        QCOMPARE(f->vm->alertMessage(), L10n::t(messageKey) + folder);
        QVERIFY(!f->vm->batch()->isRunning());
        QCOMPARE(rec.changesOfRunFields(), 0);
        QCOMPARE(rec.itemStates, QList<QStringList>({{}, {}}));
        if (!deleted) {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QCOMPARE(filesIn(folder), QStringList());
        }
    }

    // Stop and Start are separate: a stop that arrives after the run ended
    // (a click meant for Stop that came late) starts nothing, and Start
    // waits a moment after a run before it is taken.
    void lateStopStartsNothing()
    {
        auto f = makeFixture(QStringList{u"tone"_s});
        f->vm->batch()->setSettleTime(300);
        QSignalSpy ready(f->vm->batch(), &Batch::startReadyChanged);
        f->vm->batch()->start();
        QVERIFY(!f->vm->batch()->isStartReady());
        waitForPassEnd(*f->vm);
        QCOMPARE(f->vm->batch()->status(), Batch::Status::finished);
        const QList<qint64> launchesAfterRun = launches(*f);

        Recorder rec(*f->vm);
        f->vm->batch()->stop();
        QVERIFY(!f->vm->batch()->isStartReady());
        f->vm->batch()->start(); // the second click of a double click on Stop
        QVERIFY(!f->vm->batch()->isRunning());
        QCOMPARE(rec.changesOfRunFields(), 0);

        // Start is taken again once the batch says it is ready.
        QTRY_VERIFY_WITH_TIMEOUT(f->vm->batch()->isStartReady(), 30000);
        QCOMPARE(ready.count(), 2); // not ready at the start, ready after the pause
        QCOMPARE(launches(*f), launchesAfterRun);
        QCOMPARE(rec.itemStates.at(0), QStringList());
        // The only file is done: Start has nothing left, writing it again
        // is asked for in so many words.
        f->vm->batch()->start();
        QVERIFY(!f->vm->batch()->isRunning());
        QCOMPARE(launches(*f), launchesAfterRun);
        f->vm->batch()->processAllAgain();
        QVERIFY(f->vm->batch()->isRunning());
        waitForPassEnd(*f->vm);
        QCOMPARE(filesIn(f->exportDir.path()).size(), 2);
    }

    // The settings a run started with hold for the whole run; the window's
    // settings are locked meanwhile.
    void settingsAreLockedDuringARun()
    {
        auto f = makeFixture(QStringList{u"long"_s});
        RunSettings *settings = f->vm->settings();
        QSignalSpy locked(settings, &RunSettings::lockedChanged);
        startAndWaitForFirstPass(*f);
        QVERIFY(settings->isLocked());
        settings->setScene(SceneKind::classical);
        settings->setExportFormat(ExportFormat::mp3_192);
        settings->setAlbum(true);
        settings->setSpeechDelivery(u"apple"_s);
        settings->setCustomDelivery(u"atsc-a85"_s);
        QVERIFY(!settings->album());
        QCOMPARE(settings->speechDelivery(), QString());
        QCOMPARE(settings->customDelivery(), QString());
        QCOMPARE(settings->scene(), SceneKind::speech);
        QCOMPARE(settings->exportFormat(), ExportFormat::keepOriginal);
        f->vm->batch()->stop();
        QVERIFY(!settings->isLocked());
        QCOMPARE(locked.count(), 2);
        settings->setScene(SceneKind::classical);
        QCOMPARE(settings->scene(), SceneKind::classical);
        waitForPassEnd(*f->vm);
    }

    void startWithoutFolderAsksForOne()
    {
        QTemporaryDir config;
        QTemporaryDir exportDir;
        auto platform = std::make_shared<TestPlatform>(config.filePath(QStringLiteral("settings.ini")));
        AppController vm(platform, testService());
        vm.files()->add({QUrl::fromLocalFile(m_tone)});
        Recorder rec(vm);

        vm.batch()->start(); // the dialog is cancelled: nothing happens
        QCOMPARE(platform->folderDialogs, 1);
        // Its title says why it opened.
        QCOMPARE(platform->folderDialogTitles, QStringList{L10n::t(u"Dialog_ExportFolderForRun_Title"_s)});
        QCOMPARE(rec.changesOfRunFields(), 0);
        QCOMPARE(rec.itemStates.at(0), QStringList());

        platform->folderToChoose = QUrl::fromLocalFile(exportDir.path());
        vm.batch()->start();
        QCOMPARE(platform->folderDialogs, 2);
        QCOMPARE(vm.exportFolder()->folder(), FilePath(QFile::encodeName(exportDir.path())));
        QVERIFY(vm.batch()->isRunning());
        waitForPassEnd(vm);
        QCOMPARE(filesIn(exportDir.path()), QStringList({u"tone_[Speech].wav"_s}));
    }

    // A failed file keeps ffmpeg's whole log for the row's "Show Log…"; a
    // done file has none.
    void aFailedFileKeepsItsLog()
    {
        auto f = makeFixture(QStringList{u"garbage"_s, u"tone"_s});
        f->vm->batch()->start();
        waitForPassEnd(*f->vm);
        QCOMPARE(item(*f, 0)->statusName(), u"failed"_s);
        // The reading worker's reason, naming the file (not the descriptor
        // it was read through).
        const QString log = f->vm->files()->logOf(item(*f, 0));
        QVERIFY2(log.contains(f->inputs.filePath(u"in0.wav"_s) + u": not an audio or video file"_s), qPrintable(log));
        QVERIFY2(!log.contains(u"/proc/"_s), qPrintable(log));
        QCOMPARE(item(*f, 1)->statusName(), u"done"_s);
        QCOMPARE(f->vm->files()->logOf(item(*f, 1)), QString());
        QCOMPARE(f->vm->files()->logOf(nullptr), QString());
    }

    void stopMidRun()
    {
        auto f = makeFixture(QStringList{u"long"_s, u"tone"_s, u"tone"_s});
        // One at a time: the second file has not started when the stop comes.
        f->vm->batch()->setJobs(1);
        Recorder rec(*f->vm);
        startAndWaitForFirstPass(*f);

        f->vm->batch()->stop();
        QVERIFY(!f->vm->batch()->isRunning());
        QCOMPARE(f->vm->batch()->progress(), 0.0);
        QCOMPARE(f->vm->batch()->statusText(), L10n::t(QStringLiteral("Status_Cancelled")));
        const int changesAtStop = rec.changesOfRunFields();

        waitForPassEnd(*f->vm);

        QCOMPARE(rec.changesOfRunFields(), changesAtStop);
        QCOMPARE(childProcesses(), QStringList());
        QCOMPARE(f->vm->batch()->statusText(), L10n::t(QStringLiteral("Status_Cancelled")));
        QVERIFY(f->vm->batch()->lastOutput().isEmpty());
        // The file that was running is stopped, with the cancel message.
        QCOMPARE(item(*f, 0)->statusName(), QStringLiteral("stopped"));
        QCOMPARE(item(*f, 0)->failureMessage(), u"Cancelled by user"_s);
        QCOMPARE(item(*f, 1)->statusName(), QStringLiteral("pending"));
        QCOMPARE(item(*f, 2)->statusName(), QStringLiteral("pending"));
        QCOMPARE(rec.itemStates.at(1), QStringList({u"pending"_s}));
        QCOMPARE(filesIn(f->exportDir.path()), QStringList());
    }

    // A stop with two files running: both end stopped with the cancel
    // message, the third stays pending, nothing is left behind, and nothing
    // of the stopped pass changes the window afterwards.
    void stopWithTwoFilesRunning()
    {
        auto f = makeFixture(QStringList{u"long"_s, u"long"_s, u"tone"_s});
        f->vm->batch()->setJobs(2);
        Recorder rec(*f->vm);
        f->vm->batch()->start();
        QTRY_VERIFY_WITH_TIMEOUT(item(*f, 0)->progress() > 0.0 && item(*f, 1)->progress() > 0.0, 60000);
        QCOMPARE(item(*f, 2)->statusName(), QStringLiteral("pending"));

        f->vm->batch()->stop();
        QVERIFY(!f->vm->batch()->isRunning());
        QCOMPARE(f->vm->batch()->progress(), 0.0);
        QCOMPARE(f->vm->batch()->statusText(), L10n::t(QStringLiteral("Status_Cancelled")));
        const int changesAtStop = rec.changesOfRunFields();
        const QList<QList<double>> itemProgressAtStop = rec.itemProgress;

        waitForPassEnd(*f->vm);

        QCOMPARE(rec.changesOfRunFields(), changesAtStop);
        QCOMPARE(rec.itemProgress, itemProgressAtStop);
        QCOMPARE(childProcesses(), QStringList());
        QVERIFY(f->vm->batch()->lastOutput().isEmpty());
        for (int row : {0, 1}) {
            QCOMPARE(item(*f, row)->statusName(), QStringLiteral("stopped"));
            QCOMPARE(item(*f, row)->failureMessage(), L10n::t(QStringLiteral("Error_Cancelled")));
        }
        QCOMPARE(rec.itemStates.at(2), QStringList({u"pending"_s}));
        QCOMPARE(filesIn(f->exportDir.path()), QStringList());
    }

    void restartRightAfterStop()
    {
        auto f = makeFixture(QStringList{u"long"_s, u"tone"_s, u"tone"_s});
        startAndWaitForFirstPass(*f);
        Recorder rec(*f->vm);
        f->vm->batch()->stop();
        QTRY_VERIFY(f->vm->batch()->isStartReady());
        f->vm->batch()->start();
        QVERIFY(f->vm->batch()->isRunning());
        QCOMPARE(f->vm->batch()->statusText(), batchText(0, 3));
        waitForPassEnd(*f->vm, 2);

        // The old pass ended before the new one touched a file, and its
        // cancelled file did not overwrite the new run's states.
        const qsizetype oldEnd = rec.events.indexOf(QStringLiteral("passEnded"));
        const qsizetype newStart = rec.events.indexOf(QStringLiteral("item0:processing"));
        QVERIFY(oldEnd >= 0 && newStart > oldEnd);
        // The stopped file may settle before the new run starts (waiting for
        // Start to be ready lets the old pass's report through), never after;
        // a file a stop ended settles as stopped.
        QStringList states = rec.itemStates.at(0);
        if (states.value(0) == u"stopped")
            states.removeFirst();
        QCOMPARE(states.join(u' '), u"pending processing done"_s);
        for (int row = 0; row < 3; ++row)
            QCOMPARE(item(*f, row)->statusName(), QStringLiteral("done"));
        QCOMPARE(f->vm->batch()->statusText(), L10n::tf(QStringLiteral("Status_DoneBatch"), {3}));
        QCOMPARE(f->vm->batch()->progress(), 100.0);
        QCOMPARE(filesIn(f->exportDir.path()).size(), 3);
    }

    void secondRunResetsItemsAndKeepsEarlierOutputs()
    {
        auto f = makeFixture(QStringList{u"tone"_s, u"tone"_s});
        f->vm->batch()->showLastOutput();
        QCOMPARE(f->platform->revealed.size(), 0);

        f->vm->batch()->start();
        waitForPassEnd(*f->vm);
        const QString firstOutput = item(*f, 0)->outputPath().display();
        QFile first(firstOutput);
        QVERIFY(first.open(QIODevice::ReadOnly));
        const QByteArray firstBytes = first.readAll();
        first.close();
        f->vm->batch()->showLastOutput();
        QCOMPARE(f->platform->revealed, QList<QUrl>({FileUrl::fromPath(f->vm->batch()->lastOutput())}));
        QVERIFY(!f->vm->isAlertVisible());

        Recorder rec(*f->vm);
        QTRY_VERIFY(f->vm->batch()->isStartReady());
        f->vm->batch()->processAllAgain();
        // Every item is pending again before the pass touches the first one.
        QCOMPARE(rec.itemStates.at(0), QStringList({u"pending"_s}));
        QCOMPARE(rec.itemStates.at(1), QStringList({u"pending"_s}));
        waitForPassEnd(*f->vm);
        QCOMPARE(rec.itemStates.at(0), QStringList({u"pending"_s, u"processing"_s, u"done"_s}));
        QCOMPARE(item(*f, 0)->outputName(), QStringLiteral("in0_[Speech]_1.wav"));
        QCOMPARE(filesIn(f->exportDir.path()).size(), 4);
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), firstBytes);
    }

    // After a run with a failure, Start takes only the files not done (the
    // failed one, and one added since) and says how many; a done file gets
    // no second copy. With none left, Start does nothing; Process All Again
    // writes every file anew beside the earlier outputs.
    void startAfterARunTakesOnlyWhatIsNotDone()
    {
        auto f = makeFixture(QStringList{u"tone"_s, u"garbage"_s, u"tone"_s});
        Batch *batch = f->vm->batch();
        QCOMPARE(batch->remaining(), 3);
        QVERIFY(!batch->anyDone());
        batch->start();
        waitForPassEnd(*f->vm);
        QCOMPARE(batch->statusText(), L10n::tf(QStringLiteral("Status_DoneBatchWithErrors"), {2, 1}));
        QCOMPARE(batch->remaining(), 1);
        QVERIFY(batch->anyDone());
        const QStringList firstOutputs = filesIn(f->exportDir.path());
        QCOMPARE(firstOutputs, QStringList({u"in0_[Speech].wav"_s, u"in2_[Speech].wav"_s}));

        // The broken file is mended and another one added.
        const QString mended = f->inputs.filePath(u"in1.wav"_s);
        QVERIFY(QFile::remove(mended));
        QVERIFY(QFile::copy(m_tone, mended));
        const QString added = f->inputs.filePath(u"in3.wav"_s);
        QVERIFY(QFile::copy(m_tone, added));
        QSignalSpy remainingChanged(batch, &Batch::remainingChanged);
        f->vm->files()->add({QUrl::fromLocalFile(added)});
        QVERIFY(remainingChanged.count() >= 1);
        QCOMPARE(batch->remaining(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!item(*f, 3)->isAnalyzingLufs(), 60000);

        Recorder rec(*f->vm);
        const qsizetype launchesBefore = launches(*f).size();
        batch->start();
        QCOMPARE(batch->total(), 2);
        waitForPassEnd(*f->vm);
        QCOMPARE(rec.itemStates.at(0), QStringList());
        QCOMPARE(rec.itemStates.at(2), QStringList());
        QCOMPARE(rec.itemStates.at(1), QStringList({u"pending"_s, u"processing"_s, u"done"_s}));
        QCOMPARE(batch->statusText(), L10n::tf(QStringLiteral("Status_DoneBatch"), {2}));
        QCOMPARE(filesIn(f->exportDir.path()),
                 QStringList({u"in0_[Speech].wav"_s, u"in1_[Speech].wav"_s, u"in2_[Speech].wav"_s,
                              u"in3_[Speech].wav"_s}));
        // The report tells of every listed file, also those done before.
        QCOMPARE(batch->lastReport()->entries.size(), 4);
        QCOMPARE(batch->remaining(), 0);

        // Nothing left: Start starts nothing.
        const QList<qint64> launchesAfter = launches(*f);
        QVERIFY(launchesAfter.size() > launchesBefore);
        batch->start();
        QVERIFY(!batch->isRunning());
        QCOMPARE(launches(*f), launchesAfter);

        batch->processAllAgain();
        QCOMPARE(batch->total(), 4);
        waitForPassEnd(*f->vm);
        QCOMPARE(filesIn(f->exportDir.path()).size(), 8);
        QCOMPARE(item(*f, 0)->outputName(), u"in0_[Speech]_1.wav"_s);

        // Another scene chosen: every file is to be written with it, and
        // Start takes them all; back to the scene they were done with,
        // nothing is left again.
        QSignalSpy sceneRemaining(batch, &Batch::remainingChanged);
        f->vm->settings()->setScene(SceneKind::custom);
        QVERIFY(sceneRemaining.count() >= 1);
        QCOMPARE(batch->remaining(), 4);
        f->vm->settings()->setScene(SceneKind::speech);
        QCOMPARE(batch->remaining(), 0);
        f->vm->settings()->setScene(SceneKind::custom);
        QTRY_VERIFY(batch->isStartReady());
        batch->start();
        QCOMPARE(batch->total(), 4);
        waitForPassEnd(*f->vm);
        QCOMPARE(batch->remaining(), 0);
        QVERIFY2(!item(*f, 0)->outputName().contains(u"Speech"_s), qPrintable(item(*f, 0)->outputName()));
    }

    // A run locks what it uses: the export folder cannot be changed, and no
    // file leaves the list (Clear, a row's ×); files can still be added.
    void aRunLocksTheFolderAndTheList()
    {
        auto f = makeFixture(QStringList{u"long"_s, u"tone"_s});
        QSignalSpy folderLocked(f->vm->exportFolder(), &ExportFolder::lockedChanged);
        QSignalSpy listLocked(f->vm->files(), &FileIntake::lockedChanged);
        startAndWaitForFirstPass(*f);
        QVERIFY(f->vm->exportFolder()->isLocked());
        QVERIFY(f->vm->files()->isLocked());
        QTemporaryDir otherFolder;
        f->platform->folderToChoose = QUrl::fromLocalFile(otherFolder.path());
        const int dialogs = f->platform->folderDialogs;
        f->vm->exportFolder()->choose();
        QCOMPARE(f->platform->folderDialogs, dialogs);
        QCOMPARE(f->vm->exportFolder()->folder(), FilePath(QFile::encodeName(f->exportDir.path())));
        f->vm->files()->clear();
        f->vm->files()->remove(item(*f, 1));
        QCOMPARE(f->vm->files()->count(), 2);
        QVERIFY(!f->vm->files()->canUndoClear());
        const QString extra = f->inputs.filePath(u"extra.wav"_s);
        QVERIFY(QFile::copy(m_tone, extra));
        f->vm->files()->add({QUrl::fromLocalFile(extra)});
        QCOMPARE(f->vm->files()->count(), 3);

        f->vm->batch()->stop();
        QVERIFY(!f->vm->exportFolder()->isLocked());
        QVERIFY(!f->vm->files()->isLocked());
        QCOMPARE(folderLocked.count(), 2);
        QCOMPARE(listLocked.count(), 2);
        waitForPassEnd(*f->vm);
        f->vm->files()->remove(item(*f, 2));
        QCOMPARE(f->vm->files()->count(), 2);
        f->vm->exportFolder()->choose();
        QCOMPARE(f->vm->exportFolder()->folder(), FilePath(QFile::encodeName(otherFolder.path())));
    }

    // A file's headers are read once, when it is listed: a run takes the
    // lengths it orders the files by from the list, also when run again.
    void headersAreReadOncePerFile()
    {
        const qint64 before = AudioFileReader::openedFiles();
        auto f = makeFixture({u"tone"_s, u"tone"_s});
        QCOMPARE(AudioFileReader::openedFiles() - before, 2);
        for (int pass = 0; pass < 2; ++pass) {
            f->vm->batch()->processAllAgain();
            waitForPassEnd(*f->vm);
            QCOMPARE(item(*f, 0)->statusName(), u"done"_s);
            QCOMPARE(item(*f, 1)->statusName(), u"done"_s);
        }
        QCOMPARE(AudioFileReader::openedFiles() - before, 2);
    }

    // A name that is not UTF-8 (Latin-1 "café") keeps its bytes through the
    // run, also in the export folder's name (Latin-1 "déjà"); the row's
    // output line comes from the controller as a display string.
    void aLatin1NameShowsItsOutputName()
    {
        auto f = makeFixture({});
        const QByteArray folder = QFile::encodeName(f->exportDir.path()) + "/d\xe9j\xe0";
        QCOMPARE(::mkdir(folder.constData(), 0755), 0);
        f->platform->folderToChoose = FileUrl::fromPath(FilePath(folder));
        f->vm->exportFolder()->choose();
        QCOMPARE(f->vm->exportFolder()->folder().bytes(), folder);
        const QByteArray input = QFile::encodeName(f->inputs.path()) + "/caf\xe9.wav";
        {
            QFile tone(m_tone);
            QVERIFY(tone.open(QIODevice::ReadOnly));
            const QByteArray bytes = tone.readAll();
            const int fd = ::open(input.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            QVERIFY(fd >= 0);
            QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
            ::close(fd);
        }
        f->vm->files()->add({FileUrl::fromPath(FilePath(input))});
        QTRY_VERIFY_WITH_TIMEOUT(!item(*f, 0)->isAnalyzingLufs(), 60000);
        f->vm->batch()->start();
        waitForPassEnd(*f->vm);
        QCOMPARE(item(*f, 0)->statusName(), u"done"_s);
        const QByteArray output = folder + "/caf\xe9_[Speech].wav";
        QCOMPARE(item(*f, 0)->outputPath().bytes(), output);
        QCOMPARE(item(*f, 0)->outputName(), u"caf\uFFFD_[Speech].wav"_s);
        // Cleared and brought back, the row still has it.
        f->vm->files()->clear();
        f->vm->files()->undoClear();
        QCOMPARE(item(*f, 0)->outputName(), u"caf\uFFFD_[Speech].wav"_s);
    }

    void revealThatFindsNoFileManagerSaysSo()
    {
        auto f = makeFixture(QStringList{u"tone"_s});
        f->vm->batch()->start();
        waitForPassEnd(*f->vm);
        f->platform->revealFails = true;
        QSignalSpy shown(f->vm.get(), &AppController::alertVisibleChanged);
        f->vm->batch()->showLastOutput();
        QCOMPARE(f->platform->revealed, QList<QUrl>({FileUrl::fromPath(f->vm->batch()->lastOutput())}));
        QCOMPARE(shown.count(), 1);
        QVERIFY(f->vm->isAlertVisible());
        QCOMPARE(f->vm->alertMessage(), u"Cannot show the file in a file manager: "_s + f->vm->batch()->lastOutput().display());
    }

    void webPageThatCannotBeOpenedSaysSo_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addRow("browser starts") << false;
        QTest::addRow("no browser") << true;
    }
    void webPageThatCannotBeOpenedSaysSo()
    {
        QFETCH(bool, fails);
        auto f = makeFixture({});
        f->platform->webPagesFail = fails;
        const QUrl page(u"https://example.org/give"_s);
        f->vm->openWebPage(page);
        f->vm->openWebPage(QUrl()); // nothing to open: nothing happens
        f->vm->openWebPage(QUrl::fromLocalFile(u"/usr/bin/ffmpeg"_s)); // not a web page: ignored
        QCOMPARE(f->platform->openedPages, QList<QUrl>{page});
        QCOMPARE(f->vm->isAlertVisible(), fails);
        QCOMPARE(f->vm->alertMessage(), fails ? u"Cannot open the web page: https://example.org/give"_s : QString());
    }

    void runUsesTheSettingsOfItsStart()
    {
        auto f = makeFixture(QStringList{u"tone"_s});
        QTemporaryDir otherFolder;
        f->vm->settings()->setScene(SceneKind::custom);
        f->vm->settings()->setCustomTargetLufs(-23.0);
        f->vm->settings()->setCustomCompression(true);
        f->vm->settings()->setExportFormat(ExportFormat::mp3_192);
        f->vm->batch()->start();
        f->vm->settings()->setScene(SceneKind::speech);
        f->vm->settings()->setCustomTargetLufs(-14.0);
        f->vm->settings()->setExportFormat(ExportFormat::wav24_48);
        f->platform->folderToChoose = QUrl::fromLocalFile(otherFolder.path());
        f->vm->exportFolder()->choose();
        waitForPassEnd(*f->vm);

        QCOMPARE(item(*f, 0)->statusName(), QStringLiteral("done"));
        QCOMPARE(filesIn(f->exportDir.path()), QStringList({u"in0_[Custom_-23].mp3"_s}));
        QCOMPARE(filesIn(otherFolder.path()), QStringList());
    }

    // A run from the window holds its files to the target chosen for the
    // scene: the ceiling in the writing pass, the limiter and the check, and
    // a verdict on each file. The click over a quiet tone needs far more
    // gain than its peak allows, so there the ceiling decides the written
    // peak; a plain tone reaches its target with room to spare.
    void runHoldsFilesToTheChosenTarget_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<SceneKind>("scene");
        QTest::addColumn<QString>("delivery");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("ceiling");
        QTest::addColumn<QString>("outputName");
        QTest::addRow("custom, ATSC A/85") << u"peaky"_s << SceneKind::custom << u"atsc-a85"_s << -24.0 << -2.0
                                           << u"in0_[Custom_-24].wav"_s;
        QTest::addRow("speech, AES") << u"tone"_s << SceneKind::speech << u"aes-speech"_s << -18.0 << -1.0
                                     << u"in0_[Speech].wav"_s;
    }
    void runHoldsFilesToTheChosenTarget()
    {
        QFETCH(QString, input);
        QFETCH(SceneKind, scene);
        QFETCH(QString, delivery);
        QFETCH(double, target);
        QFETCH(double, ceiling);
        QFETCH(QString, outputName);
        auto f = makeFixture(QStringList{input});
        RunSettings *settings = f->vm->settings();
        settings->setScene(scene);
        if (scene == SceneKind::speech)
            settings->setSpeechDelivery(delivery);
        else
            settings->setCustomDelivery(delivery);
        f->vm->batch()->start();
        waitForPassEnd(*f->vm);

        FileItem *done = item(*f, 0);
        QVERIFY2(done->statusName() == u"done", qPrintable(done->failureMessage()));
        QCOMPARE(filesIn(f->exportDir.path()), QStringList{outputName});
        QCOMPARE(done->figure(FigureId::targetLufs), QVariant(target));
        QCOMPARE(done->ceilingDbtp(), QVariant(ceiling));
        QCOMPARE(done->deliveryLabel(), DeliveryTargets::find(delivery)->label());
        QVERIFY(done->deliveryPass().isValid());
        QCOMPARE(done->deliveryPass().toBool(), done->deliveryReason().isEmpty());

        const MeterReading written = meterReading(f->exportDir.filePath(outputName));
        QVERIFY2(written.truePeakDbtp <= ceiling, qPrintable(QString::number(written.truePeakDbtp)));
        // Not held far under it: the ceiling, not a lower one, set the gain.
        if (input == u"peaky")
            QVERIFY2(written.truePeakDbtp >= ceiling - 1.5, qPrintable(QString::number(written.truePeakDbtp)));
        // The verdict agrees with the meter's figures.
        const bool onTarget = std::abs(written.integratedLufs - target) <= DeliveryTargets::find(delivery)->toleranceLu + 0.1;
        if (done->deliveryPass().toBool())
            QVERIFY2(onTarget, qPrintable(QString::number(written.integratedLufs)));
        else
            QVERIFY2(done->deliveryReason().contains(u"LUFS target"_s) || !onTarget,
                     qPrintable(done->deliveryReason()));
    }

    // With the album setting, every file gets one gain and the run's
    // summary gives the album's loudness rather than files below target.
    void albumRunShowsTheAlbum()
    {
        auto f = makeFixture(QStringList{u"tone"_s, u"peaky"_s, u"tone"_s});
        f->vm->settings()->setScene(SceneKind::custom);
        f->vm->settings()->setCustomTargetLufs(-20.0);
        f->vm->settings()->setAlbum(true);
        f->vm->batch()->start();
        waitForPassEnd(*f->vm);
        QList<double> gains;
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(item(*f, row)->statusName(), QStringLiteral("done"));
            QVERIFY(item(*f, row)->loudnessResult());
            gains << item(*f, row)->loudnessResult()->gainDb;
        }
        QCOMPARE(gains.at(1), gains.at(0));
        QCOMPARE(gains.at(2), gains.at(0));
        const QString text = f->vm->batch()->statusText();
        QVERIFY2(text.contains(u"Album:"_s) && text.contains(u"reaches"_s), qPrintable(text));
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
        // One at a time: no file is finished before the folder goes.
        f->vm->batch()->setJobs(1);
        startAndWaitForFirstPass(*f);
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
        QCOMPARE(f->vm->batch()->statusText(), L10n::tf(QStringLiteral("Status_DoneBatchWithErrors"), {0, 3}));
        if (remove)
            QVERIFY(!QFileInfo::exists(folder));
        else
            QCOMPARE(filesIn(folder), QStringList());
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void destroyingTheControllerStopsItsRun()
    {
        auto f = makeFixture(QStringList{u"long"_s, u"tone"_s});
        f->vm->batch()->start();
        QTRY_COMPARE_WITH_TIMEOUT(item(*f, 0)->statusName(), QStringLiteral("processing"), 30000);
        f->vm.reset();
        // The run's ffmpeg was ended and reaped, and it left nothing behind.
        QCOMPARE(childProcesses(), QStringList());
        QCOMPARE(filesIn(f->exportDir.path()), QStringList());
    }
};

QTEST_MAIN(TstBatchRun)
#include "tst_batchrun.moc"
