// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's intake reading kept for the job of the same file: the real
// reading worker and ffmpeg, each behind a script that notes every request
// and run, so that the reads a file gets are counted.
#include "engine/base/runcontrol.h"
#include "engine/batch/processservice.h"
#include "engine/reader/readerpool.h"

#include "common/enginetest.h"
#include "common/testmedia.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>

using namespace Norvane;
using namespace Norvane::Test;

class TestIntakeReading : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_readerLog;
    QString m_ffmpegLog;
    // The nice value of each worker started, a line each.
    QString m_niceLog;

    static bool writeScript(const QString &path, const QByteArray &body)
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("#!/bin/sh\n" + body);
        file.close();
        return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Lines of a log that start with prefix, or (ffmpeg's) hold it.
    static int linesWith(const QString &log, const QByteArray &text, bool atStart)
    {
        QFile file(log);
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        int count = 0;
        for (const QByteArray &line : file.readAll().split('\n'))
            count += atStart ? line.startsWith(text) : line.contains(text);
        return count;
    }
    int workerMeasures() const { return linesWith(m_readerLog, "measure ", true); }
    int workerProbes() const { return linesWith(m_readerLog, "probe ", true); }
    // ffmpeg's runs that meter a file (a measuring run ends in the meter).
    int ffmpegMeasures() const { return linesWith(m_ffmpegLog, "ebur128", false); }

    void clearLogs()
    {
        QFile::remove(m_readerLog);
        QFile::remove(m_ffmpegLog);
        QFile::remove(m_niceLog);
    }

    // The nice values the workers started since clearLogs() ran at.
    QList<int> workerNiceness() const
    {
        QFile file(m_niceLog);
        QList<int> values;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : file.readAll().split('\n')) {
                if (!line.trimmed().isEmpty())
                    values.append(line.trimmed().toInt());
            }
        }
        return values;
    }

    static JobSettings plainSettings()
    {
        // No compression: nothing stands between the decoder and the meter.
        return JobSettings{.scene = SceneKind::custom, .custom = CustomOptions(false, -16.0)};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString reader = ReaderPool::defaultExecutable();
        QVERIFY2(QFileInfo(reader).isExecutable(), qPrintable(reader));
        const QString ffmpeg = QStandardPaths::findExecutable(u"ffmpeg"_qs);
        QVERIFY(!ffmpeg.isEmpty());
        m_readerLog = m_dir.filePath(u"reader.log"_qs);
        m_ffmpegLog = m_dir.filePath(u"ffmpeg.log"_qs);
        m_niceLog = m_dir.filePath(u"nice.log"_qs);
        // Every request the worker gets goes through tee into the log.
        const QString readerScript = m_dir.filePath(u"reader.sh"_qs);
        QVERIFY(writeScript(readerScript, "nice >> '" + QFile::encodeName(m_niceLog) + "'\n"
                                          "tee -a '" + QFile::encodeName(m_readerLog) + "' | exec '"
                                              + QFile::encodeName(reader) + "'\n"));
        const QString ffmpegScript = m_dir.filePath(u"ffmpeg.sh"_qs);
        QVERIFY(writeScript(ffmpegScript, "echo \"$*\" >> '" + QFile::encodeName(m_ffmpegLog) + "'\nexec '"
                                              + QFile::encodeName(ffmpeg) + "' \"$@\"\n"));
        qputenv("NORVANE_READER", QFile::encodeName(readerScript));
        qputenv("NORVANE_FFMPEG", QFile::encodeName(ffmpegScript));
    }

    void cleanupTestCase()
    {
        qunsetenv("NORVANE_READER");
        qunsetenv("NORVANE_FFMPEG");
    }

    // A file the intake read is neither probed nor metered again by its
    // job while it is unchanged, and the job's figures are the ones a job
    // of its own measures.
    void unchangedFileIsReadOnce()
    {
        const QString input = m_dir.filePath(u"tone.wav"_qs);
        QVERIFY(makeTone(input, 3.0));
        QDir out(m_dir.filePath(u"out-once"_qs));
        QVERIFY(out.mkpath(u"."_qs));

        // A job on its own first, in a service of its own, for the figures.
        std::optional<ProcessedFile> alone;
        {
            QVERIFY(out.mkpath(u"alone"_qs));
            ProcessService service;
            const Outcome<ProcessedFile> processed =
                processFile(service, pathOf(input), plainSettings(), 48000, pathOf(out.filePath(u"alone"_qs)));
            QVERIFY2(processed, qPrintable(processed ? QString() : processed.error().message));
            alone = processed.value();
        }

        clearLogs();
        ProcessService service;
        const Outcome<std::optional<ProcessService::IntakeLoudness>> intake =
            service.readIntake(pathOf(input), RunPriority::background, std::make_shared<RunControl>());
        QVERIFY(intake && intake.value());
        QCOMPARE(workerMeasures(), 1);
        QCOMPARE(workerProbes(), 1);
        QCOMPARE(ffmpegMeasures(), 0);
        QVERIFY(std::fabs(intake.value()->integratedLufs - alone->loudness.inputLufs) < 0.05);

        const Outcome<ProcessedFile> processed =
            processFile(service, pathOf(input), plainSettings(), 48000, pathOf(out.path()));
        QVERIFY2(processed, qPrintable(processed ? QString() : processed.error().message));
        QCOMPARE(workerMeasures(), 1);
        QCOMPARE(workerProbes(), 1);
        QCOMPARE(ffmpegMeasures(), 0);
        QCOMPARE(processed.value().loudness.inputLufs, alone->loudness.inputLufs);
        QCOMPARE(processed.value().loudness.inputTruePeak, alone->loudness.inputTruePeak);
        QCOMPARE(processed.value().loudness.outputLufs, alone->loudness.outputLufs);
    }

    // A file written over after the intake read it (same size, a new
    // time) is probed and metered again.
    void changedFileIsReadAgain()
    {
        const QString input = m_dir.filePath(u"changed.wav"_qs);
        QVERIFY(makeTone(input, 3.0));
        QDir out(m_dir.filePath(u"out-changed"_qs));
        QVERIFY(out.mkpath(u"."_qs));
        clearLogs();
        ProcessService service;
        QVERIFY(service.readIntake(pathOf(input), RunPriority::background, std::make_shared<RunControl>()));
        QCOMPARE(workerMeasures(), 1);
        // The intake's worker reads behind a running batch (nice 10 over
        // this process), the job's at this process's own priority.
        errno = 0;
        const int own = ::getpriority(PRIO_PROCESS, 0);
        QCOMPARE(errno, 0);
        QCOMPARE(workerNiceness(), QList<int>{std::min(own + 10, 19)});

        // Written over in place: the same inode and size, other samples.
        const QString other = m_dir.filePath(u"other.wav"_qs);
        QVERIFY(makeTone(other, 3.0, {u"-af"_qs, u"volume=-6dB"_qs}));
        QFile from(other);
        QVERIFY(from.open(QIODevice::ReadOnly));
        const QByteArray bytes = from.readAll();
        QCOMPARE(bytes.size(), QFileInfo(input).size());
        QFile to(input);
        QVERIFY(to.open(QIODevice::ReadWrite));
        QCOMPARE(to.write(bytes), bytes.size());
        to.close();

        const Outcome<ProcessedFile> processed =
            processFile(service, pathOf(input), plainSettings(), 48000, pathOf(out.path()));
        QVERIFY2(processed, qPrintable(processed ? QString() : processed.error().message));
        QCOMPARE(workerMeasures(), 2);
        QCOMPARE(workerProbes(), 2);
        QCOMPARE(workerNiceness(), (QList<int>{std::min(own + 10, 19), own}));
        // The figures are the new samples', 6 dB below the tone's.
        const std::optional<double> before = measureLufs(service, pathOf(other));
        QVERIFY(before);
        QVERIFY(std::fabs(processed.value().loudness.inputLufs - *before) < 0.1);
    }

    // Where a scene's chain stands in front of the meter, ffmpeg measures
    // through it; the intake's read still gives the tracks' lengths, so the
    // worker does not read the file again.
    void chainStillMeasuredByFfmpeg()
    {
        const QString input = m_dir.filePath(u"speech.wav"_qs);
        QVERIFY(makeTone(input, 3.0));
        QDir out(m_dir.filePath(u"out-speech"_qs));
        QVERIFY(out.mkpath(u"."_qs));
        clearLogs();
        ProcessService service;
        QVERIFY(service.readIntake(pathOf(input), RunPriority::background, std::make_shared<RunControl>()));
        JobSettings settings;
        settings.scene = SceneKind::speech;
        settings.speechEvenOutVoices = false;
        const Outcome<ProcessedFile> processed = processFile(service, pathOf(input), settings, 48000, pathOf(out.path()));
        QVERIFY2(processed, qPrintable(processed ? QString() : processed.error().message));
        QVERIFY(ffmpegMeasures() >= 1);
        QCOMPARE(workerMeasures(), 1);
    }
};

QTEST_GUILESS_MAIN(TestIntakeReading)
#include "tst_intakereading.moc"
