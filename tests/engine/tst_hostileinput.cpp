// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Inputs that change under a job, and files that must not be published,
// through the real ffmpeg (behind a wrapper that does the harm between two
// passes) on files generated here.
#include "engine/batch/processservice.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "model/l10n.h"

#include "common/enginetest.h"
#include "common/testmedia.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <csignal>
#include <future>
#include <thread>

using namespace Norvane;
using namespace Norvane::Test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString ffmpeg = QStringLiteral("/usr/bin/ffmpeg");

} // namespace

class TestHostileInput : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    void generate(const QString &name, const QString &source, const QStringList &options = {})
    {
        bool ok = false;
        const QByteArray log = runTool(ffmpeg, QStringList{u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                                                           source}
                                                   + options + QStringList{path(name)},
                                       &ok);
        QVERIFY2(ok, log.constData());
    }

    // An ffmpeg that runs `harm` (a shell command) just before its second
    // run, the writing pass, then is the real ffmpeg.
    QString harmfulFFmpeg(const QString &name, const QString &harm)
    {
        const QString script = path(name);
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        const QString counter = path(name + u".count"_s);
        file.write(u"#!/bin/sh\necho x >> '%1'\nif [ \"$(wc -l < '%1')\" -eq 2 ]; then %2; fi\nexec %3 \"$@\"\n"_s
                       .arg(counter, harm, ffmpeg)
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    }

    static std::shared_ptr<FFmpegRunner> runnerWith(const QString &program)
    {
        FFmpegRunner::Lookup lookup = FFmpegRunner::Lookup::fromEnvironment();
        lookup.ffmpegOverride = program;
        lookup.ffprobeOverride = u"/usr/bin/ffprobe"_s;
        return std::make_shared<FFmpegRunner>(QStringLiteral(NORVANE_RESOURCE_DIR), lookup);
    }

    // A 16-bit PCM WAV of many channels (ffmpeg itself cannot write one):
    // a quiet tone on each, half a second.
    bool writeWideWav(const QString &name, int channels)
    {
        QFile file(path(name));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        const int rate = 48000, frames = rate / 2;
        QByteArray data;
        data.reserve(frames * channels * 2);
        for (int i = 0; i < frames; ++i) {
            const auto sample = qint16(3000.0 * std::sin(2.0 * M_PI * 440.0 * i / rate));
            for (int c = 0; c < channels; ++c) {
                data += char(sample & 0xff);
                data += char((sample >> 8) & 0xff);
            }
        }
        const auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
        const auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
        QByteArray head = "RIFF" + u32(quint32(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1)
            + u16(quint16(channels)) + u32(rate) + u32(quint32(rate * channels * 2)) + u16(quint16(channels * 2))
            + u16(16) + "data" + u32(quint32(data.size()));
        return file.write(head + data) == head.size() + data.size();
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo(ffmpeg).isExecutable())
            QSKIP("ffmpeg is needed");
        QVERIFY(m_dir.isValid());
        L10n::selectLanguage({u"en"_s});
        generate(u"quiet.wav"_s, u"sine=frequency=440:duration=5:sample_rate=48000"_s,
                 {u"-af"_s, u"volume=-30dB"_s});
        generate(u"loud.wav"_s, u"sine=frequency=440:duration=5:sample_rate=48000"_s);
        // Samples far beyond full scale, stored as float.
        generate(u"huge.wav"_s, u"aevalsrc=1e30*sin(2*PI*440*t):s=48000:d=5"_s, {u"-c:a"_s, u"pcm_f32le"_s});
    }

    // Written over in place between two passes (same file, new contents):
    // the file fails, and nothing is published.
    void inputWrittenOverFails()
    {
        const QString input = path(u"over.wav"_s);
        QFile::remove(input);
        QVERIFY(QFile::copy(path(u"quiet.wav"_s), input));
        const QString out = path(u"out-over"_s);
        QVERIFY(QDir().mkpath(out));
        ProcessService service(runnerWith(harmfulFFmpeg(u"over.sh"_s, u"cat '%1' > '%2'"_s.arg(path(u"loud.wav"_s), input))));
        const auto result = processFile(service, pathOf(input), {.scene = SceneKind::speech}, 48000, pathOf(out));
        QVERIFY2(!result, "a file read in two versions was published");
        QVERIFY2(result.error().message.contains(u"changed while it was processed"_s), qPrintable(result.error().message));
        QCOMPARE(filesIn(out), QStringList());
    }

    // Replaced under its name (a new file renamed over it): every pass still
    // reads the file that was opened, and the output is that file at the
    // target.
    void inputReplacedByNameIsReadAsOpened()
    {
        const QString input = path(u"renamed.wav"_s);
        const QString replacement = path(u"replacement.wav"_s);
        QFile::remove(input);
        QVERIFY(QFile::copy(path(u"quiet.wav"_s), input));
        QFile::remove(replacement);
        QVERIFY(QFile::copy(path(u"loud.wav"_s), replacement));
        const QString out = path(u"out-renamed"_s);
        QVERIFY(QDir().mkpath(out));
        ProcessService service(runnerWith(harmfulFFmpeg(u"rename.sh"_s, u"mv '%1' '%2'"_s.arg(replacement, input))));
        const auto result = processFile(service, pathOf(input), {.scene = SceneKind::speech}, 48000, pathOf(out));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        QVERIFY(!QFile::exists(replacement));
        QVERIFY2(result.value().loudness.reachedTarget(), qPrintable(QString::number(result.value().loudness.outputLufs)));
        QVERIFY2(result.value().loudness.inputLufs < -40.0, qPrintable(QString::number(result.value().loudness.inputLufs)));
    }

    // Nothing over the ceiling is published: either the file ends under it
    // (at its target, or marked short of it with the limiting it would have
    // needed), or it fails with the figures and leaves nothing.
    void nothingOverTheCeilingIsPublished()
    {
        const QString out = path(u"out-huge"_s);
        QVERIFY(QDir().mkpath(out));
        ProcessService service;
        const auto result =
            processFile(service, pathOf(path(u"huge.wav"_s)), {.scene = SceneKind::speech}, 48000, pathOf(out));
        if (result) {
            QVERIFY2(!result.value().loudness.overCeiling(),
                     qPrintable(QString::number(result.value().loudness.outputTruePeak)));
            // At its target, or honestly short of it with the limiting
            // that reaching it would have needed.
            QVERIFY2(result.value().loudness.reachedTarget() || result.value().loudness.limitingNeededDb > 0.0,
                     qPrintable(QString::number(result.value().loudness.outputLufs)));
        } else {
            QVERIFY2(result.error().kind == EngineError::Kind::outputRejected
                         || result.error().kind == EngineError::Kind::correctionNotWritten
                         || result.error().kind == EngineError::Kind::measuringFailed,
                     qPrintable(result.error().message));
            QCOMPARE(filesIn(out), QStringList());
        }
    }

    // A file made too loud after its correction (the input swapped for a
    // louder one while it was written, so that the swap itself goes
    // unseen): the final check fails it, names the figures, deletes it.
    void overTheTargetAfterCorrectionFails()
    {
        const QString input = path(u"swapped.wav"_s);
        QFile::remove(input);
        QVERIFY(QFile::copy(path(u"quiet.wav"_s), input));
        const QString out = path(u"out-swapped"_s);
        QVERIFY(QDir().mkpath(out));
        // Written over in place, with the old time put back and the same
        // size: only the contents differ.
        const QString harm = u"t=$(stat -c %y '%2'); cat '%1' > '%2'; touch -d \"$t\" '%2'"_s.arg(path(u"loud.wav"_s), input);
        ProcessService service(runnerWith(harmfulFFmpeg(u"swap.sh"_s, harm)));
        const auto result = processFile(service, pathOf(input), {.scene = SceneKind::speech}, 48000, pathOf(out));
        QVERIFY2(!result, "a file far over its target was published");
        QCOMPARE(result.error().kind, EngineError::Kind::outputRejected);
        QVERIFY2(result.error().message.contains(u"above the target after the correction by"_s)
                     && result.error().message.contains(u" LUFS / -14.0 LUFS"_s),
                 qPrintable(result.error().message));
        QCOMPARE(filesIn(out), QStringList());
    }

    // An audio track with no sample at all beside an audible one: kept as
    // it is, like a silent one, and the file is done.
    void emptyTrackIsKeptLikeASilentOne()
    {
        bool ok = false;
        const QByteArray log = runTool(
            ffmpeg, {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, u"testsrc=size=64x48:rate=10:duration=4"_s,
                     u"-f"_s, u"lavfi"_s, u"-i"_s, u"sine=frequency=440:duration=4:sample_rate=48000"_s, u"-f"_s,
                     u"lavfi"_s, u"-i"_s, u"anullsrc=r=48000:cl=stereo,atrim=end_sample=0"_s, u"-map"_s, u"0:v"_s,
                     u"-map"_s, u"1:a"_s, u"-map"_s, u"2:a"_s, u"-c:v"_s, u"mpeg4"_s, u"-c:a"_s, u"aac"_s,
                     path(u"empty_track.mkv"_s)},
            &ok);
        QVERIFY2(ok, log.constData());
        const QString out = path(u"out-empty"_s);
        QVERIFY(QDir().mkpath(out));
        ProcessService service;
        const auto result = processFile(service, pathOf(path(u"empty_track.mkv"_s)),
                                        {.scene = SceneKind::speech, .exportFormat = ExportFormat::keepOriginal}, 48000,
                                        pathOf(out));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        QCOMPARE(result.value().tracks.size(), 2);
        QVERIFY(result.value().tracks.at(1).silentKept);
        QVERIFY(result.value().loudness.reachedTarget());
        const QByteArray streams = runTool(u"/usr/bin/ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s,
                                                                    u"stream=codec_type"_s, u"-of"_s, u"csv=p=0"_s,
                                                                    result.value().output.display()});
        QCOMPARE(streams.count("audio"), 2);
    }

    // More channels than ffmpeg's filters take without a layout: the file
    // fails before any pass, and the message says why, with the count.
    // An ffmpeg whose meter says, in every summary, that what it read sits
    // at the target with room under the ceiling, and whose writing pass
    // may also do other than asked. Whatever is published carries the
    // loudness it truly has (measured here by the real ffmpeg), and a file
    // said to reach its target does.
    void lyingMeterIsNotBelieved_data()
    {
        QTest::addColumn<QString>("writerHarm"); // sed script on each argument of the writing pass
        QTest::addColumn<SceneKind>("scene");
        QTest::addRow("honest writer") << QString() << SceneKind::custom;
        QTest::addRow("honest writer, speech") << QString() << SceneKind::speech;
        QTest::addRow("writes 6 dB louder") << u"s/^(.*volume=[^,]*dB.*)$/\\1,volume=6dB/"_s << SceneKind::custom;
        QTest::addRow("drops the gain") << u"s/volume=-?[0-9.]+dB/volume=0dB/g"_s << SceneKind::custom;
    }
    void lyingMeterIsNotBelieved()
    {
        QFETCH(QString, writerHarm);
        QFETCH(SceneKind, scene);
        const QString script = path(u"liar.sh"_s);
        QFile::remove(script);
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(u"#!/bin/bash\nargs=()\nfor a in \"$@\"; do\n"
                   "if [ \"$1\" = -y ]; then a=$(printf '%s' \"$a\" | sed -E '%2'); fi\nargs+=(\"$a\")\ndone\n"
                   "exec 3>&1\n%1 \"${args[@]}\" 2>&1 1>&3 3>&- | sed -E "
                   "'s/^( *I: *)-?[0-9.]+( LUFS)/\\1-14.0\\2/; s/^( *Peak: *)[^ ]+( dBFS)/\\1-3.0\\2/' >&2\n"
                   "exit ${PIPESTATUS[0]}\n"_s.arg(ffmpeg, writerHarm)
                       .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString out = path(u"out-liar"_s);
        QDir(out).removeRecursively();
        QVERIFY(QDir().mkpath(out));
        ProcessService service(runnerWith(script));
        const auto result = processFile(service, pathOf(path(u"quiet.wav"_s)), {.scene = scene}, 48000, pathOf(out));
        if (!result) {
            QCOMPARE(filesIn(out), QStringList());
            return;
        }
        const QByteArray log = runTool(ffmpeg, {u"-hide_banner"_s, u"-i"_s, result.value().output.display(),
                                                u"-af"_s, u"ebur128"_s, u"-f"_s, u"null"_s, u"-"_s});
        const QRegularExpressionMatch real =
            QRegularExpression(u"I: +(-?[0-9.]+) LUFS\\s+Threshold"_s).match(QString::fromUtf8(log));
        QVERIFY(real.hasMatch());
        const double lufs = real.captured(1).toDouble();
        const LoudnessResult &said = result.value().loudness;
        QVERIFY2(std::fabs(said.outputLufs - lufs) <= 0.2, qPrintable(u"said %1, is %2"_s.arg(said.outputLufs).arg(lufs)));
        if (said.reachedTarget())
            QVERIFY2(std::fabs(lufs - said.targetLufs) <= said.toleranceLu, qPrintable(QString::number(lufs)));
    }

    // The reading worker killed while it reads a written file back: that
    // file fails, with the signal, and leaves nothing; the files before and
    // after it are done, the later one by a worker started anew.
    void killedReaderFailsThatFileAlone()
    {
        generate(u"long.wav"_s, u"anoisesrc=c=pink:r=48000:a=0.2:d=120"_s, {u"-ac"_s, u"2"_s});
        const QString out = path(u"out-killed"_s);
        QVERIFY(QDir().mkpath(out));
        ProcessService service;
        const JobSettings settings{.scene = SceneKind::custom, .exportFormat = ExportFormat::wav24_48};
        const auto first = processFile(service, pathOf(path(u"quiet.wav"_s)), settings, 48000, pathOf(out));
        QVERIFY2(first, qPrintable(first ? QString() : first.error().message));
        const QStringList workers = childProcessesRunning(u"norvane-reader"_s);
        QCOMPARE(workers.size(), 1);

        // Killed once it has a file of the output folder open: the written
        // file, by /proc/<engine>/fd/<n>.
        std::atomic<bool> killed = false;
        std::atomic<bool> done = false;
        std::thread killer([&] {
            const QString fds = u"/proc/"_s + workers.first() + u"/fd"_s;
            while (!done && !killed) {
                for (const QString &fd : QDir(fds).entryList(QDir::Files | QDir::System)) {
                    if (QFile::symLinkTarget(fds + u'/' + fd).startsWith(out + u'/')) {
                        killed = ::kill(workers.first().toInt(), SIGKILL) == 0;
                        break;
                    }
                }
                std::this_thread::sleep_for(1ms);
            }
        });
        const auto second = processFile(service, pathOf(path(u"long.wav"_s)), settings, 48000, pathOf(out));
        done = true;
        killer.join();
        QVERIFY(killed);
        QVERIFY(!second);
        QCOMPARE(second.error().kind, EngineError::Kind::outputRejected);
        QCOMPARE(second.error().signal, std::optional<int>(SIGKILL));
        QVERIFY2(second.error().message.startsWith(L10n::t(u"Error_OutputUnreadable"_s)),
                 qPrintable(second.error().message));
        QCOMPARE(filesIn(out).size(), 1);

        const auto third = processFile(service, pathOf(path(u"loud.wav"_s)), settings, 48000, pathOf(out));
        QVERIFY2(third, qPrintable(third ? QString() : third.error().message));
        QVERIFY(third.value().loudness.reachedTarget());
        const QStringList now = childProcessesRunning(u"norvane-reader"_s);
        QCOMPARE(now.size(), 1);
        QVERIFY(now.first() != workers.first());
        QCOMPARE(filesIn(out).size(), 2);
    }

    // An ffmpeg that cuts every output it writes to 2 s (as a full disk or a
    // broken filter can): the written file is shorter than the input as the
    // reading worker reads it, in every scene and format, so nothing is
    // published, whatever ffmpeg's own runs said of the input.
    void cutShortIsNotPublished_data()
    {
        QTest::addColumn<SceneKind>("scene");
        QTest::addColumn<ExportFormat>("format");
        QTest::addRow("speech, wav") << SceneKind::speech << ExportFormat::wav24_48;
        QTest::addRow("speech, mp3") << SceneKind::speech << ExportFormat::mp3_192;
        QTest::addRow("classical, wav") << SceneKind::classical << ExportFormat::wav24_48;
        QTest::addRow("classical, mp3") << SceneKind::classical << ExportFormat::mp3_192;
        QTest::addRow("custom, wav") << SceneKind::custom << ExportFormat::wav24_48;
    }
    void cutShortIsNotPublished()
    {
        QFETCH(SceneKind, scene);
        QFETCH(ExportFormat, format);
        if (!QFile::exists(path(u"twenty.wav"_s)))
            generate(u"twenty.wav"_s, u"anoisesrc=c=pink:r=48000:a=0.1:d=20"_s, {u"-ac"_s, u"2"_s});
        const QString script = path(u"cutter.sh"_s);
        if (!QFile::exists(script)) {
            QFile file(script);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(u"#!/bin/bash\nargs=(\"$@\")\nlast=${args[-1]}\nunset 'args[-1]'\n"
                       "exec %1 \"${args[@]}\" -t 2 \"$last\"\n"_s.arg(ffmpeg)
                           .toUtf8());
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const QString out = path(u"out-cut"_s);
        QDir(out).removeRecursively();
        QVERIFY(QDir().mkpath(out));
        ProcessService service(runnerWith(script));
        const auto result = processFile(service, pathOf(path(u"twenty.wav"_s)),
                                        {.scene = scene, .exportFormat = format}, 48000, pathOf(out));
        QVERIFY2(!result, qPrintable(u"a 2 s cut of a 20 s input was published: "_s
                                     + (result ? result.value().output.display() : QString())));
        QVERIFY2(result.error().message.contains(u"20000 ms"_s), qPrintable(result.error().message));
        QCOMPARE(filesIn(out), QStringList());
    }

    // A reading worker that never answers is stopped at the stall limit,
    // as a hung ffmpeg is, and the failure is the worker's; one that cannot
    // be started names the variable that chose it.
    void readerFailuresAreTheReaders_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QStringList>("said");
        QTest::addRow("never answers") << u"hang"_qs
                                       << QStringList{u"reading worker"_qs, u"stopped responding"_qs,
                                                      u"NORVANE_STALL_SECONDS"_qs};
        QTest::addRow("missing") << u"/nonexistent/norvane-reader"_qs
                                 << QStringList{u"NORVANE_READER"_qs, u"/nonexistent/norvane-reader"_qs};
        QTest::addRow("dies at once") << u"die"_qs << QStringList{u"reading worker"_qs};
    }
    void readerFailuresAreTheReaders()
    {
        QFETCH(QString, reader);
        QFETCH(QStringList, said);
        QString program = reader;
        if (!reader.startsWith(u'/')) {
            program = path(u"reader-"_qs + reader + u".sh"_qs);
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(reader == u"hang"_qs ? "#!/bin/sh\nexec sleep 600\n" : "#!/bin/sh\nexit 3\n");
            file.close();
            file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("NORVANE_READER", QFile::encodeName(program));
        qputenv("NORVANE_STALL_SECONDS", "2");
        const auto restore = qScopeGuard([] {
            qunsetenv("NORVANE_READER");
            qunsetenv("NORVANE_STALL_SECONDS");
        });
        const QString out = path(u"out-reader"_qs);
        QDir(out).removeRecursively();
        QVERIFY(QDir().mkpath(out));
        Outcome<ProcessedFile> result = EngineError::make(EngineError::Kind::cancelled);
        {
            ProcessService service;
            result = processFile(service, pathOf(path(u"quiet.wav"_s)), {.scene = SceneKind::speech}, 48000,
                                 pathOf(out));
        }
        QVERIFY(!result);
        for (const QString &words : said)
            QVERIFY2(result.error().message.contains(words), qPrintable(result.error().message));
        QVERIFY2(!result.error().message.startsWith(u"FFmpeg"_s), qPrintable(result.error().message));
        QCOMPARE(filesIn(out), QStringList());
        QCOMPARE(childProcessesRunning(u"sleep"_s), QStringList());
    }

    void tooManyChannelsSaySo_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addRow("32") << 32;
        QTest::addRow("64") << 64;
    }
    void tooManyChannelsSaySo()
    {
        QFETCH(int, channels);
        const QString name = u"wide%1.wav"_s.arg(channels);
        QVERIFY(writeWideWav(name, channels));
        const QString out = path(u"out-wide"_s);
        QVERIFY(QDir().mkpath(out));
        ProcessService service;
        const auto result = processFile(service, pathOf(path(name)), {.scene = SceneKind::speech}, 48000, pathOf(out));
        QVERIFY(!result);
        QVERIFY2(result.error().message.contains(u"%1 channels and no channel layout"_s.arg(channels)),
                 qPrintable(result.error().message));
        QCOMPARE(filesIn(out), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestHostileInput)
#include "tst_hostileinput.moc"
