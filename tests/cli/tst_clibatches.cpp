// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Batches split over several norvane-cli calls, with the real ffmpeg: an
// album whose measurements are stored in a folder and written by calls run
// side by side (GNU parallel) comes out byte for byte as one call writes
// it; stored measurements that no longer hold are refused; a resumed album
// keeps its one gain or refuses.
#include "engine/batch/measurementstore.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "engine/plan/albumloudness.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using namespace Norvane;

class TestCliBatches : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Six pieces of an album at different levels, named in album order.
    QStringList m_pieces;

    static QString cli() { return QCoreApplication::applicationDirPath() + u"/norvane-cli"_qs; }
    static QString ffmpeg() { return FFmpegRunner().ffmpegExecutable(); }

    static bool generate(const QString &source, const QString &path)
    {
        return QProcess::execute(ffmpeg(), {u"-v"_qs, u"error"_qs, u"-y"_qs, u"-f"_qs, u"lavfi"_qs, u"-i"_qs, source,
                                            u"-ac"_qs, u"2"_qs, path})
            == 0;
    }

    QString newDir(const QString &name)
    {
        QDir(m_dir.path()).mkpath(name);
        return QDir(m_dir.path()).filePath(name);
    }

    struct Run
    {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
        QList<QJsonObject> rows;
    };

    static Run runProgram(const QString &program, const QStringList &arguments,
                          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        Run run;
        if (!process.waitForFinished(300000))
            return run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        for (const QByteArray &line : run.out.trimmed().split('\n')) {
            const QJsonDocument document = QJsonDocument::fromJson(line);
            if (document.isObject())
                run.rows << document.object();
        }
        return run;
    }

    static Run runCli(const QStringList &arguments) { return runProgram(cli(), arguments); }

    static QStringList settings() { return {u"--scene"_qs, u"custom"_qs, u"--target"_qs, u"-20"_qs}; }

    // Every file of a folder (hidden ones too) with a digest of its bytes.
    static QMap<QString, QByteArray> contents(const QString &folder)
    {
        QMap<QString, QByteArray> files;
        const QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                files.insert(name, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
        }
        return files;
    }

    // The outputs alone: the album's gain record is left out.
    // The outputs of a folder, without the records kept beside them (the
    // album's gains, the failures that --status reads).
    static QMap<QString, QByteArray> outputs(const QString &folder)
    {
        QMap<QString, QByteArray> files = contents(folder);
        files.remove(u".norvane-album-gains"_qs);
        files.remove(u".norvane-failures"_qs);
        return files;
    }

    // The pieces measured into a new blocks folder.
    QString measured(const QString &name, const QStringList &pieces, const QStringList &extra = {})
    {
        const QString blocks = newDir(name);
        const Run run = runCli(QStringList{u"--measure"_qs, u"--blocks"_qs, blocks, u"--json"_qs} + settings() + extra
                               + pieces);
        if (run.exitCode != 0 || run.rows.size() != pieces.size())
            qWarning() << run.out << run.err;
        return run.exitCode == 0 ? blocks : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFileInfo(cli()).isExecutable());
        const QDir dir(m_dir.path());
        const QStringList sources{
            u"aevalsrc=0.02*sin(2*PI*440*t):s=48000:d=3"_qs,
            u"anoisesrc=color=pink:amplitude=0.1:r=48000:d=4"_qs,
            u"aevalsrc=0.05*sin(2*PI*330*t):s=44100:d=3"_qs,
            u"anoisesrc=color=brown:amplitude=0.2:r=48000:d=2"_qs,
            u"aevalsrc=0.3*sin(2*PI*660*t)*sin(2*PI*0.5*t):s=48000:d=3"_qs,
            u"anoisesrc=color=white:amplitude=0.03:r=48000:d=3"_qs,
        };
        for (qsizetype i = 0; i < sources.size(); ++i) {
            m_pieces << dir.filePath(QStringLiteral("%1 piece.%2").arg(i + 1).arg(i % 2 ? u"flac"_qs : u"wav"_qs));
            QVERIFY(generate(sources.at(i), m_pieces.constLast()));
        }
    }

    // The album measured once into a folder, then written by three calls
    // at once, two pieces each: the same gain and the same bytes as one call.
    void albumSplitOverThreeCalls()
    {
        const QString parallel = QStandardPaths::findExecutable(u"parallel"_qs);
        if (parallel.isEmpty())
            QSKIP("GNU parallel is not installed");
        const QString whole = newDir(u"whole"_qs);
        const Run one = runCli(QStringList{u"--out"_qs, whole, u"--album"_qs, u"--json"_qs} + settings() + m_pieces);
        QVERIFY2(one.exitCode == 0, one.err.constData());
        const double gain = one.rows.constFirst().value(u"albumGainDb"_qs).toDouble(std::nan(""));
        QVERIFY(std::isfinite(gain));

        const QString blocks = measured(u"blocks"_qs, m_pieces);
        QVERIFY(!blocks.isEmpty());
        QCOMPARE(QDir(blocks).entryList(QDir::Files).size(), m_pieces.size());
        const QString split = newDir(u"split"_qs);
        // parallel quotes the pieces it hands on; the command's own words
        // are paths without spaces.
        const Run three = runProgram(parallel, QStringList{u"--jobs"_qs, u"3"_qs, u"-N2"_qs, u"--halt"_qs, u"never"_qs,
                                                           cli(), u"--out"_qs, split, u"--album"_qs, u"--blocks"_qs,
                                                           blocks, u"--json"_qs}
                                                   + settings() + QStringList{u"{1}"_qs, u"{2}"_qs, u":::"_qs}
                                                   + m_pieces);
        QVERIFY2(three.exitCode == 0, three.err.constData());
        QCOMPARE(three.rows.size(), m_pieces.size());
        for (const QJsonObject &row : three.rows) {
            QCOMPARE(row.value(u"status"_qs).toString(), u"done"_qs);
            QCOMPARE(row.value(u"albumGainDb"_qs).toDouble(), gain);
        }
        QCOMPARE(outputs(split).size(), m_pieces.size());
        QCOMPARE(outputs(split), outputs(whole));
    }

    // A stored album that no longer holds writes nothing and says why.
    void staleMeasurementsAreRefused_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::addRow("input changed") << u"touch"_qs << u"input has changed since it was measured"_qs;
        QTest::addRow("other target") << u"target"_qs << u"measured with other settings"_qs;
        QTest::addRow("file not measured") << u"missing"_qs << u"not measured into the --blocks folder"_qs;
        QTest::addRow("unreadable store") << u"garbage"_qs << u"stored measurement cannot be read"_qs;
    }

    void staleMeasurementsAreRefused()
    {
        QFETCH(QString, change);
        QFETCH(QString, message);
        // Copies, so touching one leaves the others' tests alone.
        const QString inputs = newDir(u"stale-in-"_qs + change);
        QStringList pieces;
        for (const QString &piece : m_pieces.first(3)) {
            pieces << QDir(inputs).filePath(QFileInfo(piece).fileName());
            QVERIFY(QFile::copy(piece, pieces.constLast()));
        }
        const QString blocks = measured(u"stale-blocks-"_qs + change, change == u"missing"_qs ? pieces.first(2) : pieces);
        QVERIFY(!blocks.isEmpty());
        QStringList arguments = settings();
        if (change == u"touch"_qs) {
            struct utimbuf times{1000000000, 1000000000};
            QCOMPARE(::utime(QFile::encodeName(pieces.at(1)).constData(), &times), 0);
        } else if (change == u"target"_qs) {
            arguments = {u"--scene"_qs, u"custom"_qs, u"--target"_qs, u"-18"_qs};
        } else if (change == u"garbage"_qs) {
            QFile garbage(QDir(blocks).filePath(u"0000.blocks"_qs));
            QVERIFY(garbage.open(QIODevice::WriteOnly));
            garbage.write("NVBLOCK1 but nothing else");
        }
        const QString out = newDir(u"stale-out-"_qs + change);
        // The third piece: measured (but for "missing"), and not the one touched.
        const Run run = runCli(QStringList{u"--out"_qs, out, u"--album"_qs, u"--blocks"_qs, blocks} + arguments
                               + QStringList{pieces.at(2)});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
        QVERIFY2(run.err.contains("nothing written"), run.err.constData());
        QCOMPARE(contents(out).size(), 0);
    }

    // An album resumed with --skip-existing: the files it writes get the
    // gain the first run gave (the same bytes), since the files it leaves
    // are measured too. When the album has changed, it refuses, and writes
    // with the new gain only when asked.
    void resumedAlbumKeepsItsGain()
    {
        const QString inputs = newDir(u"resume-in"_qs);
        QStringList pieces;
        for (const QString &piece : m_pieces.first(4)) {
            pieces << QDir(inputs).filePath(QFileInfo(piece).fileName());
            QVERIFY(QFile::copy(piece, pieces.constLast()));
        }
        const QString out = newDir(u"resume-out"_qs);
        const QStringList album = QStringList{u"--out"_qs, out, u"--album"_qs, u"--skip-existing"_qs, u"--json"_qs}
            + settings();
        const Run first = runCli(album + pieces);
        QVERIFY2(first.exitCode == 0, first.err.constData());
        const QMap<QString, QByteArray> written = outputs(out);
        QCOMPARE(written.size(), 4);

        // Two outputs lost: written again, the same bytes.
        QVERIFY(QFile::remove(first.rows.at(1).value(u"output"_qs).toString()));
        QVERIFY(QFile::remove(first.rows.at(3).value(u"output"_qs).toString()));
        const Run resumed = runCli(album + pieces);
        QVERIFY2(resumed.exitCode == 0, resumed.err.constData());
        QCOMPARE(resumed.rows.at(0).value(u"status"_qs).toString(), u"skipped"_qs);
        QCOMPARE(resumed.rows.at(1).value(u"status"_qs).toString(), u"done"_qs);
        QCOMPARE(resumed.rows.at(1).value(u"albumGainDb"_qs).toDouble(),
                 first.rows.at(1).value(u"albumGainDb"_qs).toDouble());
        QCOMPARE(outputs(out), written);

        // A louder piece added and one output lost: the gain would change.
        const QString added = QDir(inputs).filePath(u"5 loud.wav"_qs);
        QVERIFY(generate(u"anoisesrc=color=pink:amplitude=0.6:r=48000:d=3"_qs, added));
        QVERIFY(QFile::remove(first.rows.at(2).value(u"output"_qs).toString()));
        const QMap<QString, QByteArray> before = outputs(out);
        const Run refused = runCli(album + pieces + QStringList{added});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("existing outputs of it were written with another"), refused.err.constData());
        QVERIFY2(refused.err.contains("--album-new-gain"), refused.err.constData());
        QCOMPARE(refused.rows.at(2).value(u"status"_qs).toString(), u"failed"_qs);
        QCOMPARE(outputs(out), before);

        const Run asked = runCli(album + QStringList{u"--album-new-gain"_qs} + pieces + QStringList{added});
        QVERIFY2(asked.exitCode == 0, asked.err.constData());
        QCOMPARE(asked.rows.at(2).value(u"status"_qs).toString(), u"done"_qs);
        QCOMPARE(asked.rows.at(4).value(u"status"_qs).toString(), u"done"_qs);
        QCOMPARE(outputs(out).size(), 5);
    }

    // Outputs whose gain was never recorded cannot vouch for one gain.
    void unknownGainIsRefused()
    {
        const QString out = newDir(u"unknown-out"_qs);
        const QStringList album = QStringList{u"--out"_qs, out, u"--album"_qs, u"--skip-existing"_qs, u"--json"_qs}
            + settings();
        const Run first = runCli(album + m_pieces.first(2));
        QVERIFY2(first.exitCode == 0, first.err.constData());
        QVERIFY(QFile::remove(QDir(out).filePath(u".norvane-album-gains"_qs)));
        QVERIFY(QFile::remove(first.rows.at(1).value(u"output"_qs).toString()));
        const Run again = runCli(album + m_pieces.first(2));
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains("gain unknown"), again.err.constData());
        QCOMPARE(outputs(out).size(), 1);
    }

    // A resumed album over a blocks folder takes its gain from the store
    // and checks the outputs it leaves the same way.
    void resumedAlbumWithBlocks()
    {
        const QString blocks = measured(u"resume-blocks"_qs, m_pieces.first(3));
        QVERIFY(!blocks.isEmpty());
        const QString out = newDir(u"resume-blocks-out"_qs);
        const QStringList album = QStringList{u"--out"_qs, out, u"--album"_qs, u"--skip-existing"_qs, u"--blocks"_qs,
                                              blocks, u"--json"_qs}
            + settings();
        const Run first = runCli(album + m_pieces.first(2));
        QVERIFY2(first.exitCode == 0, first.err.constData());
        const Run second = runCli(album + m_pieces.first(3));
        QVERIFY2(second.exitCode == 0, second.err.constData());
        QCOMPARE(second.rows.at(0).value(u"status"_qs).toString(), u"skipped"_qs);
        QCOMPARE(second.rows.at(2).value(u"status"_qs).toString(), u"done"_qs);
        QCOMPARE(second.rows.at(2).value(u"albumGainDb"_qs).toDouble(),
                 first.rows.at(0).value(u"albumGainDb"_qs).toDouble());
    }

    // The figures a stored measurement holds, edited by someone who knows
    // its format (the checksum made again), or damaged on the way: the
    // album is refused and nothing is written, never a gain from figures
    // that are not the file's.
    void editedMeasurementsAreRefused_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("message");
        QTest::addRow("blocks 3 dB lower, checksum made again") << u"lower"_qs << u"is not that of the file"_qs;
        QTest::addRow("one byte damaged") << u"damage"_qs << u"damaged (its checksum does not match)"_qs;
        QTest::addRow("older form, no checksum") << u"old"_qs << u"written by an older version"_qs;
    }
    void editedMeasurementsAreRefused()
    {
        QFETCH(QString, edit);
        QFETCH(QString, message);
        const QStringList pieces = m_pieces.first(3);
        const QString blocks = measured(u"edited-blocks-"_qs + edit, pieces);
        QVERIFY(!blocks.isEmpty());
        const JobSettings jobSettings{.scene = SceneKind::custom};
        QStringList problems;
        const QList<MeasurementStore::Entry> stored =
            MeasurementStore::load(QFile::encodeName(blocks), jobSettings, &problems);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QCOMPARE(stored.size(), pieces.size());
        const QString first = QDir(blocks).filePath(QFile::decodeName(MeasurementStore::fileNameFor(stored.at(0).input)));
        if (edit == u"lower"_qs) {
            for (MeasurementStore::Entry entry : stored) {
                for (float &block : entry.blocks)
                    block -= 3.0f;
                entry.integratedLufs -= 3.0;
                QCOMPARE(MeasurementStore::store(QFile::encodeName(blocks), entry), std::optional<QString>());
            }
        } else {
            QFile file(first);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray bytes = file.readAll();
            if (edit == u"damage"_qs)
                bytes[bytes.size() / 2] = char(bytes.at(bytes.size() / 2) ^ 0x10);
            else
                bytes = "NVBLOCK1" + bytes.mid(8, bytes.size() - 8 - 32);
            QVERIFY(file.seek(0));
            QVERIFY(file.resize(0));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        const QString out = newDir(u"edited-out-"_qs + edit);
        const Run run = runCli(QStringList{u"--out"_qs, out, u"--album"_qs, u"--blocks"_qs, blocks, u"--json"_qs}
                               + settings() + pieces);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(message.toUtf8()) || run.out.contains(message.toUtf8()), run.err.constData());
        QCOMPARE(outputs(out).size(), 0);
    }

    // The album's reached loudness is that of the written outputs, read
    // back and pooled: ffmpeg's meter on each output, its 400 ms blocks
    // pooled as one programme, gives the same figure.
    void albumReachedIsThatOfTheOutputs()
    {
        const QString out = newDir(u"reached-out"_qs);
        const Run run = runCli(QStringList{u"--out"_qs, out, u"--album"_qs, u"--json"_qs} + settings() + m_pieces);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(run.rows.size(), m_pieces.size());
        const double reached = run.rows.constFirst().value(u"albumReachedLufs"_qs).toDouble(std::nan(""));
        QList<QList<float>> blocks;
        for (const QJsonObject &row : run.rows) {
            QCOMPARE(row.value(u"albumReachedLufs"_qs).toDouble(), reached);
            QProcess meter;
            meter.start(ffmpeg(), {u"-hide_banner"_qs, u"-nostats"_qs, u"-i"_qs, row.value(u"output"_qs).toString(),
                                   u"-af"_qs, u"ebur128"_qs, u"-f"_qs, u"null"_qs, u"-"_qs});
            QVERIFY(meter.waitForFinished(120000));
            QList<float> momentary;
            QRegularExpressionMatchIterator lines = QRegularExpression(u"\\bM: *(-?[0-9.]+) "_qs)
                                                        .globalMatch(QString::fromUtf8(meter.readAllStandardError()));
            while (lines.hasNext())
                momentary.append(lines.next().captured(1).toFloat());
            QVERIFY(!momentary.isEmpty());
            blocks.append(momentary);
        }
        const std::optional<double> pooled = AlbumLoudness::gatedLoudness(blocks);
        QVERIFY(pooled);
        QVERIFY2(std::fabs(*pooled - reached) <= 0.1,
                 qPrintable(u"said %1, the outputs measure %2"_qs.arg(reached).arg(*pooled)));
    }

    // Files written into folders others share: a link planted under a name
    // Norvane writes is replaced or refused, never written through, and a
    // FIFO in its place holds nothing up.
    void sharedFolderLinksAreNotFollowed_data()
    {
        QTest::addColumn<QString>("plant");
        QTest::addRow("link under a block file's name") << u"blocks-link"_qs;
        QTest::addRow("link as the album's gain record") << u"gains-link"_qs;
        QTest::addRow("FIFO as the album's gain record") << u"gains-fifo"_qs;
    }
    void sharedFolderLinksAreNotFollowed()
    {
        QFETCH(QString, plant);
        const QString outside = QDir(newDir(u"planted-"_qs + plant)).filePath(u"victim.txt"_qs);
        {
            QFile victim(outside);
            QVERIFY(victim.open(QIODevice::WriteOnly));
            victim.write("keep me\n");
        }
        const QStringList pieces = m_pieces.first(2);
        Run run;
        if (plant == u"blocks-link"_qs) {
            const QString blocks = newDir(u"planted-blocks"_qs);
            const QByteArray name = MeasurementStore::fileNameFor(QFileInfo(pieces.first()).absoluteFilePath().toUtf8());
            const QString link = QDir(blocks).filePath(QFile::decodeName(name));
            QVERIFY(QFile::link(outside, link));
            run = runCli(QStringList{u"--measure"_qs, u"--blocks"_qs, blocks, u"--json"_qs} + settings() + pieces);
            QVERIFY2(run.exitCode == 0, run.err.constData());
            // The link was replaced by the measurement itself.
            QVERIFY(!QFileInfo(link).isSymLink());
            QVERIFY(QFileInfo(link).isFile());
        } else {
            const QString out = newDir(u"planted-out-"_qs + plant);
            const QString record = QDir(out).filePath(u".norvane-album-gains"_qs);
            if (plant == u"gains-link"_qs)
                QVERIFY(QFile::link(outside, record));
            else
                QCOMPARE(::mkfifo(QFile::encodeName(record).constData(), 0644), 0);
            const QStringList album = QStringList{u"--out"_qs, out, u"--album"_qs, u"--json"_qs} + settings();
            run = runCli(album + pieces);
            QVERIFY2(run.exitCode == 0, run.err.constData());
            QCOMPARE(outputs(out).size(), pieces.size());
            QVERIFY2(run.err.contains("not a regular file"), run.err.constData());
            // Resumed: the record cannot be read, so the gain is unknown.
            const Run again = runCli(album + QStringList{u"--skip-existing"_qs} + m_pieces.first(3));
            QCOMPARE(again.exitCode, 1);
            QVERIFY2(again.err.contains("gain unknown"), again.err.constData());
        }
        QFile victim(outside);
        QVERIFY(victim.open(QIODevice::ReadOnly));
        QCOMPARE(victim.readAll(), QByteArray("keep me\n"));
    }

    // N slices together write every file exactly once, with the bytes one
    // run writes, however each call orders the list and wherever the slice
    // comes from.
    void shardsCoverEveryFileOnce_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addRow("--shard") << u"option"_qs;
        QTest::addRow("Slurm array") << u"slurm"_qs;
        QTest::addRow("Kubernetes Indexed Job") << u"kubernetes"_qs;
    }

    void shardsCoverEveryFileOnce()
    {
        QFETCH(QString, source);
        if (m_unsharded.isEmpty()) {
            m_unsharded = newDir(u"unsharded"_qs);
            const Run whole = runCli(QStringList{u"--out"_qs, m_unsharded} + settings() + m_pieces);
            QVERIFY2(whole.exitCode == 0, whole.err.constData());
        }
        constexpr int shards = 3;
        const QString out = newDir(u"sharded-"_qs + source);
        qsizetype lines = 0;
        for (int k = 0; k < shards; ++k) {
            QProcessEnvironment environment = cleanEnvironment();
            QStringList arguments{u"--out"_qs, out, u"--json"_qs};
            if (source == u"option"_qs) {
                arguments << u"--shard"_qs << QStringLiteral("%1/%2").arg(k + 1).arg(shards);
            } else if (source == u"slurm"_qs) {
                // An array numbered from 1, as --array=1-3 gives.
                environment.insert(u"SLURM_ARRAY_TASK_ID"_qs, QString::number(k + 1));
                environment.insert(u"SLURM_ARRAY_TASK_MIN"_qs, u"1"_qs);
                environment.insert(u"SLURM_ARRAY_TASK_COUNT"_qs, QString::number(shards));
            } else {
                environment.insert(u"JOB_COMPLETION_INDEX"_qs, QString::number(k));
                environment.insert(u"NORVANE_SHARDS"_qs, QString::number(shards));
            }
            QStringList pieces = m_pieces;
            if (k == 1)
                std::reverse(pieces.begin(), pieces.end());
            const Run run = runProgram(cli(), arguments + settings() + pieces, environment);
            QVERIFY2(run.exitCode == 0, run.err.constData());
            const QByteArray first = run.err.split('\n').constFirst();
            QVERIFY2(first.startsWith(QStringLiteral("norvane-cli: shard %1 of %2 (").arg(k + 1).arg(shards).toUtf8()),
                     first.constData());
            lines += run.rows.size();
        }
        QCOMPARE(lines, m_pieces.size());
        QCOMPARE(outputs(out), outputs(m_unsharded));
    }

    // Tasks that reach the same files by other spellings of one folder
    // (doubled slashes, a "..", a symbolic link to it) still split them
    // into slices that together hold every file once.
    void shardsAgreeThroughOtherSpellings()
    {
        const QString base = newDir(u"spellings"_qs);
        QVERIFY(QDir(base).mkpath(u"in"_qs));
        QVERIFY(QFile::link(QDir(base).filePath(u"in"_qs), QDir(base).filePath(u"inlink"_qs)));
        QStringList names;
        for (const QString &piece : m_pieces) {
            names << QFileInfo(piece).fileName();
            QVERIFY(QFile::copy(piece, QDir(base).filePath(u"in/"_qs + names.constLast())));
        }
        const QStringList spellings{base + u"/in/"_qs, base + u"//in//"_qs, base + u"/inlink/"_qs,
                                    base + u"/inlink/../in/"_qs};
        for (const int shards : {2, 3, 4}) {
            QStringList seen;
            for (int k = 0; k < shards; ++k) {
                QStringList files;
                for (const QString &name : names)
                    files << spellings.at(k % spellings.size()) + name;
                const Run run = runCli(QStringList{u"--measure"_qs, u"--json"_qs, u"--shard"_qs,
                                                   QStringLiteral("%1/%2").arg(k + 1).arg(shards)}
                                       + files);
                QVERIFY2(run.exitCode == 0, run.err.constData());
                for (const QJsonObject &row : run.rows)
                    seen << QFileInfo(row.value(u"input"_qs).toString()).fileName();
            }
            seen.sort();
            QStringList all = names;
            all.sort();
            QCOMPARE(seen, all);
        }
    }

    // A user's own file named as this program's hidden temporaries are,
    // old and unheld, in an output folder whose file system takes unnamed
    // temporaries: no run made it, so none removes it.
    void lookalikeTemporaryStays()
    {
        const QString out = newDir(u"lookalike-out"_qs);
        const int probe = ::open(QFile::encodeName(out).constData(), O_TMPFILE | O_RDWR, 0600);
        if (probe < 0)
            QSKIP("the file system of the temporary folder has no unnamed files");
        ::close(probe);
        const QString mine = QDir(out).filePath(u".norvane-abc.partial"_qs);
        {
            QFile file(mine);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("the user's own notes\n");
        }
        struct utimbuf times{1000000000, 1000000000};
        QCOMPARE(::utime(QFile::encodeName(mine).constData(), &times), 0);
        const Run run = runCli(QStringList{u"--out"_qs, out} + settings() + m_pieces.first(1));
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QVERIFY(QFile::exists(mine));
    }

    // A slice that cannot be used is refused before anything runs.
    void unusableSlicesAreRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("message");
        const QStringList none;
        QTest::addRow("K of 0") << QStringList{u"--shard"_qs, u"0/3"_qs} << none << u"--shard takes K/N"_qs;
        QTest::addRow("K over N") << QStringList{u"--shard"_qs, u"4/3"_qs} << none << u"--shard takes K/N"_qs;
        QTest::addRow("no slash") << QStringList{u"--shard"_qs, u"2"_qs} << none << u"--shard takes K/N"_qs;
        QTest::addRow("index without count")
            << none << QStringList{u"JOB_COMPLETION_INDEX=1"_qs} << u"without NORVANE_SHARDS"_qs;
        QTest::addRow("index over count") << none << QStringList{u"JOB_COMPLETION_INDEX=3"_qs, u"NORVANE_SHARDS=3"_qs}
                                          << u"is not an index below"_qs;
        QTest::addRow("Slurm task without count")
            << none << QStringList{u"SLURM_ARRAY_TASK_ID=2"_qs} << u"without SLURM_ARRAY_TASK_COUNT"_qs;
        QTest::addRow("space before K") << QStringList{u"--shard"_qs, u" 1/2"_qs} << none << u"--shard takes K/N"_qs;
        QTest::addRow("space before N") << QStringList{u"--shard"_qs, u"1/ 2"_qs} << none << u"--shard takes K/N"_qs;
        QTest::addRow("signed K") << QStringList{u"--shard"_qs, u"+1/2"_qs} << none << u"--shard takes K/N"_qs;
        QTest::addRow("Slurm count without task")
            << none << QStringList{u"SLURM_ARRAY_TASK_COUNT=3"_qs} << u"without SLURM_ARRAY_TASK_ID"_qs;
        QTest::addRow("shards without index")
            << none << QStringList{u"NORVANE_SHARDS=3"_qs} << u"without JOB_COMPLETION_INDEX"_qs;
        QTest::addRow("album without blocks")
            << QStringList{u"--album"_qs, u"--shard"_qs, u"1/2"_qs} << none << u"needs --blocks"_qs;
    }

    void unusableSlicesAreRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, message);
        QProcessEnvironment env = cleanEnvironment();
        for (const QString &pair : environment)
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        const QString out = newDir(u"refused-slice"_qs);
        const Run run = runProgram(cli(), QStringList{u"--out"_qs, out} + arguments + m_pieces, env);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
        QCOMPARE(contents(out).size(), 0);
    }

    // --shard 1/1 under a scheduler takes every file.
    void oneSliceTakesEverything()
    {
        QProcessEnvironment env = cleanEnvironment();
        env.insert(u"JOB_COMPLETION_INDEX"_qs, u"0"_qs);
        const Run run = runProgram(cli(), QStringList{u"--measure"_qs, u"--shard"_qs, u"1/1"_qs} + m_pieces, env);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out.count('\n'), m_pieces.size());
        QVERIFY2(run.err.startsWith("norvane-cli: shard 1 of 1 (--shard 1/1): 6 of the 6 files given"),
                 run.err.constData());
    }

    // Files that appear while it runs are written once each; a slow
    // writer's file is taken only after it is complete; a restart writes
    // nothing twice.
    void watchTakesFilesAsTheyAppear()
    {
        const QString in = newDir(u"watch-in"_qs);
        const QString out = newDir(u"watch-out"_qs);
        Watcher watcher(in, out);
        QVERIFY(watcher.started());
        // Made elsewhere and moved in whole, as most tools deliver.
        QVERIFY(QFile::copy(m_pieces.at(0), QDir(m_dir.path()).filePath(u"moved.wav"_qs)));
        QVERIFY(QFile::rename(QDir(m_dir.path()).filePath(u"moved.wav"_qs), QDir(in).filePath(u"moved.wav"_qs)));
        QTRY_COMPARE_WITH_TIMEOUT(watcher.rows().size(), 1, 60000);
        QCOMPARE(watcher.rows().at(0).value(u"status"_qs).toString(), u"done"_qs);

        // Written in pieces, less than the settling time apart.
        QFile source(m_pieces.at(1));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray bytes = source.readAll();
        QFile slow(QDir(in).filePath(u"slow.flac"_qs));
        QVERIFY(slow.open(QIODevice::WriteOnly));
        const qsizetype chunk = bytes.size() / 5 + 1;
        for (qsizetype at = 0; at < bytes.size(); at += chunk) {
            QVERIFY(slow.write(bytes.mid(at, chunk)) > 0);
            QVERIFY(slow.flush());
            QCOMPARE(watcher.rows().size(), 1);
            QTest::qWait(900);
        }
        slow.close();
        QTRY_COMPARE_WITH_TIMEOUT(watcher.rows().size(), 2, 60000);
        QCOMPARE(watcher.rows().at(1).value(u"status"_qs).toString(), u"done"_qs);
        // The whole file was read: its output is as long as the input.
        QVERIFY(Watcher::sameLength(m_pieces.at(1), watcher.rows().at(1).value(u"output"_qs).toString()));
        // Nothing is taken twice: a file dropped in later comes out next,
        // after the folder was looked at many times over.
        dropIn(in, u"later.wav"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(watcher.rows().size(), 3, 60000);
        QVERIFY(watcher.rows().at(2).value(u"input"_qs).toString().endsWith(u"later.wav"_qs));
        QCOMPARE(watcher.stop(), 143);
        const QMap<QString, QByteArray> written = contents(out);
        QCOMPARE(written.size(), 3);

        // Restarted: each is skipped once, nothing is written again; a new
        // file comes out after them, and then alone.
        Watcher again(in, out);
        QVERIFY(again.started());
        QTRY_COMPARE_WITH_TIMEOUT(again.rows().size(), 3, 30000);
        for (const QJsonObject &row : again.rows())
            QCOMPARE(row.value(u"status"_qs).toString(), u"skipped"_qs);
        dropIn(in, u"last.wav"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(again.rows().size(), 4, 60000);
        QCOMPARE(again.rows().at(3).value(u"status"_qs).toString(), u"done"_qs);
        QCOMPARE(again.stop(), 143);
        const QMap<QString, QByteArray> after = contents(out);
        QCOMPARE(after.size(), written.size() + 1);
        for (auto it = written.cbegin(); it != written.cend(); ++it)
            QCOMPARE(after.value(it.key()), it.value());
    }

    // A file that fails is said once, and taken again after it changes.
    // A writer that pauses mid-file for longer than the quiet time: the
    // WAV's header announces more audio than the file holds, so it is not
    // taken until it is whole (said once). Changed after it was written,
    // it is written again under a new name, and that is said.
    void watchWaitsForAWholeFile()
    {
        const QString in = newDir(u"watch-pause-in"_qs);
        const QString out = newDir(u"watch-pause-out"_qs);
        QFile source(m_pieces.at(0));
        QVERIFY(source.open(QIODevice::ReadOnly));
        const QByteArray whole = source.readAll();
        Watcher watcher(in, out);
        QVERIFY(watcher.started());
        const QString path = QDir(in).filePath(u"paused.wav"_qs);
        QFile writer(path);
        QVERIFY(writer.open(QIODevice::WriteOnly));
        QVERIFY(writer.write(whole.first(whole.size() / 2)) > 0);
        QVERIFY(writer.flush());
        QTRY_VERIFY_WITH_TIMEOUT(watcher.err().contains("waiting for"), 30000);
        QTest::qWait(3000);
        QCOMPARE(watcher.rows().size(), 0);
        QCOMPARE(watcher.err().count("waiting for"), 1);
        QVERIFY(writer.write(whole.sliced(whole.size() / 2)) > 0);
        writer.close();
        QTRY_COMPARE_WITH_TIMEOUT(watcher.rows().size(), 1, 60000);
        QCOMPARE(watcher.rows().at(0).value(u"status"_qs).toString(), u"done"_qs);
        QVERIFY(Watcher::sameLength(m_pieces.at(0), watcher.rows().at(0).value(u"output"_qs).toString()));

        // Another version under the same name, after the first was written.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::copy(m_pieces.at(2), path));
        QTRY_COMPARE_WITH_TIMEOUT(watcher.rows().size(), 2, 60000);
        QCOMPARE(watcher.rows().at(1).value(u"status"_qs).toString(), u"done"_qs);
        const QString second = watcher.rows().at(1).value(u"output"_qs).toString();
        QVERIFY2(second.contains(u"_1"_qs), qPrintable(second));
        QVERIFY(Watcher::sameLength(m_pieces.at(2), second));
        QVERIFY2(watcher.err().contains("changed after it was written"), watcher.err().constData());
        QCOMPARE(watcher.stop(), 143);
    }

    // Two watchers on one folder: the one that does not write a file says
    // once that the other writes it, not at every look.
    void watchSaysElsewhereOnce()
    {
        const QString in = newDir(u"watch-two-in"_qs);
        const QString out = newDir(u"watch-two-out"_qs);
        const QString made = QDir(m_dir.path()).filePath(u"long-for-two.wav"_qs);
        QVERIFY(generate(u"anoisesrc=color=pink:amplitude=0.1:r=48000:d=90"_qs, made));
        Watcher first(in, out);
        Watcher second(in, out);
        QVERIFY(first.started());
        QVERIFY(second.started());
        QVERIFY(QFile::rename(made, QDir(in).filePath(u"long.wav"_qs)));
        const auto reasons = [](Watcher &watcher) {
            QStringList all;
            for (const QJsonObject &row : watcher.rows())
                all << row.value(u"status"_qs).toString() + u' ' + row.value(u"reason"_qs).toString();
            return all;
        };
        QTRY_VERIFY_WITH_TIMEOUT((reasons(first) + reasons(second)).contains(u"done "_qs), 120000);
        // Looked at again and again meanwhile (twice a second).
        QTest::qWait(2000);
        const QStringList all = reasons(first) + reasons(second);
        QCOMPARE(all.count(u"done "_qs), 1);
        QVERIFY2(all.count(u"skipped inProgressElsewhere"_qs) <= 1, qPrintable(all.join(u", "_qs)));
        QCOMPARE(first.stop(), 143);
        QCOMPARE(second.stop(), 143);
    }

    void watchReportsAFailureOnce()
    {
        const QString in = newDir(u"watch-fail-in"_qs);
        const QString out = newDir(u"watch-fail-out"_qs);
        Watcher watcher(in, out);
        QVERIFY(watcher.started());
        const QString broken = QDir(in).filePath(u"broken.wav"_qs);
        QFile garbage(broken);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        QVERIFY(garbage.write(QByteArray(4096, '\x5a')) == 4096);
        garbage.close();
        QTRY_COMPARE_WITH_TIMEOUT(watcher.rows().size(), 1, 30000);
        QCOMPARE(watcher.rows().at(0).value(u"status"_qs).toString(), u"failed"_qs);
        // Said once: a file dropped in later comes out next, after the
        // folder was looked at many times over.
        dropIn(in, u"later.wav"_qs);
        QTRY_COMPARE_WITH_TIMEOUT(watcher.rows().size(), 2, 60000);
        QCOMPARE(watcher.rows().at(1).value(u"status"_qs).toString(), u"done"_qs);
        // Replaced by a good file under the same name: taken again.
        QVERIFY(QFile::remove(broken));
        QVERIFY(QFile::copy(m_pieces.at(0), broken));
        QTRY_COMPARE_WITH_TIMEOUT(watcher.rows().size(), 3, 60000);
        QCOMPARE(watcher.rows().at(2).value(u"status"_qs).toString(), u"done"_qs);
        QVERIFY(watcher.rows().at(2).value(u"input"_qs).toString().endsWith(u"broken.wav"_qs));
        QCOMPARE(watcher.stop(), 143);
    }

    // Stopped while a file is written: nothing of it is left, and the next
    // start writes it.
    void watchStoppedMidFile()
    {
        const QString in = newDir(u"watch-stop-in"_qs);
        const QString out = newDir(u"watch-stop-out"_qs);
        const QString longFile = QDir(in).filePath(u"long.flac"_qs);
        QVERIFY(generate(u"sine=frequency=220:sample_rate=48000:duration=240"_qs, longFile));
        {
            Watcher watcher(in, out);
            QVERIFY(watcher.started());
            QTRY_VERIFY_WITH_TIMEOUT(Watcher::ffmpegReading(longFile), 30000);
            QCOMPARE(watcher.stop(), 143);
            QCOMPARE(watcher.rows().size(), 1);
            QCOMPARE(watcher.rows().at(0).value(u"status"_qs).toString(), u"stopped"_qs);
        }
        QCOMPARE(contents(out).size(), 0);
        Watcher again(in, out);
        QVERIFY(again.started());
        QTRY_COMPARE_WITH_TIMEOUT(again.rows().size(), 1, 300000);
        QCOMPARE(again.rows().at(0).value(u"status"_qs).toString(), u"done"_qs);
        QCOMPARE(again.stop(), 143);
    }

private:
    // A whole file moved into the watched folder, as most tools deliver.
    void dropIn(const QString &in, const QString &name)
    {
        const QString made = QDir(m_dir.path()).filePath(name);
        QVERIFY(QFile::copy(m_pieces.at(0), made));
        QVERIFY(QFile::rename(made, QDir(in).filePath(name)));
    }

    QString m_unsharded;

    // norvane-cli --watch running in the background, its JSON lines read
    // as they come.
    class Watcher
    {
    public:
        Watcher(const QString &in, const QString &out)
        {
            // A short quiet time keeps the tests quick; what a pause in a
            // write must not get through is the container's check.
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"NORVANE_WATCH_QUIET_SECONDS"_qs, u"2"_qs);
            m_process.setProcessEnvironment(environment);
            m_process.start(cli(), QStringList{u"--watch"_qs, in, u"--out"_qs, out, u"--json"_qs, u"--jobs"_qs, u"1"_qs}
                                       + settings());
        }
        ~Watcher()
        {
            if (m_process.state() != QProcess::NotRunning) {
                m_process.kill();
                m_process.waitForFinished(10000);
            }
        }
        bool started() { return m_process.waitForStarted(); }
        QList<QJsonObject> rows()
        {
            m_out += m_process.readAllStandardOutput();
            QList<QJsonObject> rows;
            for (const QByteArray &line : m_out.split('\n')) {
                const QJsonDocument document = QJsonDocument::fromJson(line);
                if (document.isObject())
                    rows << document.object();
            }
            return rows;
        }
        QByteArray err()
        {
            m_err += m_process.readAllStandardError();
            return m_err;
        }
        int stop()
        {
            ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
            if (!m_process.waitForFinished(30000))
                return -1;
            rows();
            return m_process.exitCode();
        }

        // Whether an ffmpeg process reads path now: ffmpeg is handed the
        // input as a descriptor the program holds (/proc/self/fd/N), so it
        // is found by its open files, not its command line.
        static bool ffmpegReading(const QString &path)
        {
            const QString target = QFileInfo(path).canonicalFilePath();
            const QDir proc(u"/proc"_qs);
            for (const QString &pid : proc.entryList({u"[0-9]*"_qs}, QDir::Dirs)) {
                QFile cmdline(proc.filePath(pid + u"/cmdline"_qs));
                if (!cmdline.open(QIODevice::ReadOnly) || !cmdline.readAll().split('\0').value(0).endsWith("ffmpeg"))
                    continue;
                const QDir fds(proc.filePath(pid + u"/fd"_qs));
                for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
                    if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
                        return true;
                }
            }
            return false;
        }

        // Whether two files last as long, to a millisecond.
        static bool sameLength(const QString &a, const QString &b)
        {
            const auto length = [](const QString &path) {
                QProcess probe;
                probe.start(u"ffprobe"_qs, {u"-v"_qs, u"error"_qs, u"-show_entries"_qs, u"format=duration"_qs,
                                            u"-of"_qs, u"csv=p=0"_qs, path});
                probe.waitForFinished(30000);
                return probe.readAllStandardOutput().trimmed().toDouble();
            };
            const double first = length(a);
            return first > 0 && std::fabs(first - length(b)) < 0.001;
        }

    private:
        QProcess m_process;
        QByteArray m_out;
        QByteArray m_err;
    };

    // This environment without any scheduler's variables.
    static QProcessEnvironment cleanEnvironment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const QString &key : environment.keys()) {
            if (key.startsWith(u"SLURM_"_qs) || key == u"JOB_COMPLETION_INDEX"_qs || key == u"NORVANE_SHARDS"_qs)
                environment.remove(key);
        }
        return environment;
    }
};

QTEST_GUILESS_MAIN(TestCliBatches)
#include "tst_clibatches.moc"
