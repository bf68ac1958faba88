// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's job settings on their own: announced only when they change,
// stored in a real QSettings file and read back by the next start, locked
// while a run goes on; and the window size the application keeps.

#include "controller/appcontroller.h"
#include "controller/runsettings.h"
#include "common/testplatform.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Norvane;
using namespace Norvane::Test;
using namespace Qt::StringLiterals;

class TstRunSettings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_config;
    QString settingsPath() const { return m_config.filePath(u"settings.ini"_s); }
    RunSettings::SettingsOpener opener() const
    {
        return [path = settingsPath()] { return std::make_unique<QSettings>(path, QSettings::IniFormat); };
    }

private slots:
    void init() { QFile::remove(settingsPath()); }

    void defaultsWithoutStore()
    {
        RunSettings settings(opener());
        QCOMPARE(settings.value(), JobSettings());
        QVERIFY(!settings.isLocked());
    }

    void choicesSurviveARestart()
    {
        {
            RunSettings settings(opener());
            settings.setScene(SceneKind::custom);
            settings.setExportFormat(ExportFormat::wav24_48);
            settings.setClassicalAddSpace(false);
            settings.setSpeechEvenOutVoices(false);
            settings.setClassicalRoomType(ReverbRoomType::large);
            settings.setClassicalReverbAmount(ReverbAmount::small);
            settings.setCustomCompression(true);
            settings.setCustomTargetLufs(-23.0);
            settings.setAlbum(true);
        }
        RunSettings restored(opener());
        QVERIFY(restored.album());
        JobSettings expected;
        expected.scene = SceneKind::custom;
        expected.exportFormat = ExportFormat::wav24_48;
        expected.classicalAddSpace = false;
        expected.speechEvenOutVoices = false;
        expected.classicalRoomType = ReverbRoomType::large;
        expected.classicalReverbAmount = ReverbAmount::small;
        expected.custom = CustomOptions(true, -23.0);
        QCOMPARE(restored.value(), expected);
        // Stored by name, readable by a person.
        QCOMPARE(QSettings(settingsPath(), QSettings::IniFormat).value(RunSettings::sceneKey()).toString(), u"custom"_s);
    }

    void storedValuesThatNameNoCaseKeepTheDefault_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addRow("unknown scene") << RunSettings::sceneKey() << QVariant(u"opera"_s);
        QTest::addRow("scene by number") << RunSettings::sceneKey() << QVariant(1);
        QTest::addRow("unknown format") << RunSettings::exportFormatKey() << QVariant(u"ogg"_s);
        QTest::addRow("target not a number") << RunSettings::targetKey() << QVariant(u"loud"_s);
        QTest::addRow("target out of range") << RunSettings::targetKey() << QVariant(12.0);
    }
    void storedValuesThatNameNoCaseKeepTheDefault()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QSettings(settingsPath(), QSettings::IniFormat).setValue(key, value);
        RunSettings settings(opener());
        QCOMPARE(settings.value(), JobSettings());
    }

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
        QCOMPARE(settings.value(), JobSettings());
        QCOMPARE(scene.count(), 0);
        settings.setLocked(false);
        settings.setScene(SceneKind::classical);
        QCOMPARE(settings.scene(), SceneKind::classical);
    }

    void windowSizeIsKept()
    {
        auto platform = std::make_shared<TestPlatform>(settingsPath());
        {
            AppController app(platform, testService());
            QVERIFY(!app.windowSize().isValid());
            QSignalSpy changed(&app, &AppController::windowSizeChanged);
            app.setWindowSize(QSize(900, 600));
            app.setWindowSize(QSize(900, 600));
            app.setWindowSize(QSize()); // not a size: ignored
            QCOMPARE(changed.count(), 1);
        }
        AppController next(platform, testService());
        QCOMPARE(next.windowSize(), QSize(900, 600));
    }
};

QTEST_MAIN(TstRunSettings)
#include "tst_runsettings.moc"
