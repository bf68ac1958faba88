// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The measuring pass of a file with several audio tracks, through the real
// ffmpeg on files generated here: every track in one run, with the same
// figures as each track measured from a file of its own; the rare paths
// (damaged float samples, a silent track, a layout that changes mid-stream)
// still measured right, at the cost of a run more where they need one; the
// tracks to be levelled measured through the leveller in one run too.
#include "engine/base/enginelog.h"
#include "engine/batch/normalizejob.h"
#include "engine/batch/processservice.h"
#include "engine/ffmpeg/ffmpegrunner.h"

#include "common/enginetest.h"
#include "common/testmedia.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace Norvane;
using namespace Norvane::Test;

namespace {

const QString ffmpeg = QStringLiteral("/usr/bin/ffmpeg");
const QString ffprobe = QStringLiteral("/usr/bin/ffprobe");

// The command lines the engine logs (norvane.engine, as with --verbose).
QMutex commandsLock;
QStringList commands;
QtMessageHandler previousHandler = nullptr;

void recordCommands(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (qstrcmp(context.category, "norvane.engine") == 0 && message.startsWith(u"run: "_qs)) {
        const QMutexLocker lock(&commandsLock);
        commands.append(message);
        return;
    }
    previousHandler(type, context, message);
}

QStringList takeCommands()
{
    const QMutexLocker lock(&commandsLock);
    return std::exchange(commands, {});
}

// The ffmpeg runs among them (not the probe).
qsizetype ffmpegRuns(const QStringList &lines)
{
    return std::count_if(lines.cbegin(), lines.cend(),
                         [](const QString &line) { return line.startsWith(u"run: "_qs + ffmpeg + u' '); });
}

} // namespace

Q_DECLARE_METATYPE(Norvane::JobSettings)

class TestMultiTrack : public QObject
{
    Q_OBJECT

    QTemporaryDir m_inputs;
    std::unique_ptr<ProcessService> m_service;

    QString input(const QString &name) const { return QDir(m_inputs.path()).filePath(name); }

    void generate(const QString &name, const QStringList &arguments)
    {
        bool ok = false;
        const QByteArray log =
            runTool(ffmpeg, QStringList{u"-v"_qs, u"error"_qs, u"-y"_qs} + arguments + QStringList{input(name)}, &ok);
        QVERIFY2(ok, log.constData());
    }

    // Each audio track of a file copied, unchanged, into a file of its own.
    void split(const QString &name, int tracks)
    {
        for (int n = 0; n < tracks; ++n)
            generate(QFileInfo(name).completeBaseName() + u"_%1."_qs.arg(n) + QFileInfo(name).suffix(),
                     {u"-i"_qs, input(name), u"-map"_qs, u"0:a:%1"_qs.arg(n), u"-c"_qs, u"copy"_qs});
    }

    Outcome<NormalizeJob::Measurement> measure(const QString &name, const JobSettings &settings)
    {
        return m_service->measure(pathOf(input(name)), settings, std::nullopt, std::make_shared<RunControl>());
    }

    static QStringList lavfi(const QString &source) { return {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, source}; }

    // A Matroska file of three FLAC tracks from three lavfi sources: the
    // first as it is, the second as stereo (after stereoFilters, if any),
    // the third copied into all six channels of a 5.1 layout.
    void generateThree(const QString &name, const QString &mono, const QString &stereo, const QString &surround,
                       const QString &stereoFilters = {})
    {
        generate(name, lavfi(mono) + lavfi(stereo) + lavfi(surround)
                           + QStringList{u"-filter_complex"_qs,
                                         u"[1:a]"_qs + stereoFilters
                                             + u"aformat=channel_layouts=stereo[b];"
                                               "[2:a]pan=5.1|FL=c0|FR=c0|FC=c0|LFE=c0|BL=c0|BR=c0[c]"_qs,
                                         u"-map"_qs, u"0:a"_qs, u"-map"_qs, u"[b]"_qs, u"-map"_qs, u"[c]"_qs,
                                         u"-c:a"_qs, u"flac"_qs});
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo(ffmpeg).isExecutable() || !QFileInfo(ffprobe).isExecutable())
            QSKIP("ffmpeg and ffprobe are needed");
        QVERIFY(m_inputs.isValid());
        m_service = std::make_unique<ProcessService>(
            std::make_shared<FFmpegRunner>(QStringLiteral(NORVANE_RESOURCE_DIR), FFmpegRunner::Lookup{ffmpeg, ffprobe, {}}));
        QLoggingCategory::setFilterRules(u"norvane.engine.debug=true"_qs);
        previousHandler = qInstallMessageHandler(recordCommands);

        // Three tracks of different loudness, length, rate and layout:
        // mono speech-like tones, a quieter stereo tone at 44.1 kHz, loud
        // 5.1 noise.
        generateThree(u"three.mkv"_qs, u"aevalsrc='0.3*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*3*t))':s=48000:d=5"_qs,
                      u"sine=frequency=880:sample_rate=44100:duration=7"_qs, u"anoisesrc=r=48000:d=3.3:a=0.2:c=pink"_qs,
                      u"volume=-12dB,"_qs);
        split(u"three.mkv"_qs, 3);

        // Float samples: clean, damaged by a burst of NaN, digital
        // silence, damaged by a burst of -Inf.
        generate(u"float.mkv"_qs,
                 lavfi(u"aevalsrc='0.2*sin(2*PI*523*t)':s=48000:d=4"_qs)
                     + lavfi(u"aevalsrc='if(between(t,1.2,1.2004),0/0,0.25*sin(2*PI*330*t))':s=48000:d=4.5"_qs)
                     + lavfi(u"anullsrc=r=48000:cl=stereo:d=3"_qs)
                     + lavfi(u"aevalsrc='if(between(t,2,2.001),-1/0,0.1*sin(2*PI*440*t))':s=44100:d=3.5"_qs)
                     + QStringList{u"-map"_qs, u"0:a"_qs, u"-map"_qs, u"1:a"_qs, u"-map"_qs, u"2:a"_qs,
                                   u"-map"_qs, u"3:a"_qs, u"-c:a"_qs, u"pcm_f32le"_qs});
        split(u"float.mkv"_qs, 4);

        // A broadcast track that goes from stereo to 5.1, joined without
        // re-encoding, next to a steady one: ffmpeg rebuilds the whole
        // graph at the change.
        generate(u"part_stereo.ts"_qs, lavfi(u"aevalsrc='0.1*sin(2*PI*700*t)':s=48000:d=4"_qs)
                                           + QStringList{u"-ac"_qs, u"2"_qs, u"-c:a"_qs, u"ac3"_qs, u"-f"_qs, u"mpegts"_qs});
        generate(u"part_51.ts"_qs, lavfi(u"aevalsrc='0.3*sin(2*PI*700*t)':s=48000:d=4"_qs)
                                       + QStringList{u"-af"_qs, u"pan=5.1|FL=c0|FR=c0|FC=c0|BL=c0|BR=c0"_qs,
                                                     u"-c:a"_qs, u"ac3"_qs, u"-f"_qs, u"mpegts"_qs});
        QFile list(input(u"parts.txt"_qs));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("file 'part_stereo.ts'\nfile 'part_51.ts'\n");
        list.close();
        generate(u"changing.ts"_qs, {u"-f"_qs, u"concat"_qs, u"-safe"_qs, u"0"_qs, u"-i"_qs, input(u"parts.txt"_qs),
                                     u"-c"_qs, u"copy"_qs});
        generate(u"steady.ts"_qs, lavfi(u"sine=frequency=300:sample_rate=48000:duration=8"_qs)
                                      + QStringList{u"-c:a"_qs, u"ac3"_qs, u"-f"_qs, u"mpegts"_qs});
        generate(u"layout.ts"_qs, {u"-i"_qs, input(u"changing.ts"_qs), u"-i"_qs, input(u"steady.ts"_qs), u"-map"_qs,
                                   u"0:a"_qs, u"-map"_qs, u"1:a"_qs, u"-c"_qs, u"copy"_qs, u"-f"_qs, u"mpegts"_qs});
        split(u"layout.ts"_qs, 2);

        // Quiet tones under short loud clicks: the speech scene's limiter
        // would take far more than it may from each, so every track is
        // measured once more through the leveller.
        generateThree(
            u"peaky.mkv"_qs,
            u"aevalsrc='0.05*sin(2*PI*200*t)*(0.6+0.4*sin(2*PI*2*t))+if(lt(mod(t,0.7),0.003),0.9,0)':s=48000:d=6"_qs,
            u"aevalsrc='0.04*sin(2*PI*300*t)*(0.5+0.5*sin(2*PI*1.5*t))+if(lt(mod(t,0.9),0.002),0.8,0)':s=44100:d=5"_qs,
            u"aevalsrc='0.06*sin(2*PI*250*t)+if(lt(mod(t,1.1),0.004),0.95,0)':s=48000:d=4"_qs);
        split(u"peaky.mkv"_qs, 3);
        takeCommands();
    }

    void cleanupTestCase()
    {
        if (previousHandler)
            qInstallMessageHandler(previousHandler);
        QLoggingCategory::setFilterRules({});
    }

    // Every figure the later steps use, per track: one run against three.
    void oneRunMatchesEachAlone_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("tracks");
        QTest::addColumn<JobSettings>("settings");
        QTest::addColumn<qsizetype>("runs");
        QTest::addColumn<qsizetype>("runsAlone");
        const JobSettings speech{.scene = SceneKind::speech};
        const JobSettings classical{.scene = SceneKind::classical,
                                    .classicalAddSpace = true,
                                    .classicalRoomType = ReverbRoomType::large};
        const JobSettings custom{.scene = SceneKind::custom, .custom = CustomOptions(true, -16.0)};
        QTest::addRow("speech") << u"three.mkv"_qs << 3 << speech << qsizetype(1) << qsizetype(3);
        QTest::addRow("classical with reverb") << u"three.mkv"_qs << 3 << classical << qsizetype(1) << qsizetype(3);
        QTest::addRow("custom, compressed") << u"three.mkv"_qs << 3 << custom << qsizetype(1) << qsizetype(3);
        // The damaged tracks are measured once more with NaN and
        // infinities silenced, in the file as on their own.
        QTest::addRow("float: clean, NaN, silent, -Inf")
            << u"float.mkv"_qs << 4 << custom << qsizetype(3) << qsizetype(6);
        // The rebuilt graph restarts both meters: each track on its own.
        QTest::addRow("layout change") << u"layout.ts"_qs << 2 << custom << qsizetype(3) << qsizetype(2);
    }
    void oneRunMatchesEachAlone()
    {
        QFETCH(QString, file);
        QFETCH(int, tracks);
        QFETCH(JobSettings, settings);
        QFETCH(qsizetype, runs);
        QFETCH(qsizetype, runsAlone);

        takeCommands();
        const Outcome<NormalizeJob::Measurement> together = measure(file, settings);
        QVERIFY2(together, qPrintable(together ? QString() : together.error().message));
        const QStringList togetherCommands = takeCommands();
        QCOMPARE(ffmpegRuns(togetherCommands), runs);
        QCOMPARE(together.value().tracks.size(), qsizetype(tracks));

        qsizetype aloneRuns = 0;
        for (int n = 0; n < tracks; ++n) {
            const QString single = QFileInfo(file).completeBaseName() + u"_%1."_qs.arg(n) + QFileInfo(file).suffix();
            const Outcome<NormalizeJob::Measurement> alone = measure(single, settings);
            aloneRuns += ffmpegRuns(takeCommands());
            const NormalizeJob::TrackFindings &tf = together.value().findings.at(n);
            // A silent track alone is the whole file's silence: it fails
            // there; next to others it is kept (silentTrackKeepsItsLength).
            if (tf.silent) {
                QVERIFY(!alone);
                QCOMPARE(alone.error().heardNothing, true);
                continue;
            }
            QVERIFY2(alone, qPrintable(alone ? QString() : alone.error().message));
            const MeasuredInput &a = alone.value().tracks.at(0);
            const MeasuredInput &t = together.value().tracks.at(n);
            const NormalizeJob::TrackFindings &af = alone.value().findings.at(0);
            const auto context = [&](const char *what) {
                return u"track %1, %2"_qs.arg(n).arg(QString::fromLatin1(what));
            };
            QVERIFY2(std::fabs(t.integratedLufs - a.integratedLufs) <= 0.1, qPrintable(context("integrated")));
            QVERIFY2(std::fabs(t.loudnessRange - a.loudnessRange) <= 0.1, qPrintable(context("range")));
            QVERIFY2(std::fabs(t.truePeak - a.truePeak) <= 0.1, qPrintable(context("true peak")));
            QVERIFY2(std::fabs(t.threshold - a.threshold) <= 0.1, qPrintable(context("threshold")));
            // One audio frame (1024 samples, the longest here 44.1 kHz).
            QVERIFY2(std::fabs(t.seconds - a.seconds) <= 1024.0 / 44100.0,
                     qPrintable(u"track %1: %2 s in one run, %3 s alone"_qs.arg(n).arg(t.seconds).arg(a.seconds)));
            QCOMPARE(t.blockLoudness, a.blockLoudness);
            QCOMPARE(t.curve.shortTerm, a.curve.shortTerm);
            QCOMPARE(tf.nonFiniteSamples, af.nonFiniteSamples);
            QCOMPARE(tf.dcOffset.has_value(), af.dcOffset.has_value());
            if (tf.dcOffset)
                QVERIFY2(std::fabs(*tf.dcOffset - *af.dcOffset) <= 1e-4, qPrintable(context("DC offset")));
        }
        QCOMPARE(aloneRuns, runsAlone);
    }

    // Every track to be levelled goes through the leveller in one run (its
    // voice curve too, where voices are evened out), and is written as it
    // is from a file of its own, where it has a run to itself.
    void levelledTracksShareOneRun_data()
    {
        QTest::addColumn<bool>("evenOutVoices");
        QTest::addRow("leveller") << false;
        QTest::addRow("leveller and voice curves") << true;
    }
    void levelledTracksShareOneRun()
    {
        QFETCH(bool, evenOutVoices);
        const JobSettings settings{.scene = SceneKind::speech, .speechEvenOutVoices = evenOutVoices};
        const auto levellerRuns = [](const QStringList &lines) {
            QStringList runs;
            for (const QString &line : lines) {
                if (line.startsWith(u"run: "_qs + ffmpeg + u' ') && line.contains(u"acompressor"_qs)
                    && line.contains(u"ebur128"_qs))
                    runs.append(line);
            }
            return runs;
        };
        const auto process = [&](const QString &name, const QString &folder) {
            return m_service->process(pathOf(input(name)), settings, std::nullopt, pathOf(folder),
                                      std::make_shared<RunControl>());
        };
        QTemporaryDir out;
        QVERIFY(out.isValid());
        takeCommands();
        const Outcome<ProcessedFile> together = process(u"peaky.mkv"_qs, out.path());
        QVERIFY2(together, qPrintable(together ? QString() : together.error().message));
        const QStringList runs = levellerRuns(takeCommands());
        QCOMPARE(runs.size(), qsizetype(1));
        // Each track's voice curve under a label of its own in the one graph.
        if (evenOutVoices)
            QCOMPARE(runs.first().count(u"amovie="_qs), qsizetype(3));
        QCOMPARE(together.value().tracks.size(), qsizetype(3));
        qsizetype aloneRuns = 0;
        for (int n = 0; n < 3; ++n) {
            QTemporaryDir single;
            QVERIFY(single.isValid());
            const Outcome<ProcessedFile> alone = process(u"peaky_%1.mkv"_qs.arg(n), single.path());
            QVERIFY2(alone, qPrintable(alone ? QString() : alone.error().message));
            aloneRuns += levellerRuns(takeCommands()).size();
            const LoudnessResult &t = together.value().tracks.at(n);
            const LoudnessResult &a = alone.value().tracks.at(0);
            const auto context = [&](const char *what, double one, double other) {
                return u"track %1, %2: %3 in one file, %4 alone"_qs.arg(n).arg(QString::fromLatin1(what)).arg(one).arg(other);
            };
            QVERIFY2(t.reachedTarget(), qPrintable(context("output against target", t.outputLufs, t.targetLufs)));
            QVERIFY2(std::fabs(t.outputLufs - a.outputLufs) <= 0.01,
                     qPrintable(context("output", t.outputLufs, a.outputLufs)));
            QVERIFY2(std::fabs(t.outputTruePeak - a.outputTruePeak) <= 0.01,
                     qPrintable(context("output true peak", t.outputTruePeak, a.outputTruePeak)));
            QVERIFY2(std::fabs(t.gainDb - a.gainDb) <= 0.01, qPrintable(context("gain", t.gainDb, a.gainDb)));
            QVERIFY2(std::fabs(t.levellerDb - a.levellerDb) <= 0.01,
                     qPrintable(context("leveller", t.levellerDb, a.levellerDb)));
        }
        QCOMPARE(aloneRuns, qsizetype(3));
    }

    // A silent track next to audible ones keeps the length its own output
    // had; its neighbours' lengths differ from it.
    void silentTrackKeepsItsLength()
    {
        const Outcome<NormalizeJob::Measurement> measured =
            measure(u"float.mkv"_qs, {.scene = SceneKind::custom, .custom = CustomOptions(false, -20.0)});
        QVERIFY2(measured, qPrintable(measured ? QString() : measured.error().message));
        const NormalizeJob::Measurement &m = measured.value();
        QCOMPARE(m.findings.at(2).silent, true);
        QCOMPARE(m.findings.at(1).nonFiniteSamples > 0, true);
        QCOMPARE(m.findings.at(3).nonFiniteSamples > 0, true);
        QCOMPARE(m.findings.at(0).nonFiniteSamples, qint64(0));
        QVERIFY2(std::fabs(m.tracks.at(0).seconds - 4.0) < 0.02, qPrintable(QString::number(m.tracks.at(0).seconds)));
        QVERIFY2(std::fabs(m.tracks.at(1).seconds - 4.5) < 0.02, qPrintable(QString::number(m.tracks.at(1).seconds)));
        QVERIFY2(std::fabs(m.tracks.at(2).seconds - 3.0) < 0.02, qPrintable(QString::number(m.tracks.at(2).seconds)));
        QVERIFY2(std::fabs(m.tracks.at(3).seconds - 3.5) < 0.02, qPrintable(QString::number(m.tracks.at(3).seconds)));
    }
};

QTEST_GUILESS_MAIN(TestMultiTrack)
#include "tst_multitrack.moc"
