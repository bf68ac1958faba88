// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window program's command line: parsing, the files to list at start,
// and the program itself answering --help and --version without a display,
// refusing unknown options and starting with the files it was given.

#include "ui/apparguments.h"
#include "common/testmedia.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace Norvane;

// Parser cases run in this process, while the help, version, refusal and start cases launch the
// built program as a child. m_dir is the temporary folder that existingFiles and startsWithFiles
// write into, and its path is the marker processesUsingTheFolder searches for.
class TestAppCommandLine : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // AppArguments::parse and its files list work on byte arrays, as the program receives its
    // arguments, so each text is turned into UTF-8 bytes in the same order; an empty list gives an
    // empty list.
    static QList<QByteArray> utf8(const QStringList &texts)
    {
        QList<QByteArray> bytes;
        for (const QString &text : texts)
            bytes += text.toUtf8();
        return bytes;
    }

    // The program must sit beside this test's own executable; initTestCase checks that it is
    // executable before any case tries to start it.
    static QString program() { return QCoreApplication::applicationDirPath() + QStringLiteral("/norvane"); }

    // The environment of a program started from a terminal with no display.
    static QProcessEnvironment withoutDisplay()
    {
        // Starts from the full system environment and drops the variables that name an X11
        // display, a Wayland display or a platform plugin. refusesUnknownOptions and
        // startsWithFiles then put QT_QPA_PLATFORM back as offscreen.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        return env;
    }

    // Processes whose command line mentions this test's folder.
    QStringList processesUsingTheFolder() const
    {
        QStringList found;
        const QByteArray marker = QFile::encodeName(m_dir.path());
        // Only /proc entries whose names begin with a digit, the process directories, are visited.
        QDirIterator it(QStringLiteral("/proc"), {QStringLiteral("[0-9]*")}, QDir::Dirs);
        while (it.hasNext()) {
            // An entry counts when the helper returns something non-empty for it; it.filePath() is
            // then the /proc entry that next() just returned.
            if (!Norvane::Test::commandLineTouching(it.next(), marker).isEmpty())
                found += it.filePath();
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        // Every later case needs the temporary folder or the program, so a failure here ends the
        // run before any child starts.
        QVERIFY(m_dir.isValid());
        QVERIFY(QFileInfo(program()).isExecutable());
    }

    void parse_data()
    {
        // Each row gives the raw arguments, the expected help and version flags, the options that
        // are not understood and the files, in the order they were given.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::addColumn<QStringList>("unknown");
        QTest::addColumn<QStringList>("files");

        const QString a = QStringLiteral("a.wav");
        // b has a space and a leading slash, so a path must pass through whole; "files in order"
        // lists b before a to show that the order is kept, not sorted.
        const QString b = QStringLiteral("/music/b c.flac");
        QTest::addRow("nothing") << QStringList() << false << false << QStringList() << QStringList();
        QTest::addRow("files in order") << QStringList{b, a} << false << false << QStringList() << QStringList{b, a};
        QTest::addRow("--help") << QStringList{QStringLiteral("--help")} << true << false << QStringList()
                                << QStringList();
        // A help request among files still sets help, and the file before it is still collected.
        QTest::addRow("-h among files") << QStringList{a, QStringLiteral("-h")} << true << false << QStringList()
                                        << QStringList{a};
        QTest::addRow("--version") << QStringList{QStringLiteral("--version")} << false << true << QStringList()
                                   << QStringList();
        QTest::addRow("-v") << QStringList{QStringLiteral("-v")} << false << true << QStringList() << QStringList();
        // Both unknown options come back in their given order and spelling, and the file between
        // them is still a file.
        QTest::addRow("unknown options") << QStringList{QStringLiteral("--fast"), a, QStringLiteral("-x")} << false
                                         << false << QStringList{QStringLiteral("--fast"), QStringLiteral("-x")}
                                         << QStringList{a};
        // Everything after the first "--" is a file, including "--help", "-v" and a second "--":
        // the expected files are a followed by the three texts after the first "--".
        QTest::addRow("-- ends the options")
            << QStringList{a, QStringLiteral("--"), QStringLiteral("--help"), QStringLiteral("-v"), QStringLiteral("--")}
            << false << false << QStringList()
            << QStringList{a, QStringLiteral("--help"), QStringLiteral("-v"), QStringLiteral("--")};
        // A single "-" is taken as a file name, not as an option.
        QTest::addRow("a lone dash is a file") << QStringList{QStringLiteral("-")} << false << false << QStringList()
                                               << QStringList{QStringLiteral("-")};
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, files);
        // The arguments go in as UTF-8 bytes, and the files come out as bytes, so they are
        // compared against the bytes of the expected texts.
        const AppArguments parsed = AppArguments::parse(utf8(arguments));
        QTEST(parsed.help, "help");
        QTEST(parsed.version, "version");
        QTEST(parsed.unknownOptions, "unknown");
        QCOMPARE(parsed.files, utf8(files));
    }

    void existingFiles()
    {
        const QDir dir(m_dir.path());
        QVERIFY(dir.mkpath(QStringLiteral("sub")));
        const QString first = dir.filePath(QStringLiteral("first take.wav"));
        const QString second = dir.filePath(QStringLiteral("sub/second#1.wav"));
        QVERIFY(Test::makeTone(first, 0.2));
        QVERIFY(Test::makeTone(second, 0.2));
        // A name in Latin-1, as an old archive unpacks it: not valid UTF-8.
        const QByteArray latin1 = QFile::encodeName(m_dir.path()) + "/caf\xe9.wav";
        // rename works on the raw byte path, so the name with the single Latin-1 byte reaches the
        // disk unchanged. The tone then moves there, and makeTone writes a new one under the first
        // name, so three real files exist.
        QVERIFY(::rename(QFile::encodeName(first).constData(), latin1.constData()) == 0);
        QVERIFY(Test::makeTone(first, 0.2));

        AppArguments arguments;
        arguments.files = {"sub/../sub/second#1.wav", "missing.wav", QFile::encodeName(first), "./caf\xe9.wav",
                           "sub/also missing.wav", "caf\xc3\xa9.wav"};
        QList<QByteArray> missing;
        // Relative names are resolved against the folder's bytes, not the test's working
        // directory. Traced: "sub/../sub/second#1.wav" becomes second's path, the absolute first
        // stays as it is, and "./café" in Latin-1 becomes the renamed file. The UTF-8 spelling of
        // that name matches no file, because the byte on disk is Latin-1.
        const QList<FilePath> paths = arguments.existingFiles(QFile::encodeName(m_dir.path()), &missing);
        QCOMPARE(paths.size(), 3);
        QCOMPARE(paths.at(0).bytes(), QFile::encodeName(second));
        QCOMPARE(paths.at(1).bytes(), QFile::encodeName(first));
        QCOMPARE(paths.at(2).bytes(), latin1);
        // Missing names keep the argument order and the spelling they were given in; they are not
        // resolved against the folder.
        QCOMPARE(missing, (QList<QByteArray>{"missing.wav", "sub/also missing.wav", "caf\xc3\xa9.wav"}));
    }

    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("expected");
        // The expected answer is exactly one line: the program name, the version the build was
        // given, and a newline.
        const QString version = QStringLiteral("norvane " NORVANE_VERSION "\n");
        QTest::addRow("--version") << QStringList{QStringLiteral("--version")} << version;
        QTest::addRow("-v") << QStringList{QStringLiteral("-v")} << version;
        // "-style Fusion" is a Qt option with a value, and the program must still answer the
        // --version that follows it.
        QTest::addRow("Qt option before --version")
            << QStringList{QStringLiteral("-style"), QStringLiteral("Fusion"), QStringLiteral("--version")} << version;
        QTest::addRow("--help") << QStringList{QStringLiteral("--help")} << AppArguments::usage();
        QTest::addRow("-h after a file") << QStringList{QStringLiteral("a.wav"), QStringLiteral("-h")}
                                         << AppArguments::usage();
    }
    void answersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, expected);
        QProcess process;
        process.setProcessEnvironment(withoutDisplay());
        process.start(program(), arguments);
        // A child that never exits fails the wait after 30 s instead of hanging the test.
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), expected);
        // Standard error must stay empty, so nothing may be printed before or beside the answer.
        QCOMPARE(process.readAllStandardError(), QByteArray());
    }

    void helpListsEveryOption()
    {
        const QString usage = AppArguments::usage();
        // The two spaces after "--" tell the lone "--" entry apart from the "--" that begins
        // "--help" and "--version"; each option has to start a line indented by two spaces.
        for (const char *option : {"-h, --help", "-v, --version", "--  "}) {
            QVERIFY2(usage.contains(QStringLiteral("\n  ") + QString::fromLatin1(option)), option);
        }
        QVERIFY(usage.startsWith(QStringLiteral("Usage: norvane [OPTION...] [FILE...]\n")));
    }

    void refusesUnknownOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("option");
        QTest::addRow("long") << QStringList{QStringLiteral("--fast")} << QStringLiteral("--fast");
        // "-platform offscreen" is a Qt option with a value; the "-q" after it must still be
        // refused and named as it was given.
        QTest::addRow("after a Qt option")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("-q")}
            << QStringLiteral("-q");
    }
    void refusesUnknownOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, option);
        QProcess process;
        QProcessEnvironment env = withoutDisplay();
        // Unlike the display-less answers above, this child is given the offscreen platform.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(program(), arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // Exit code 2 marks a refused option; nothing may reach standard output.
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardOutput().isEmpty());
        const QString error = QString::fromLocal8Bit(process.readAllStandardError());
        // Qt may warn first (a missing XDG_RUNTIME_DIR); the message has a line of its own.
        QVERIFY2(error.contains(QStringLiteral("norvane: unknown option: ") + option
                                + QStringLiteral("\nTry 'norvane --help' for more information.\n")),
                 qPrintable(error));
        // The message must open a line, either at the very start of the error text or right after
        // a newline, and not trail on a line that Qt's warning began.
        QVERIFY2(error.startsWith(QStringLiteral("norvane: ")) || error.contains(QStringLiteral("\nnorvane: ")),
                 qPrintable(error));
    }

    // The window comes up with the files; one that does not exist is named on
    // standard error. What reaches the list is checked by tst_window.
    void startsWithFiles()
    {
        // The name has a space, and the child's working directory is m_dir, so the relative "start
        // take.wav" resolves to this file while "gone.wav" names nothing.
        const QString take = QDir(m_dir.path()).filePath(QStringLiteral("start take.wav"));
        QVERIFY(Test::makeTone(take, 0.5));
        QProcess process;
        QProcessEnvironment env = withoutDisplay();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // XDG_CONFIG_HOME points inside the temporary folder, so the child's settings are written
        // there and not among the user's.
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
        // The software scene graph says when it draws the window's items: the
        // window was made from its QML, after the command line was taken.
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("qt.scenegraph.softwarecontext.abstractrenderer.debug=true"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(m_dir.path());
        process.start(program(), {QStringLiteral("start take.wav"), QStringLiteral("gone.wav")});
        QVERIFY(process.waitForStarted(10000));
        QByteArray error;
        const QByteArray drawn = "qt.scenegraph.softwarecontext.abstractrenderer: nodeAdded";
        // Each try appends whatever standard error holds so far, so the whole output is gathered;
        // the loop ends once the draw line shows or the child has stopped running, after 30 s at
        // most.
        QTRY_VERIFY_WITH_TIMEOUT((error += process.readAllStandardError()).contains(drawn)
                                     || process.state() != QProcess::Running,
                                 30000);
        // The window is drawn, so the arguments were taken: not refused.
        QCOMPARE(process.state(), QProcess::Running);
        QVERIFY2(error.contains(drawn), error.left(2000).constData());
        // Named before the window is made.
        QVERIFY2(error.contains("norvane: no such file: gone.wav\n"), error.left(2000).constData());
        // Only missing files are named on standard error; the existing take must not appear there.
        QVERIFY(!error.contains("start take"));
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        // After terminate, the case waits up to 10 s until no process's command line mentions the
        // folder, so nothing started for the take outlives the program.
        QTRY_COMPARE_WITH_TIMEOUT(processesUsingTheFolder(), QStringList(), 10000);
    }
};

// The test itself makes no GUI application and needs no display; only the programs it starts show
// a window.
QTEST_GUILESS_MAIN(TestAppCommandLine)

#include "tst_appcommandline.moc"
