// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// norvane-cli --album with the real ffmpeg: one gain for the batch keeps the
// pieces' level differences, the album as one programme lands on the
// target, a failing file changes nothing for the others, the loudest anchor,
// and an album that the ceiling holds back says so once.
#include "engine/ffmpeg/ffmpegrunner.h"

#include "common/testmedia.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>

#include <sys/types.h>

using namespace Norvane;

class TestCliAlbum : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Three pieces at different levels: a quiet tone, a louder tone and
    // pink noise between them.
    QStringList m_pieces;
    QString m_garbage;
    QString m_loudNoise;
    QString m_long;

    static QString cli() { return QCoreApplication::applicationDirPath() + u"/norvane-cli"_qs; }
    static QString ffmpeg() { return FFmpegRunner().ffmpegExecutable(); }

    static bool generate(const QString &source, const QString &path)
    {
        return QProcess::execute(ffmpeg(), {u"-v"_qs, u"error"_qs, u"-y"_qs, u"-f"_qs, u"lavfi"_qs, u"-i"_qs, source,
                                            u"-ac"_qs, u"2"_qs, path})
            == 0;
    }

    // Integrated loudness of the inputs played one after the other, as
    // ffmpeg's ebur128 measures it; NaN when it could not.
    static double programmeLoudness(const QStringList &paths)
    {
        QStringList arguments{u"-hide_banner"_qs, u"-nostats"_qs};
        QString graph;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            arguments << u"-i"_qs << paths.at(i);
            graph += QStringLiteral("[%1:a]").arg(i);
        }
        graph += QStringLiteral("concat=n=%1:v=0:a=1,ebur128[out]").arg(paths.size());
        arguments << u"-filter_complex"_qs << graph << u"-map"_qs << u"[out]"_qs << u"-f"_qs << u"null"_qs << u"-"_qs;
        QProcess process;
        process.start(ffmpeg(), arguments);
        if (!process.waitForFinished(120000) || process.exitCode() != 0)
            return std::nan("");
        const QString log = QString::fromUtf8(process.readAllStandardError());
        const qsizetype summary = log.lastIndexOf(u"Summary:"_qs);
        const QRegularExpressionMatch match =
            QRegularExpression(u"I:\\s+(-?[0-9.]+) LUFS"_qs).match(log, std::max<qsizetype>(summary, 0));
        return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
    }

    QString outDir(const QString &name)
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

    static Run runCli(const QStringList &arguments)
    {
        QProcess process;
        process.start(cli(), arguments);
        Run run;
        if (!process.waitForFinished(300000))
            return run;
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        for (const QByteArray &line : run.out.trimmed().split('\n')) {
            const QJsonDocument document = QJsonDocument::fromJson(line);
            if (document.isObject())
                run.rows << document.object();
        }
        return run;
    }

    static QStringList customTarget(const QString &lufs)
    {
        return {u"--scene"_qs, u"custom"_qs, u"--target"_qs, lufs, u"--json"_qs};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QFileInfo(cli()).isExecutable());
        const QDir dir(m_dir.path());
        m_pieces = {dir.filePath(u"1 adagio.wav"_qs), dir.filePath(u"2 scherzo.flac"_qs), dir.filePath(u"3 finale.wav"_qs)};
        QVERIFY(generate(u"aevalsrc=0.02*sin(2*PI*440*t):s=48000:d=8"_qs, m_pieces.at(0)));
        QVERIFY(generate(u"anoisesrc=color=pink:amplitude=0.1:r=48000:d=6"_qs, m_pieces.at(1)));
        QVERIFY(generate(u"aevalsrc=0.05*sin(2*PI*330*t):s=48000:d=7"_qs, m_pieces.at(2)));
        m_garbage = dir.filePath(u"broken.wav"_qs);
        QFile garbage(m_garbage);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        QVERIFY(garbage.write(QByteArray(4096, '\x5a')) == 4096);
        garbage.close();
        m_loudNoise = dir.filePath(u"loud noise.wav"_qs);
        QVERIFY(generate(u"anoisesrc=color=pink:amplitude=0.5:r=48000:d=5"_qs, m_loudNoise));
        m_long = dir.filePath(u"long movement.flac"_qs);
        QVERIFY(generate(u"sine=frequency=220:sample_rate=48000:duration=300"_qs, m_long));
    }

    // Every piece gets the one gain; the pieces keep their differences and
    // the album as a whole reaches the target, for either number of jobs.
    void keepsLevelDifferences_data()
    {
        QTest::addColumn<QString>("jobs");
        QTest::addRow("one at a time") << u"1"_qs;
        QTest::addRow("three at once") << u"3"_qs;
    }

    void keepsLevelDifferences()
    {
        QFETCH(QString, jobs);
        const QString out = outDir(u"keeps-"_qs + jobs);
        const Run run = runCli(QStringList{u"--out"_qs, out, u"--album"_qs, u"--jobs"_qs, jobs} + customTarget(u"-20"_qs)
                               + m_pieces);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(run.rows.size(), m_pieces.size());
        QStringList outputs;
        const double gain = run.rows.constFirst().value(u"albumGainDb"_qs).toDouble(std::nan(""));
        const double albumLufs = run.rows.constFirst().value(u"albumLufs"_qs).toDouble(std::nan(""));
        QVERIFY(std::isfinite(gain));
        QVERIFY(std::isfinite(albumLufs));
        for (const QJsonObject &row : run.rows) {
            QCOMPARE(row.value(u"status"_qs).toString(), u"done"_qs);
            QCOMPARE(row.value(u"albumGainDb"_qs).toDouble(), gain);
            QCOMPARE(row.value(u"albumLufs"_qs).toDouble(), albumLufs);
            QCOMPARE(row.value(u"gainDb"_qs).toDouble(), gain);
            QCOMPARE(row.value(u"peakReductionDb"_qs).toDouble(), 0.0);
            outputs << row.value(u"output"_qs).toString();
        }
        // The album's figure before the gain is the pieces as one programme.
        QVERIFY2(std::fabs(programmeLoudness(m_pieces) - albumLufs) <= 0.3,
                 qPrintable(QStringLiteral("%1 vs %2").arg(programmeLoudness(m_pieces)).arg(albumLufs)));
        for (qsizetype i = 0; i < m_pieces.size(); ++i) {
            for (qsizetype j = i + 1; j < m_pieces.size(); ++j) {
                const double before = programmeLoudness({m_pieces.at(i)}) - programmeLoudness({m_pieces.at(j)});
                const double after = programmeLoudness({outputs.at(i)}) - programmeLoudness({outputs.at(j)});
                QVERIFY2(std::fabs(after - before) <= 0.3,
                         qPrintable(QStringLiteral("pieces %1 and %2: %3 LU apart, then %4").arg(i).arg(j).arg(before).arg(after)));
            }
        }
        const double album = programmeLoudness(outputs);
        QVERIFY2(std::fabs(album + 20.0) <= 0.5, qPrintable(QString::number(album)));
    }

    // A file that cannot be measured fails on its own: the others get the
    // gain they get without it.
    void failingFileChangesNothing()
    {
        const Run alone = runCli(QStringList{u"--out"_qs, outDir(u"alone"_qs), u"--album"_qs} + customTarget(u"-20"_qs)
                                 + m_pieces);
        QCOMPARE(alone.exitCode, 0);
        const Run withBroken = runCli(QStringList{u"--out"_qs, outDir(u"with-broken"_qs), u"--album"_qs}
                                      + customTarget(u"-20"_qs) + QStringList{m_pieces.at(0), m_garbage}
                                      + m_pieces.mid(1));
        QCOMPARE(withBroken.exitCode, 1);
        QCOMPARE(withBroken.rows.size(), 4);
        QCOMPARE(withBroken.rows.at(1).value(u"status"_qs).toString(), u"failed"_qs);
        const double gain = alone.rows.constFirst().value(u"albumGainDb"_qs).toDouble();
        for (const qsizetype i : {0, 2, 3}) {
            QCOMPARE(withBroken.rows.at(i).value(u"status"_qs).toString(), u"done"_qs);
            QCOMPARE(withBroken.rows.at(i).value(u"albumGainDb"_qs).toDouble(), gain);
        }
    }

    // The loudest piece on the target, the others as far under it as they
    // were under it before.
    void loudestAnchor()
    {
        const Run run = runCli(QStringList{u"--out"_qs, outDir(u"loudest"_qs), u"--album"_qs, u"--album-anchor"_qs,
                                           u"loudest"_qs}
                               + customTarget(u"-20"_qs) + m_pieces);
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(run.rows.size(), m_pieces.size());
        double loudest = -1000.0;
        for (const QJsonObject &row : run.rows) {
            QCOMPARE(row.value(u"albumGainDb"_qs).toDouble(), run.rows.constFirst().value(u"albumGainDb"_qs).toDouble());
            loudest = std::max(loudest, programmeLoudness({row.value(u"output"_qs).toString()}));
        }
        QVERIFY2(std::fabs(loudest + 20.0) <= 0.5, qPrintable(QString::number(loudest)));
    }

    // An album whose peaks leave too little room stays under its target,
    // says so once on standard error, and no output passes the ceiling.
    void heldBackByTheCeiling()
    {
        const Run run = runCli(QStringList{u"--out"_qs, outDir(u"held-back"_qs), u"--album"_qs}
                               + customTarget(u"-6"_qs) + QStringList{m_pieces.at(2), m_loudNoise});
        QVERIFY2(run.exitCode == 0, (run.err + run.out).constData());
        QCOMPARE(run.rows.size(), 2);
        QCOMPARE(QString::fromUtf8(run.err).count(u"loud noise.wav"_qs), 1);
        QVERIFY(run.err.contains("-6.0 LUFS"));
        for (const QJsonObject &row : run.rows) {
            QVERIFY(row.value(u"outputTruePeak"_qs).toDouble() <= -1.0);
            QCOMPARE(row.value(u"peakReductionDb"_qs).toDouble(), 0.0);
        }
    }

    // Text output names the album's figures once, before or among the
    // files' lines.
    void textSaysItOnce()
    {
        const Run run = runCli(QStringList{u"--out"_qs, outDir(u"text"_qs), u"--album"_qs, u"--scene"_qs,
                                           u"custom"_qs, u"--target"_qs, u"-20"_qs}
                               + m_pieces);
        QCOMPARE(run.exitCode, 0);
        const QList<QByteArray> lines = run.out.trimmed().split('\n');
        QCOMPARE(lines.size(), m_pieces.size() + 1);
        int albumLines = 0;
        for (const QByteArray &line : lines)
            albumLines += line.startsWith("Album:") ? 1 : 0;
        QCOMPARE(albumLines, 1);
        QVERIFY(run.err.isEmpty());
    }

    // Stopped while the album is being measured: the gain was never
    // decided, so nothing is written, not even the file measured first.
    void stopBeforeTheGainWritesNothing()
    {
        const QString out = outDir(u"stopped"_qs);
        QProcess process;
        process.start(cli(), QStringList{u"--out"_qs, out, u"--album"_qs, u"--jobs"_qs, u"1"_qs}
                                 + customTarget(u"-20"_qs) + QStringList{m_pieces.at(0), m_long});
        QVERIFY(process.waitForStarted());
        // The long file starts first; the stop lands while it is measured,
        // before any gain is decided, and the short one never starts.
        QTRY_VERIFY_WITH_TIMEOUT(measuring(m_long) || process.state() != QProcess::Running, 60000);
        QCOMPARE(process.state(), QProcess::Running);
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 143);
        QStringList statuses;
        for (const QByteArray &line : process.readAllStandardOutput().trimmed().split('\n'))
            statuses << QJsonDocument::fromJson(line).object().value(u"status"_qs).toString();
        QCOMPARE(statuses, (QStringList{u"notStarted"_qs, u"stopped"_qs}));
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

private:
    // Whether a process of ours measures path now: an ffmpeg run into its
    // meter, or the reading worker (a plain track is measured there) with
    // the file open.
    static bool measuring(const QString &path)
    {
        const QByteArray marker = QFile::encodeName(path);
        const QDir proc(u"/proc"_qs);
        for (const QString &pid : proc.entryList({u"[0-9]*"_qs}, QDir::Dirs)) {
            const QByteArray args = Test::commandLineTouching(proc.filePath(pid), marker);
            if (args.contains("ebur128") || args.split('\0').value(0).endsWith("norvane-reader"))
                return true;
        }
        return false;
    }
};

QTEST_GUILESS_MAIN(TestCliAlbum)
#include "tst_clialbum.moc"
