// The export folder: chosen, stored in a real QSettings file, restored by the
// next controller, with the two console messages on standard output.

#include "controller/exportdirstore.h"
#include "controller/appcontroller.h"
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

// Collects what is written to file descriptor 1 meanwhile.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        m_file.open();
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StdoutCapture() { finish(); }

    QString finish()
    {
        if (m_saved >= 0) {
            std::fflush(stdout);
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
            m_saved = -1;
            m_file.seek(0);
            m_text = QString::fromUtf8(m_file.readAll());
        }
        return m_text;
    }

private:
    QTemporaryFile m_file;
    int m_saved = -1;
    QString m_text;
};

const QString key = u"Norvane_ExportDirBookmark"_s;

} // namespace

class TstExportDir : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_config;
    QString settingsPath() const { return m_config.filePath(u"settings.ini"_s); }

    std::unique_ptr<AppController> launch(QString *console = nullptr,
                                              std::shared_ptr<TestPlatform> *platformOut = nullptr)
    {
        auto platform = std::make_shared<TestPlatform>(settingsPath());
        if (platformOut)
            *platformOut = platform;
        StdoutCapture capture;
        auto vm = std::make_unique<AppController>(platform, testService());
        const QString text = capture.finish();
        if (console)
            *console = text;
        return vm;
    }

    QVariant stored() const { return QSettings(settingsPath(), QSettings::IniFormat).value(key); }
    void store(const QVariant &value) const
    {
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue(key, value);
    }

private slots:
    void init() { QFile::remove(settingsPath()); }

    void firstLaunchHasNoFolderAndSaysNothing()
    {
        QString console;
        auto vm = launch(&console);
        QVERIFY(vm->exportFolder()->url().isEmpty());
        QCOMPARE(console, QString());
        QVERIFY(!stored().isValid());
    }

    void chosenFolderIsRestoredByTheNextController()
    {
        QTemporaryDir folder;
        std::shared_ptr<TestPlatform> platform;
        {
            auto vm = launch(nullptr, &platform);
            QSignalSpy changed(vm->exportFolder(), &ExportFolder::urlChanged);
            platform->folderToChoose = QUrl::fromLocalFile(folder.path());
            vm->exportFolder()->choose();
            QCOMPARE(platform->folderDialogTitles, QStringList{L10n::t(QStringLiteral("Dialog_ExportFolder_Title"))});
            QCOMPARE(changed.count(), 1);
            QCOMPARE(vm->exportFolder()->url(), QUrl::fromLocalFile(folder.path()));
            QCOMPARE(vm->exportFolder()->path(), folder.path());
            // Flushed at once, before the controller goes.
            QCOMPARE(stored().typeId(), int(QMetaType::QByteArray));
            QCOMPARE(stored().toByteArray(), folder.path().toUtf8());
        }
        QString console;
        std::shared_ptr<TestPlatform> second;
        auto vm = launch(&console, &second);
        QCOMPARE(vm->exportFolder()->url(), QUrl::fromLocalFile(folder.path()));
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
        platform->folderToChoose.reset();
        QSignalSpy changed(vm->exportFolder(), &ExportFolder::urlChanged);
        vm->exportFolder()->choose();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(vm->exportFolder()->url(), QUrl::fromLocalFile(folder.path()));
        QCOMPARE(stored(), before);
    }

    void folderThatCannotBeStoredIsUsedButNotRemembered()
    {
        QTemporaryDir folder;
        store(folder.path().toUtf8());
        std::shared_ptr<TestPlatform> platform;
        auto vm = launch(nullptr, &platform);
        const QUrl gone = QUrl::fromLocalFile(folder.filePath(u"not-there"_s));
        platform->folderToChoose = gone;
        StdoutCapture capture;
        vm->exportFolder()->choose();
        const QString console = capture.finish();
        QVERIFY2(console.startsWith(u"Failed to save exportDir bookmark: "_s), qPrintable(console));
        QCOMPARE(console.count(u'\n'), 1);
        QVERIFY(console.endsWith(u'\n'));
        QCOMPARE(vm->exportFolder()->url(), gone);
        QCOMPARE(stored().toByteArray(), folder.path().toUtf8());
    }

    void unusableStoredValue_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addRow("a file, not a folder") << QByteArray("FILE");
        QTest::addRow("a folder that is gone") << QByteArray("GONE");
        QTest::addRow("a relative path") << QByteArray("relative/folder");
        QTest::addRow("empty") << QByteArray();
        QTest::addRow("broken UTF-8") << QByteArray("/tmp/\xff\xfe");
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
        QVERIFY(vm->exportFolder()->url().isEmpty());
        QVERIFY2(console.startsWith(u"Failed to restore exportDir bookmark: "_s), qPrintable(console));
        QCOMPARE(console.count(u'\n'), 1);
        QVERIFY(console.endsWith(u'\n'));
        QCOMPARE(stored().toByteArray(), value);
    }

    void valueOfAnotherTypeCountsAsNone()
    {
        QTemporaryDir folder;
        store(folder.path()); // a string, not a byte string
        QString console;
        auto vm = launch(&console);
        QVERIFY(vm->exportFolder()->url().isEmpty());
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
        const QString real = QFileInfo(dir.filePath(u"real"_s)).canonicalFilePath();
        QString storedPath;
        if (shape == u"link") {
            storedPath = dir.filePath(u"link"_s);
            QVERIFY(QFile::link(real, storedPath));
        } else {
            storedPath = real + u"/../real"_s;
        }
        store(storedPath.toUtf8());

        QString console;
        auto vm = launch(&console);
        QCOMPARE(vm->exportFolder()->url(), QUrl::fromLocalFile(real));
        QCOMPARE(console, QString());
        QCOMPARE(stored().toByteArray(), real.toUtf8());
    }

    void folderWithoutWriteAccessIsNotRestored()
    {
        if (geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QTemporaryDir dir;
        const QString locked = dir.filePath(u"locked"_s);
        QVERIFY(QDir(dir.path()).mkdir(u"locked"_s));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        store(locked.toUtf8());
        QString console;
        auto vm = launch(&console);
        QVERIFY(vm->exportFolder()->url().isEmpty());
        QCOMPARE(console, QString());
        QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    void realPlatformKeepsItInTheUsersConfiguration()
    {
        // The desktop store sits in the configuration directory, which test
        // mode moves to a scratch location.
        QStandardPaths::setTestModeEnabled(true);
        TestPlatform platform; // its settings store is the base class's own
        const std::unique_ptr<QSettings> settings = platform.openSettings();
        QVERIFY(settings->fileName().startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
        QStandardPaths::setTestModeEnabled(false);
    }

    void defaultFactoryReachesControllersMadeWithoutPlatform()
    {
        QTemporaryDir folder;
        store(folder.path().toUtf8());
        auto platform = std::make_shared<TestPlatform>(settingsPath());
        Platform::setDefaultFactory([platform] { return platform; });
        {
            AppController vm(nullptr, testService());
            QCOMPARE(&vm.platform(), platform.get());
            QCOMPARE(vm.exportFolder()->url(), QUrl::fromLocalFile(folder.path()));
        }
        Platform::setDefaultFactory({});
        QVERIFY(Platform::createDefault() != platform);
    }
};

QTEST_MAIN(TstExportDir)
#include "tst_exportdir.moc"
