// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// norvane-cli as a program: usage errors, exit statuses, output lines, the
// same outputs for every number of jobs, --skip-existing and a batch spread
// with GNU parallel, the progress line on a terminal, and a stop by
// SIGINT/SIGTERM, with the real ffmpeg.
#include "common/csvreader.h"
#include "common/testmedia.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "model/l10n.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <csignal>

#include <cstdio>

#include <climits>

#include <sys/stat.h>
#include <unistd.h>

using namespace Norvane;

// Qt Test runs the private slots in the order declared, each one after its namesake with _data,
// which supplies the rows. initTestCase makes the shared inputs once in m_dir, and every test
// writes into its own subfolder from outDir, so outputs from different tests never meet in one
// folder.
class TestCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Two-second 440 Hz stereo WAV named "short take.wav"; the space in the name makes every
    // command line and output name deal with quoting.
    QString m_short;
    // Two minutes long, so a signal or a kill sent while its ffmpeg runs lands mid-file rather
    // than after the work is over.
    QString m_long;
    // 20 seconds in folder a, with the same file name as m_sameB, so both want one output name and
    // the longer one is listed first.
    QString m_sameA;
    // One second in folder b; with several jobs it finishes before m_sameA, yet it must still get
    // the second (_1) name.
    QString m_sameB;
    // Six files batch/take 0.wav to take 5.wav, with frequencies 200 to 450 Hz in steps of 50 and
    // durations 1, 2, 3, 1, 2, 3 seconds.
    QStringList m_batch;

    // The program under test is looked for next to this test binary, so both must be built into
    // one folder.
    static QString cli() { return QCoreApplication::applicationDirPath() + u"/norvane-cli"_qs; }
    // The ffmpeg that norvane-cli runs: the same lookup from the same folder.
    static QString ffmpeg() { return Norvane::FFmpegRunner().ffmpegExecutable(); }

    // Returns true only when ffmpeg exits with 0; -y lets a rerun overwrite a file left by an
    // earlier run, and -ac 2 makes every generated input stereo.
    static bool generate(const QString &source, const QString &path)
    {
        // The source is a lavfi graph description such as "sine=frequency=440:duration=2", so no
        // audio files need to ship with the tests.
        return QProcess::execute(ffmpeg(), {u"-v"_qs, u"error"_qs, u"-y"_qs, u"-f"_qs, u"lavfi"_qs,
                                                          u"-i"_qs, source, u"-ac"_qs, u"2"_qs, path})
            == 0;
    }

    // Processes whose command line mentions this test's folder.
    QStringList strayProcesses() const
    {
        // Filled with one command line per matching process; an empty list is how tests check that
        // no child ffmpeg outlived the program.
        QStringList found;
        // The marker is the temporary folder as bytes, since /proc holds raw bytes and every path
        // this test passes lies under it.
        const QByteArray marker = QFile::encodeName(m_dir.path());
        // Only the numeric entries of /proc are processes; names such as /proc/self or /proc/sys
        // are left out by the pattern.
        QDirIterator it(u"/proc"_qs, {u"[0-9]*"_qs}, QDir::Dirs);
        while (it.hasNext()) {
            // Gives back the process's command line when it contains the marker, else an empty
            // array, which is skipped.
            const QByteArray args = Test::commandLineTouching(it.next(), marker);
            // The NUL bytes between arguments become spaces, so callers can match text such as the
            // ffmpeg path or " -y " with QStringList::filter.
            if (!args.isEmpty())
                found += QString::fromLocal8Bit(args).replace(QChar(0), u' ');
        }
        // A process that ends between listing and reading /proc/N simply does not appear.
        return found;
    }

    // Creates the subfolder if needed and returns its path; a second call with the same name
    // returns the same folder, which badUse and sameOutputsForEveryJobCount rely on.
    QString outDir(const QString &name)
    {
        // mkpath also succeeds when the folder is already there.
        QDir(m_dir.path()).mkpath(name);
        return QDir(m_dir.path()).filePath(name);
    }

    // Only files, hidden ones included so a leftover hidden temporary file would be seen, sorted
    // by name so the list can be compared with a fixed list.
    static QStringList filesIn(const QString &dir)
    {
        // Subfolders are not listed; an output folder holding only a stray directory would still
        // compare as empty here.
        return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Empty when the file cannot be opened, so comparing a missing file with an expected non-empty
    // array fails instead of erroring.
    static QByteArray contents(const QString &path)
    {
        // The file is closed when it goes out of scope, after readAll has taken all of it.
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The JSON lines of a run, one object each.
    static QList<QJsonObject> jsonLines(const QByteArray &out)
    {
        // One object per non-empty line; trimmed() drops the final newline so no empty trailing
        // entry appears.
        QList<QJsonObject> objects;
        // A line that is not a JSON object yields an empty QJsonObject, so later value() checks
        // fail rather than crash.
        for (const QByteArray &line : out.trimmed().split('\n')) {
            if (!line.isEmpty())
                objects << QJsonDocument::fromJson(line).object();
        }
        // The order is that of standard output, which the program keeps in input order.
        return objects;
    }

    // Result of one run of the program; exitCode stays -1 and both streams stay empty when it did
    // not finish in time.
    struct Run
    {
        // -1 can never be a real exit status here, so it marks a timeout.
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };

    // The default timeout is 300000 ms, five minutes, for batches that really process audio;
    // refusal tests pass 30000.
    static Run runCli(const QStringList &arguments, int timeout = 300000)
    {
        // Standard output and standard error stay separate channels, so the two can be checked
        // apart.
        QProcess process;
        process.start(cli(), arguments);
        Run run;
        // On timeout the result is returned without reading any output.
        if (!process.waitForFinished(timeout))
            return run;
        // exitCode is only read after a normal finish.
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }


    // Loudness figures of one file; each stays NaN when ffmpeg's summary lacks it, and any
    // comparison with NaN fails.
    struct Measured
    {
        // Integrated loudness, in LUFS.
        double lufs = qQNaN();
        // Loudness range, in LU.
        double lra = qQNaN();
        // True peak, in dBTP.
        double truePeak = qQNaN();
    };

    // A file's integrated loudness, loudness range and true peak, as
    // ffmpeg's ebur128 meter sums them up.
    static Measured measure(const QString &path)
    {
        // ffmpeg decodes the whole file through ebur128 into the null muxer, so nothing is written
        // and only the meter's log matters.
        QProcess process;
        process.start(ffmpeg(), {u"-nostats"_qs, u"-hide_banner"_qs, u"-i"_qs, path, u"-filter_complex"_qs,
                                 u"ebur128=peak=true"_qs, u"-f"_qs, u"null"_qs, u"-"_qs});
        // Two minutes per file; a run that does not finish gives all NaN.
        if (!process.waitForFinished(120000))
            return {};
        // ffmpeg writes its log, and so the meter's summary, on standard error.
        const QString log = QString::fromUtf8(process.readAllStandardError());
        // The last "Summary:" is taken, so figures printed earlier in the log cannot be matched by
        // mistake.
        const qsizetype summary = log.lastIndexOf(u"Summary:"_qs);
        // No summary, as for an unreadable file, gives all NaN.
        if (summary < 0)
            return {};
        // Only the summary and what follows it are searched.
        const QString tail = log.mid(summary);
        // Finds "label:" then spaces then a signed decimal or -inf, and gives the number or NaN.
        const auto value = [&](const QString &label) {
            // The \b stops "I" from matching the end of a longer label; for a line "I:
            // -14.0 LUFS" the capture is "-14.0".
            const QRegularExpression re(u"\\b"_qs + label + u":\\s+(-?[0-9.]+|-inf)"_qs);
            const QRegularExpressionMatch m = re.match(tail);
            return m.hasMatch() ? m.captured(1).toDouble() : qQNaN();
        };
        // The true peak is read from the "Peak:" line that ebur128=peak=true adds to the summary.
        return {value(u"I"_qs), value(u"LRA"_qs), value(u"Peak"_qs)};
    }

private slots:
    // Runs once before all tests; a failure here, such as no program or no ffmpeg, ends the whole
    // run.
    void initTestCase()
    {
        // QTemporaryDir removes the folder and everything in it when the test object is destroyed.
        QVERIFY(m_dir.isValid());
        // The program must exist and be executable before any test starts it.
        QVERIFY(QFileInfo(cli()).isExecutable());
        // The space in the name is kept in every output name built from it, such as "short
        // take_[Speech].wav".
        m_short = QDir(m_dir.path()).filePath(u"short take.wav"_qs);
        m_long = QDir(m_dir.path()).filePath(u"long.wav"_qs);
        // Two seconds, quick enough for the tests that need a file to finish.
        QVERIFY(generate(u"sine=frequency=440:duration=2"_qs, m_short));
        // 120 seconds, for the tests that need ffmpeg still running when they act.
        QVERIFY(generate(u"sine=frequency=440:duration=120"_qs, m_long));
        // Two inputs named alike in two folders (the first takes longer) and
        // a few different ones.
        QDir(m_dir.path()).mkpath(u"a"_qs);
        // Both folders must exist before ffmpeg writes into them, since ffmpeg does not create
        // folders.
        QDir(m_dir.path()).mkpath(u"b"_qs);
        // Same file name as m_sameB, from a different folder.
        m_sameA = QDir(m_dir.path()).filePath(u"a/take.wav"_qs);
        m_sameB = QDir(m_dir.path()).filePath(u"b/take.wav"_qs);
        // 330 Hz for 20 seconds.
        QVERIFY(generate(u"sine=frequency=330:duration=20"_qs, m_sameA));
        // 660 Hz for one second, so it finishes well before m_sameA.
        QVERIFY(generate(u"sine=frequency=660:duration=1"_qs, m_sameB));
        // For i from 0 to 5: frequency 200 + 50 i and duration 1 + i % 3 seconds, e.g. i = 4 gives
        // 400 Hz for 2 seconds.
        for (int i = 0; i < 6; ++i) {
            m_batch << QDir(m_dir.path()).filePath(QStringLiteral("batch/take %1.wav").arg(i));
            // Run again on each pass; mkpath on an existing folder succeeds.
            QDir(m_dir.path()).mkpath(u"batch"_qs);
            QVERIFY(generate(QStringLiteral("sine=frequency=%1:duration=%2").arg(200 + 50 * i).arg(1 + i % 3),
                             m_batch.last()));
        }
    }

    // Each row is a command line that must be refused with status 2, nothing on standard output,
    // and a message containing the given text.
    void badUse_data()
    {
        // The command line given to the program.
        QTest::addColumn<QStringList>("arguments");
        // A piece of text the refusal on standard error must contain.
        QTest::addColumn<QString>("message");
        // All rows share this folder, which badUse checks stays empty.
        const QString out = outDir(u"out-bad"_qs);
        // --fast is not an option of the program.
        QTest::addRow("unknown option") << QStringList{u"--out"_qs, out, u"--fast"_qs, m_short} << u"unknown option"_qs;
        // Scene names are checked case by case: "Speech" is refused, while "speech" is accepted in
        // other tests.
        QTest::addRow("unknown scene") << QStringList{u"--out"_qs, out, u"--scene"_qs, u"Speech"_qs, m_short} << u"--scene"_qs;
        // "wav" is not a format name; accepted names elsewhere in this file are wav24_48 and
        // mp3_192.
        QTest::addRow("unknown format") << QStringList{u"--out"_qs, out, u"--format=wav"_qs, m_short} << u"--format"_qs;
        // --room as the last argument has no value after it.
        QTest::addRow("room without value") << QStringList{u"--out"_qs, out, m_short, u"--room"_qs} << u"--room"_qs;
        // -80 is refused as a target; -14, -16, -20 and -23 are accepted elsewhere.
        QTest::addRow("target too low") << QStringList{u"--out"_qs, out, u"--target"_qs, u"-80"_qs, m_short} << u"--target"_qs;
        QTest::addRow("target not a number") << QStringList{u"--out"_qs, out, u"--target"_qs, u"loud"_qs, m_short} << u"--target"_qs;
        // Processing needs an output folder.
        QTest::addRow("missing --out") << QStringList{m_short} << u"--out"_qs;
        // The folder is checked before any work, not created.
        QTest::addRow("folder missing") << QStringList{u"--out"_qs, out + u"/nope"_qs, m_short} << u"does not exist"_qs;
        // --out naming a regular file, here the short WAV itself.
        QTest::addRow("folder is a file") << QStringList{u"--out"_qs, m_short, m_short} << u"is not a folder"_qs;
        // An output folder but no inputs.
        QTest::addRow("no files") << QStringList{u"--out"_qs, out} << u"no files"_qs;
        // --measure writes no files, so it cannot take --out.
        QTest::addRow("measure with --out") << QStringList{u"--measure"_qs, u"--out"_qs, out, m_short} << u"--measure"_qs;
        // Measuring also needs at least one input.
        QTest::addRow("measure without files") << QStringList{u"--measure"_qs} << u"no files"_qs;
        // --measure refuses --report as well.
        QTest::addRow("measure with --report")
            << QStringList{u"--measure"_qs, u"--report"_qs, out + u"/r.csv"_qs, m_short} << u"--measure"_qs;
        // --report as the last argument, with no file name after it.
        QTest::addRow("report without a file") << QStringList{u"--out"_qs, out, m_short, u"--report"_qs}
                                               << u"--report"_qs;
        // --version takes no value, so --version=2 counts as an unknown option.
        QTest::addRow("version with a value") << QStringList{u"--version=2"_qs} << u"unknown option"_qs;
        // Zero jobs is refused.
        QTest::addRow("no jobs") << QStringList{u"--out"_qs, out, u"--jobs"_qs, u"0"_qs, m_short} << u"--jobs"_qs;
        // The value must be a number.
        QTest::addRow("jobs not a number") << QStringList{u"--out"_qs, out, u"--jobs=two"_qs, m_short} << u"--jobs"_qs;
        // 65 is refused; 1, 2 and 3 are accepted in other tests.
        QTest::addRow("too many jobs") << QStringList{u"--out"_qs, out, u"--jobs"_qs, u"65"_qs, m_short} << u"--jobs"_qs;
        // --jobs as the last argument, with no value.
        QTest::addRow("jobs without value") << QStringList{u"--out"_qs, out, m_short, u"--jobs"_qs} << u"--jobs"_qs;
        // --measure writes no outputs, so there is nothing it could skip.
        QTest::addRow("measure with --skip-existing")
            << QStringList{u"--measure"_qs, u"--skip-existing"_qs, m_short} << u"--measure"_qs;
        // --album-anchor is only accepted together with --album.
        QTest::addRow("album anchor without --album")
            << QStringList{u"--out"_qs, out, u"--album-anchor"_qs, u"loudest"_qs, m_short} << u"--album-anchor"_qs;
        // "first" is not an accepted anchor.
        QTest::addRow("unknown album anchor")
            << QStringList{u"--out"_qs, out, u"--album"_qs, u"--album-anchor=first"_qs, m_short} << u"--album-anchor"_qs;
        // --album is refused in measuring mode.
        QTest::addRow("measure with --album") << QStringList{u"--measure"_qs, u"--album"_qs, m_short} << u"--measure"_qs;
    }
    // An option of one scene with another scene is refused, naming the
    // scene it belongs to, whatever the order of the options.
    void optionOutsideItsScene_data()
    {
        // Scene options given along with the output folder and the short file.
        QTest::addColumn<QStringList>("options");
        // The refusal text: the option, then the scene it belongs to.
        QTest::addColumn<QString>("message");
        // Suffix for options of the custom scene.
        const QString custom = u"applies only to --scene custom"_qs;
        // Suffix for options of the classical scene.
        const QString classical = u"applies only to --scene classical"_qs;
        // With no --scene the default scene, speech, applies, so a custom-only option is refused.
        QTest::addRow("--target, default scene") << QStringList{u"--target"_qs, u"-23"_qs} << u"--target "_qs + custom;
        // The --option=value form is refused in the same way.
        QTest::addRow("--target=, speech") << QStringList{u"--scene"_qs, u"speech"_qs, u"--target=-23"_qs}
                                           << u"--target "_qs + custom;
        // --scene given after the option still leads to a refusal: the check is made after all
        // options are read.
        QTest::addRow("--target, classical") << QStringList{u"--target"_qs, u"-23"_qs, u"--scene"_qs, u"classical"_qs}
                                             << u"--target "_qs + custom;
        // No --scene given: the default is speech, where --compress does not apply.
        QTest::addRow("--compress, speech") << QStringList{u"--compress"_qs} << u"--compress "_qs + custom;
        // --room with its value, again under the default speech scene.
        QTest::addRow("--room, speech") << QStringList{u"--room"_qs, u"large"_qs} << u"--room "_qs + classical;
        // --scene=custom is read like --scene custom.
        QTest::addRow("--amount, custom") << QStringList{u"--scene=custom"_qs, u"--amount"_qs, u"small"_qs}
                                          << u"--amount "_qs + classical;
        // --scene comes after the option here as well.
        QTest::addRow("--no-reverb, custom") << QStringList{u"--no-reverb"_qs, u"--scene"_qs, u"custom"_qs}
                                             << u"--no-reverb "_qs + classical;
        // Suffix for options of the speech scene.
        const QString speech = u"applies only to --scene speech"_qs;
        // --denoise is refused under classical.
        QTest::addRow("--denoise, classical") << QStringList{u"--scene"_qs, u"classical"_qs, u"--denoise"_qs}
                                              << u"--denoise "_qs + speech;
        // The negative form is tied to the same scene.
        QTest::addRow("--no-denoise, custom") << QStringList{u"--no-denoise"_qs, u"--scene=custom"_qs}
                                              << u"--no-denoise "_qs + speech;
        // A switch given a value is refused without any scene message.
        QTest::addRow("--denoise with a value") << QStringList{u"--denoise=yes"_qs} << u"--denoise"_qs;
    }
    // The folder is shared by all rows and must stay empty; 30 seconds is enough, since no audio
    // work starts.
    void optionOutsideItsScene()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, message);
        const QString out = outDir(u"out-scene-options"_qs);
        // The options sit between --out and the input, in the order the row gives.
        const Run run = runCli(QStringList{u"--out"_qs, out} + options + QStringList{m_short}, 30000);
        // Status 2 marks a usage error here, as in badUse.
        QCOMPARE(run.exitCode, 2);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
        // A refused run writes nothing into the output folder.
        QCOMPARE(filesIn(out), QStringList());
    }

    // Each row lists options valid for their scene and the single output name the run must write.
    void optionsInTheirScene_data()
    {
        // Options, in any order, all belonging to one scene.
        QTest::addColumn<QStringList>("options");
        // The output file name, which carries the scene and, for custom, the target.
        QTest::addColumn<QString>("output");
        // A custom target appears in the name, e.g. "_[Custom_-23]" for --target -23.
        QTest::addRow("custom") << QStringList{u"--target"_qs, u"-23"_qs, u"--compress"_qs, u"--scene"_qs, u"custom"_qs}
                                << u"short take_[Custom_-23].wav"_qs;
        // Classical names carry only the scene, whatever the room, amount or reverb options.
        QTest::addRow("classical") << QStringList{u"--scene"_qs, u"classical"_qs, u"--no-reverb"_qs, u"--room"_qs,
                                                  u"large"_qs, u"--amount=small"_qs}
                                   << u"short take_[Classical].wav"_qs;
        // Speech with denoising turned off.
        QTest::addRow("speech, no denoise") << QStringList{u"--scene"_qs, u"speech"_qs, u"--no-denoise"_qs}
                                            << u"short take_[Speech].wav"_qs;
        // No --scene here: --denoise and --no-leveller are accepted because the default scene is
        // speech.
        QTest::addRow("speech, denoise") << QStringList{u"--denoise"_qs, u"--no-leveller"_qs}
                                         << u"short take_[Speech].wav"_qs;
    }
    // Runs each accepted combination on the short file and checks the run succeeds and writes
    // exactly the expected name.
    void optionsInTheirScene()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, output);
        // One folder per row, so an output from another row cannot make the check pass.
        const QString out = outDir(u"out-scene-"_qs + QString::fromLatin1(QTest::currentDataTag()));
        // Default five-minute timeout, since real processing runs.
        const Run run = runCli(QStringList{u"--out"_qs, out} + options + QStringList{m_short});
        QCOMPARE(run.exitCode, 0);
        // Exactly one file, with the expected name.
        QCOMPARE(filesIn(out), QStringList{output});
    }

    // Checks each badUse_data row against a fresh run of the program.
    void badUse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess process;
        process.start(cli(), arguments);
        // Refusal needs no processing, so 30 seconds is plenty.
        QVERIFY(process.waitForFinished(30000));
        // Status 2 for every refused command line.
        QCOMPARE(process.exitCode(), 2);
        // Nothing at all on standard output.
        QVERIFY(process.readAllStandardOutput().isEmpty());
        // The message goes to standard error.
        QVERIFY(QString::fromUtf8(process.readAllStandardError()).contains(message));
        // outDir gives back the shared out-bad folder; the Files filter already leaves out "." and
        // "..".
        QCOMPARE(QDir(outDir(u"out-bad"_qs)).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Command lines that must show help: status 0, usage on standard output, nothing on standard
    // error.
    void help_data()
    {
        // The command line given to the program.
        QTest::addColumn<QStringList>("arguments");
        // The long form.
        QTest::addRow("--help") << QStringList{u"--help"_qs};
        // The short form.
        QTest::addRow("-h") << QStringList{u"-h"_qs};
        // Help is shown without checking the rest of the command line.
        QTest::addRow("with a missing folder") << QStringList{u"--out"_qs, u"/nonexistent"_qs, u"--help"_qs, m_short};
    }
    // Each option must begin a line of the table with two spaces, with "-h, " allowed before it.
    void help()
    {
        // Fetches the current row's command line.
        QFETCH(QStringList, arguments);
        QProcess process;
        process.start(cli(), arguments);
        QVERIFY(process.waitForFinished(30000));
        // NormalExit means the program exited by itself rather than by a signal.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        // Help goes only to standard output.
        QVERIFY(process.readAllStandardError().isEmpty());
        const QString usage = QString::fromUtf8(process.readAllStandardOutput());
        // The usage text begins with a "Usage:" line.
        QVERIFY(usage.startsWith(u"Usage:\n"_qs));
        // Options that must appear in the table; some options tested elsewhere are not checked
        // here.
        const QStringList options{u"--out"_qs,     u"--scene"_qs,   u"--format"_qs, u"--target"_qs,
                                  u"--compress"_qs, u"--no-reverb"_qs, u"--room"_qs,   u"--amount"_qs,
                                  u"--measure"_qs, u"--json"_qs,    u"-h"_qs,       u"--help"_qs,
                                  u"--version"_qs, u"--verbose"_qs, u"--skip-existing"_qs, u"--jobs"_qs};
        // One check per option, naming the option when it fails.
        for (const QString &option : options) {
            // Each option starts a line of the option table.
            const QRegularExpression listed(u"^  (-h, )?"_qs + QRegularExpression::escape(option) + u"\\b"_qs,
                                            QRegularExpression::MultilineOption);
            // For "--help" the line "  -h, --help" matches through the optional group; for "-h"
            // the group is skipped and \b matches before the comma.
            QVERIFY2(usage.contains(listed), qPrintable(option));
        }
    }

    // Command lines that must print only the version.
    void version_data()
    {
        // The command line given to the program.
        QTest::addColumn<QStringList>("arguments");
        // --version on its own.
        QTest::addRow("--version") << QStringList{u"--version"_qs};
        // --version wins even when given with --measure and an input.
        QTest::addRow("with files") << QStringList{u"--measure"_qs, u"--version"_qs, m_short};
    }
    // The output must be exactly one line, byte for byte.
    void version()
    {
        // Fetches the current row's command line.
        QFETCH(QStringList, arguments);
        QProcess process;
        process.start(cli(), arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        // NORVANE_VERSION is a string literal joined at compile time, so the expected line is
        // "norvane-cli " then the version then a newline.
        QCOMPARE(process.readAllStandardOutput(), QByteArray("norvane-cli " NORVANE_VERSION "\n"));
        QVERIFY(process.readAllStandardError().isEmpty());
    }

    // An output folder the user cannot write into is refused with status 2 before any work.
    void unwritableFolder()
    {
        // File permission bits do not stop root, so the refusal could not happen.
        if (::geteuid() == 0)
            QSKIP("root may write anywhere");
        // A folder of its own, since its permissions are changed.
        const QString out = outDir(u"read-only"_qs);
        // Owner may read and enter the folder but not write into it.
        QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner));
        QProcess process;
        // The short file is valid, so the refusal can come only from the folder.
        process.start(cli(), {u"--out"_qs, out, m_short});
        QVERIFY(process.waitForFinished(30000));
        // Status 2, as for other usage errors.
        QCOMPARE(process.exitCode(), 2);
        // The refusal text on standard error.
        QVERIFY(process.readAllStandardError().contains("not writable"));
    }

    // One good and one missing input with --json: two lines in input order, the good one done near
    // target, the other failed, exit status 1.
    void processesInOrder()
    {
        const QString out = outDir(u"out-json"_qs);
        // This file is never created, so opening it fails.
        const QString missing = QDir(m_dir.path()).filePath(u"missing.wav"_qs);
        QProcess process;
        // Custom scene, target -16, compression, MP3 at 192: the target and format both show in
        // the output name.
        process.start(cli(), {u"--out"_qs, out, u"--scene"_qs, u"custom"_qs, u"--target"_qs, u"-16"_qs,
                              u"--compress"_qs, u"--format"_qs, u"mp3_192"_qs, u"--json"_qs, m_short, missing});
        // Up to two minutes for one short file.
        QVERIFY(process.waitForFinished(120000));
        // Exit status 1 when some input failed though the command line was valid.
        QCOMPARE(process.exitCode(), 1);
        // One JSON object per input.
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        // Exactly two lines, one per input.
        QCOMPARE(lines.size(), 2);
        // The first line belongs to the first input, the short file.
        const QJsonObject done = QJsonDocument::fromJson(lines.at(0)).object();
        // The input path comes back as given.
        QCOMPARE(done.value(u"input"_qs).toString(), m_short);
        // Status "done".
        QCOMPARE(done.value(u"status"_qs).toString(), u"done"_qs);
        // Output name: input base name, then _[Custom_-16], then the format's .mp3 suffix.
        QCOMPARE(done.value(u"output"_qs).toString(), QDir(out).filePath(u"short take_[Custom_-16].mp3"_qs));
        // The written file exists and is not empty.
        QVERIFY(QFileInfo(done.value(u"output"_qs).toString()).size() > 0);
        // The target given on the command line.
        QCOMPARE(done.value(u"targetLufs"_qs).toDouble(), -16.0);
        // The measured output loudness is a number.
        QVERIFY(done.value(u"outputLufs"_qs).isDouble());
        // Within 0.5 LU of -16, e.g. -15.7 passes and -16.6 does not.
        QVERIFY(qAbs(done.value(u"outputLufs"_qs).toDouble() + 16.0) <= 0.5);
        // True peak of the output at or below -0.9.
        QVERIFY(done.value(u"outputTruePeak"_qs).toDouble() <= -0.9);
        // The run reports that the target was reached.
        QCOMPARE(done.value(u"reachedTarget"_qs), QJsonValue(true));
        // The second line belongs to the missing file.
        const QJsonObject failed = QJsonDocument::fromJson(lines.at(1)).object();
        // Status "failed".
        QCOMPARE(failed.value(u"status"_qs).toString(), u"failed"_qs);
        // The probe, which runs first, fails with ffprobe's reason.
        const QString message = failed.value(u"message"_qs).toString();
        // The probe is the first to fail, with ffmpeg's reason.
        QVERIFY2(message.startsWith(L10n::t(u"Error_InputUnreadable"_qs).section(u'(', 0, 0))
                     && message.contains(u"No such file or directory"_qs) && !message.contains(u'\n'),
                 qPrintable(message));
        // A failed input has no output key.
        QVERIFY(!failed.contains(u"output"_qs));
        // A failed input has no measured output loudness.
        QVERIFY(!failed.contains(u"outputLufs"_qs));
        // Only the MP3 was written; the failed input left nothing, not even a partial file.
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{u"short take_[Custom_-16].mp3"_qs});
    }

    // Without --json each input gives one tab-separated line: input, output and the loudness
    // reached.
    void plainLines()
    {
        // Folder for this test's single output.
        const QString out = outDir(u"out-plain"_qs);
        // The process is started directly so both streams can be read.
        QProcess process;
        // Default speech scene, which gives the "[Speech]" name.
        process.start(cli(), {u"--out"_qs, out, m_short});
        // Two minutes for the short file.
        QVERIFY(process.waitForFinished(120000));
        // Exit status 0: the one input was done.
        QCOMPARE(process.exitCode(), 0);
        // Input, output and the loudness the output reached.
        const QString line = QString::fromUtf8(process.readAllStandardOutput());
        // The line must begin with the input path, a tab, the output path and a tab.
        const QString head = m_short + u'\t' + QDir(out).filePath(u"short take_[Speech].wav"_qs) + u'\t';
        // And end with " LUFS" and a newline.
        QVERIFY2(line.startsWith(head) && line.endsWith(u" LUFS\n"_qs), qPrintable(line));
        // chopped(6) drops " LUFS\n", so "…\t-14.0 LUFS\n" leaves "-14.0".
        const QString reached = line.mid(head.size()).chopped(6);
        // The loudness is printed with exactly one decimal.
        QVERIFY(reached.contains(u'.') && reached.section(u'.', 1).size() == 1);
        // Within 0.5 LU of the default target of -14.
        QVERIFY2(qAbs(reached.toDouble() + 14.0) <= 0.5, qPrintable(reached));
        QVERIFY(process.readAllStandardError().isEmpty()); // no progress lines without a terminal
    }

    // --measure without --out: one JSON line per input with its integrated loudness, null for a
    // file that cannot be read, and exit status 1.
    void measures()
    {
        QProcess process;
        // The short file, then a file that does not exist.
        process.start(cli(), {u"--measure"_qs, u"--json"_qs, m_short, QDir(m_dir.path()).filePath(u"missing.wav"_qs)});
        // Measuring alone, so one minute is plenty.
        QVERIFY(process.waitForFinished(60000));
        // Exit status 1 because one input failed.
        QCOMPARE(process.exitCode(), 1);
        // One JSON object per input.
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        // Exactly two lines.
        QCOMPARE(lines.size(), 2);
        // The short file's line.
        const QJsonObject first = QJsonDocument::fromJson(lines.at(0)).object();
        // The integrated loudness is a number.
        QVERIFY(first.value(u"integratedLufs"_qs).isDouble());
        // A quiet sine reads below -5 LUFS, so the figure is a measured level rather than a zero
        // placeholder.
        QVERIFY(first.value(u"integratedLufs"_qs).toDouble() < -5);
        // The missing file's line.
        const QJsonObject failed = QJsonDocument::fromJson(lines.at(1)).object();
        // Its loudness is JSON null, not absent and not 0.
        QVERIFY(failed.value(u"integratedLufs"_qs).isNull());
        // Why, in the engine's words.
        const QString message = failed.value(u"message"_qs).toString();
        // The system's reason for the failed open appears in the message.
        QVERIFY2(message.contains(u"No such file or directory"_qs), qPrintable(message));
    }

    // The engine's messages follow LANGUAGE like every other text.
    void messagesInTheUsersLanguage_data()
    {
        // Value put into LANGUAGE for the run.
        QTest::addColumn<QString>("language");
        // Start of the failure message expected in that language.
        QTest::addColumn<QString>("failure");
        // The whole message expected for a cancelled file.
        QTest::addColumn<QString>("cancel");
        // British English.
        QTest::addRow("English") << u"en_GB"_qs << u"The file could not be read ("_qs << u"Cancelled by user"_qs;
        // Simplified Chinese, checked against the same two messages.
        QTest::addRow("Chinese") << u"zh_CN"_qs << u"无法读取此文件（"_qs << u"用户取消"_qs;
    }
    // One failed file, then a stop by SIGTERM mid-file, with LANGUAGE set: both messages come out
    // in that language.
    void messagesInTheUsersLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, failure);
        QFETCH(QString, cancel);
        // One folder per language.
        const QString out = outDir(u"out-language-"_qs + language);
        // The rest of the environment is kept so the program still finds its libraries and ffmpeg.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Only LANGUAGE changes between rows.
        environment.insert(u"LANGUAGE"_qs, language);
        QProcess process;
        // The environment must be set before start() to apply.
        process.setProcessEnvironment(environment);
        // The missing file comes first, so its failure line is written before the long file gets
        // going.
        process.start(cli(), {u"--out"_qs, out, u"--json"_qs, QDir(m_dir.path()).filePath(u"missing.wav"_qs), m_long});
        // The processId() used for the signal is only valid once the program has started.
        QVERIFY(process.waitForStarted());
        // The missing file has failed; then the long one is in ffmpeg's hands.
        QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine() || process.state() != QProcess::Running, 60000);
        // Exactly one ffmpeg works on the test folder, so the signal reaches the program while the
        // long file is in progress.
        QTRY_VERIFY_WITH_TIMEOUT(strayProcesses().filter(ffmpeg()).size() == 1, 20000);
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        // The program must exit within 20 seconds of the signal.
        QVERIFY(process.waitForFinished(20000));
        // Both lines, in input order.
        const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
        // One line per input, even though the run was stopped.
        QCOMPARE(lines.size(), 2);
        // The message of the missing file.
        const QString failed = QJsonDocument::fromJson(lines.at(0)).object().value(u"message"_qs).toString();
        // The probe fails first, with ffprobe's reason in the line.
        QVERIFY2(failed.contains(failure), qPrintable(failed));
        // The cancelled line says exactly the translated cancel text.
        QCOMPARE(QJsonDocument::fromJson(lines.at(1)).object().value(u"message"_qs).toString(), cancel);
        // No ffmpeg left running after the program has exited.
        QCOMPARE(strayProcesses(), QStringList());
    }

    // Each row sends a signal while ffmpeg runs and expects the exit status 128 plus the signal
    // number, e.g. SIGTERM (15) gives 143.
    void stopsOnSignal_data()
    {
        // The signal sent.
        QTest::addColumn<int>("signal");
        // The exit status expected.
        QTest::addColumn<int>("exitCode");
        // The --jobs value, kept as text to go straight on the command line.
        QTest::addColumn<QString>("jobs");
        QTest::addColumn<QStringList>("inputs");       // "short" or "long"
        QTest::addColumn<int>("runningChildren");      // ffmpeg children when the signal is sent
        QTest::addColumn<QStringList>("statuses");     // of the lines, in input order
        QTest::addColumn<QStringList>("outputs");
        const QStringList shortLongShort{u"short"_qs, u"long"_qs, u"short"_qs};
        // One job: the long file starts first (longest first) and is
        // stopped; the short ones around it never start.
        const QStringList longStopped{u"notStarted"_qs, u"stopped"_qs, u"notStarted"_qs};
        // SIGTERM gives 143.
        QTest::addRow("SIGTERM, one job") << int(SIGTERM) << 143 << u"1"_qs << shortLongShort << 1 << longStopped
                                          << QStringList();
        // SIGINT (2) gives 130, the same status as Ctrl+C in a shell.
        QTest::addRow("SIGINT, one job") << int(SIGINT) << 130 << u"1"_qs << shortLongShort << 1 << longStopped
                                         << QStringList();
        // Two jobs, both files running: both stopped, the third never starts.
        QTest::addRow("SIGTERM, two files running")
            << int(SIGTERM) << 143 << u"2"_qs << QStringList{u"long"_qs, u"long"_qs, u"short"_qs} << 2
            << QStringList{u"stopped"_qs, u"stopped"_qs, u"notStarted"_qs} << QStringList();
        // A closed terminal or SSH session.
        QTest::addRow("SIGHUP, one job") << int(SIGHUP) << 129 << u"1"_qs << shortLongShort << 1 << longStopped
                                         << QStringList();
    }
    // Starts the inputs, waits for the given number of ffmpeg children, signals the program and
    // checks the statuses, files and leftovers.
    void stopsOnSignal()
    {
        // The signal to send.
        QFETCH(int, signal);
        // The exit status expected.
        QFETCH(int, exitCode);
        // The --jobs value.
        QFETCH(QString, jobs);
        // Each entry is "short" or "long".
        QFETCH(QStringList, inputs);
        // How many ffmpeg children must run before the signal.
        QFETCH(int, runningChildren);
        // One status per input.
        QFETCH(QStringList, statuses);
        // Files expected in the folder afterwards.
        QFETCH(QStringList, outputs);
        // One folder per signal and job count, so no row sees another's files.
        const QString out = outDir(QStringLiteral("out-signal-%1-%2").arg(signal).arg(jobs));
        // --json, so every line can be read with its status.
        QStringList arguments{u"--out"_qs, out, u"--json"_qs, u"--jobs"_qs, jobs};
        // Any word other than "long" stands for the short file.
        for (const QString &input : inputs)
            arguments << (input == u"long" ? m_long : m_short);
        QProcess process;
        // Started directly, so the signal goes to the program itself.
        process.start(cli(), arguments);
        // The process id is needed for kill.
        QVERIFY(process.waitForStarted());
        // The long ones, which start first, are in ffmpeg's hands.
        QTRY_VERIFY_WITH_TIMEOUT(strayProcesses().filter(ffmpeg()).size() == runningChildren, 20000);
        ::kill(static_cast<pid_t>(process.processId()), signal);
        // The program must stop within 20 seconds.
        QVERIFY(process.waitForFinished(20000));
        // NormalExit shows the program caught the signal and exited by itself; a process killed by
        // the signal would be reported as a crash.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // The status matches the signal.
        QCOMPARE(process.exitCode(), exitCode);
        // The JSON lines on standard output.
        const QList<QJsonObject> lines = jsonLines(process.readAllStandardOutput());
        // Inputs that never started still get a line.
        QCOMPARE(lines.size(), statuses.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Statuses in input order, whatever order the work ran in.
            QCOMPARE(lines.at(i).value(u"status"_qs).toString(), statuses.at(i));
            // A stopped input carries the localized cancel message.
            if (statuses.at(i) == u"stopped")
                QCOMPARE(lines.at(i).value(u"message"_qs).toString(), L10n::t(u"Error_Cancelled"_qs));
        }
        // The rows expect an empty list: a stopped file leaves no partial output.
        QCOMPARE(filesIn(out), outputs);
        // Every ffmpeg child has ended with the program.
        QCOMPARE(strayProcesses(), QStringList());
    }

    // A report asked for where it cannot be written is refused before any
    // work, and a file already there is left as it was.
    void reportRefusedAtStart_data()
    {
        // Path given to --report.
        QTest::addColumn<QString>("report");
        // Text the refusal must contain.
        QTest::addColumn<QString>("message");
        // Every row refers to files in the test folder.
        const QString dir = m_dir.path();
        // The extension decides the report format, so .txt is refused.
        QTest::addRow("another extension") << dir + u"/report.txt"_qs << u"--report"_qs;
        // No extension at all is refused the same way.
        QTest::addRow("no extension") << dir + u"/report"_qs << u"--report"_qs;
        // reportRefusedAtStart creates this file before the run, so it exists.
        QTest::addRow("exists") << dir + u"/taken.html"_qs << u"already exists"_qs;
        // Refused as already there, not as a bad extension, so an upper-case .CSV passes the
        // extension check.
        QTest::addRow("exists, other case") << dir + u"/taken.CSV"_qs << u"already exists"_qs;
        // The report's folder must already exist.
        QTest::addRow("folder missing") << dir + u"/nope/report.csv"_qs << u"does not exist"_qs;
        // A 304-character file name, rejected as too long before any work.
        QTest::addRow("name too long") << dir + u"/"_qs + QString(300, u'r') + u".csv"_qs << u"too long"_qs;
    }
    // Checks that each bad --report path is refused at start, with the folder left empty and an
    // existing file left as it was.
    void reportRefusedAtStart()
    {
        // The path given to --report.
        QFETCH(QString, report);
        // Text the refusal must contain.
        QFETCH(QString, message);
        // Shared by all rows; it must stay empty.
        const QString out = outDir(u"out-report-refused"_qs);
        // Both existing files are written with "mine" before every row, whichever row runs.
        for (const QString &name : {u"taken.html"_qs, u"taken.CSV"_qs}) {
            QFile taken(QDir(m_dir.path()).filePath(name));
            // Truncate leaves exactly "mine" even if the file already holds something.
            QVERIFY(taken.open(QIODevice::WriteOnly | QIODevice::Truncate));
            taken.write("mine");
        }
        // Read before the run, so afterwards the test knows whether to expect "mine" or no file.
        const bool existed = QFileInfo::exists(report);
        // Default five-minute timeout, though the refusal comes at once.
        const Run run = runCli({u"--out"_qs, out, u"--report"_qs, report, m_short});
        // Status 2, as for other usage errors.
        QCOMPARE(run.exitCode, 2);
        // Nothing is processed, so standard output stays empty.
        QVERIFY(run.out.isEmpty());
        // The reason appears on standard error.
        QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
        // No output file was written.
        QCOMPARE(filesIn(out), QStringList());
        if (existed)
            QCOMPARE(contents(report), QByteArray("mine"));
        else
            QVERIFY(!QFileInfo::exists(report));
    }

    // A batch with a file that fails: the report has every input, the done
    // ones with the figures of the files written.
    void reportOfABatch_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addRow("HTML") << u"r.html"_qs;
        QTest::addRow("CSV") << u"r.csv"_qs;
    }
    // One good file, one missing, one with a varying level: the report has a row per input in
    // input order, matching the JSON lines, with output figures checked against a fresh
    // measurement.
    void reportOfABatch()
    {
        // The report file name; its extension picks the format.
        QFETCH(QString, name);
        // One folder per report format.
        const QString out = outDir(u"out-report-"_qs + name);
        // The report is written into the output folder.
        const QString report = QDir(out).filePath(name);
        // "<" and ">" in the name make the HTML report escape it.
        const QString missing = QDir(m_dir.path()).filePath(u"missing <take>.wav"_qs);
        // A level that swells and falls, so that its loudness range is not 0.
        const QString swelling = QDir(m_dir.path()).filePath(u"swelling.flac"_qs);
        // Made once and reused by the second row.
        if (!QFileInfo::exists(swelling))
            QVERIFY(generate(u"aevalsrc=0.3*sin(2*PI*330*t)*(0.55+0.45*sin(2*PI*t/8)):d=16"_qs, swelling));
        // Input order: short, missing, swelling.
        const QStringList inputs{m_short, missing, swelling};
        // --json as well, so report rows can be compared with JSON lines.
        const Run run = runCli(QStringList{u"--out"_qs, out, u"--json"_qs, u"--report"_qs, report} + inputs);
        // Exit status 1 because one input failed.
        QCOMPARE(run.exitCode, 1);
        // The JSON lines, in input order.
        const QList<QJsonObject> lines = jsonLines(run.out);
        // One line per input.
        QCOMPARE(lines.size(), inputs.size());
        // The report exists once the run is over.
        QVERIFY(QFileInfo(report).isFile());
        // The report as text, for both formats.
        const QString text = QString::fromUtf8(contents(report));

        // HTML checks, then an early return; CSV checks follow.
        if (name.endsWith(u".html")) {
            for (const QString &input : inputs) {
                // toHtmlEscaped turns "<take>" into "&lt;take&gt;", so the raw name would not be
                // found.
                QString escaped = input.toHtmlEscaped();
                QVERIFY2(text.contains(escaped), qPrintable(input));
            }
            // Two <svg> and three <section>, matching the two done inputs and the three inputs in
            // all.
            QCOMPARE(text.count(u"<svg"_qs), 2);
            QCOMPARE(text.count(u"<section"_qs), 3);
            // Nothing from outside: no sources, no links out, no imports.
            for (const QString &fetch : {u"src="_qs, u"http:"_qs, u"https:"_qs, u"url("_qs, u"@import"_qs,
                                         u"<link"_qs, u"<script"_qs, u"//"_qs})
                QVERIFY2(!text.contains(fetch, Qt::CaseInsensitive), qPrintable(fetch));
            // The HTML row ends here.
            return;
        }

        // A header row, then one record per input.
        const QList<QStringList> records = Test::parseCsv(text);
        // Header plus three rows.
        QCOMPARE(records.size(), inputs.size() + 1);
        // Columns in their fixed order; index 12 is "message", which reportAfterAStop reads by
        // position.
        const QStringList columns{u"input"_qs, u"status"_qs, u"output"_qs, u"targetLufs"_qs,
                                  u"inputLufs"_qs, u"inputLra"_qs, u"inputTruePeak"_qs, u"outputLufs"_qs,
                                  u"outputLra"_qs, u"outputTruePeak"_qs, u"gainDb"_qs,
                                  u"peakReductionDb"_qs, u"message"_qs, u"delivery"_qs, u"deliveryPass"_qs,
                                  u"deliveryReason"_qs, u"maxShortTermLufs"_qs, u"sceneDb"_qs, u"levellerDb"_qs,
                                  u"limiterDb"_qs, u"levelMinDb"_qs, u"levelMaxDb"_qs, u"speechShare"_qs,
                                  u"inputDialogueLufs"_qs, u"inputDialogueLra"_qs, u"outputDialogueLufs"_qs,
                                  u"outputDialogueLra"_qs};
        // The header row is exactly these names.
        QCOMPARE(records.at(0), columns);
        // Looks a value up by column name; value() returns an empty string for a short row, so the
        // comparison fails instead of crashing.
        const auto cell = [&](qsizetype row, const QString &column) {
            return records.at(row + 1).value(columns.indexOf(column));
        };
        // Checks common to every row.
        for (qsizetype i = 0; i < inputs.size(); ++i) {
            // Every row has as many cells as the header.
            QCOMPARE(records.at(i + 1).size(), columns.size());
            // Inputs come in the order given.
            QCOMPARE(cell(i, u"input"_qs), inputs.at(i));
            // The report's status agrees with the JSON line for the same input.
            QCOMPARE(cell(i, u"status"_qs), lines.at(i).value(u"status"_qs).toString());
            // The default target, written with two decimals.
            QCOMPARE(cell(i, u"targetLufs"_qs), u"-14.00"_qs);
        }
        // The missing file's row.
        QCOMPARE(cell(1, u"status"_qs), u"failed"_qs);
        // Same message as the JSON line.
        QCOMPARE(cell(1, u"message"_qs), lines.at(1).value(u"message"_qs).toString());
        // A failed row has an empty output cell.
        QVERIFY(cell(1, u"output"_qs).isEmpty());
        // And no output loudness.
        QVERIFY(cell(1, u"outputLufs"_qs).isEmpty());
        // The two done rows.
        for (const qsizetype i : {0, 2}) {
            // Both done.
            QCOMPARE(cell(i, u"status"_qs), u"done"_qs);
            // The path of the written file.
            const QString output = cell(i, u"output"_qs);
            // The same path as in the JSON line.
            QCOMPARE(output, lines.at(i).value(u"output"_qs).toString());
            // Measured again with ffmpeg, independent of the program's own figures.
            const Measured written = measure(output);
            // ebur128 prints one decimal; the report has two.
            const auto near = [](const QString &reported, double measured) {
                // 0.051 allows for ebur128 rounding to one decimal; a reported -14.03 against a
                // measured -14.0 passes.
                return qAbs(reported.toDouble() - measured) <= 0.051;
            };
            // The output's integrated loudness.
            QVERIFY2(near(cell(i, u"outputLufs"_qs), written.lufs), qPrintable(cell(i, u"outputLufs"_qs)));
            // The loudness range, which is not 0 for the swelling file.
            QVERIFY2(near(cell(i, u"outputLra"_qs), written.lra), qPrintable(cell(i, u"outputLra"_qs)));
            // True peak, with both values printed when it fails.
            QVERIFY2(near(cell(i, u"outputTruePeak"_qs), written.truePeak),
                     qPrintable(cell(i, u"outputTruePeak"_qs) + u" vs "_qs + QString::number(written.truePeak)));
            // Input figures are filled in for done rows.
            QVERIFY(!cell(i, u"inputLufs"_qs).isEmpty());
            // As is the gain that was applied.
            QVERIFY(!cell(i, u"gainDb"_qs).isEmpty());
            // And how much the peak was reduced.
            QVERIFY(!cell(i, u"peakReductionDb"_qs).isEmpty());
        }
    }

    // Stopped by a signal, the batch still leaves its report, as far as it
    // got.
    void reportAfterAStop()
    {
        // The longest file starts first: the stop lands in it, and the two
        // short ones around it never start.
        const QString out = outDir(u"out-report-stop"_qs);
        // The report is written into the output folder, so it is the one file expected there
        // afterwards.
        const QString report = QDir(out).filePath(u"r.csv"_qs);
        QProcess process;
        // Input order: short (2 s), long, m_sameB (1 s); one job, so the long one takes the single
        // slot.
        process.start(cli(), {u"--out"_qs, out, u"--jobs"_qs, u"1"_qs, u"--report"_qs, report, m_short, m_long,
                              m_sameB});
        // The process id is needed for kill.
        QVERIFY(process.waitForStarted());
        // The long file's ffmpeg is running.
        QTRY_VERIFY_WITH_TIMEOUT(strayProcesses().filter(ffmpeg()).size() == 1, 20000);
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        // The program must stop within 20 seconds.
        QVERIFY(process.waitForFinished(20000));
        // 143 is 128 plus SIGTERM (15).
        QCOMPARE(process.exitCode(), 143);
        // The report written on the way out.
        const QList<QStringList> records = Test::parseCsv(QString::fromUtf8(contents(report)));
        // Header plus one row per input.
        QCOMPARE(records.size(), 4);
        // Rows stay in input order, not in the order files started.
        QCOMPARE(records.at(1).value(0), m_short);
        // The short file never started.
        QCOMPARE(records.at(1).value(1), u"notStarted"_qs);
        // The long file's row.
        QCOMPARE(records.at(2).value(0), m_long);
        // Stopped mid-file.
        QCOMPARE(records.at(2).value(1), u"stopped"_qs);
        // Column 12 is "message", with the localized cancel text.
        QCOMPARE(records.at(2).value(12), L10n::t(u"Error_Cancelled"_qs));
        // The last input.
        QCOMPARE(records.at(3).value(0), m_sameB);
        // Never started either.
        QCOMPARE(records.at(3).value(1), u"notStarted"_qs);
        // Only the report; the stopped file left no output.
        QCOMPARE(filesIn(out), (QStringList{u"r.csv"_qs}));
        // No ffmpeg outlived the program.
        QCOMPARE(strayProcesses(), QStringList());
    }

    // A reader that closes standard output after the first line (`| head
    // -1`): the batch stops as on a signal, the report is still written, and
    // the exit status says why.
    void closedOutputStopsTheBatch()
    {
        // Folder for the outputs and the report.
        const QString out = outDir(u"out-epipe"_qs);
        // The report path inside the folder.
        const QString report = QDir(out).filePath(u"r.csv"_qs);
        // The longest starts first: its line is the first, and the others
        // are still to come when the reader has gone.
        const QString command = u"'%1' --out '%2' --jobs 1 --report '%3' '%4' '%5' '%6' '%7' | head -1 >/dev/null; "
                                "echo ${PIPESTATUS[0]} >&2"_qs.arg(cli(), out, report, m_short, m_sameB, m_batch.at(0),
                                                                     m_batch.at(3));
        // bash rather than sh, since ${PIPESTATUS[0]} is a bash feature giving the program's
        // status rather than head's.
        QProcess process;
        // bash runs the whole pipeline given after -c.
        process.start(u"bash"_qs, {u"-c"_qs, command});
        // Up to five minutes for the pipeline.
        QVERIFY(process.waitForFinished(300000));
        // Holds the program's messages and then, last, the echoed status.
        const QByteArray err = process.readAllStandardError();
        // 141 is 128 plus SIGPIPE (13).
        QVERIFY2(err.trimmed().endsWith("141"), err.constData());
        // The program says why it stopped.
        QVERIFY2(err.contains("standard output was closed"), err.constData());
        // The report, written in spite of the closed output.
        const QList<QStringList> records = Test::parseCsv(QString::fromUtf8(contents(report)));
        // Header plus four inputs.
        QCOMPARE(records.size(), 5);
        // The first input, the longest at two seconds, finished and printed the one line head
        // read.
        QCOMPARE(records.at(1).value(1), u"done"_qs);
        // The last input was not done, so the batch really stopped early.
        QVERIFY2(records.at(4).value(1) != u"done"_qs, qPrintable(records.at(4).value(1)));
        // No ffmpeg left running.
        QCOMPARE(strayProcesses(), QStringList());
    }

    // Whatever the number of jobs: the same lines in input order, the same
    // names (two inputs named alike get theirs in input order, although the
    // second finishes first) and the same bytes in every output.
    void sameOutputsForEveryJobCount_data()
    {
        // Options added to every run, one set per row.
        QTest::addColumn<QStringList>("options");
        // Defaults: speech scene, input format kept.
        QTest::addRow("speech, keep format") << QStringList();
        // Classical with a large room, written as WAV at 48 kHz.
        QTest::addRow("classical with reverb, WAV 48 kHz")
            << QStringList{u"--scene"_qs, u"classical"_qs, u"--room"_qs, u"large"_qs, u"--format"_qs, u"wav24_48"_qs};
        // Custom with compression, as MP3.
        QTest::addRow("custom, MP3") << QStringList{u"--scene"_qs, u"custom"_qs, u"--compress"_qs, u"--format"_qs,
                                                    u"mp3_192"_qs};
    }
    // Runs one batch with 1, 2 and 3 jobs and compares the lines, names and bytes of the three
    // runs.
    void sameOutputsForEveryJobCount()
    {
        // Options for this row's scene and format.
        QFETCH(QStringList, options);
        // Never exists, so its line fails in every run.
        const QString missing = QDir(m_dir.path()).filePath(u"missing.wav"_qs);
        // m_sameA (20 s) and m_sameB (1 s) share a name; with more jobs m_sameB ends first but
        // must still get the second name.
        const QStringList inputs{m_sameA, m_batch.at(0), m_sameB, missing, m_batch.at(1)};
        // File names written, by job count.
        QMap<QString, QStringList> names;
        // JSON lines, by job count.
        QMap<QString, QList<QJsonObject>> lines;
        // Folder-safe tag: "speech, keep format" becomes "speech-keep-format".
        const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u',');
        // Three runs, one per job count.
        for (const QString &jobs : {u"1"_qs, u"2"_qs, u"3"_qs}) {
            // A separate folder per run, so names never clash between runs.
            const QString out = outDir(u"same-"_qs + tag + u"-"_qs + jobs);
            // The default timeout allows all five inputs to be processed.
            const Run run = runCli(QStringList{u"--out"_qs, out, u"--json"_qs, u"--jobs"_qs, jobs} + options + inputs);
            QCOMPARE(run.exitCode, 1); // the missing file
            // Names sorted, to compare between runs.
            names[jobs] = filesIn(out);
            // Lines in the order printed.
            lines[jobs] = jsonLines(run.out);
            // One line per input.
            QCOMPARE(lines[jobs].size(), inputs.size());
            for (qsizetype i = 0; i < inputs.size(); ++i) {
                // A reference, so the change below is stored in the map.
                QJsonObject &line = lines[jobs][i];
                // Input order is kept for any job count.
                QCOMPARE(line.value(u"input"_qs).toString(), inputs.at(i));
                // Only the missing file fails.
                QCOMPARE(line.value(u"status"_qs).toString(), inputs.at(i) == missing ? u"failed"_qs : u"done"_qs);
                // Only done lines carry an output path.
                if (line.contains(u"output"_qs))
                    line.insert(u"output"_qs, QFileInfo(line.value(u"output"_qs).toString()).fileName());
            }
        }
        // The one-job run is the reference.
        const QList<QJsonObject> &first = lines[u"1"_qs];
        // m_sameA's output name.
        const QString firstName = first.at(0).value(u"output"_qs).toString();
        // The first of the two inputs named alike gets the plain name.
        QVERIFY2(!firstName.contains(u"_1."_qs), qPrintable(firstName));
        // m_sameB gets _1 before the suffix, e.g. "take_[Speech].wav" gives "take_[Speech]_1.wav".
        QCOMPARE(first.at(2).value(u"output"_qs).toString(), QFileInfo(firstName).completeBaseName() + u"_1."_qs
                                                                  + QFileInfo(firstName).suffix());
        // The multi-job runs are compared with the reference.
        for (const QString &jobs : {u"2"_qs, u"3"_qs}) {
            // The same file names.
            QCOMPARE(names[jobs], names[u"1"_qs]);
            // Whole lines equal, loudness figures included.
            QCOMPARE(lines[jobs], first);
            // Each output is compared byte by byte.
            for (const QString &name : names[jobs]) {
                // outDir returns the existing one-job folder.
                const QByteArray one = contents(outDir(u"same-"_qs + tag + u"-1"_qs) + u'/' + name);
                // An empty file would make the comparison below meaningless.
                QVERIFY(!one.isEmpty());
                // Identical bytes whatever the number of jobs.
                QVERIFY2(contents(outDir(u"same-"_qs + tag + u"-"_qs + jobs) + u'/' + name) == one, qPrintable(name));
            }
        }
    }

    // --skip-existing leaves out a file whose name without a counter exists
    // (also when an earlier input of the batch takes that name), reports it
    // as skipped and writes no _1 copy.
    void skipsExisting()
    {
        // Folder used by all three runs of this test.
        const QString out = outDir(u"out-skip"_qs);
        // Batch files take 0 and take 1.
        const QStringList inputs{m_batch.at(0), m_batch.at(1)};
        // First run: nothing exists yet, so both are written.
        Run run = runCli(QStringList{u"--out"_qs, out, u"--skip-existing"_qs, u"--json"_qs} + inputs);
        // Exit status 0.
        QCOMPARE(run.exitCode, 0);
        // Kept to show that later runs add nothing.
        const QStringList written = filesIn(out);
        // Both plain names, no _1.
        QCOMPARE(written, QStringList({u"take 0_[Speech].wav"_qs, u"take 1_[Speech].wav"_qs}));
        // Kept to show the second file is not rewritten.
        const QByteArray secondBytes = contents(out + u"/take 1_[Speech].wav"_qs);

        // Interrupted batch: the first output is gone, an unrelated _1 name
        // is there. The first is written again under its plain name, the
        // second left alone, and a third input named like the first from
        // another folder skipped too.
        QVERIFY(QFile::remove(out + u"/take 0_[Speech].wav"_qs));
        // A second folder for an input named like take 0.
        QDir(m_dir.path()).mkpath(u"other"_qs);
        // "take 0.wav" again, from another folder.
        const QString alike = QDir(m_dir.path()).filePath(u"other/take 0.wav"_qs);
        // Any audio will do; only its name matters.
        QVERIFY(QFile::copy(m_short, alike));
        // Two jobs, so the first and the third input could run at once.
        run = runCli(QStringList{u"--out"_qs, out, u"--skip-existing"_qs, u"--json"_qs, u"--jobs"_qs, u"2"_qs}
                     + inputs + QStringList{alike});
        // Skipped inputs do not make the exit status non-zero.
        QCOMPARE(run.exitCode, 0);
        // The JSON lines.
        const QList<QJsonObject> lines = jsonLines(run.out);
        // One line per input.
        QCOMPARE(lines.size(), 3);
        // Take 0's output was gone, so it is written again.
        QCOMPARE(lines.at(0).value(u"status"_qs).toString(), u"done"_qs);
        // Under its plain name, with no counter.
        QCOMPARE(lines.at(0).value(u"output"_qs).toString(), out + u"/take 0_[Speech].wav"_qs);
        // The second and third lines.
        for (int i : {1, 2}) {
            // Lines still follow input order.
            QCOMPARE(lines.at(i).value(u"input"_qs).toString(), i == 1 ? inputs.at(1) : alike);
            // Both skipped.
            QCOMPARE(lines.at(i).value(u"status"_qs).toString(), u"skipped"_qs);
        }
        // Take 1 is skipped because its output exists.
        QCOMPARE(lines.at(1).value(u"output"_qs).toString(), out + u"/take 1_[Speech].wav"_qs);
        // The third input is skipped because the first input takes that name in this batch, even
        // though the file did not exist when the run began.
        QCOMPARE(lines.at(2).value(u"output"_qs).toString(), out + u"/take 0_[Speech].wav"_qs);
        // The same two files as before; no _1 copy.
        QCOMPARE(filesIn(out), written);
        // The skipped file is left byte for byte as it was.
        QCOMPARE(contents(out + u"/take 1_[Speech].wav"_qs), secondBytes);

        // Plain lines say so too.
        run = runCli({u"--out"_qs, out, u"--skip-existing"_qs, inputs.at(1)});
        // Exit status 0.
        QCOMPARE(run.exitCode, 0);
        // Plain form: input, a tab, "skipped, exists: " and the output path.
        QCOMPARE(run.out, (inputs.at(1) + u"\tskipped, exists: "_qs + out + u"/take 1_[Speech].wav\n"_qs).toUtf8());
    }

    // A batch spread with GNU parallel over two slots (as over several
    // machines with --sshlogin) on one output folder, resumed after an
    // interruption: every file is written exactly once.
    void spreadWithGnuParallel()
    {
        // Located through PATH.
        const QString parallel = QStandardPaths::findExecutable(u"parallel"_qs);
        // Fails, rather than skips, when GNU parallel is not installed.
        QVERIFY2(!parallel.isEmpty(), "GNU parallel is missing (scripts/build installs it)");
        // Shared by both spreads.
        const QString out = outDir(u"out-parallel"_qs);
        // The interrupted first attempt wrote the first two files.
        QCOMPARE(runCli(QStringList{u"--out"_qs, out} + m_batch.mid(0, 2)).exitCode, 0);
        // Kept to show the resumed run leaves it as it was.
        const QByteArray firstBytes = contents(out + u"/take 0_[Speech].wav"_qs);

        // -j 2 runs two program instances at once, -n 3 gives each three inputs, so the six files
        // go to two runs of three.
        auto spread = [&] {
            QProcess process;
            // --will-cite keeps GNU parallel from asking for a citation; ":::" ends the command
            // and starts the input list.
            process.start(parallel, QStringList{u"--will-cite"_qs, u"-j"_qs, u"2"_qs, u"-n"_qs, u"3"_qs, cli(),
                                                u"--skip-existing"_qs, u"--json"_qs, u"--jobs"_qs, u"1"_qs,
                                                u"--out"_qs, out, u":::"_qs}
                                        + m_batch);
            // A run that does not finish gives no lines, and the size check below fails.
            if (!process.waitForFinished(300000))
                return QList<QJsonObject>();
            // The failure output is printed to help diagnose, but lines are still parsed.
            if (process.exitCode() != 0)
                qWarning("parallel: %s", process.readAllStandardError().constData());
            // The JSON lines of both program runs together.
            return jsonLines(process.readAllStandardOutput());
        };
        // First spread over the partly done folder.
        QList<QJsonObject> lines = spread();
        // One line per input across both runs.
        QCOMPARE(lines.size(), m_batch.size());
        // Keyed by input, so the result does not depend on which run printed first.
        QMap<QString, QString> statusOf;
        // Status per input.
        for (const QJsonObject &line : lines)
            statusOf[line.value(u"input"_qs).toString()] = line.value(u"status"_qs).toString();
        QStringList expected;
        // The first two are skipped, the rest written.
        for (qsizetype i = 0; i < m_batch.size(); ++i) {
            // take 0 and 1 existed before the spread.
            QCOMPARE(statusOf.value(m_batch.at(i)), i < 2 ? u"skipped"_qs : u"done"_qs);
            // The plain name expected for each input.
            expected << QStringLiteral("take %1_[Speech].wav").arg(i);
        }
        // Every file once, none with a counter.
        QCOMPARE(filesIn(out), expected);
        // The pre-existing file is left as it was.
        QCOMPARE(contents(out + u"/take 0_[Speech].wav"_qs), firstBytes);

        // Run again: nothing left to do.
        lines = spread();
        // The rerun still prints a line per input.
        QCOMPARE(lines.size(), m_batch.size());
        for (const QJsonObject &line : lines)
            QCOMPARE(line.value(u"status"_qs).toString(), u"skipped"_qs);
        // Nothing new in the folder.
        QCOMPARE(filesIn(out), expected);
    }

    // On a terminal: one progress line for the batch on standard error,
    // rewritten in place, its figures only growing, ending at 100 %; with
    // --json none.
    void progressLineOnATerminal_data()
    {
        // Whether --json is given.
        QTest::addColumn<bool>("json");
        // Plain lines: the progress line must appear.
        QTest::addRow("plain") << false;
        // With --json no progress line is shown.
        QTest::addRow("json") << true;
    }
    // Runs the program under script, which gives it a terminal, with standard output sent to a
    // file so the terminal shows only standard error.
    void progressLineOnATerminal()
    {
        // Whether the row passes --json.
        QFETCH(bool, json);
        // The script command from util-linux.
        const QString script = QStandardPaths::findExecutable(u"script"_qs);
        // Fails if script is not installed.
        QVERIFY(!script.isEmpty());
        // One folder per row.
        const QString out = outDir(json ? u"out-tty-json"_qs : u"out-tty"_qs);
        // Standard output goes here, away from the terminal.
        const QString stdoutFile = QDir(m_dir.path()).filePath(json ? u"tty-json.out"_qs : u"tty.out"_qs);
        // Single-quotes a string for the shell; an embedded quote becomes '\'' so "it's" gives
        // 'it'\''s'.
        auto quoted = [](const QString &text) { return u'\''  + QString(text).replace(u'\'', u"'\\''"_qs) + u'\''; };
        // Two jobs, so two files progress at once.
        QString command = quoted(cli()) + u" --jobs 2 --out "_qs + quoted(out);
        if (json)
            command += u" --json"_qs;
        // m_sameA (20 s), take 2 (3 s), m_sameB (1 s): three inputs, as the progress text expects.
        for (const QString &input : {m_sameA, m_batch.at(2), m_sameB})
            command += u' ' + quoted(input);
        // Redirected inside the command, so only standard error reaches the terminal.
        command += u" > "_qs + quoted(stdoutFile);
        QProcess process;
        // script gives the command a terminal and copies what it shows.
        process.start(script, {u"-qec"_qs, command, u"/dev/null"_qs});
        // Up to five minutes.
        QVERIFY(process.waitForFinished(300000));
        // The command's status, passed on by -e.
        QCOMPARE(process.exitCode(), 0);
        // What the terminal showed.
        const QString shown = QString::fromUtf8(process.readAllStandardOutput());
        // Three result lines went to the file, one per input.
        QCOMPARE(contents(stdoutFile).count('\n'), 3);
        if (json) {
            // With --json the terminal shows nothing.
            QCOMPARE(shown, QString());
            return;
        }
        // Any newline must be the last character.
        QVERIFY2(!shown.contains(u'\n') || shown.endsWith(u"\n"_qs), qPrintable(shown));
        // Matches text such as "2 of 3 done · 67 %".
        const QRegularExpression state(uR"((\d+) of 3 done · (\d+) %)"_qs);
        // Starts below any real value.
        int lastDone = -1;
        // Starts below any real value.
        int lastPercent = -1;
        // Counts the states shown.
        int states = 0;
        // Every state, in the order shown.
        for (auto m = state.globalMatch(shown); m.hasNext();) {
            // The next state.
            const auto match = m.next();
            // Files done.
            const int done = match.captured(1).toInt();
            // Overall percent.
            const int percent = match.captured(2).toInt();
            // Neither figure may go down.
            QVERIFY2(done >= lastDone && percent >= lastPercent, qPrintable(shown));
            // Kept for the next state.
            lastDone = done;
            // Kept for the next state.
            lastPercent = percent;
            // One more state seen.
            ++states;
        }
        // At least three states, so the line was really updated.
        QVERIFY2(states >= 3, qPrintable(shown));
        // Ends with all three done.
        QCOMPARE(lastDone, 3);
        // And at 100 %.
        QCOMPARE(lastPercent, 100);
        // Rewritten in place: one line, ended once.
        QCOMPARE(shown.count(u'\n'), 1);
        // Carriage returns move back to the line's start to rewrite it.
        QVERIFY(shown.contains(u'\r'));
    }

    // An input name of raw non-UTF-8 bytes passes through to the output name and the printed line
    // unchanged.
    void namesThatAreNotUtf8()
    {
        // The name reaches ffmpeg and comes back as the bytes given: the
        // argument is made by printf, since QProcess passes only UTF-8.
        const QString out = outDir(u"out-bytes"_qs);
        // Bytes 0xf6 and 0xff; 0xff is never valid UTF-8.
        const QByteArray name = QFile::encodeName(m_dir.path()) + "/t\xf6n \xff.wav";
        // Copied under a plain name first, since QFile cannot make the byte name.
        QVERIFY(QFile::copy(m_short, m_dir.filePath(u"plain-copy.wav"_qs)));
        // rename() takes the raw bytes as they are.
        QVERIFY(::rename(QFile::encodeName(m_dir.filePath(u"plain-copy.wav"_qs)).constData(), name.constData()) == 0);
        QProcess process;
        // $0 is the program, $1 the folder, and printf turns the octal escapes \366 and \377 in $2
        // into the bytes 0xf6 and 0xff.
        process.start(u"/bin/sh"_qs, {u"-c"_qs, u"exec \"$0\" --out \"$1\" \"$(printf \"$2\")\""_qs, cli(), out,
                                     m_dir.path() + u"/t\\366n \\377.wav"_qs});
        // Up to two minutes.
        QVERIFY(process.waitForFinished(120000));
        // Raw bytes, never decoded.
        const QByteArray stdoutText = process.readAllStandardOutput();
        // The file was processed.
        QCOMPARE(process.exitCode(), 0);
        // The output name keeps the same bytes before "_[Speech].wav".
        const QByteArray output = QFile::encodeName(out) + "/t\xf6n \xff_[Speech].wav";
        // The line holds the input and output bytes as they are.
        QVERIFY2(stdoutText.startsWith(name + '\t' + output + '\t'), stdoutText.constData());
        // stat() is used because it takes the raw byte path.
        struct stat info;
        // The output exists and is not empty.
        QVERIFY(::stat(output.constData(), &info) == 0 && info.st_size > 0);
        // QTemporaryDir cannot remove names that are not UTF-8.
        QVERIFY(::unlink(output.constData()) == 0);
        // The input is removed too, so cleanup of the temporary folder does not fail.
        QVERIFY(::unlink(name.constData()) == 0);
    }

    // A SIGKILL while writing leaves nothing in the output folder, not even hidden entries, and no
    // child keeps running.
    void killedMidFileLeavesNothing()
    {
        // SIGKILL gives no chance to clean up: the unfinished output has no
        // name to leave behind.
        const QString out = outDir(u"out-killed"_qs);
        // Run directly, so kill() hits the program itself.
        QProcess process;
        // The long file, so its writing pass lasts long enough.
        process.start(cli(), {u"--out"_qs, out, m_long});
        // Started before watching for the child.
        QVERIFY(process.waitForStarted());
        // The writing pass (the one with -y, into the unnamed file) runs.
        QTRY_VERIFY_WITH_TIMEOUT(!strayProcesses().filter(ffmpeg()).filter(u" -y "_qs).isEmpty(), 120000);
        // On Unix QProcess::kill() sends SIGKILL, which cannot be caught.
        process.kill();
        // The program is gone within ten seconds.
        QVERIFY(process.waitForFinished(10000));
        // Retried for up to 20 seconds, since children may end shortly after their parent.
        QTRY_COMPARE_WITH_TIMEOUT(strayProcesses(), QStringList(), 20000);
        // AllEntries with Hidden: no file, hidden file or folder of any kind was left.
        QCOMPARE(QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    // Inputs that are not regular files are refused before any ffmpeg
    // runs: a FIFO with no writer would otherwise hold its slot for good.
    void inputsThatAreNotFiles_data()
    {
        // Whether the row measures rather than processes.
        QTest::addColumn<bool>("measure");
        // Processing with --out.
        QTest::addRow("processing") << false;
        // Measuring with --measure.
        QTest::addRow("measuring") << true;
    }
    // A FIFO, a folder and /dev/null each fail with the not-a-file message while the real file
    // after them is still handled.
    void inputsThatAreNotFiles()
    {
        // Whether this row measures.
        QFETCH(bool, measure);
        // One FIFO per row, since mkfifo fails if the name exists.
        const QString fifo = QDir(m_dir.path()).filePath(QStringLiteral("nobody writes %1.wav").arg(measure));
        // Nobody ever writes to it, so opening it for reading would wait for good.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        // A folder whose name ends in .wav, so the extension cannot reject it.
        const QString folder = outDir(QStringLiteral("a folder %1.wav").arg(measure));
        // A separate output folder per row.
        const QString out = outDir(QStringLiteral("out-not-files-%1").arg(measure));
        // /dev/null is a device, not a regular file; the short file comes last.
        const QStringList inputs{fifo, folder, u"/dev/null"_qs, m_short};
        // Measuring takes no output folder.
        const QStringList mode = measure ? QStringList{u"--measure"_qs} : QStringList{u"--out"_qs, out};
        // --verbose prints every child command line, so the test can see none was given these
        // inputs; one job makes a blocked slot hold up the real file.
        const Run run = runCli(mode + QStringList{u"--json"_qs, u"--verbose"_qs, u"--jobs"_qs, u"1"_qs} + inputs, 120000);
        // Three inputs fail, so exit status 1.
        QCOMPARE(run.exitCode, 1);
        // The JSON lines.
        const QList<QJsonObject> lines = jsonLines(run.out);
        // One line per input.
        QCOMPARE(lines.size(), inputs.size());
        // The first three inputs are the ones that are not files.
        for (qsizetype i = 0; i < 3; ++i) {
            // Lines in input order.
            QCOMPARE(lines.at(i).value(u"input"_qs).toString(), inputs.at(i));
            // Each gets the not-a-file message.
            QCOMPARE(lines.at(i).value(u"message"_qs).toString(), L10n::t(u"Error_InputNotAFile"_qs));
            // No ffmpeg or ffprobe ever got it as its input.
            const QByteArray path = QFile::encodeName(inputs.at(i));
            // Verbose output single-quotes a path with spaces, so "-i '/…/nobody writes …wav'" is
            // what an ffmpeg run would show.
            const QByteArray asInput = "-i " + (path.contains(' ') ? "'" + path + "'" : path);
            // No child ever got it as "-i" input.
            QVERIFY2(!run.err.contains(asInput), run.err.constData());
        }
        // The real file is still handled after the refused ones.
        if (measure) {
            // Measured.
            QVERIFY(lines.at(3).value(u"integratedLufs"_qs).isDouble());
        } else {
            // Processed.
            QCOMPARE(lines.at(3).value(u"status"_qs).toString(), u"done"_qs);
            // Its output is the only file.
            QCOMPARE(filesIn(out), QStringList{u"short take_[Speech].wav"_qs});
        }
        // Nothing is left running, so no slot was held by the FIFO.
        QCOMPARE(strayProcesses(), QStringList());
    }

    // An output path longer than the system allows (PATH_MAX) fails before
    // any pass, not after all of them.
    void outputPathTooLong()
    {
        // A folder whose own path just fits, so the output's cannot.
        QString out = outDir(u"out-deep"_qs);
        // The folder path stops 12 characters short of PATH_MAX, so adding "/deep_[Speech].wav"
        // goes past it.
        const qsizetype wanted = PATH_MAX - 12;
        // Nests folders until the path reaches the wanted length.
        while (out.size() < wanted) {
            // Each level is at most 200 characters; the minus one makes room for '/': at 4000
            // characters with 4084 wanted, part is 83 and the path becomes exactly 4084.
            const qsizetype part = qMin<qsizetype>(200, wanted - out.size() - 1);
            // qMax keeps a level at least one character long.
            out += u'/' + QString(qMax<qsizetype>(part, 1), u'd');
            // mkdir makes one level at a time.
            QVERIFY(QDir().mkdir(out));
        }
        // Input named "deep.wav".
        const QString input = QDir(m_dir.path()).filePath(u"deep.wav"_qs);
        // The short file under that name.
        QVERIFY(QFile::copy(m_short, input));
        // --verbose, so any child run would show on standard error.
        const Run run = runCli({u"--out"_qs, out, u"--json"_qs, u"--verbose"_qs, input});
        // Exit status 1: a failed input.
        QCOMPARE(run.exitCode, 1);
        // The JSON lines.
        const QList<QJsonObject> lines = jsonLines(run.out);
        // One line, for the one input.
        QCOMPARE(lines.size(), 1);
        // Status "failed".
        QCOMPARE(lines.at(0).value(u"status"_qs).toString(), u"failed"_qs);
        // The output-name-too-long message.
        QCOMPARE(lines.at(0).value(u"message"_qs).toString(), L10n::t(u"Error_OutputNameTooLong"_qs));
        // No ffprobe or ffmpeg ran for it.
        QVERIFY2(!run.err.contains("norvane.engine: run:"), run.err.constData());
        // Nothing was written into the deep folder.
        QCOMPARE(filesIn(out), QStringList());
    }

    // --verbose: every child's command line, shell-quoted, and the whole log
    // of one that failed, on standard error; the lines stay as they were.
    void verbose()
    {
        // Both runs share this folder.
        const QString out = outDir(u"out-verbose"_qs);
        // An apostrophe in the name checks the shell quoting of verbose command lines.
        const QString missing = QDir(m_dir.path()).filePath(u"it's missing.wav"_qs);
        // Without --verbose, for comparison.
        const Run quiet = runCli({u"--out"_qs, out, u"--jobs"_qs, u"1"_qs, missing});
        // The same missing file, then the short one, with --verbose.
        const Run run = runCli({u"--out"_qs, out, u"--verbose"_qs, u"--jobs"_qs, u"1"_qs, missing, m_short});
        // The missing file fails, so exit status 1.
        QCOMPARE(run.exitCode, 1);
        // Without --verbose nothing goes to standard error.
        QVERIFY(quiet.err.isEmpty());
        // The missing file's line is the same with or without --verbose.
        QVERIFY(run.out.startsWith(quiet.out));
        // The verbose standard error.
        const QString err = QString::fromUtf8(run.err);
        // The missing input is refused when it is opened, before any tool
        // runs for it; the short file's ffmpeg runs (measuring, writing)
        // read it through the descriptor it is held open by (the reading
        // worker, which probes it and checks what was written, is no run).
        QVERIFY2(err.contains(u"norvane.engine: run: "_qs), qPrintable(err));
        // The missing path never shows up in a run line, quoted or not.
        QVERIFY2(!err.contains(u"run: "_qs + missing) && !err.contains(u"missing.wav'"_qs), qPrintable(err));
        // The reason of the failed open is on standard output.
        QVERIFY2(QString::fromUtf8(run.out).contains(u"No such file or directory"_qs), run.out.constData());
        // At least three mentions of /proc/self/fd/ in the runs for the short file.
        QVERIFY2(err.count(u"/proc/self/fd/"_qs) >= 3, qPrintable(err));
        // The printed line is quoted so that the shell gives back the
        // arguments as they were.
        const QString firstRun = err.section(u"norvane.engine: run: "_qs, 1, 1).section(u'\n', 0, 0);
        // The shell is used to read the line back.
        QProcess shell;
        // "set --" splits the printed line the way the shell does, then each argument is printed
        // on its own line.
        shell.start(u"/bin/sh"_qs, {u"-c"_qs, u"set -- "_qs + firstRun + u"; for a; do printf '%s\\n' \"$a\"; done"_qs});
        // 30 seconds for the shell.
        QVERIFY(shell.waitForFinished(30000));
        // One argument per line.
        const QStringList arguments = QString::fromUtf8(shell.readAllStandardOutput()).split(u'\n');
        // The first run has an -af filter and /dev/null among its arguments.
        QVERIFY2(arguments.contains(u"-af"_qs) && arguments.contains(u"/dev/null"_qs), qPrintable(firstRun));
        // The measuring chain (with its '|' and ';') comes back as one argument.
        QVERIFY2(std::any_of(arguments.cbegin(), arguments.cend(),
                             [](const QString &a) { return a.startsWith(u"asetpts="_qs) && a.contains(u"ebur128"_qs); }),
                 qPrintable(firstRun));
    }

    // Which ffmpeg runs a file takes: a track that goes to the gain as it
    // decodes is measured by the reading worker, so its one ffmpeg run is
    // the writing pass; a track through the scene's filters, or downmixed
    // for its encoder, is measured by an ffmpeg run first. The outputs land
    // on the target either way.
    void measuringRunsByChain_data()
    {
        // File name in the test folder; it is made if it does not exist.
        QTest::addColumn<QString>("input");
        // Options for the run.
        QTest::addColumn<QStringList>("options");
        // Whether an ffmpeg run with ebur128 must appear.
        QTest::addColumn<bool>("ffmpegMeasures");
        // Custom scene straight to WAV: gain only, so the reading worker measures and no ffmpeg
        // run measures.
        QTest::addRow("plain gain") << u"short take.wav"_qs
                                    << QStringList{u"--scene"_qs, u"custom"_qs, u"--format"_qs, u"wav24_48"_qs}
                                    << false;
        // The speech scene's filters call for an ffmpeg measuring run.
        QTest::addRow("speech filters") << u"short take.wav"_qs << QStringList{u"--scene"_qs, u"speech"_qs} << true;
        // Six channels made into MP3 go through a downmix, so ffmpeg measures.
        QTest::addRow("5.1 downmixed for MP3")
            << u"surround.wav"_qs << QStringList{u"--scene"_qs, u"custom"_qs, u"--format"_qs, u"mp3_192"_qs} << true;
        // Six channels kept in WAV: no downmix, so no ffmpeg measuring run.
        QTest::addRow("5.1 as it is") << u"surround.wav"_qs
                                      << QStringList{u"--scene"_qs, u"custom"_qs, u"--format"_qs, u"wav24_48"_qs}
                                      << false;
        // Two MP3s joined: the decoder turns from one channel to two half
        // way, where the plan's layout filter makes it mono again; the
        // worker's figures would be of other audio than the one written.
        QTest::addRow("layout that changes mid-stream")
            << u"mono then stereo.mp3"_qs << QStringList{u"--scene"_qs, u"custom"_qs, u"--target"_qs, u"-20"_qs}
            << true;
    }
    // Counts the ffmpeg runs printed by --verbose, those with ebur128 and those writing with -y,
    // and checks the file reached its target.
    void measuringRunsByChain()
    {
        // The input's file name.
        QFETCH(QString, input);
        // The row's options.
        QFETCH(QStringList, options);
        // Whether ffmpeg must measure.
        QFETCH(bool, ffmpegMeasures);
        // Inputs live in the test folder and are made on first use.
        const QString path = QDir(m_dir.path()).filePath(input);
        // The joined MP3 is built once.
        if (input.endsWith(u".mp3"_qs) && !QFileInfo::exists(path)) {
            // The bytes of both parts, one after the other.
            QByteArray joined;
            // First a mono part, then a stereo one.
            for (const QString &channels : {u"1"_qs, u"2"_qs}) {
                // The file name for each part.
                const QString part = path + u".part"_qs + channels + u".mp3"_qs;
                // libmp3lame must be in the ffmpeg build.
                QCOMPARE(QProcess::execute(ffmpeg(), {u"-v"_qs, u"error"_qs, u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                                      u"sine=frequency=440:duration=2:sample_rate=44100"_qs,
                                                      u"-ac"_qs, channels, u"-c:a"_qs, u"libmp3lame"_qs, part}),
                         0);
                // Each part is read back whole.
                QFile file(part);
                QVERIFY(file.open(QIODevice::ReadOnly));
                // Plain byte concatenation, so the channel count changes mid-stream.
                joined += file.readAll();
            }
            // The joined file.
            QFile file(path);
            // Opened for writing.
            QVERIFY(file.open(QIODevice::WriteOnly));
            // All bytes were written.
            QCOMPARE(file.write(joined), joined.size());
        } else if (!QFileInfo::exists(path)) {
            // Six sine expressions separated by '|', one per channel of a 5.1 layout, at 48 kHz
            // for 2 seconds.
            QCOMPARE(QProcess::execute(ffmpeg(), {u"-v"_qs, u"error"_qs, u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                                  u"aevalsrc='0.2*sin(2*PI*300*t)|0.2*sin(2*PI*400*t)|"
                                                  "0.2*sin(2*PI*500*t)|0.2*sin(2*PI*60*t)|0.1*sin(2*PI*700*t)|"
                                                  "0.1*sin(2*PI*800*t)':c=5.1:s=48000:d=2"_qs,
                                                  path}),
                     0);
        }
        // One folder per row; spaces in the tag become '-'.
        const QString out = outDir(u"out-runs-"_qs + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        // One job, with --verbose, so every run is printed.
        const Run run = runCli(QStringList{u"--out"_qs, out, u"--verbose"_qs, u"--jobs"_qs, u"1"_qs} + options
                               + QStringList{path});
        // The file was processed.
        QCOMPARE(run.exitCode, 0);
        // Only the lines that print a child run.
        const QStringList runs = QString::fromUtf8(run.err).split(u'\n').filter(u"norvane.engine: run: "_qs);
        // A measuring run carries ebur128 in its filter.
        const qsizetype measuring = runs.filter(u"ebur128"_qs).size();
        // A measuring run appears exactly when the row says ffmpeg measures.
        QVERIFY2((measuring > 0) == ffmpegMeasures, qPrintable(runs.join(u'\n')));
        // At least one writing run, with -y.
        QVERIFY2(runs.filter(u" -y "_qs).size() >= 1, qPrintable(runs.join(u'\n')));
        // The plain line reports the loudness reached.
        QVERIFY2(QString::fromUtf8(run.out).contains(u"LUFS"_qs), run.out.constData());
    }

    // Two --skip-existing runs over the same inputs into one folder at the
    // same time (a cron job that overlaps its last run): every output is
    // written once, by one of them; the second run skips what the first is
    // writing as in progress elsewhere.
    void overlappingRuns()
    {
        // Shared by both runs.
        const QString out = outDir(u"out-overlap"_qs);
        // The long file first, so it is still being written when the second run starts.
        const QStringList inputs = QStringList{m_long} + m_batch;
        // Both runs get exactly the same arguments.
        const QStringList arguments = QStringList{u"--out"_qs, out, u"--skip-existing"_qs, u"--json"_qs,
                                                  u"--jobs"_qs, u"1"_qs} + inputs;
        // The first run.
        QProcess first;
        // Started directly.
        first.start(cli(), arguments);
        // Started before the child is watched for.
        QVERIFY(first.waitForStarted());
        // The first run is writing the long file.
        // The writing pass (the one with -y, into the unnamed file) runs.
        QTRY_VERIFY_WITH_TIMEOUT(!strayProcesses().filter(ffmpeg()).filter(u" -y "_qs).isEmpty(), 120000);
        // Started while the first run is writing the long file.
        QProcess second;
        // Same inputs, same folder.
        second.start(cli(), arguments);
        // The second run is waited for first.
        QVERIFY(second.waitForFinished(300000));
        // Then the first.
        QVERIFY(first.waitForFinished(300000));
        // Both end with status 0.
        QCOMPARE(first.exitCode(), 0);
        // Skipped inputs do not count as failures.
        QCOMPARE(second.exitCode(), 0);
        // The first run's lines.
        const QList<QJsonObject> firstLines = jsonLines(first.readAllStandardOutput());
        // The second run's lines.
        const QList<QJsonObject> secondLines = jsonLines(second.readAllStandardOutput());
        // One line per input.
        QCOMPARE(firstLines.size(), inputs.size());
        // One line per input.
        QCOMPARE(secondLines.size(), inputs.size());
        // The first run wrote the long file.
        QCOMPARE(firstLines.at(0).value(u"status"_qs).toString(), u"done"_qs);
        // The second run skipped it.
        QCOMPARE(secondLines.at(0).value(u"status"_qs).toString(), u"skipped"_qs);
        // The reason tells a file being written by another run from one that already exists.
        QCOMPARE(secondLines.at(0).value(u"reason"_qs).toString(), u"inProgressElsewhere"_qs);
        // The expected names, built below.
        QStringList expected{u"long_[Speech].wav"_qs};
        // Each input's status in both runs.
        for (qsizetype i = 0; i < inputs.size(); ++i) {
            // The first run's status.
            const QString a = firstLines.at(i).value(u"status"_qs).toString();
            // The second run's status.
            const QString b = secondLines.at(i).value(u"status"_qs).toString();
            // Each input is done by exactly one run and skipped by the other.
            QVERIFY2((a == u"done" && b == u"skipped") || (a == u"skipped" && b == u"done"),
                     qPrintable(inputs.at(i) + u": "_qs + a + u", "_qs + b));
            // Index 0 is the long file; the others are batch files, with names from 0.
            if (i > 0)
                expected << QStringLiteral("take %1_[Speech].wav").arg(i - 1);
        }
        // Sorted, to compare as sets.
        expected.sort();
        // The files actually in the folder.
        QStringList written = filesIn(out);
        // Sorted the same way.
        written.sort();
        // Each output once, no _1 copy, and no claim left behind.
        QCOMPARE(written, expected);
        // No run left an ffmpeg behind.
        QCOMPARE(strayProcesses(), QStringList());
    }
};

// Creates a QCoreApplication, which cli() needs for applicationDirPath, and runs every slot of
// TestCli.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
