// Preview of the first entry: the controller's side with a small test player
// (no sound card headless), and the Qt Multimedia player on a broken file.

#include "controller/filelistmodel.h"
#include "controller/loudnessviewmodel.h"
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

class TstPreview : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QUrl m_first;
    QUrl m_second;
    QUrl m_garbage;

    struct Fixture
    {
        QTemporaryDir config;
        std::shared_ptr<TestPlatform> platform;
        std::unique_ptr<LoudnessViewModel> vm;
    };

    std::unique_ptr<Fixture> makeFixture(const QList<QUrl> &files)
    {
        auto f = std::make_unique<Fixture>();
        f->platform = std::make_shared<TestPlatform>(f->config.filePath(u"settings.ini"_s));
        f->vm = std::make_unique<LoudnessViewModel>(f->platform, nullptr);
        f->vm->addFiles(files);
        return f;
    }

private slots:
    void initTestCase()
    {
        m_first = QUrl::fromLocalFile(m_dir.filePath(u"first.wav"_s));
        m_second = QUrl::fromLocalFile(m_dir.filePath(u"second.wav"_s));
        m_garbage = QUrl::fromLocalFile(m_dir.filePath(u"garbage.wav"_s));
        QVERIFY(makeTone(m_first.toLocalFile(), 1));
        QVERIFY(makeTone(m_second.toLocalFile(), 1));
        QVERIFY(makeGarbage(m_garbage.toLocalFile()));
    }

    void emptyListDoesNothing()
    {
        auto f = makeFixture({});
        QSignalSpy previewing(f->vm.get(), &LoudnessViewModel::isPreviewingChanged);
        QSignalSpy alert(f->vm.get(), &LoudnessViewModel::showErrorChanged);
        f->vm->togglePreview();
        QVERIFY(f->platform->players.isEmpty());
        QVERIFY(!f->vm->isPreviewing());
        QCOMPARE(previewing.count(), 0);
        QCOMPARE(alert.count(), 0);
    }

    void toggleStartsAndStops()
    {
        auto f = makeFixture({m_first, m_second});
        f->vm->togglePreview();
        QVERIFY(f->vm->isPreviewing());
        QVERIFY(f->vm->hasPreviewPlayer());
        QPointer<TestPlayer> player = f->platform->lastPlayer();
        QCOMPARE(player->played, QList<QUrl>({m_first}));
        QVERIFY(player->playing);

        f->vm->togglePreview();
        QVERIFY(!f->vm->isPreviewing());
        QVERIFY(!f->vm->hasPreviewPlayer());
        QVERIFY(player.isNull()); // released

        // Played to its end, the preview still counts as on until toggled.
        f->vm->togglePreview();
        f->platform->lastPlayer()->playing = false;
        QVERIFY(f->vm->isPreviewing());
        f->vm->togglePreview();
        f->vm->togglePreview();
        QCOMPARE(f->platform->players.size(), 3);
        QCOMPARE(f->platform->lastPlayer()->played, QList<QUrl>({m_first}));
    }

    void playerThatCannotOpenRaisesTheAlert()
    {
        auto f = makeFixture({m_garbage});
        f->platform->refuseWith = u"No such file or directory"_s;
        QSignalSpy alert(f->vm.get(), &LoudnessViewModel::showErrorChanged);
        QSignalSpy previewing(f->vm.get(), &LoudnessViewModel::isPreviewingChanged);
        f->vm->togglePreview();
        QCOMPARE(alert.count(), 1);
        QVERIFY(f->vm->showError());
        QCOMPARE(f->vm->errorMessage(), u"Cannot preview the audio: No such file or directory"_s);
        QVERIFY(!f->vm->isPreviewing());
        QVERIFY(!f->vm->hasPreviewPlayer());
        QVERIFY(f->platform->lastPlayer().isNull());
    }

    void noSoundOutputRaisesTheAlert()
    {
        auto f = makeFixture({m_first});
        f->platform->simulateNoSoundOutput();
        QSignalSpy alert(f->vm.get(), &LoudnessViewModel::showErrorChanged);
        f->vm->togglePreview();
        QCOMPARE(alert.count(), 1);
        QCOMPARE(f->vm->errorMessage(), u"Cannot preview the audio: No sound output device was found."_s);
        QVERIFY(!f->vm->isPreviewing());
        QVERIFY(!f->vm->hasPreviewPlayer());
    }

    void asynchronousErrorsRaiseTheAlertOnce()
    {
        auto f = makeFixture({m_garbage});
        f->vm->togglePreview();
        QVERIFY(f->vm->isPreviewing());
        QSignalSpy alert(f->vm.get(), &LoudnessViewModel::showErrorChanged);
        QSignalSpy message(f->vm.get(), &LoudnessViewModel::errorMessageChanged);

        QPointer<TestPlayer> player = f->platform->lastPlayer();
        player->failLater(u"Could not determine type of stream."_s, 3);
        QTRY_VERIFY(!f->vm->isPreviewing());
        QTest::qWait(20); // let the repeats arrive
        QCOMPARE(alert.count(), 1);
        QCOMPARE(message.count(), 1);
        QCOMPARE(f->vm->errorMessage(), u"Cannot preview the audio: Could not determine type of stream."_s);
        QVERIFY(!f->vm->hasPreviewPlayer());
        QVERIFY(player.isNull());
    }

    void errorOfAStoppedPreviewIsIgnored()
    {
        auto f = makeFixture({m_first});
        f->vm->togglePreview();
        TestPlayer *first = f->platform->lastPlayer();
        QSignalSpy alert(f->vm.get(), &LoudnessViewModel::showErrorChanged);
        first->failLater(u"late"_s, 1); // queued behind the restart below
        f->vm->togglePreview();
        f->vm->togglePreview();
        QTest::qWait(20);
        QCOMPARE(alert.count(), 0);
        QVERIFY(f->vm->isPreviewing());
    }

    void listChangesStopThePreview_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("stops");
        QTest::addRow("remove the second entry") << u"removeSecond"_s << false;
        QTest::addRow("remove the first entry") << u"removeFirst"_s << true;
        QTest::addRow("clear the list") << u"clear"_s << true;
        QTest::addRow("add files") << u"add"_s << true;
        QTest::addRow("add nothing") << u"addNothing"_s << true;
    }

    void listChangesStopThePreview()
    {
        QFETCH(QString, change);
        QFETCH(bool, stops);
        auto f = makeFixture({m_first, m_second});
        f->vm->togglePreview();
        QPointer<TestPlayer> player = f->platform->lastPlayer();

        if (change == u"removeSecond")
            f->vm->removeFile(f->vm->fileItems()->at(1));
        else if (change == u"removeFirst")
            f->vm->removeFile(f->vm->fileItems()->at(0));
        else if (change == u"clear")
            f->vm->clearAll();
        else if (change == u"add")
            f->vm->addFiles({m_garbage});
        else
            f->vm->addFiles({});

        QCOMPARE(f->vm->isPreviewing(), !stops);
        QCOMPARE(player.isNull(), stops);
        if (!stops)
            QVERIFY(player->playing);
    }

    void startingARunStopsThePreview()
    {
        auto f = makeFixture({m_first});
        QTemporaryDir exportDir;
        f->platform->folderToChoose = QUrl::fromLocalFile(exportDir.path());
        f->vm->togglePreview();
        f->vm->startOrStop();
        QVERIFY(f->vm->isProcessing());
        QVERIFY(!f->vm->isPreviewing());
        QSignalSpy ended(f->vm.get(), &LoudnessViewModel::batchPassEnded);
        QVERIFY(ended.wait(60000));
        QVERIFY(!f->vm->isPreviewing());
    }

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
        QVERIFY(!errors.first().first().toString().isEmpty());
        player.stop();
    }

    void controllerWithTheMediaPlayerAlertsOnce()
    {
        class MediaPlatform : public TestPlatform
        {
        public:
            using TestPlatform::TestPlatform;
            std::unique_ptr<PreviewPlayer> createPreviewPlayer() override { return std::make_unique<MediaPreviewPlayer>(); }
        };
        QTemporaryDir config;
        LoudnessViewModel vm(std::make_shared<MediaPlatform>(config.filePath(u"settings.ini"_s)), nullptr);
        vm.addFiles({m_garbage});
        QSignalSpy alert(&vm, &LoudnessViewModel::showErrorChanged);
        vm.togglePreview();
        QVERIFY(vm.isPreviewing());
        if (!alert.wait(10000))
            QSKIP("this Qt Multimedia backend reports nothing for the file");
        QTest::qWait(300);
        QCOMPARE(alert.count(), 1);
        QVERIFY(vm.errorMessage().startsWith(u"Cannot preview the audio: "_s));
        QVERIFY(vm.errorMessage().size() > u"Cannot preview the audio: "_s.size());
        QVERIFY(!vm.isPreviewing());
        QVERIFY(!vm.hasPreviewPlayer());
    }

    void mediaPlayerRefusesAMissingFile()
    {
        MediaPreviewPlayer player;
        QString error;
        QVERIFY(!player.play(QUrl::fromLocalFile(m_dir.filePath(u"missing.wav"_s)), &error));
        QVERIFY(!error.isEmpty());
    }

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

QTEST_MAIN(TstPreview)
#include "tst_preview.moc"
