// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Preview of the first entry: the controller's side with a small test player
// (no sound card headless), and the Qt Multimedia player on a broken file.

#include "controller/appcontroller.h"
#include "controller/batch.h"
#include "controller/fileintake.h"
#include "controller/filelistmodel.h"
#include "controller/fileurl.h"
#include "controller/preview.h"
#include "desktop/desktopplatform.h"
#include "desktop/mediapreviewplayer.h"
#include "common/testmedia.h"
#include "common/testplatform.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Norvane;
using namespace Norvane::Test;
using namespace Qt::StringLiterals;

// Every test shares three wave files that initTestCase writes once into m_dir: two tones and one
// garbage file. Each test builds its own controller through makeFixture, so no player or stored
// setting carries over from one test to the next.
class TstPreview : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the files written in initTestCase stay on disk for
    // every test function.
    QTemporaryDir m_dir;
    // The two tones are the ones the tests play; the garbage file is the one the Qt Multimedia
    // tests expect to fail to decode.
    QUrl m_first;
    QUrl m_second;
    QUrl m_garbage;

    // Members are destroyed in reverse order, so vm goes first and config goes last, after
    // everything that was handed its settings path.
    struct Fixture
    {
        QTemporaryDir config;
        std::shared_ptr<TestPlatform> platform;
        std::unique_ptr<AppController> vm;
    };

    // Gives each test a fresh settings.ini in its own temporary folder and a controller whose list
    // already holds the given files, with row 0 current unless a test changes it.
    std::unique_ptr<Fixture> makeFixture(const QList<QUrl> &files)
    {
        auto f = std::make_unique<Fixture>();
        // The platform stores settings under f->config, which already exists because it was built
        // with the Fixture.
        f->platform = std::make_shared<TestPlatform>(f->config.filePath(u"settings.ini"_s));
        f->vm = std::make_unique<AppController>(f->platform, testService());
        f->vm->files()->add(files);
        return f;
    }

    // Returns once every call queued to the object before now has run: a
    // call queued behind them has arrived.
    static void drainQueuedCalls(QObject *object)
    {
        // The flag is a local captured by reference; QTRY_VERIFY keeps running the event loop
        // until the queued lambda has set it or the default timeout runs out.
        bool arrived = false;
        QMetaObject::invokeMethod(object, [&arrived] { arrived = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(arrived);
    }

private slots:
    // Runs once before the first test. A file that cannot be written fails the whole test case,
    // because every later test reads these paths.
    void initTestCase()
    {
        m_first = QUrl::fromLocalFile(m_dir.filePath(u"first.wav"_s));
        m_second = QUrl::fromLocalFile(m_dir.filePath(u"second.wav"_s));
        m_garbage = QUrl::fromLocalFile(m_dir.filePath(u"garbage.wav"_s));
        QVERIFY(makeTone(m_first.toLocalFile(), 1));
        QVERIFY(makeTone(m_second.toLocalFile(), 1));
        QVERIFY(makeGarbage(m_garbage.toLocalFile()));
    }

    // With no rows, toggle has nothing to play. No player is created and neither playingChanged
    // nor the alert signal is emitted.
    void emptyListDoesNothing()
    {
        auto f = makeFixture({});
        QSignalSpy previewing(f->vm->preview(), &Preview::playingChanged);
        QSignalSpy alert(f->vm.get(), &AppController::alertVisibleChanged);
        f->vm->preview()->toggle();
        QVERIFY(f->platform->players.isEmpty());
        QVERIFY(!f->vm->preview()->isPlaying());
        QCOMPARE(previewing.count(), 0);
        QCOMPARE(alert.count(), 0);
    }

    // QPointer becomes null when the player is deleted, which shows the second toggle releases it
    // rather than only pausing it.
    void toggleStartsAndStops()
    {
        auto f = makeFixture({m_first, m_second});
        f->vm->preview()->toggle();
        QVERIFY(f->vm->preview()->isPlaying());
        QVERIFY(f->vm->preview()->hasPlayer());
        QPointer<TestPlayer> player = f->platform->lastPlayer();
        QCOMPARE(player->played, QList<QUrl>({m_first}));
        QVERIFY(player->playing);

        f->vm->preview()->toggle();
        QVERIFY(!f->vm->preview()->isPlaying());
        QVERIFY(!f->vm->preview()->hasPlayer());
        QVERIFY(player.isNull()); // released

        // Played to its end, the preview still counts as on until toggled.
        f->vm->preview()->toggle();
        // This makes the player look as if it had finished on its own. The preview keeps its own
        // on/off state and does not follow the player's flag.
        f->platform->lastPlayer()->playing = false;
        QVERIFY(f->vm->preview()->isPlaying());
        f->vm->preview()->toggle();
        f->vm->preview()->toggle();
        // Toggles 1, 3 and 5 each create a player, and toggles 2 and 4 release one. That makes
        // three players, and the newest plays row 0 again.
        QCOMPARE(f->platform->players.size(), 3);
        QCOMPARE(f->platform->lastPlayer()->played, QList<QUrl>({m_first}));
    }

    // The preview plays the current row, not always the first. Changing the current row while it
    // plays switches the preview off.
    void previewPlaysTheSelectedRow()
    {
        auto f = makeFixture({m_first, m_second});
        f->vm->files()->setCurrentIndex(1);
        f->vm->preview()->toggle();
        QCOMPARE(f->platform->lastPlayer()->played, QList<QUrl>({m_second}));
        // playingPath reports the local path of the URL being played, converted the same way
        // FileUrl::toPath does.
        QCOMPARE(f->vm->preview()->playingPath(), FileUrl::toPath(m_second));
        // Another row chosen while playing: the preview stops; the next
        // toggle plays that row.
        f->vm->files()->setCurrentIndex(0);
        QVERIFY(!f->vm->preview()->isPlaying());
        f->vm->preview()->toggle();
        QCOMPARE(f->platform->lastPlayer()->played, QList<QUrl>({m_first}));
    }

    // refuseWith makes the test player reject play() at once with that text. The controller adds
    // its own prefix to the text and shows the alert once.
    void playerThatCannotOpenRaisesTheAlert()
    {
        auto f = makeFixture({m_garbage});
        f->platform->refuseWith = u"No such file or directory"_s;
        QSignalSpy alert(f->vm.get(), &AppController::alertVisibleChanged);
        QSignalSpy previewing(f->vm->preview(), &Preview::playingChanged);
        f->vm->preview()->toggle();
        QCOMPARE(alert.count(), 1);
        QVERIFY(f->vm->isAlertVisible());
        QCOMPARE(f->vm->alertMessage(), u"Cannot preview the audio: No such file or directory"_s);
        QVERIFY(!f->vm->preview()->isPlaying());
        QVERIFY(!f->vm->preview()->hasPlayer());
        // Null means the refused player was not kept: a failed start leaves no player behind.
        QVERIFY(f->platform->lastPlayer().isNull());
    }

    // With no sound output simulated, the controller reports the same prefixed message as any
    // other failure to start, and no player is left.
    void noSoundOutputRaisesTheAlert()
    {
        auto f = makeFixture({m_first});
        f->platform->simulateNoSoundOutput();
        QSignalSpy alert(f->vm.get(), &AppController::alertVisibleChanged);
        f->vm->preview()->toggle();
        QCOMPARE(alert.count(), 1);
        QCOMPARE(f->vm->alertMessage(), u"Cannot preview the audio: No sound output device was found."_s);
        QVERIFY(!f->vm->preview()->isPlaying());
        QVERIFY(!f->vm->preview()->hasPlayer());
    }

    // Here the player starts fine and fails only later. The spies are attached after the start, so
    // they count only the changes the error causes.
    void asynchronousErrorsRaiseTheAlertOnce()
    {
        auto f = makeFixture({m_garbage});
        f->vm->preview()->toggle();
        QVERIFY(f->vm->preview()->isPlaying());
        QSignalSpy alert(f->vm.get(), &AppController::alertVisibleChanged);
        QSignalSpy message(f->vm.get(), &AppController::alertMessageChanged);

        QPointer<TestPlayer> player = f->platform->lastPlayer();
        player->failLater(u"Could not determine type of stream."_s, 3);
        QTRY_VERIFY(!f->vm->preview()->isPlaying());
        // Playing is already off, but error reports queued after the first one may still be
        // waiting. Draining lets them arrive before the counts are checked.
        drainQueuedCalls(f->vm->preview());
        QCOMPARE(alert.count(), 1);
        QCOMPARE(message.count(), 1);
        QCOMPARE(f->vm->alertMessage(), u"Cannot preview the audio: Could not determine type of stream."_s);
        QVERIFY(!f->vm->preview()->hasPlayer());
        // The failing player is deleted as well as detached.
        QVERIFY(player.isNull());
    }

    // An error from a player that was already stopped must neither raise the alert nor stop the
    // preview that replaced it.
    void errorOfAStoppedPreviewIsIgnored()
    {
        auto f = makeFixture({m_first});
        f->vm->preview()->toggle();
        TestPlayer *first = f->platform->lastPlayer();
        QSignalSpy alert(f->vm.get(), &AppController::alertVisibleChanged);
        first->failLater(u"late"_s, 1); // queued behind the restart below
        f->vm->preview()->toggle();
        f->vm->preview()->toggle();
        // By now the late error from the first player has been delivered, while the second player
        // is the current one.
        drainQueuedCalls(f->vm->preview());
        QCOMPARE(alert.count(), 0);
        QVERIFY(f->vm->preview()->isPlaying());
    }

    // Each row names one change to a list that plays row 0. The preview stops when the playing row
    // is removed, the list is cleared or another row is selected. It keeps playing when another
    // row is removed, files are added or nothing is added.
    void listChangesStopThePreview_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("stops");
        QTest::addRow("remove the second entry") << u"removeSecond"_s << false;
        QTest::addRow("remove the first entry") << u"removeFirst"_s << true;
        QTest::addRow("clear the list") << u"clear"_s << true;
        QTest::addRow("add files") << u"add"_s << false;
        QTest::addRow("add nothing") << u"addNothing"_s << false;
        QTest::addRow("select another row") << u"select"_s << true;
        QTest::addRow("select the same row") << u"selectSame"_s << false;
    }

    void listChangesStopThePreview()
    {
        QFETCH(QString, change);
        QFETCH(bool, stops);
        auto f = makeFixture({m_first, m_second});
        f->vm->preview()->toggle();
        // Held as a QPointer so the check below can tell a deleted player from one still alive.
        QPointer<TestPlayer> player = f->platform->lastPlayer();

        // The final else covers the addNothing row. Any misspelt change name would land there too.
        if (change == u"removeSecond")
            f->vm->files()->remove(f->vm->files()->model()->at(1));
        else if (change == u"removeFirst")
            f->vm->files()->remove(f->vm->files()->model()->at(0));
        else if (change == u"clear")
            f->vm->files()->clear();
        else if (change == u"add")
            f->vm->files()->add({m_garbage});
        else if (change == u"select")
            f->vm->files()->setCurrentIndex(1);
        else if (change == u"selectSame")
            f->vm->files()->setCurrentIndex(0);
        else
            f->vm->files()->add({});

        // A stopped preview must also have deleted its player. A preview still on must have a
        // player that is still playing.
        QCOMPARE(f->vm->preview()->isPlaying(), !stops);
        QCOMPARE(player.isNull(), stops);
        if (!stops)
            QVERIFY(player->playing);
    }

    // folderToChoose hands the run an export folder from the test platform. Starting the run
    // switches the preview off, and it stays off once the pass ends, with up to 60 seconds allowed
    // for that.
    void startingARunStopsThePreview()
    {
        auto f = makeFixture({m_first});
        QTemporaryDir exportDir;
        f->platform->folderToChoose = QUrl::fromLocalFile(exportDir.path());
        f->vm->preview()->toggle();
        f->vm->batch()->start();
        QVERIFY(f->vm->batch()->isRunning());
        QVERIFY(!f->vm->preview()->isPlaying());
        QSignalSpy ended(f->vm->batch(), &Batch::passEnded);
        QVERIFY(ended.wait(60000));
        QVERIFY(!f->vm->preview()->isPlaying());
    }

    // The real player accepts an existing file at once and reports the decoding failure later
    // through errorOccurred. The test is skipped if the backend stays silent for 10 seconds.
    void mediaPlayerReportsABrokenFile()
    {
        // The Qt Multimedia player reports a file it cannot decode later,
        // and usually several times.
        MediaPreviewPlayer player;
        QSignalSpy errors(&player, &PreviewPlayer::errorOccurred);
        QString error;
        QVERIFY(player.play(m_garbage, &error));
        if (!errors.wait(10000))
            QSKIP("this Qt Multimedia backend reports nothing for the file");
        // The first argument of the first emission is the error text, and it must not be empty.
        QVERIFY(!errors.first().first().toString().isEmpty());
        player.stop();
    }

    // The real player is used inside the test platform. However many errors the backend reports,
    // the controller must show the alert only once.
    void controllerWithTheMediaPlayerAlertsOnce()
    {
        // Only the player factory is replaced; settings and the other platform services still come
        // from TestPlatform.
        class MediaPlatform : public TestPlatform
        {
        public:
            using TestPlatform::TestPlatform;
            std::unique_ptr<PreviewPlayer> createPreviewPlayer() override { return std::make_unique<MediaPreviewPlayer>(); }
        };
        QTemporaryDir config;
        AppController vm(std::make_shared<MediaPlatform>(config.filePath(u"settings.ini"_s)), testService());
        vm.files()->add({m_garbage});
        QSignalSpy alert(&vm, &AppController::alertVisibleChanged);
        vm.preview()->toggle();
        QVERIFY(vm.preview()->isPlaying());
        if (!alert.wait(10000))
            QSKIP("this Qt Multimedia backend reports nothing for the file");
        // The player went with the first error; what it queued before is
        // handled by the time this call arrives.
        drainQueuedCalls(vm.preview());
        QCOMPARE(alert.count(), 1);
        QVERIFY(vm.alertMessage().startsWith(u"Cannot preview the audio: "_s));
        // Longer than the prefix means the backend's own text was appended after it.
        QVERIFY(vm.alertMessage().size() > u"Cannot preview the audio: "_s.size());
        QVERIFY(!vm.preview()->isPlaying());
        QVERIFY(!vm.preview()->hasPlayer());
    }

    // A file that does not exist is refused at once, with a reason written to error, instead of
    // failing later.
    void mediaPlayerRefusesAMissingFile()
    {
        MediaPreviewPlayer player;
        QString error;
        QVERIFY(!player.play(QUrl::fromLocalFile(m_dir.filePath(u"missing.wav"_s)), &error));
        QVERIFY(!error.isEmpty());
    }

    // The outcome depends on the machine. Playback must succeed exactly when the platform reports
    // a sound output, and stop is called either way.
    void desktopPlayerNeedsASoundOutput()
    {
        // Where the system has no sound output, the desktop's player says so
        // instead of "playing" in silence.
        DesktopPlatform platform;
        std::unique_ptr<PreviewPlayer> player = platform.createPreviewPlayer();
        QString error;
        const bool playing = player->play(m_first, &error);
        QCOMPARE(playing, DesktopPlatform::hasSoundOutput());
        if (!playing)
            QCOMPARE(error, u"No sound output device was found."_s);
        player->stop();
    }
};

// QTEST_MAIN creates the application object and its event loop, which the queued calls, the signal
// waits and the players all rely on.
QTEST_MAIN(TstPreview)
#include "tst_preview.moc"
