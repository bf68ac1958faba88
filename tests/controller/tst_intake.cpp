// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// File intake: the list model, basic analysis, addFiles/removeFile/clearAll
// and the background loudness measurement, with real files and real ffmpeg.

#include "common/testmedia.h"
#include "common/testplatform.h"
#include "controller/appcontroller.h"
#include "controller/batch.h"
#include "controller/fileintake.h"
#include "controller/filelistmodel.h"
#include "controller/fileurl.h"
#include "controller/preview.h"
#include "controller/runsettings.h"
#include "engine/batch/processservice.h"
#include "engine/ffmpeg/audiofilereader.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "engine/plan/containertable.h"
#include "model/l10n.h"

#include <QAbstractItemModelTester>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Norvane;
using namespace Norvane::Test;
using namespace Qt::StringLiterals;

// Intake tests with real files and ffmpeg. Each test that needs a controller builds its own, with
// a settings file in its own temporary folder, so no stored setting carries over from one test to
// the next.
class TstIntake : public QObject
{
    Q_OBJECT

private:
    // Media shared by every test in the class. Tests that copy into it name their copies
    // differently, so they do not clash.
    QTemporaryDir m_media;
    QString m_wav;     // 48 kHz stereo 24-bit PCM, 1 s
    QString m_garbage; // not audio, named .wav

    // media() joins a name to the shared folder; mediaUrl() makes a file URL of it, the form in
    // which files reach the intake.
    QString media(const QString &name) const { return m_media.filePath(name); }
    QUrl mediaUrl(const QString &name) const { return QUrl::fromLocalFile(media(name)); }

    // Builds a controller over a TestPlatform that reads and writes settings.ini in config.
    // platformOut lets a test keep the platform, to count its dialogs or set what the next dialog
    // returns.
    std::unique_ptr<AppController> makeController(QTemporaryDir &config,
                                                      std::shared_ptr<TestPlatform> *platformOut = nullptr)
    {
        auto platform = std::make_shared<TestPlatform>(config.filePath(QStringLiteral("settings.ini")));
        if (platformOut)
            *platformOut = platform;
        return std::make_unique<AppController>(platform, testService());
    }

    // Measurement runs in the background. Each listed item is waited on in turn, up to 30 s each,
    // so later checks see final results and the controller is not destroyed mid-measurement. Items
    // already removed are not waited on here.
    static void waitForMeasurements(AppController &vm)
    {
        for (const FileItemPtr &item : vm.files()->model()->items())
            QTRY_VERIFY_WITH_TIMEOUT(!item->isAnalyzingLufs(), 30000);
    }

private slots:
    // Made once for all tests: a 1 s stereo 24-bit tone, whose options are ffmpeg arguments, and a
    // non-audio file named .wav.
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        m_wav = media(QStringLiteral("tone.wav"));
        QVERIFY(makeTone(m_wav, 1, {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                                    QStringLiteral("pcm_s24le")}));
        m_garbage = media(QStringLiteral("garbage.wav"));
        QVERIFY(makeGarbage(m_garbage));
    }

    // FileListModel alone, under QAbstractItemModelTester, which fails the test whenever a row or
    // signal change breaks the item-model rules.
    void listModelKeepsItsContract()
    {
        FileListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy count(&model, &FileListModel::countChanged);

        // The paths need not exist: the model stores items and does no analysis.
        const FileItemPtr a = FileItem::create(FileUrl::toPath(mediaUrl(QStringLiteral("a.wav"))), {});
        const FileItemPtr b = FileItem::create(FileUrl::toPath(mediaUrl(QStringLiteral("b.wav"))), {});
        model.append(a);
        model.append(b);
        // a is listed twice, so removeById below takes out both rows and returns 2.
        model.append(a); // the model itself does not refuse duplicates
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.data(model.index(1), FileListModel::ItemRole).value<FileItem *>(), b.get());
        QCOMPARE(model.data(model.index(0), FileListModel::IdRole).toString(), a->idString());
        QCOMPARE(model.at(2), a.get());
        // Past the last row at() gives nullptr rather than failing.
        QCOMPARE(model.at(3), nullptr);
        QCOMPARE(model.roleNames().value(FileListModel::ItemRole), QByteArray("item"));

        QCOMPARE(model.removeById(a->id()), 2);
        QCOMPARE(model.count(), 1);
        QCOMPARE(model.at(0), b.get());
        // Removing nothing still emits countChanged, which the total below counts.
        QCOMPARE(model.removeById(a->id()), 0); // still announces
        model.clear();
        model.clear();
        QCOMPARE(model.count(), 0);
        // Three appends, two removeById calls (one of them removing nothing) and two clears (the
        // second on an empty model): seven countChanged.
        QCOMPARE(count.count(), 3 + 2 + 2);
    }

    // Each row names a file, whose extension picks the container, gives the ffmpeg options for the
    // tone, and states the expected basic analysis. Bit depth 0 means none is expected, as for the
    // lossy codecs; unreadable rows expect no analysis at all.
    void basicAnalysis_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<qint64>("sampleRate");
        QTest::addColumn<qint64>("channels");
        QTest::addColumn<qint64>("bitDepth"); // 0: none
        QTest::addColumn<QString>("format");

        // Turns an option string into separate ffmpeg arguments, dropping empty pieces.
        const auto opts = [](const char *text) { return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts); };
        QTest::addRow("wav 48k stereo 24-bit") << "take.wav" << opts("-ac 2 -c:a pcm_s24le") << true
                                               << qint64(48000) << qint64(2) << qint64(24) << "WAV";
        QTest::addRow("aiff 44.1k mono 16-bit") << "take.aiff" << opts("-ar 44100 -ac 1") << true
                                                << qint64(44100) << qint64(1) << qint64(16) << "AIFF";
        QTest::addRow("flac 24-bit") << "take.flac" << opts("-ac 2 -sample_fmt s32") << true << qint64(48000)
                                     << qint64(2) << qint64(24) << "FLAC";
        QTest::addRow("mp3: no bit depth") << "take.mp3" << opts("-ac 2 -b:a 128k") << true << qint64(48000)
                                           << qint64(2) << qint64(0) << "MP3";
        QTest::addRow("aac in m4a: no bit depth") << "take.m4a" << opts("-ac 2 -c:a aac") << true << qint64(48000)
                                                  << qint64(2) << qint64(0) << "M4A";
        QTest::addRow("alac in m4a") << "alac.m4a" << opts("-ac 2 -c:a alac -sample_fmt s16p") << true
                                     << qint64(48000) << qint64(2) << qint64(16) << "M4A";
        // The format word follows the extension in capitals, whatever its case: "Take.Mp4" gives
        // "MP4".
        QTest::addRow("mixed-case extension") << "Take.Mp4" << opts("-ac 2 -c:a aac -f mp4") << true
                                              << qint64(48000) << qint64(2) << qint64(0) << "MP4";
        // The three unreadable cases: bytes that are not audio, a name that does not exist, and a
        // folder named like an audio file.
        QTest::addRow("garbage named .wav") << "garbage.wav" << QStringList() << false << qint64(0) << qint64(0)
                                            << qint64(0) << "";
        QTest::addRow("missing file") << "missing.wav" << QStringList() << false << qint64(0) << qint64(0)
                                      << qint64(0) << "";
        QTest::addRow("folder") << "folder.wav" << QStringList() << false << qint64(0) << qint64(0) << qint64(0)
                                << "";
    }

    void basicAnalysis()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, options);
        QFETCH(bool, readable);
        QFETCH(qint64, sampleRate);
        QFETCH(qint64, channels);
        QFETCH(qint64, bitDepth);
        QFETCH(QString, format);

        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        // Readable rows get a 0.5 s tone. Garbage and folder rows get their file or directory
        // made. missing.wav is left uncreated.
        if (readable)
            QVERIFY(makeTone(path, 0.5, options));
        else if (name == u"garbage.wav")
            QVERIFY(makeGarbage(path));
        else if (name == u"folder.wav")
            QVERIFY(QDir(dir.path()).mkdir(name));

        // The reader takes a FilePath of local 8-bit bytes, so the QString path passes through
        // QFile::encodeName.
        const std::optional<MediaAnalysis> analysis = AudioFileReader::basicAnalysis(FilePath(QFile::encodeName(path)));
        QCOMPARE(analysis.has_value(), readable);
        if (!readable)
            return;
        QCOMPARE(analysis->sampleRate(), std::optional<qint64>(sampleRate));
        QCOMPARE(analysis->channels(), std::optional<qint64>(channels));
        // The table's 0 for bit depth stands for no value at all.
        QCOMPARE(analysis->bitDepth(), bitDepth ? std::optional<qint64>(bitDepth) : std::nullopt);
        QCOMPARE(analysis->format(), format);
        // A basic analysis carries no loudness. The background measurement fills in LUFS and true
        // peak later, as the measuring tests below check.
        QVERIFY(!analysis->integratedLufs());
        QVERIFY(!analysis->truePeak());
    }

    void fileWithoutExtensionHasEmptyFormat()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("take"));
        QVERIFY(QFile::copy(m_wav, path));
        // Whether a reader recognises the content decides whether there is
        // an analysis at all; if there is one, its format is empty.
        const std::optional<MediaAnalysis> analysis = AudioFileReader::basicAnalysis(FilePath(QFile::encodeName(path)));
        // No format is asserted when the reader rejects the file; only an analysis that exists
        // must have an empty format.
        if (analysis)
            QCOMPARE(analysis->format(), QString());
    }

    void unreadableFileHasNoAnalysis()
    {
        // Root can read a file without read permission, so the check would not hold.
        if (geteuid() == 0)
            QSKIP("root reads files without read permission");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("locked.wav"));
        QVERIFY(QFile::copy(m_wav, path));
        // Leaves only owner write: basicAnalysis must then return nothing.
        QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
        QVERIFY(!AudioFileReader::basicAnalysis(FilePath(QFile::encodeName(path))));
    }

    // Defaults of a controller whose settings file does not exist yet.
    void freshControllerDefaults()
    {
        QTemporaryDir config;
        auto vm = makeController(config);
        QCOMPARE(vm->files()->model()->count(), 0);
        QVERIFY(vm->exportFolder()->folder().isEmpty());
        QCOMPARE(vm->exportFolder()->path(), QString());
        QCOMPARE(vm->settings()->scene(), SceneKind::speech);
        QCOMPARE(vm->settings()->exportFormat(), ExportFormat::keepOriginal);
        QVERIFY(vm->settings()->classicalAddSpace());
        QCOMPARE(vm->settings()->classicalRoomType(), ReverbRoomType::small);
        QCOMPARE(vm->settings()->classicalReverbAmount(), ReverbAmount::medium);
        // QML reads the enumerations by their case names.
        const QMetaObject *meta = vm->settings()->metaObject();
        // Property names paired with the enum key each is expected to show QML.
        const QList<std::pair<const char *, const char *>> shown = {
            {"scene", "speech"}, {"exportFormat", "keepOriginal"},
            {"classicalRoomType", "small"}, {"classicalReverbAmount", "medium"}};
        for (const auto &[name, key] : shown) {
            const QMetaProperty property = meta->property(meta->indexOfProperty(name));
            QVERIFY2(property.isEnumType(), name);
            // The value is read as an int and turned into its key through the enumerator. A
            // property not registered as an enum fails with its name as the message.
            QCOMPARE(property.enumerator().valueToKey(property.read(vm->settings()).toInt()), key);
        }
        QVERIFY(!vm->settings()->customCompression());
        QCOMPARE(vm->settings()->customTargetLufs(), -20.0);
        QVERIFY(!vm->batch()->isRunning());
        QCOMPARE(vm->batch()->progress(), 0.0);
        QCOMPARE(vm->batch()->statusText(), L10n::t(QStringLiteral("Status_Ready")));
        QVERIFY(!vm->isAlertVisible());
        QCOMPARE(vm->alertMessage(), QString());
        QVERIFY(!vm->preview()->isPlaying());
        QVERIFY(vm->batch()->lastOutput().isEmpty());
        QCOMPARE(vm->batch()->total(), 0);
        QCOMPARE(vm->batch()->completed(), 0);
    }

    // Settings emit only on a real change, and ignore a value that names no case.
    void settingsAnnounceOnlyChanges()
    {
        QTemporaryDir config;
        auto vm = makeController(config);
        QSignalSpy scene(vm->settings(), &RunSettings::sceneChanged);
        QSignalSpy target(vm->settings(), &RunSettings::customTargetLufsChanged);
        QSignalSpy room(vm->settings(), &RunSettings::classicalRoomTypeChanged);

        vm->settings()->setScene(SceneKind::speech); // equal value
        // 7 names no SceneKind case: the scene stays speech and no signal is sent.
        vm->settings()->setScene(static_cast<SceneKind>(7)); // names no case
        vm->settings()->setScene(SceneKind::classical);
        // Of three setScene calls, only the one to classical changed the value.
        QCOMPARE(scene.count(), 1);
        QCOMPARE(vm->settings()->scene(), SceneKind::classical);
        vm->settings()->setCustomTargetLufs(-20.0); // equal value
        QCOMPARE(target.count(), 0);
        vm->settings()->setCustomTargetLufs(-23.0);
        QCOMPARE(target.count(), 1);
        vm->settings()->setClassicalRoomType(ReverbRoomType::large);
        QCOMPARE(room.count(), 1);
        QCOMPARE(vm->settings()->classicalRoomType(), ReverbRoomType::large);
        // As QML writes them: the number of the case; other numbers are ignored.
        QVERIFY(vm->settings()->setProperty("exportFormat", int(ExportFormat::mp3_192)));
        QCOMPARE(vm->settings()->exportFormat(), ExportFormat::mp3_192);
        // 3 and -1 name no case: the values stay medium and classical, and the scene spy stays at
        // 1.
        vm->settings()->setProperty("classicalReverbAmount", 3);
        vm->settings()->setProperty("scene", -1);
        QCOMPARE(vm->settings()->classicalReverbAmount(), ReverbAmount::medium);
        QCOMPARE(vm->settings()->scene(), SceneKind::classical);
        QCOMPARE(scene.count(), 1);
    }

    // Duplicates are skipped within one call and across calls; each path enters once, at the place
    // it was first seen.
    void addFilesSkipsDuplicatesAndKeepsOrder()
    {
        QTemporaryDir config;
        auto vm = makeController(config);
        QAbstractItemModelTester tester(vm->files()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy status(vm->batch(), &Batch::statusTextChanged);
        QSignalSpy rows(vm->files()->model(), &FileListModel::listChanged);

        const QUrl a = QUrl::fromLocalFile(m_wav);
        const QUrl b = QUrl::fromLocalFile(m_garbage);
        // a, b, a: the second a is already listed, so two rows are added.
        vm->files()->add({a, b, a});
        QCOMPARE(vm->files()->model()->count(), 2);
        QCOMPARE(vm->files()->model()->at(0)->path(), FileUrl::toPath(a));
        QCOMPARE(vm->files()->model()->at(1)->path(), FileUrl::toPath(b));
        // One listChanged per new row. The status was already Ready, so it sends no signal.
        QCOMPARE(rows.count(), 2);
        QCOMPARE(status.count(), 0); // "Ready" already

        // Both URLs are already listed: no rows and no signals.
        vm->files()->add({b, b});
        QCOMPARE(vm->files()->model()->count(), 2);
        QCOMPARE(rows.count(), 2);
        QCOMPARE(vm->batch()->statusText(), L10n::t(QStringLiteral("Status_Ready")));

        vm->files()->add({});
        QCOMPARE(vm->files()->model()->count(), 2);
        // An empty add changes nothing: the counts stay at the two row signals from the first add.
        QCOMPARE(rows.count() + status.count(), 2);
        // Lets the measurements of both files end before the controller goes out of scope.
        waitForMeasurements(*vm);
    }

    // add() gives the basic analysis at once and starts a loudness measurement for each item. The
    // spies are set up after add, so they count only what the measurement's end changes.
    void newItemsAreMeasuredInTheBackground()
    {
        QTemporaryDir config;
        auto vm = makeController(config);
        vm->files()->add({QUrl::fromLocalFile(m_wav), QUrl::fromLocalFile(m_garbage)});
        FileItem *good = vm->files()->model()->at(0);
        FileItem *bad = vm->files()->model()->at(1);
        QCOMPARE(good->statusName(), u"pending"_qs);
        // Both items report analysing straight after add, before any event is processed.
        QVERIFY(good->isAnalyzingLufs());
        QVERIFY(bad->isAnalyzingLufs());
        QVERIFY(good->analysis());
        QCOMPARE(good->analysis()->format(), QStringLiteral("WAV"));
        // The garbage file has no basic analysis but is still listed and measured.
        QVERIFY(!bad->analysis());

        QSignalSpy analysis(good, &FileItem::analysisChanged);
        QSignalSpy unreadable(bad, &FileItem::isUnreadableChanged);
        QSignalSpy measuring(bad, &FileItem::isAnalyzingLufsChanged);
        waitForMeasurements(*vm);
        // The good item's analysis is replaced once, when its measured loudness is added to it.
        QCOMPARE(analysis.count(), 1);
        // ffmpeg cannot read the garbage: the item says so as its
        // measurement ends (not first when a run fails it).
        QVERIFY(bad->isUnreadable());
        QVERIFY(!good->isUnreadable());
        // Exactly one change to unreadable and one to analysing, both at the end of the bad item's
        // measurement.
        QCOMPARE(unreadable.count(), 1);
        QCOMPARE(measuring.count(), 1);
        // Being unreadable leaves the status pending; only a run changes it.
        QCOMPARE(bad->statusName(), u"pending"_qs);
        QVERIFY(good->analysis()->integratedLufs());
        // A 1 kHz sine at 1/8 full scale in both channels: about -21 LUFS.
        QVERIFY2(qAbs(*good->analysis()->integratedLufs() + 21.0) < 2.0,
                 qPrintable(QString::number(*good->analysis()->integratedLufs())));
        QCOMPARE(good->analysis()->sampleRate(), std::optional<qint64>(48000));
        QVERIFY(!bad->analysis());
        // The same pass gives the curve a measured file shows before it is
        // processed.
        QVERIFY2(qAbs(good->intakeCurve().seconds() - 1.0) <= 0.2,
                 qPrintable(QString::number(good->intakeCurve().seconds())));
        QVERIFY(bad->intakeCurve().isEmpty());
    }

    // Local URLs are listed even when they name a folder or a missing file. Measurement then marks
    // both unreadable, with no analysis.
    void foldersAndMissingFilesEnterWithoutAnalysis()
    {
        QTemporaryDir config;
        QTemporaryDir dir;
        auto vm = makeController(config);
        vm->files()->add({QUrl::fromLocalFile(dir.path()), QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.wav"))),
                      QUrl(QStringLiteral("https://example.org/remote.wav"))});
        // A URL that names no local file has no path to list.
        QCOMPARE(vm->files()->model()->count(), 2);
        for (const FileItemPtr &item : vm->files()->model()->items())
            QVERIFY(!item->analysis());
        waitForMeasurements(*vm);
        for (const FileItemPtr &item : vm->files()->model()->items()) {
            QVERIFY(!item->analysis());
            QVERIFY(item->isUnreadable());
        }
    }

    // Empty means no ffmpeg script is written. The other row writes a shell script that kills
    // itself with SIGKILL, so the measurement ends by a signal and not by an exit status.
    void measurementThatCannotStartSaysNothingAboutTheFile_data()
    {
        QTest::addColumn<QByteArray>("ffmpeg"); // the script in the resource folder; empty: none anywhere
        QTest::addRow("no ffmpeg") << QByteArray();
        // A signal is not an exit status: the file may be fine.
        QTest::addRow("ffmpeg killed") << QByteArray("#!/bin/sh\nkill -KILL $$\n");
    }
    void measurementThatCannotStartSaysNothingAboutTheFile()
    {
        // With no ffmpeg at all, or one killed under it, the files are not
        // called unreadable.
        QFETCH(QByteArray, ffmpeg);
        QTemporaryDir config;
        QTemporaryDir nowhere;
        // Writes the script as "ffmpeg" in the nowhere folder, executable by its owner.
        if (!ffmpeg.isEmpty()) {
            QFile script(nowhere.filePath(QStringLiteral("ffmpeg")));
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(ffmpeg);
            script.close();
            QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        }
        // Built here in place of testService(): the runner is given only the nowhere folder, so
        // the data row decides what ffmpeg the measurement meets.
        ProcessService service(std::make_shared<FFmpegRunner>(nowhere.path(), FFmpegRunner::Lookup{{}, {}, {nowhere.path()}}));
        auto vm = std::make_unique<AppController>(
            std::make_shared<TestPlatform>(config.filePath(QStringLiteral("settings.ini"))), service);
        vm->files()->add({QUrl::fromLocalFile(m_wav), QUrl::fromLocalFile(m_garbage)});
        waitForMeasurements(*vm);
        // Neither the good tone nor the garbage is marked unreadable, since no ffmpeg ever judged
        // them.
        for (const FileItemPtr &item : vm->files()->model()->items())
            QVERIFY(!item->isUnreadable());
        // Destroys the controller, with its workers, while config and nowhere still exist.
        vm.reset();
    }

    // Removing rows leaves the batch's progress, status and last output alone. emptied fires once,
    // when the last row goes.
    void removeFileResetsOnlyWhenTheListEmpties()
    {
        QTemporaryDir config;
        auto vm = makeController(config);
        QAbstractItemModelTester tester(vm->files()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        vm->files()->add({QUrl::fromLocalFile(m_wav), QUrl::fromLocalFile(m_garbage)});
        QSignalSpy progress(vm->batch(), &Batch::progressChanged);
        QSignalSpy status(vm->batch(), &Batch::statusTextChanged);
        QSignalSpy last(vm->batch(), &Batch::lastOutputChanged);
        QSignalSpy rows(vm->files()->model(), &FileListModel::listChanged);

        // Keeps a shared reference, so the removed item outlives its row for the check at the end.
        const FileItemPtr first = vm->files()->model()->items().front();
        vm->files()->remove(first.get());
        QCOMPARE(vm->files()->model()->count(), 1);
        QCOMPARE(progress.count() + status.count() + last.count(), 0);

        // The item is no longer listed, so remove() does nothing and no row signal is added.
        vm->files()->remove(first.get()); // no longer listed: nothing changes
        QCOMPARE(rows.count(), 1);
        QCOMPARE(vm->files()->model()->count(), 1);

        QSignalSpy emptied(vm->files(), &FileIntake::emptied);
        vm->files()->remove(vm->files()->model()->at(0));
        QCOMPARE(vm->files()->model()->count(), 0);
        QCOMPARE(emptied.count(), 1);
        // Already at rest: nothing to announce.
        QCOMPARE(progress.count() + status.count() + last.count(), 0);
        // The status is still Ready, which is why no reset signal came.
        QCOMPARE(vm->batch()->statusText(), L10n::t(QStringLiteral("Status_Ready")));

        // A removed item still gets its measurement's end.
        QTRY_VERIFY_WITH_TIMEOUT(!first->isAnalyzingLufs(), 30000);
    }

    // Clearing an empty list sends nothing, from the preview, the rows or the batch, and offers no
    // undo.
    void clearingAnEmptyListChangesNothing()
    {
        QTemporaryDir config;
        auto vm = makeController(config);
        QSignalSpy previewing(vm->preview(), &Preview::playingChanged);
        QSignalSpy rows(vm->files()->model(), &FileListModel::listChanged);
        QSignalSpy progress(vm->batch(), &Batch::progressChanged);
        QSignalSpy status(vm->batch(), &Batch::statusTextChanged);
        QSignalSpy last(vm->batch(), &Batch::lastOutputChanged);
        QSignalSpy undo(vm->files(), &FileIntake::canUndoClearChanged);
        vm->files()->clear();
        QCOMPARE(previewing.count() + rows.count() + progress.count() + status.count() + last.count(), 0);
        QCOMPARE(undo.count(), 0);
        QVERIFY(!vm->files()->canUndoClear());
    }

    // Clear can be undone until the list changes in another way; the
    // cleared files come back in order, with their measurements.
    void clearCanBeUndone()
    {
        QTemporaryDir config;
        auto vm = makeController(config);
        FileIntake *files = vm->files();
        QAbstractItemModelTester tester(files->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        files->add({QUrl::fromLocalFile(m_wav), QUrl::fromLocalFile(m_garbage)});
        waitForMeasurements(*vm);
        // The shared pointers are kept, so after undo the restored items can be compared as the
        // same objects.
        const std::vector<FileItemPtr> before = files->items();
        // The second row is selected before the clear; after undo the selection is row 0, not row
        // 1.
        files->setCurrentIndex(1);

        QSignalSpy undo(files, &FileIntake::canUndoClearChanged);
        files->clear();
        QCOMPARE(files->count(), 0);
        // Clearing also drops the selection to -1.
        QCOMPARE(files->currentIndex(), -1);
        QVERIFY(files->canUndoClear());
        files->undoClear();
        // The same item objects come back in order, so the measured LUFS is there at once, with no
        // new measurement.
        QCOMPARE(files->items(), before);
        QVERIFY(before.front()->analysis()->integratedLufs().has_value());
        QCOMPARE(files->currentIndex(), 0);
        QVERIFY(!files->canUndoClear());
        // canUndoClear changed twice: on at the clear, off at the undo.
        QCOMPARE(undo.count(), 2);

        // Adding files after a clear drops what could be brought back.
        files->clear();
        files->add({QUrl::fromLocalFile(m_wav)});
        QVERIFY(!files->canUndoClear());
        // undoClear with nothing to bring back leaves the one new row alone.
        files->undoClear();
        QCOMPARE(files->count(), 1);
        waitForMeasurements(*vm);
    }

    // The selected row follows its file when rows go, and moves to a
    // neighbour when its own row goes.
    void selectionFollowsItsRow()
    {
        QTemporaryDir config;
        auto vm = makeController(config);
        FileIntake *files = vm->files();
        QList<QUrl> urls;
        for (const QString &name : {u"a.wav"_s, u"b.wav"_s, u"c.wav"_s}) {
            // QFile::copy will not overwrite, so a copy already in the shared media folder is
            // accepted.
            QVERIFY(QFile::copy(m_wav, media(name)) || QFileInfo::exists(media(name)));
            urls << mediaUrl(name);
        }
        QSignalSpy current(files, &FileIntake::currentChanged);
        files->add(urls);
        // The first add into an empty list selects row 0.
        QCOMPARE(files->currentIndex(), 0);
        files->setCurrentIndex(2);
        files->setCurrentIndex(3); // no such row: ignored
        QCOMPARE(files->current()->fileName(), u"c.wav"_s);
        // Removing a row above the selection moves the index from 2 to 1 and keeps c selected.
        files->remove(files->model()->at(0));
        QCOMPARE(files->currentIndex(), 1);
        QCOMPARE(files->current()->fileName(), u"c.wav"_s);
        // Removing the selected last row selects its neighbour: b, now at row 0.
        files->remove(files->current());
        QCOMPARE(files->currentIndex(), 0);
        QCOMPARE(files->current()->fileName(), u"b.wav"_s);
        files->remove(files->current());
        QCOMPARE(files->currentIndex(), -1);
        QCOMPARE(files->current(), nullptr);
        // Five changes: 0 on add, 2 by set, 1, 0 and -1 by the removals. Setting row 3 sent none.
        QCOMPARE(current.count(), 5);
        waitForMeasurements(*vm);
    }

    // The intake counts its measurements ("Measuring 2 of 3…") and rests
    // at 0 of 0 when all are done.
    void measuringIsCounted()
    {
        QTemporaryDir config;
        auto vm = makeController(config);
        FileIntake *files = vm->files();
        QList<QPair<int, int>> seen;
        // Records the pair (measured, total) at each measuringChanged signal.
        connect(files, &FileIntake::measuringChanged, this,
                [&] { seen << qMakePair(files->measuredCount(), files->measureTotal()); });
        QList<QUrl> urls;
        for (const QString &name : {u"m1.wav"_s, u"m2.wav"_s, u"m3.wav"_s}) {
            QVERIFY(QFile::copy(m_wav, media(name)) || QFileInfo::exists(media(name)));
            urls << mediaUrl(name);
        }
        files->add(urls);
        QCOMPARE(files->measureTotal(), 3);
        QCOMPARE(files->measuredCount(), 0);
        // Three 1 s files, allowed up to 60 s in all to be measured.
        QTRY_COMPARE_WITH_TIMEOUT(files->measureTotal(), 0, 60000);
        // (0,3) at add and one step per finished file. When the third finishes, both fall to 0 at
        // once; (3,3) never appears.
        QCOMPARE(seen, (QList<QPair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {0, 0}}));
    }

    // A video without an audio track is named as such at intake.
    void videoWithoutAudioIsNamedAtIntake()
    {
        const QString video = media(u"silent-video.mp4"_s);
        bool ok = false;
        // Writes a 1 s, 64×64 test-pattern mpeg4 video with no audio stream.
        runTool(u"ffmpeg"_s,
                {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                 u"testsrc=duration=1:size=64x64:rate=10"_s, u"-c:v"_s, u"mpeg4"_s, video},
                &ok);
        QVERIFY(ok);
        QTemporaryDir config;
        auto vm = makeController(config);
        vm->files()->add({QUrl::fromLocalFile(video), QUrl::fromLocalFile(m_garbage)});
        waitForMeasurements(*vm);
        const FileItem *silent = vm->files()->model()->at(0);
        const FileItem *garbage = vm->files()->model()->at(1);
        // Both files end unreadable; hasNoAudio tells the video with no audio track apart from
        // bytes that are not media at all.
        QVERIFY(silent->isUnreadable());
        QVERIFY(silent->hasNoAudio());
        QVERIFY(garbage->isUnreadable());
        QVERIFY(!garbage->hasNoAudio());
    }

    // An MPEG-4 file's channel count is taken from its codec, as ffprobe
    // reads it: a mono AAC is mono, a stereo one stereo.
    void mpeg4ChannelsComeFromTheCodec_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addRow("mono") << 1;
        QTest::addRow("stereo") << 2;
    }
    void mpeg4ChannelsComeFromTheCodec()
    {
        QFETCH(int, channels);
        const QString path = media(u"aac-%1.m4a"_s.arg(channels));
        // A 1 s AAC tone in .m4a with the row's channel count.
        QVERIFY(makeTone(path, 1, {u"-ac"_s, QString::number(channels), u"-c:a"_s, u"aac"_s}));
        QTemporaryDir config;
        auto vm = makeController(config);
        vm->files()->add({QUrl::fromLocalFile(path)});
        waitForMeasurements(*vm);
        const FileItem *item = vm->files()->model()->at(0);
        QVERIFY(item->analysis());
        // The channel count from the analysis must match the count encoded, and the measurement
        // must still yield loudness and true peak.
        QCOMPARE(item->analysis()->channels(), std::optional<qint64>(channels));
        QVERIFY(item->analysis()->integratedLufs());
        QVERIFY(item->analysis()->truePeak());
    }

    // choose() opens the platform's file dialog. TestPlatform counts the dialogs and returns
    // filesToChoose; with that list empty, the dialog counts as cancelled.
    void chooseFileAddsTheDialogsFiles()
    {
        QTemporaryDir config;
        std::shared_ptr<TestPlatform> platform;
        auto vm = makeController(config, &platform);
        QSignalSpy status(vm->batch(), &Batch::statusTextChanged);

        vm->files()->choose(); // cancelled: nothing changes
        QCOMPARE(platform->fileDialogs, 1);
        QCOMPARE(vm->files()->model()->count(), 0);
        QCOMPARE(status.count(), 0);

        platform->filesToChoose = {QUrl::fromLocalFile(m_garbage), QUrl::fromLocalFile(m_wav)};
        vm->files()->choose();
        QCOMPARE(vm->files()->model()->count(), 2);
        // Files keep the dialog's order, so the garbage file is first.
        QCOMPARE(vm->files()->model()->at(0)->path(), FilePath(QFile::encodeName(m_garbage)));
        waitForMeasurements(*vm);
    }

    // Each language's expected filter names, in order. Each filter is expected to read "Name
    // (patterns)".
    void openDialogFiltersCarryTheTypesInOrder_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QStringList>("names");
        QTest::addRow("English") << QStringList{QStringLiteral("en-GB")}
                                 << QStringList{u"All supported files"_s, u"WAV audio"_s, u"AIFF audio"_s,
                                                u"MP3 audio"_s, u"MPEG-4 audio"_s, u"MPEG-4 movie"_s, u"FLAC audio"_s,
                                                u"Other audio"_s, u"Movies"_s, u"All files"_s};
        QTest::addRow("Chinese") << QStringList{QStringLiteral("zh-CN")}
                                 << QStringList{u"所有支持的文件"_s, u"WAV 音频"_s, u"AIFF 音频"_s, u"MP3 音频"_s,
                                                u"MPEG-4 音频"_s, u"MPEG-4 视频"_s, u"FLAC 音频"_s, u"其他音频"_s,
                                                u"影片"_s, u"所有文件"_s};
    }
    void openDialogFiltersCarryTheTypesInOrder()
    {
        QFETCH(QStringList, languages);
        QFETCH(QStringList, names);
        // The language is switched for the whole process; the guard puts English back even when a
        // check returns early.
        L10n::selectLanguage(languages);
        const auto restore = qScopeGuard([] { L10n::selectLanguage({QStringLiteral("en")}); });
        const QStringList filters = Platform::openDialogNameFilters();
        QCOMPARE(filters.size(), names.size());
        for (int i = 0; i < names.size(); ++i)
            QVERIFY2(filters.at(i).startsWith(names.at(i) + u" ("_s), qPrintable(filters.at(i)));
        // The first filter must list each pattern followed by a space or a closing parenthesis, so
        // a longer extension with the same start does not count as a match.
        for (const char *pattern : {"*.wav", "*.wave", "*.aiff", "*.mp3", "*.m4a", "*.mp4", "*.mov", "*.qt",
                                    "*.3g2", "*.flac", "*.ogg", "*.opus", "*.aac", "*.wma", "*.mka"})
            QVERIFY2(filters.first().contains(QLatin1String(pattern) + u' ') || filters.first().contains(QLatin1String(pattern) + u')'),
                     pattern);
        // Every extension the dialog offers is one the engine can write back.
        const QString all = filters.first().section(u'(', 1).chopped(1);
        // The pattern list is the text between the first '(' and the final ')'. mid(2) strips "*."
        // so ContainerTable is asked about the bare extension.
        for (const QString &pattern : all.split(u' '))
            QVERIFY2(ContainerTable::find(pattern.mid(2)), qPrintable(pattern));
        // The all-supported filter has no catch-all; "All files (*)" is the last filter.
        QVERIFY(!filters.first().contains(u"(*)"_s));
        QVERIFY(filters.last().endsWith(u" (*)"_s));
    }

    // An item whose shared pointer is kept stays valid after its controller is destroyed, even
    // though its measurement was still running.
    void itemOutlivesTheController()
    {
        QTemporaryDir config;
        FileItemPtr kept;
        {
            auto vm = makeController(config);
            vm->files()->add({QUrl::fromLocalFile(m_wav)});
            kept = vm->files()->model()->items().front();
        } // waits for its workers; queued measurements are dropped
        QVERIFY(kept);
        QCOMPARE(kept->path(), FilePath(QFile::encodeName(m_wav)));
        // Runs the event loop briefly while kept still holds the item, so work queued during the
        // teardown is delivered before the test ends.
        QTest::qWait(50);
    }
};

QTEST_MAIN(TstIntake)
#include "tst_intake.moc"
