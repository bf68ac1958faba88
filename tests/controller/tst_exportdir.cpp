// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The export folder: chosen, stored in a real QSettings file, restored by the
// next controller, with the two log messages in the norvane.ui category, and
// checked before a run.

#include "controller/appcontroller.h"
#include "controller/exportfolder.h"
#include "controller/exportfolderstore.h"
#include "controller/fileurl.h"
#include "common/testplatform.h"

#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace Norvane;
using namespace Norvane::Test;
using namespace Qt::StringLiterals;

namespace {

// Collects the norvane.ui messages logged meanwhile, one line each.
class LogCapture
{
public:
    // Points the shared static at this capture's text and installs the handler, keeping the
    // handler it replaces.
    LogCapture()
    {
        s_lines = &m_text;
        m_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { finish(); }

    // Puts back the earlier handler only if this capture is still the active one, so a second call
    // or the destructor after finish does nothing more; returns what was collected.
    QString finish()
    {
        if (s_lines == &m_text) {
            qInstallMessageHandler(m_previous);
            s_lines = nullptr;
        }
        return m_text;
    }

private:
    // Keeps only norvane.ui messages while a capture is active; other messages are not passed on
    // to the earlier handler.
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        if (s_lines && context.category && QByteArrayView(context.category) == "norvane.ui")
            *s_lines += message + u'\n';
    }

    // Static because a message handler is a plain function; it allows one active capture at a
    // time.
    static inline QString *s_lines = nullptr;
    QtMessageHandler m_previous = nullptr;
    QString m_text;
};

// The settings key the folder is stored under, checked against the store's own key below.
const QString key = u"Norvane_ExportDirBookmark"_s;

} // namespace

class TstExportDir : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole test object; init deletes its settings file before each
    // test.
    QTemporaryDir m_config;
    QString settingsPath() const { return m_config.filePath(u"settings.ini"_s); }

    // Captures only what is logged while the controller is constructed, which is where a stored
    // folder is restored; the console text and platform are handed back only when asked for.
    std::unique_ptr<AppController> launch(QString *console = nullptr,
                                              std::shared_ptr<TestPlatform> *platformOut = nullptr)
    {
        auto platform = std::make_shared<TestPlatform>(settingsPath());
        if (platformOut)
            *platformOut = platform;
        LogCapture capture;
        auto vm = std::make_unique<AppController>(platform, testService());
        const QString text = capture.finish();
        if (console)
            *console = text;
        return vm;
    }

    // Opens the ini file afresh each time, so it sees only what has been written to disk.
    QVariant stored() const { return QSettings(settingsPath(), QSettings::IniFormat).value(key); }
    void store(const QVariant &value) const
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(key, value);
    }

private slots:
    // Runs before every test function, so each starts with no stored folder.
    void init() { QFile::remove(settingsPath()); }

    void firstLaunchHasNoFolderAndSaysNothing()
    {
        QString console;
        auto vm = launch(&console);
        QVERIFY(vm->exportFolder()->folder().isEmpty());
        QCOMPARE(console, QString());
        QVERIFY(!stored().isValid());
    }

    void chosenFolderIsRestoredByTheNextController()
    {
        QTemporaryDir folder;
        std::shared_ptr<TestPlatform> platform;
        {
            auto vm = launch(nullptr, &platform);
            QSignalSpy changed(vm->exportFolder(), &ExportFolder::folderChanged);
            platform->folderToChoose = QUrl::fromLocalFile(folder.path());
            vm->exportFolder()->choose();
            QCOMPARE(platform->folderDialogTitles, QStringList{L10n::t(QStringLiteral("Dialog_ExportFolder_Title"))});
            QCOMPARE(changed.count(), 1);
            QCOMPARE(vm->exportFolder()->folder(), FilePath(QFile::encodeName(folder.path())));
            QCOMPARE(vm->exportFolder()->path(), folder.path());
            // Flushed at once, before the controller goes.
            QCOMPARE(stored().typeId(), int(QMetaType::QByteArray));
            QCOMPARE(stored().toByteArray(), folder.path().toUtf8());
        }
        QString console;
        std::shared_ptr<TestPlatform> second;
        auto vm = launch(&console, &second);
        QCOMPARE(vm->exportFolder()->folder(), FilePath(QFile::encodeName(folder.path())));
        QCOMPARE(second->folderDialogs, 0);
        QCOMPARE(console, QString());
    }

    void cancelledDialogKeepsFolderAndStoredValue()
    {
        QTemporaryDir folder;
        std::shared_ptr<TestPlatform> platform;
        auto vm = launch(nullptr, &platform);
        platform->folderToChoose = QUrl::fromLocalFile(folder.path());
        vm->exportFolder()->choose();
        const QVariant before = stored();
        // With no folder to choose, the dialog counts as cancelled.
        platform->folderToChoose.reset();
        QSignalSpy changed(vm->exportFolder(), &ExportFolder::folderChanged);
        vm->exportFolder()->choose();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(vm->exportFolder()->folder(), FilePath(QFile::encodeName(folder.path())));
        QCOMPARE(stored(), before);
    }

    void folderThatCannotBeStoredIsUsedButNotRemembered()
    {
        QTemporaryDir folder;
        store(folder.path().toUtf8());
        std::shared_ptr<TestPlatform> platform;
        auto vm = launch(nullptr, &platform);
        // A folder that does not exist is used as chosen, but the store keeps the earlier value
        // and one line is logged.
        const QUrl gone = QUrl::fromLocalFile(folder.filePath(u"not-there"_s));
        platform->folderToChoose = gone;
        LogCapture capture;
        vm->exportFolder()->choose();
        const QString console = capture.finish();
        QVERIFY2(console.startsWith(u"Cannot remember the export folder: "_s), qPrintable(console));
        QCOMPARE(console.count(u'\n'), 1);
        QVERIFY(console.endsWith(u'\n'));
        QCOMPARE(vm->exportFolder()->folder(), FileUrl::toPath(gone));
        QCOMPARE(stored().toByteArray(), folder.path().toUtf8());
    }

    void unusableStoredValue_data()
    {
        // FILE and GONE are placeholders the test swaps for real paths; other values are stored as
        // they stand.
        QTest::addColumn<QByteArray>("value");
        QTest::addRow("a file, not a folder") << QByteArray("FILE");
        QTest::addRow("a folder that is gone") << QByteArray("GONE");
        QTest::addRow("a relative path") << QByteArray("relative/folder");
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("broken UTF-8") << QByteArray("/tmp/\xff\xfe");
        // The length 7 keeps the bytes after the NUL in the array.
        QTest::addRow("embedded NUL") << QByteArray("/tmp\0/x", 7);
    }

    void unusableStoredValue()
    {
        QFETCH(QByteArray, value);
        QTemporaryDir dir;
        if (value == "FILE") {
            value = dir.filePath(u"plain.txt"_s).toUtf8();
            QFile file(QString::fromUtf8(value));
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (value == "GONE") {
            value = dir.filePath(u"removed"_s).toUtf8();
        }
        store(value);

        QString console;
        auto vm = launch(&console);
        QVERIFY(vm->exportFolder()->folder().isEmpty());
        QVERIFY2(console.startsWith(u"Cannot restore the export folder: "_s), qPrintable(console));
        QCOMPARE(console.count(u'\n'), 1);
        QVERIFY(console.endsWith(u'\n'));
        // An unusable value is left in the store as it was.
        QCOMPARE(stored().toByteArray(), value);
    }

    void valueOfAnotherTypeCountsAsNone()
    {
        QTemporaryDir folder;
        // A QString rather than a QByteArray is ignored without a message.
        store(folder.path()); // a string, not a byte string
        QString console;
        auto vm = launch(&console);
        QVERIFY(vm->exportFolder()->folder().isEmpty());
        QCOMPARE(console, QString());
        QCOMPARE(stored().toString(), folder.path());
    }

    void staleValueIsRewritten_data()
    {
        QTest::addColumn<QString>("shape");
        QTest::addRow("through a symbolic link") << u"link"_s;
        QTest::addRow("with a dot-dot step") << u"dotdot"_s;
    }

    void staleValueIsRewritten()
    {
        QFETCH(QString, shape);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(u"real"_s));
        // canonicalFilePath also resolves links in the temporary folder's own path, giving the
        // form the store is expected to rewrite to.
        const QString real = QFileInfo(dir.filePath(u"real"_s)).canonicalFilePath();
        QString storedPath;
        if (shape == u"link") {
            storedPath = dir.filePath(u"link"_s);
            QVERIFY(QFile::link(real, storedPath));
        } else {
            // The dot-dot step leads back to the same folder.
            storedPath = real + u"/../real"_s;
        }
        store(storedPath.toUtf8());

        QString console;
        auto vm = launch(&console);
        QCOMPARE(vm->exportFolder()->folder(), FilePath(QFile::encodeName(real)));
        QCOMPARE(console, QString());
        QCOMPARE(stored().toByteArray(), real.toUtf8());
    }

    void folderWithoutWriteAccessIsNotRestored()
    {
        // Root can write despite the permissions, so the test would prove nothing.
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QTemporaryDir dir;
        const QString locked = dir.filePath(u"locked"_s);
        QVERIFY(QDir(dir.path()).mkdir(u"locked"_s));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        store(locked.toUtf8());
        QString console;
        auto vm = launch(&console);
        QVERIFY(vm->exportFolder()->folder().isEmpty());
        QCOMPARE(console, QString());
        // Write access is given back so the temporary folder can be removed.
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void realPlatformKeepsItInTheUsersConfiguration()
    {
        // The desktop store sits in the configuration directory, which test
        // mode moves to a scratch location.
        QStandardPaths::setTestModeEnabled(true);
        // Built without a settings path, the platform opens its settings through the base class.
        TestPlatform platform; // its settings store is the base class's own
        const std::unique_ptr<QSettings> settings = platform.openSettings();
        QVERIFY(settings->fileName().startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
        QStandardPaths::setTestModeEnabled(false);
    }

    void storedUnderTheKeyEarlierReleasesUsed()
    {
        // Users' folders chosen before the store got its present name.
        QCOMPARE(ExportFolderStore::settingsKey(), key);
    }

    // At Start the folder is checked; each problem is one line that names it.
    void problemSaysWhy_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("messageKey");
        QTest::addRow("usable") << u"usable"_s << QString();
        QTest::addRow("deleted") << u"deleted"_s << u"Error_ExportFolderMissing"_s;
        QTest::addRow("read-only") << u"readOnly"_s << u"Error_ExportFolderReadOnly"_s;
        QTest::addRow("a file") << u"file"_s << u"Error_ExportFolderMissing"_s;
    }
    void problemSaysWhy()
    {
        // Each row gives the folder's state at Start and the message key expected, or none when it
        // is usable.
        QFETCH(QString, state);
        QFETCH(QString, messageKey);
        if (state == u"readOnly" && geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QTemporaryDir dir;
        QString folder = dir.filePath(u"out"_s);
        QVERIFY(QDir(dir.path()).mkdir(u"out"_s));
        auto platform = std::make_shared<TestPlatform>(settingsPath());
        platform->folderToChoose = QUrl::fromLocalFile(folder);
        ExportFolder exportFolder(platform);
        QSignalSpy changed(&exportFolder, &ExportFolder::folderChanged);
        exportFolder.choose();
        // Choosing the same folder again emits no folderChanged, so the count stays 1.
        exportFolder.choose(); // the same folder again: no change
        QCOMPARE(changed.count(), 1);
        if (state == u"deleted") {
            QVERIFY(QDir(folder).removeRecursively());
        } else if (state == u"readOnly") {
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        } else if (state == u"file") {
            QVERIFY(QDir(folder).removeRecursively());
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // A problem is the localised message followed by the folder's path; a plain file at that
        // path reads as missing.
        QCOMPARE(exportFolder.problem(), messageKey.isEmpty() ? QString() : L10n::t(messageKey) + folder);
        // Write access is given back so the temporary folder can be removed.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
};

QTEST_MAIN(TstExportDir)
#include "tst_exportdir.moc"
