// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's job settings on their own: announced only when they change,
// stored in a real QSettings file and read back by the next start, locked
// while a run goes on; and the window size the application keeps.

#include "controller/appcontroller.h"
#include "controller/runsettings.h"
#include "controller/vocabularyqml.h"
#include "model/l10n.h"
#include "common/testplatform.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Norvane;
using namespace Norvane::Test;
using namespace Qt::StringLiterals;

// Each test builds RunSettings on the INI file in m_config. init deletes that file before every
// test function and data row, so each one starts from an empty store.
class TstRunSettings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_config;
    // Always the same file inside m_config. QSettings creates it on the first write.
    QString settingsPath() const { return m_config.filePath(u"settings.ini"_s); }
    // Returns a factory rather than a QSettings object. Each call opens a new QSettings on the INI
    // file and hands ownership to RunSettings, and the path is copied into the lambda.
    RunSettings::SettingsOpener opener() const
    {
        return [path = settingsPath()] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    }

private slots:
    // Runs before every test function and again before each data row, so values stored by one row
    // never reach the next.
    void init() { QFile::remove(settingsPath()); }

    // With no stored file, every choice is the default JobSettings and the settings start
    // unlocked.
    void defaultsWithoutStore()
    {
        RunSettings settings(opener());
        QCOMPARE(settings.value(), JobSettings());
        QVERIFY(!settings.isLocked());
    }

    // The inner scope destroys the first RunSettings before the second opens the same file, much
    // as an application restart would.
    void choicesSurviveARestart()
    {
        {
            RunSettings settings(opener());
            settings.setScene(SceneKind::custom);
            settings.setExportFormat(ExportFormat::wav24_48);
            settings.setClassicalAddSpace(false);
            settings.setSpeechEvenOutVoices(false);
            settings.setSpeechReduceNoise(false);
            settings.setClassicalRoomType(ReverbRoomType::large);
            settings.setClassicalReverbAmount(ReverbAmount::small);
            settings.setCustomCompression(true);
            settings.setCustomDelivery(u"apple"_s);
            settings.setSpeechDelivery(u"aes-speech"_s);
            settings.setAlbum(true);
        }
        RunSettings restored(opener());
        QVERIFY(restored.album());
        QCOMPARE(restored.speechDelivery(), u"aes-speech"_s);
        QCOMPARE(restored.customDelivery(), u"apple"_s);
        JobSettings expected;
        expected.scene = SceneKind::custom;
        expected.exportFormat = ExportFormat::wav24_48;
        expected.classicalAddSpace = false;
        expected.speechEvenOutVoices = false;
        expected.speechReduceNoise = false;
        expected.classicalRoomType = ReverbRoomType::large;
        expected.classicalReverbAmount = ReverbAmount::small;
        // Compression on at -16 LUFS: -16 is the loudness of the apple target chosen for the
        // custom scene, as targetsOffered lists it.
        expected.custom = CustomOptions(true, -16.0);
        // The scene is custom, so the value takes the custom delivery. The speech delivery is
        // still stored and read back separately.
        expected.delivery = u"apple"_s;
        QCOMPARE(restored.value(), expected);
        // Stored by name, readable by a person.
        QCOMPARE(QSettings(settingsPath(), QSettings::IniFormat).value(RunSettings::sceneKey()).toString(), u"custom"_s);
    }

    // Each row writes a single bad value: a name with no case, a number where a name belongs, a
    // target that is not a number, out of range or not among the offered ones, or a delivery the
    // list does not offer.
    void storedValuesThatNameNoCaseKeepTheDefault_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addRow("unknown scene") << RunSettings::sceneKey() << QVariant(u"opera"_s);
        QTest::addRow("scene by number") << RunSettings::sceneKey() << QVariant(1);
        QTest::addRow("unknown format") << RunSettings::exportFormatKey() << QVariant(u"ogg"_s);
        QTest::addRow("target not a number") << RunSettings::targetKey() << QVariant(u"loud"_s);
        QTest::addRow("target out of range") << RunSettings::targetKey() << QVariant(12.0);
        QTest::addRow("target between the offered ones") << RunSettings::targetKey() << QVariant(-18.5);
        QTest::addRow("unknown custom delivery") << RunSettings::customDeliveryKey() << QVariant(u"radio-x"_s);
        QTest::addRow("a scene's own row as custom delivery") << RunSettings::customDeliveryKey()
                                                                << QVariant(u"classical"_s);
        QTest::addRow("delivery the speech scene does not offer") << RunSettings::speechDeliveryKey()
                                                                    << QVariant(u"atsc-a85"_s);
    }
    // The QSettings block closes before RunSettings reads the file. The bad key must fall back to
    // its default while the valid format and compression still load, and both deliveries stay
    // empty.
    void storedValuesThatNameNoCaseKeepTheDefault()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        {
            QSettings stored(settingsPath(), QSettings::IniFormat);
            stored.setValue(key, value);
            // What else was chosen stays chosen.
            stored.setValue(RunSettings::exportFormatKey(), u"mp3_192"_s);
            stored.setValue(RunSettings::compressionKey(), true);
        }
        RunSettings settings(opener());
        JobSettings expected;
        expected.exportFormat = ExportFormat::mp3_192;
        expected.custom.enableCompression = true;
        QCOMPARE(settings.value(), expected);
        QCOMPARE(settings.speechDelivery(), QString());
        QCOMPARE(settings.customDelivery(), QString());
    }

    // The custom target was stored as a loudness before the targets had
    // names; each of the three loudnesses the window offered names the
    // target of that loudness. A stored name wins over the old loudness.
    void oldCustomTargetsMapToNamedTargets_data()
    {
        // -20 maps to the unnamed entry, which the custom list places at -20. -23 stored as text
        // is read like the number. A stored name sets the loudness by itself: atsc-a85 gives -24
        // whatever the old value. An empty stored name means the window's own target at -20.
        QTest::addColumn<QVariant>("oldTarget");
        QTest::addColumn<QVariant>("storedName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("lufs");
        QTest::addRow("-14") << QVariant(-14.0) << QVariant() << u"spotify"_s << -14.0;
        QTest::addRow("-20") << QVariant(-20.0) << QVariant() << QString() << -20.0;
        QTest::addRow("-23") << QVariant(-23.0) << QVariant() << u"ebu-r128"_s << -23.0;
        QTest::addRow("-23 as text") << QVariant(u"-23"_s) << QVariant() << u"ebu-r128"_s << -23.0;
        QTest::addRow("name over loudness") << QVariant(-14.0) << QVariant(u"atsc-a85"_s) << u"atsc-a85"_s << -24.0;
        QTest::addRow("stored own target") << QVariant(-23.0) << QVariant(QString()) << QString() << -20.0;
    }
    void oldCustomTargetsMapToNamedTargets()
    {
        QFETCH(QVariant, oldTarget);
        QFETCH(QVariant, storedName);
        QFETCH(QString, name);
        QFETCH(double, lufs);
        {
            QSettings stored(settingsPath(), QSettings::IniFormat);
            stored.setValue(RunSettings::sceneKey(), u"custom"_s);
            stored.setValue(RunSettings::targetKey(), oldTarget);
            // An invalid QVariant means no name is written at all. QVariant(QString()) is valid,
            // so the stored own target row does write an empty name.
            if (storedName.isValid())
                stored.setValue(RunSettings::customDeliveryKey(), storedName);
        }
        RunSettings settings(opener());
        QCOMPARE(settings.customDelivery(), name);
        QCOMPARE(settings.customTargetLufs(), lufs);
        QCOMPARE(settings.value().delivery, name);
        QCOMPARE(settings.value().targetLufs(), lufs);
    }

    // The run takes the target chosen for its scene: its loudness, ceiling
    // and tolerance; the classical scene has its own.
    void runTakesTheTargetOfItsScene_data()
    {
        // Speech takes its apple delivery: -16 LUFS, ceiling -1, tolerance 1. Custom takes
        // atsc-a85: -24, -2 and 2. Classical has no delivery name and uses -20, -1 and 0.5.
        QTest::addColumn<SceneKind>("scene");
        QTest::addColumn<QString>("delivery");
        QTest::addColumn<double>("lufs");
        QTest::addColumn<double>("ceiling");
        QTest::addColumn<double>("tolerance");
        QTest::addRow("speech") << SceneKind::speech << u"apple"_s << -16.0 << -1.0 << 1.0;
        QTest::addRow("custom") << SceneKind::custom << u"atsc-a85"_s << -24.0 << -2.0 << 2.0;
        QTest::addRow("classical") << SceneKind::classical << QString() << -20.0 << -1.0 << 0.5;
    }
    // Both deliveries are set before the scene is chosen, so the test shows the scene alone
    // decides which of them the run takes.
    void runTakesTheTargetOfItsScene()
    {
        QFETCH(SceneKind, scene);
        QFETCH(QString, delivery);
        QFETCH(double, lufs);
        QFETCH(double, ceiling);
        QFETCH(double, tolerance);
        RunSettings settings(opener());
        settings.setSpeechDelivery(u"apple"_s);
        QSignalSpy target(&settings, &RunSettings::customTargetLufsChanged);
        settings.setCustomDelivery(u"atsc-a85"_s);
        // Choosing atsc-a85 moves the custom loudness, so customTargetLufsChanged fires exactly
        // once.
        QCOMPARE(target.count(), 1);
        QCOMPARE(settings.customTargetLufs(), -24.0);
        settings.setScene(scene);
        const JobSettings value = settings.value();
        QCOMPARE(value.delivery, delivery);
        QCOMPARE(value.targetLufs(), lufs);
        QCOMPARE(value.truePeakCeiling(), ceiling);
        QCOMPARE(value.toleranceLu(), tolerance);
    }

    // The speech list opens with the unnamed entry at -14. The custom list runs from -14 down to
    // -27, with the unnamed entry at -20 and two targets sharing -23.
    void targetsOffered_data()
    {
        QTest::addColumn<bool>("speech");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<double>>("lufs");
        QTest::addRow("speech") << true << QStringList{QString(), u"apple"_s, u"aes-speech"_s}
                                << QList<double>{-14.0, -16.0, -18.0};
        QTest::addRow("custom") << false
                                << QStringList{u"spotify"_s, u"apple"_s, u"aes-speech"_s, QString(), u"ebu-r128"_s,
                                               u"ebu-r128-s1"_s, u"atsc-a85"_s, u"netflix"_s}
                                << QList<double>{-14.0, -16.0, -18.0, -20.0, -23.0, -23.0, -24.0, -27.0};
    }
    void targetsOffered()
    {
        QFETCH(bool, speech);
        QFETCH(QStringList, names);
        QFETCH(QList<double>, lufs);
        const QList<DeliveryTarget> targets = speech ? RunSettings::speechTargets() : RunSettings::customTargets();
        QStringList gotNames;
        QList<double> gotLufs;
        for (const DeliveryTarget &target : targets) {
            gotNames << target.name;
            gotLufs << target.targetLufs;
        }
        QCOMPARE(gotNames, names);
        QCOMPARE(gotLufs, lufs);
        // A name the list does not offer is refused.
        RunSettings settings(opener());
        // The speech list does not offer ebu-r128, a scene name is not a custom target, and -21 is
        // not an offered loudness. Each setter is refused and the value stays the default.
        settings.setSpeechDelivery(u"ebu-r128"_s);
        settings.setCustomDelivery(u"speech"_s);
        settings.setCustomTargetLufs(-21.0);
        QCOMPARE(settings.value(), JobSettings());
    }

    // The window lists each target by name and figure, in the language
    // chosen.
    void targetLabels_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("speech");
        QTest::addColumn<QString>("atsc");
        QTest::addColumn<QString>("netflix");
        QTest::addRow("English") << u"en-US"_s
                                 << QStringList{u"Standard · -14 LUFS"_s, u"Apple Podcasts · -16 LUFS"_s,
                                                u"AES streaming speech · -18 LUFS"_s}
                                 << u"ATSC A/85 (US broadcast) · -24 LUFS"_s
                                 << u"Netflix · -27 LKFS dialogue-gated"_s;
        QTest::addRow("Chinese") << u"zh-CN"_s
                                 << QStringList{u"标准 · -14 LUFS"_s, u"Apple 播客 · -16 LUFS"_s,
                                                u"AES 流媒体语音 · -18 LUFS"_s}
                                 << u"ATSC A/85（美国广播） · -24 LUFS"_s
                                 << u"Netflix · -27 LKFS 对白门限"_s;
    }
    void targetLabels()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, speech);
        QFETCH(QString, atsc);
        QFETCH(QString, netflix);
        // selectLanguage changes state shared by the whole process, so the test switches back to
        // en-US at its end for the tests that follow.
        L10n::selectLanguage({language});
        VocabularyQml vocabulary;
        QStringList labels;
        for (const QVariant &entry : vocabulary.speechTargets()) {
            const QVariantMap item = entry.toMap();
            labels << item.value(u"label"_s).toString();
            QCOMPARE(item.value(u"title"_s).toString() + u" · "_s + item.value(u"figure"_s).toString(), labels.last());
        }
        QCOMPARE(labels, speech);
        const QVariantList custom = vocabulary.customTargets();
        // In the custom list the second-to-last entry is atsc-a85, matching the order that
        // targetsOffered checks.
        QCOMPARE(custom.at(custom.size() - 2).toMap().value(u"label"_s).toString(), atsc);
        QCOMPARE(custom.at(custom.size() - 2).toMap().value(u"value"_s).toString(), u"atsc-a85"_s);
        // The quietest, judged on the dialogue, says so in its figure.
        QCOMPARE(custom.last().toMap().value(u"label"_s).toString(), netflix);
        QCOMPARE(custom.last().toMap().value(u"value"_s).toString(), u"netflix"_s);
        L10n::selectLanguage({u"en-US"_s});
    }

    // Setting the values the settings already have, speech and keepOriginal, emits nothing and
    // writes nothing, so the file holds no scene key. Two identical real changes emit a single
    // sceneChanged.
    void onlyChangesAreAnnouncedAndStored()
    {
        RunSettings settings(opener());
        QSignalSpy scene(&settings, &RunSettings::sceneChanged);
        QSignalSpy format(&settings, &RunSettings::exportFormatChanged);
        settings.setScene(SceneKind::speech);
        settings.setExportFormat(ExportFormat::keepOriginal);
        QCOMPARE(scene.count() + format.count(), 0);
        QVERIFY(!QSettings(settingsPath(), QSettings::IniFormat).contains(RunSettings::sceneKey()));
        settings.setScene(SceneKind::classical);
        settings.setScene(SceneKind::classical);
        QCOMPARE(scene.count(), 1);
    }

    // While locked, every setter is ignored and announces nothing. Locking twice emits
    // lockedChanged once, and unlocking makes the setters work again.
    void lockedSettingsDoNotChange()
    {
        RunSettings settings(opener());
        QSignalSpy locked(&settings, &RunSettings::lockedChanged);
        QSignalSpy scene(&settings, &RunSettings::sceneChanged);
        settings.setLocked(true);
        settings.setLocked(true);
        QCOMPARE(locked.count(), 1);
        settings.setScene(SceneKind::classical);
        settings.setCustomCompression(true);
        settings.setSpeechEvenOutVoices(false);
        // This spy is attached after the lock, so the zero count covers only the attempt made
        // while locked.
        QSignalSpy reduceNoise(&settings, &RunSettings::speechReduceNoiseChanged);
        settings.setSpeechReduceNoise(false);
        QCOMPARE(reduceNoise.count(), 0);
        settings.setSpeechDelivery(u"apple"_s);
        settings.setCustomDelivery(u"atsc-a85"_s);
        settings.setCustomTargetLufs(-14.0);
        QCOMPARE(settings.value(), JobSettings());
        QCOMPARE(settings.speechDelivery(), QString());
        QCOMPARE(settings.customDelivery(), QString());
        QCOMPARE(scene.count(), 0);
        settings.setLocked(false);
        settings.setScene(SceneKind::classical);
        QCOMPARE(settings.scene(), SceneKind::classical);
    }

    void windowSizeIsKept()
    {
        // Both controllers share the platform and its settings file. The second one reads what the
        // first stored before it was destroyed.
        auto platform = std::make_shared<TestPlatform>(settingsPath());
        {
            AppController app(platform, testService());
            // Nothing has been stored yet, so the size is invalid rather than some default size.
            QVERIFY(!app.windowSize().isValid());
            QSignalSpy changed(&app, &AppController::windowSizeChanged);
            app.setWindowSize(QSize(900, 600));
            app.setWindowSize(QSize(900, 600));
            app.setWindowSize(QSize()); // not a size: ignored
            // Only the first 900×600 counts. The repeat and the invalid size change nothing.
            QCOMPARE(changed.count(), 1);
        }
        AppController next(platform, testService());
        QCOMPARE(next.windowSize(), QSize(900, 600));
    }
};

// QTEST_MAIN creates the application object and runs each private slot in order, calling init
// before each one.
QTEST_MAIN(TstRunSettings)
#include "tst_runsettings.moc"
