// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// norvane-cli --status on an export folder that real runs write into: what
// is done, what a running call holds the claim of, what failed and what is
// left; the same line after each round of --watch.
#include "engine/ffmpeg/ffmpegrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using namespace Norvane;

class TestCliStatus : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_first;
    QString m_second;
    QString m_long;
    QString m_broken;

    static QString cli() { return QCoreApplication::applicationDirPath() + u"/norvane-cli"_qs; }

    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }
    QString newDir(const QString &name) const
    {
        QDir(m_dir.path()).mkpath(name);
        return path(name);
    }

    static bool generate(const QString &source, const QString &file)
    {
        return QProcess::execute(FFmpegRunner().ffmpegExecutable(),
                                 {u"-v"_qs, u"error"_qs, u"-y"_qs, u"-f"_qs, u"lavfi"_qs, u"-i"_qs, source, file})
            == 0;
    }

    // The batch's own settings: --status must be given those of the batch.
    static QStringList settings() { return {u"--scene"_qs, u"custom"_qs, u"--target"_qs, u"-20"_qs}; }

    struct Status
    {
        int exitCode = -1;
        QJsonObject counts;
        QByteArray text;
    };
    static Status status(const QString &out, const QStringList &inputs, bool json = true)
    {
        QProcess process;
        process.start(cli(), QStringList{u"--status"_qs, out} + settings() + (json ? QStringList{u"--json"_qs} : QStringList())
                                 + inputs);
        Status s;
        if (!process.waitForFinished(60000))
            return s;
        s.exitCode = process.exitCode();
        s.text = process.readAllStandardOutput();
        s.counts = QJsonDocument::fromJson(s.text).object();
        return s;
    }
    static QJsonObject counts(int done, int running, int failed, int left)
    {
        return {{u"done"_qs, done}, {u"running"_qs, running}, {u"failed"_qs, failed}, {u"left"_qs, left},
                {u"total"_qs, done + running + failed + left}};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_first = path(u"first.wav"_qs);
        m_second = path(u"second.wav"_qs);
        m_long = path(u"long.wav"_qs);
        m_broken = path(u"broken.wav"_qs);
        QVERIFY(generate(u"sine=frequency=440:duration=2"_qs, m_first));
        QVERIFY(generate(u"sine=frequency=550:duration=2"_qs, m_second));
        // Long enough for a call to be seen writing it.
        QVERIFY(generate(u"sine=frequency=330:duration=900:sample_rate=48000"_qs, m_long));
        QFile broken(m_broken);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("RIFF\0\0\0\0WAVEjunk", 16);
    }

    // One folder through a batch's life: a first call writes one file and
    // fails one; a second call is seen holding the long file while the
    // short one waits; then everything but the failure is done, and the
    // failed input counts as left again once it has changed.
    void countsAFolderMidRun()
    {
        const QString out = newDir(u"out"_qs);
        const QStringList batch{m_first, m_broken, m_long, m_second};

        Status before = status(out, batch);
        QCOMPARE(before.counts, counts(0, 0, 0, 4));
        QCOMPARE(before.exitCode, 1);

        QProcess first;
        first.start(cli(), QStringList{u"--skip-existing"_qs, u"--out"_qs, out} + settings() + QStringList{m_first, m_broken});
        QVERIFY(first.waitForFinished(120000));
        QCOMPARE(first.exitCode(), 1);
        QCOMPARE(status(out, batch).counts, counts(1, 0, 1, 2));

        // One file at a time, the longest first: the long file's claim is
        // held while the short one is left.
        QProcess second;
        second.start(cli(), QStringList{u"--skip-existing"_qs, u"--jobs"_qs, u"1"_qs, u"--out"_qs, out} + settings()
                                + QStringList{m_long, m_second});
        QVERIFY(second.waitForStarted());
        QJsonObject seen;
        QTRY_VERIFY_WITH_TIMEOUT((seen = status(out, batch).counts).value(u"running"_qs).toInt() == 1
                                     || second.state() == QProcess::NotRunning,
                                 120000);
        QCOMPARE(seen, counts(1, 1, 1, 1));
        QVERIFY(second.waitForFinished(300000));
        QCOMPARE(second.exitCode(), 0);

        Status after = status(out, batch, false);
        QCOMPARE(after.text, QByteArray("3 done, 0 running, 1 failed, 0 left (4 inputs)\n"));
        QCOMPARE(after.exitCode, 1);
        QCOMPARE(status(out, {m_first, m_long, m_second}).exitCode, 0);

        // A changed input is taken again by the next run: no longer failed.
        QFile broken(m_broken);
        QVERIFY(broken.open(QIODevice::Append));
        broken.write("more");
        broken.close();
        QCOMPARE(status(out, batch).counts, counts(3, 0, 0, 1));
    }

    // An album's inputs as measured into --blocks.
    void countsTheInputsOfABlocksFolder()
    {
        const QString blocks = newDir(u"blocks"_qs);
        const QString out = newDir(u"out-album"_qs);
        QCOMPARE(QProcess::execute(cli(), QStringList{u"--measure"_qs, u"--blocks"_qs, blocks} + settings()
                                              + QStringList{m_first, m_second}),
                 0);
        QProcess process;
        process.start(cli(), QStringList{u"--status"_qs, out, u"--blocks"_qs, blocks, u"--json"_qs} + settings());
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(QJsonDocument::fromJson(process.readAllStandardOutput()).object(), counts(0, 0, 0, 2));
    }

    void badUse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::addRow("no files") << QStringList{u"--status"_qs, u"."_qs} << u"either FILEs or --blocks"_qs;
        QTest::addRow("with --out") << QStringList{u"--status"_qs, u"."_qs, u"--out"_qs, u"."_qs, u"a.wav"_qs}
                                    << u"--status takes"_qs;
        QTest::addRow("with --measure") << QStringList{u"--status"_qs, u"."_qs, u"--measure"_qs, u"a.wav"_qs}
                                        << u"--status takes"_qs;
        QTest::addRow("missing folder") << QStringList{u"--status"_qs, u"/nonexistent/folder"_qs, u"a.wav"_qs}
                                        << u"--status folder does not exist"_qs;
        QTest::addRow("option of another scene")
            << QStringList{u"--status"_qs, u"."_qs, u"--room"_qs, u"large"_qs, u"a.wav"_qs} << u"applies only to"_qs;
    }
    void badUse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QProcess process;
        process.start(cli(), arguments);
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardOutput().isEmpty());
        const QString error = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    // --watch ends each round with the folder's counts on standard error.
    void watchSaysWhereTheFolderStands()
    {
        const QString in = newDir(u"watch-in"_qs);
        const QString out = newDir(u"watch-out"_qs);
        QVERIFY(QFile::copy(m_first, QDir(in).filePath(u"one.wav"_qs)));
        // Not audio, and not a RIFF header still being written (which the
        // watch waits for): a file that fails.
        QFile garbage(QDir(in).filePath(u"two.mp3"_qs));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write("not audio at all");
        garbage.close();
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"NORVANE_WATCH_QUIET_SECONDS"_qs, u"2"_qs);
        process.setProcessEnvironment(environment);
        process.start(cli(), QStringList{u"--watch"_qs, in, u"--out"_qs, out, u"--json"_qs} + settings());
        // A round may take one file before the other has settled; the
        // round that has taken both says so.
        QByteArray errors;
        const auto bothHandled = [&] {
            errors += process.readAllStandardError();
            for (const QByteArray &line : errors.split('\n')) {
                if (QJsonDocument::fromJson(line).object() == counts(1, 0, 1, 0))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(bothHandled() || process.state() == QProcess::NotRunning, 120000);
        QVERIFY2(bothHandled(), errors.constData());
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(30000));
    }
};

QTEST_GUILESS_MAIN(TestCliStatus)
#include "tst_clistatus.moc"
