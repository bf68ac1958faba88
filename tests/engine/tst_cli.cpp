// norvane-cli as a program: usage errors, exit statuses, output lines and a
// stop by SIGINT/SIGTERM, with the real ffmpeg.
#include "model/l10n.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

using namespace Norvane;

// Runs the built norvane-cli and the system ffmpeg as child processes. Every input, output and
// FIFO lives under m_dir, so any process whose command line names that folder is taken as one of
// this test's.
class TestCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // A 2 s stereo tone whose name has a blank, so outputs and plain lines must keep the name as
    // it is.
    QString m_short;
    // A 120 s tone, long enough that a signal or a kill lands while ffmpeg is still working on it.
    QString m_long;

    // The CLI must sit beside the test binary; initTestCase checks that it is executable before
    // any test runs.
    static QString cli() { return QCoreApplication::applicationDirPath() + u"/norvane-cli"_qs; }

    // Renders a lavfi source to path as two channels and overwrites any old file (-y). True only
    // when ffmpeg's exit status is 0; QProcess::execute gives a negative value when the program
    // cannot start or crashes, so those read as false too.
    static bool generate(const QString &source, const QString &path)
    {
        return QProcess::execute(u"/usr/bin/ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-y"_qs, u"-f"_qs, u"lavfi"_qs,
                                                          u"-i"_qs, source, u"-ac"_qs, u"2"_qs, path})
            == 0;
    }

    // Processes whose command line mentions this test's folder.
    QStringList strayProcesses() const
    {
        QStringList found;
        const QByteArray marker = QFile::encodeName(m_dir.path());
        // One numeric entry per live process. A process that ends between the listing and the open
        // fails the open and is skipped.
        QDirIterator it(u"/proc"_qs, {u"[0-9]*"_qs}, QDir::Dirs);
        while (it.hasNext()) {
            QFile cmdline(it.next() + u"/cmdline"_qs);
            if (cmdline.open(QIODevice::ReadOnly)) {
                // cmdline holds the arguments separated by NUL bytes. The marker is a plain byte
                // match on the encoded folder path, so any argument under m_dir counts.
                const QByteArray args = cmdline.readAll();
                if (args.contains(marker))
                    found += QString::fromLocal8Bit(args).replace(QChar(0), u' ');
            }
        }
        // The tests compare this list with an empty one to prove that no child outlived the CLI.
        return found;
    }

    // mkpath also succeeds on a folder that already exists, so each badUse row gets the same
    // shared out-bad folder back.
    QString outDir(const QString &name)
    {
        QDir(m_dir.path()).mkpath(name);
        return QDir(m_dir.path()).filePath(name);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFileInfo(cli()).isExecutable());
        m_short = QDir(m_dir.path()).filePath(u"short take.wav"_qs);
        m_long = QDir(m_dir.path()).filePath(u"long.wav"_qs);
        // Every later test depends on these two inputs, so a failed render stops the run here.
        QVERIFY(generate(u"sine=frequency=440:duration=2"_qs, m_short));
        QVERIFY(generate(u"sine=frequency=440:duration=120"_qs, m_long));
    }

    // Each row pairs one misuse with a piece of text the error on stderr must contain. All rows
    // share out-bad so that badUse can prove none of them wrote anything.
    void badUse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        const QString out = outDir(u"out-bad"_qs);
        QTest::addRow("unknown option") << QStringList{u"--out"_qs, out, u"--fast"_qs, m_short} << u"unknown option"_qs;
        QTest::addRow("unknown scene") << QStringList{u"--out"_qs, out, u"--scene"_qs, u"Speech"_qs, m_short} << u"--scene"_qs;
        QTest::addRow("unknown format") << QStringList{u"--out"_qs, out, u"--format=wav"_qs, m_short} << u"--format"_qs;
        // --room comes after the file, so it is the last argument and has no value to take.
        QTest::addRow("room without value") << QStringList{u"--out"_qs, out, m_short, u"--room"_qs} << u"--room"_qs;
        QTest::addRow("target too low") << QStringList{u"--out"_qs, out, u"--target"_qs, u"-80"_qs, m_short} << u"--target"_qs;
        QTest::addRow("target not a number") << QStringList{u"--out"_qs, out, u"--target"_qs, u"loud"_qs, m_short} << u"--target"_qs;
        QTest::addRow("missing --out") << QStringList{m_short} << u"--out"_qs;
        QTest::addRow("folder missing") << QStringList{u"--out"_qs, out + u"/nope"_qs, m_short} << u"does not exist"_qs;
        // The first input also stands as --out: a regular file is reported in the same way as a
        // missing folder.
        QTest::addRow("folder is a file") << QStringList{u"--out"_qs, m_short, m_short} << u"does not exist"_qs;
        QTest::addRow("no files") << QStringList{u"--out"_qs, out} << u"no files"_qs;
        // --measure only reads loudness, so naming a target folder with it is a usage error.
        QTest::addRow("measure with --out") << QStringList{u"--measure"_qs, u"--out"_qs, out, m_short} << u"--measure"_qs;
        QTest::addRow("measure without files") << QStringList{u"--measure"_qs} << u"no files"_qs;
    }
    // Usage errors must give status 2, print nothing on stdout and leave out-bad empty, hidden
    // files included, so even a half-written temporary file would fail the row.
    void badUse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess process;
        process.start(cli(), arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardOutput().isEmpty());
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(message));
        QCOMPARE(QDir(outDir(u"out-bad"_qs)).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void unwritableFolder()
    {
        // Permission bits do not stop root, so as root the CLI could write here and the expected
        // error would never come.
        if (::geteuid() == 0)
            QSKIP("root may write anywhere");
        const QString out = outDir(u"read-only"_qs);
        // The owner may list and enter the folder but not create anything in it.
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner));
        QProcess process;
        process.start(cli(), {u"--out"_qs, out, m_short});
        QVERIFY(process.waitForFinished(30000));
        // An unwritable folder is a usage error like a missing one: status 2.
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("not writable"));
    }

    // Inputs are handled in the order given and each gives one JSON line. One failed input makes
    // the whole run exit 1, even though the other input was written.
    void processesInOrder()
    {
        const QString out = outDir(u"out-json"_qs);
        const QString missing = QDir(m_dir.path()).filePath(u"missing.wav"_qs);
        QProcess process;
        process.start(cli(), {u"--out"_qs, out, u"--scene"_qs, u"custom"_qs, u"--target"_qs, u"-16"_qs,
                              u"--compress"_qs, u"--format"_qs, u"mp3_192"_qs, u"--json"_qs, m_short, missing});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 1);
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        const QJsonObject done = QJsonDocument::fromJson(lines.at(0)).object();
        QCOMPARE(done.value(u"input"_qs).toString(), m_short);
        QCOMPARE(done.value(u"status"_qs).toString(), u"done"_qs);
        // The name carries the custom scene and its -16 target, and mp3_192 sets the extension.
        QCOMPARE(done.value(u"output"_qs).toString(), QDir(out).filePath(u"short take_[Custom_-16].mp3"_qs));
        QVERIFY(QFileInfo(done.value(u"output"_qs).toString()).size() > 0);
        QCOMPARE(done.value(u"targetLufs"_qs).toDouble(), -16.0);
        QVERIFY(done.value(u"outputLufs"_qs).isDouble());
        // With target -16 the measured output must land within [-16.5, -15.5].
        QVERIFY(qAbs(done.value(u"outputLufs"_qs).toDouble() + 16.0) <= 0.5);
        QVERIFY(done.value(u"outputTruePeak"_qs).toDouble() <= -0.9);
        QCOMPARE(done.value(u"reachedTarget"_qs), QJsonValue(true));
        const QJsonObject failed = QJsonDocument::fromJson(lines.at(1)).object();
        QCOMPARE(failed.value(u"status"_qs).toString(), u"failed"_qs);
        // The probe, which runs first, fails with ffprobe's reason.
        const QString message = failed.value(u"message"_qs).toString();
        QVERIFY2(message.startsWith(u"FFmpeg 报告错误：\n"_qs) && message.contains(u"No such file or directory"_qs),
                 qPrintable(message));
        QVERIFY(!failed.contains(u"output"_qs));
        QVERIFY(!failed.contains(u"outputLufs"_qs));
        // Only the first input's file exists: the failed input leaves no partial or hidden file
        // behind.
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{u"short take_[Custom_-16].mp3"_qs});
    }

    // Without --json each input gives one line of three tab-separated fields: input path, output
    // path and the reached loudness followed by " LUFS".
    void plainLines()
    {
        const QString out = outDir(u"out-plain"_qs);
        QProcess process;
        process.start(cli(), {u"--out"_qs, out, m_short});
        QVERIFY(process.waitForFinished(120000));
        QCOMPARE(process.exitCode(), 0);
        // Input, output and the loudness the output reached.
        const QString line = QString::fromUtf8(process.readAllStandardOutput());
        // With no options given, the name gets _[Speech] and keeps the .wav extension.
        const QString head = m_short + u'\t' + QDir(out).filePath(u"short take_[Speech].wav"_qs) + u'\t';
        QVERIFY2(line.startsWith(head) && line.endsWith(u" LUFS\n"_qs), qPrintable(line));
        // chopped(6) drops the six characters of " LUFS\n"; for example "-14.1 LUFS\n" leaves
        // "-14.1".
        const QString reached = line.mid(head.size()).chopped(6);
        QVERIFY(reached.contains(u'.') && reached.section(u'.', 1).size() == 1);
        // The default run is judged here against -14 with 0.5 LU of slack.
        QVERIFY2(qAbs(reached.toDouble() + 14.0) <= 0.5, qPrintable(reached));
        QVERIFY(process.readAllStandardError().isEmpty()); // no progress lines without a terminal
    }

    // --measure --json gives one object per input and still exits 1 when one of the inputs fails.
    void measures()
    {
        QProcess process;
        process.start(cli(), {u"--measure"_qs, u"--json"_qs, m_short, QDir(m_dir.path()).filePath(u"missing.wav"_qs)});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 1);
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines.size(), 2);
        const QJsonObject first = QJsonDocument::fromJson(lines.at(0)).object();
        QVERIFY(first.value(u"integratedLufs"_qs).isDouble());
        QVERIFY(first.value(u"integratedLufs"_qs).toDouble() < -5);
        // QJsonObject::value gives Undefined for an absent key, and isNull is false for that. So
        // the missing input's line must hold integratedLufs as an explicit JSON null.
        QVERIFY(QJsonDocument::fromJson(lines.at(1)).object().value(u"integratedLufs"_qs).isNull());
    }

    void stopsOnSignal_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("exitCode");
        // The expected statuses follow 128 + signal number: SIGTERM is 15, giving 143; SIGINT is
        // 2, giving 130; SIGHUP is 1, giving 129.
        QTest::addRow("SIGTERM") << int(SIGTERM) << 143;
        QTest::addRow("SIGINT") << int(SIGINT) << 130;
        // A closed terminal or SSH session.
        QTest::addRow("SIGHUP") << int(SIGHUP) << 129;
    }
    void stopsOnSignal()
    {
        QFETCH(int, signal);
        QFETCH(int, exitCode);
        // One folder per signal, so the rows never see each other's outputs.
        const QString out = outDir(QStringLiteral("out-signal-%1").arg(signal));
        QProcess process;
        // The order is short, long, short. The signal comes during the long file, so the third
        // input must never be started.
        process.start(cli(), {u"--out"_qs, out, u"--json"_qs, m_short, m_long, m_short});
        QVERIFY(process.waitForStarted());
        // The first file finishes; then the long one is in ffmpeg's hands.
        QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine() || process.state() != QProcess::Running, 60000);
        // Exactly one ffmpeg naming this test's folder means the long file's run is under way. The
        // 300 ms pause lets it get into its work before the signal.
        QTRY_VERIFY_WITH_TIMEOUT(strayProcesses().filter(u"/usr/bin/ffmpeg"_qs).size() == 1, 20000);
        QTest::qWait(300);
        ::kill(static_cast<pid_t>(process.processId()), signal);
        QVERIFY(process.waitForFinished(20000));
        // NormalExit with status 128 + signal shows that the CLI caught the signal and exited on
        // its own. Dying by the signal's default action would read as CrashExit.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), exitCode);
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        // Two lines: the finished first file and the cancelled long one. There is none for the
        // third input.
        QCOMPARE(lines.size(), 2);
        QCOMPARE(QJsonDocument::fromJson(lines.at(0)).object().value(u"status"_qs).toString(), u"done"_qs);
        QCOMPARE(QJsonDocument::fromJson(lines.at(1)).object().value(u"message"_qs).toString(), QStringLiteral("用户取消"));
        // The cancelled file leaves nothing, not even a hidden partial file.
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{u"short take_[Speech].wav"_qs});
        QCOMPARE(strayProcesses(), QStringList());
    }

    void namesThatAreNotUtf8()
    {
        // The name reaches ffmpeg and comes back as the bytes given: the
        // argument is made by printf, since QProcess passes only UTF-8.
        const QString out = outDir(u"out-bytes"_qs);
        // Raw bytes are appended to the encoded folder path. The file gets this name through
        // ::rename on bytes, since these bytes cannot round-trip through a QString path.
        const QByteArray name = QFile::encodeName(m_dir.path()) + "/t\xf6n \xff.wav";
        QVERIFY(QFile::copy(m_short, m_dir.filePath(u"plain-copy.wav"_qs)));
        QVERIFY(::rename(QFile::encodeName(m_dir.filePath(u"plain-copy.wav"_qs)).constData(), name.constData()) == 0);
        QProcess process;
        // sh receives the CLI as $0, the folder as $1 and the escaped name as $2. printf turns the
        // octal escapes \366 and \377 into the same two bytes used in name. exec replaces the
        // shell with the CLI, so the status read is the CLI's own.
        process.start(u"/bin/sh"_qs, {u"-c"_qs, u"exec \"$0\" --out \"$1\" \"$(printf \"$2\")\""_qs, cli(), out,
                                     m_dir.path() + u"/t\\366n \\377.wav"_qs});
        QVERIFY(process.waitForFinished(120000));
        const QByteArray stdoutText = process.readAllStandardOutput();
        QCOMPARE(process.exitCode(), 0);
        const QByteArray output = QFile::encodeName(out) + "/t\xf6n \xff_[Speech].wav";
        // The line must start with the input and output paths as exactly these bytes, unchanged by
        // any text conversion.
        QVERIFY2(stdoutText.startsWith(name + '\t' + output + '\t'), stdoutText.constData());
        struct stat info;
        QVERIFY(::stat(output.constData(), &info) == 0 && info.st_size > 0);
        // QTemporaryDir cannot remove names that are not UTF-8.
        QVERIFY(::unlink(output.constData()) == 0);
        QVERIFY(::unlink(name.constData()) == 0);
    }

    void killedMidFileLeavesNothing()
    {
        // SIGKILL gives no chance to clean up: the unfinished output has no
        // name to leave behind.
        const QString out = outDir(u"out-killed"_qs);
        QProcess process;
        process.start(cli(), {u"--out"_qs, out, m_long});
        QVERIFY(process.waitForStarted());
        // Waits up to 120 s for a child of this test whose arguments name /proc/self/fd/100. The
        // test takes that as the output being written, and the kill then lands mid-file.
        QTRY_VERIFY_WITH_TIMEOUT(!strayProcesses().filter(u"/proc/self/fd/100"_qs).isEmpty(), 120000);
        // On Unix QProcess::kill sends SIGKILL, so the CLI runs no handler and no cleanup of its
        // own.
        process.kill();
        QVERIFY(process.waitForFinished(10000));
        // Children may outlive the killed CLI. The test waits up to 20 s for every one of them to
        // end without help.
        QTRY_COMPARE_WITH_TIMEOUT(strayProcesses(), QStringList(), 20000);
        // AllEntries with Hidden and without dot entries: no file, folder or hidden temporary file
        // may remain.
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    void fifoInputStops_data()
    {
        // Each row is the list of signals sent back to back to the CLI.
        QTest::addColumn<QList<int>>("stops");
        QTest::addRow("SIGHUP") << QList<int>{SIGHUP};
        // The second signal does not wait for the first one's grace period.
        QTest::addRow("SIGTERM and SIGINT") << QList<int>{SIGTERM, SIGINT};
    }
    void fifoInputStops()
    {
        // A FIFO whose writer stalls after some data: ffmpeg's read blocks,
        // and ffmpeg then ends on SIGTERM only when its read returns.
        QFETCH(QList<int>, stops);
        // The list size keeps the rows' folders and FIFOs apart (1 and 2).
        const QString out = outDir(QStringLiteral("out-fifo-%1").arg(stops.size()));
        const QString fifo = QDir(m_dir.path()).filePath(QStringLiteral("stalled-%1.wav").arg(stops.size()));
        // Owner-only FIFO; mkfifo fails if the name already exists.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QProcess writer;
        // The shell opens the FIFO for writing on fd 3, which blocks until a reader opens it. It
        // then copies the first 60000 bytes of the short file and sleeps with fd 3 still open, so
        // the reader never gets end of file.
        writer.start(u"/bin/sh"_qs, {u"-c"_qs, u"exec 3>\"$1\"; head -c 60000 \"$0\" >&3; exec sleep 600"_qs, m_short, fifo});
        QVERIFY(writer.waitForStarted());
        QProcess process;
        process.start(cli(), {u"--out"_qs, out, u"--json"_qs, fifo});
        QVERIFY(process.waitForStarted());
        // "/usr/bin/ff" matches ffmpeg or ffprobe, whichever the CLI has started on the FIFO.
        QTRY_VERIFY_WITH_TIMEOUT(!strayProcesses().filter(u"/usr/bin/ff"_qs).isEmpty(), 30000);
        // Sent with no pause between them, so the second signal arrives while the first is still
        // being handled.
        for (const int signal : stops)
            ::kill(static_cast<pid_t>(process.processId()), signal);
        QVERIFY(process.waitForFinished(60000));
        // The writer is killed only after the CLI has finished, so the CLI had to end while its
        // reader was still blocked.
        writer.kill();
        writer.waitForFinished();
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // The status tells the signal that arrived first.
        QVERIFY2(stops.contains(process.exitCode() - 128), qPrintable(QString::number(process.exitCode())));
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(strayProcesses(), QStringList());
    }
};

// QTEST_GUILESS_MAIN creates the QCoreApplication that cli() needs for applicationDirPath.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
