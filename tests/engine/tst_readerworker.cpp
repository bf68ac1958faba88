// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The reading worker (norvane-reader) against ffmpeg's own meter on small
// generated files (the check's figures, and a measuring run's), its
// answers, and a worker that dies.
#include "engine/base/runcontrol.h"
#include "engine/ffmpeg/ebur128report.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "engine/ffmpeg/mediaprobe.h"
#include "engine/output/outputverifier.h"
#include "engine/plan/decodedduration.h"
#include "engine/plan/filterchains.h"
#include "engine/reader/readerpool.h"

#include "common/testmedia.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Norvane;
using namespace Norvane::Test;
using namespace std::chrono_literals;

class TestReaderWorker : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    const QString m_ffmpeg = u"/usr/bin/ffmpeg"_qs;

    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    bool generate(const QString &name, const QStringList &arguments)
    {
        bool ok = false;
        const QByteArray log =
            runTool(m_ffmpeg, QStringList{u"-v"_qs, u"error"_qs, u"-y"_qs} + arguments + QStringList{path(name)}, &ok);
        if (!ok)
            qWarning("%s", log.constData());
        return ok;
    }

    // ffmpeg's meter on audio stream `track`: I, LRA and true peak of its
    // summary, and the seconds decoded.
    std::optional<OutputMeasurement> ffmpegMeter(const QString &name, int track = 0)
    {
        // The meter as the engine's runs give it: a track below 48 kHz
        // taken up to that rate first.
        const QByteArray log = runTool(m_ffmpeg, {u"-hide_banner"_qs, u"-i"_qs, path(name), u"-map"_qs,
                                                  u"0:a:%1"_qs.arg(track), u"-af"_qs, FilterChains::meter(),
                                                  u"-ar"_qs, u"48000"_qs, u"-f"_qs, u"null"_qs, u"/dev/null"_qs});
        const QString text = QString::fromUtf8(log);
        std::optional<OutputMeasurement> measured = OutputVerifier::parseSummary(text);
        if (measured)
            measured->seconds = DecodedDuration::fromStats(text).value_or(-1.0);
        return measured;
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo(m_ffmpeg).isExecutable())
            QSKIP("ffmpeg is needed");
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFileInfo(ReaderPool::defaultExecutable()).isExecutable(),
                 qPrintable(ReaderPool::defaultExecutable()));
    }

    // The worker's figures agree with ffmpeg's ebur128 within 0.1 LU and
    // 0.1 dB, and its length with ffmpeg's, over layouts and rates.
    void agreesWithFfmpeg_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("arguments");
        const QString speech =
            u"volume='if(lt(mod(t\\,3.1)\\,2.4)\\,0.15+0.85*abs(sin(2*PI*2.7*t))\\,0.02)':eval=frame"_qs;
        QTest::addRow("mono 48 kHz") << u"mono.wav"_qs
                                     << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                                    u"anoisesrc=c=pink:r=48000:a=0.5:d=7:seed=1"_qs, u"-af"_qs, speech};
        QTest::addRow("stereo 44.1 kHz, 24 bit")
            << u"stereo.wav"_qs
            << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"anoisesrc=c=pink:r=44100:a=0.6:d=6:seed=2"_qs,
                           u"-af"_qs, speech, u"-ac"_qs, u"2"_qs, u"-c:a"_qs, u"pcm_s24le"_qs};
        QTest::addRow("5.1")
            << u"surround.wav"_qs
            << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                           u"aevalsrc='0.3*sin(2*PI*220*t)|0.3*sin(2*PI*330*t)|0.4*sin(2*PI*180*t)*abs(sin(2*PI*2.7*t))|"
                           "0.3*sin(2*PI*50*t)|0.2*sin(2*PI*440*t)|0.2*sin(2*PI*550*t)':c=5.1:s=48000:d=5"_qs};
        QTest::addRow("8 kHz") << u"phone.wav"_qs
                               << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                              u"anoisesrc=c=pink:r=8000:a=0.5:d=6:seed=3"_qs, u"-af"_qs, speech};
        QTest::addRow("96 kHz float") << u"hires.wav"_qs
                                      << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                                     u"sine=frequency=997:sample_rate=96000:duration=4"_qs, u"-c:a"_qs,
                                                     u"pcm_f32le"_qs};
        QTest::addRow("MP3") << u"speech.mp3"_qs
                             << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                            u"anoisesrc=c=pink:r=44100:a=0.6:d=6:seed=4"_qs, u"-af"_qs, speech,
                                            u"-ac"_qs, u"2"_qs, u"-c:a"_qs, u"libmp3lame"_qs, u"-b:a"_qs, u"128k"_qs};
        QTest::addRow("silence") << u"silence.flac"_qs
                                 << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                                u"anullsrc=r=48000:cl=stereo"_qs, u"-t"_qs, u"3"_qs};
    }
    void agreesWithFfmpeg()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        QVERIFY(generate(name, arguments));
        const std::optional<OutputMeasurement> expected = ffmpegMeter(name);
        QVERIFY(expected);
        ReaderPool readers;
        const Outcome<QList<ReadTrack>> read = readers.read(QFile::encodeName(path(name)), nullptr);
        QVERIFY2(read, qPrintable(read ? QString() : read.error().message));
        QCOMPARE(read.value().size(), 1);
        const ReadTrack &track = read.value().first();
        const OutputVerifier::Expectation anyLevel{.seconds = expected->seconds, .mayBeSilent = true,
                                                   .largestDcOffset = std::nullopt};
        const Outcome<OutputMeasurement> judged = OutputVerifier::judge(track, anyLevel);
        QVERIFY2(judged, qPrintable(judged ? QString() : judged.error().message));
        const OutputMeasurement &got = judged.value();
        const QString figures = u"worker %1 LUFS %2 LU %3 dBTP %4 s, ffmpeg %5 %6 %7 %8"_qs.arg(got.integratedLufs)
                                    .arg(got.loudnessRange)
                                    .arg(got.truePeak)
                                    .arg(got.seconds)
                                    .arg(expected->integratedLufs)
                                    .arg(expected->loudnessRange)
                                    .arg(expected->truePeak)
                                    .arg(expected->seconds);
        // ffmpeg prints one decimal: 0.05 of rounding on top.
        QVERIFY2(std::fabs(got.integratedLufs - expected->integratedLufs) <= 0.15, qPrintable(figures));
        QVERIFY2(std::fabs(got.loudnessRange - expected->loudnessRange) <= 0.15, qPrintable(figures));
        if (std::isfinite(expected->truePeak))
            QVERIFY2(std::fabs(got.truePeak - expected->truePeak) <= 0.15, qPrintable(figures));
        else
            QVERIFY2(!std::isfinite(got.truePeak), qPrintable(figures));
        QVERIFY2(std::fabs(got.seconds - expected->seconds) <= 0.05, qPrintable(figures));
        QCOMPARE(track.momentary.size(), qsizetype(got.seconds * 10 + 0.01));
    }

    // Every audio stream of a file in one read, in the file's order, each
    // with its own figures; a video stream between them is skipped.
    void everyTrackInOneRead()
    {
        QVERIFY(generate(u"three.mkv"_qs,
                         {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=frequency=440:sample_rate=48000:duration=3"_qs,
                          u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=size=64x48:rate=5:duration=3"_qs, u"-f"_qs,
                          u"lavfi"_qs, u"-i"_qs, u"sine=frequency=880:sample_rate=44100:duration=3"_qs, u"-f"_qs,
                          u"lavfi"_qs, u"-i"_qs, u"anoisesrc=r=48000:a=0.05:d=3"_qs, u"-map"_qs, u"0"_qs, u"-map"_qs,
                          u"1"_qs, u"-map"_qs, u"2"_qs, u"-map"_qs, u"3"_qs, u"-filter:a:1"_qs, u"volume=-12dB"_qs,
                          u"-c:a"_qs, u"flac"_qs, u"-c:v"_qs, u"ffv1"_qs}));
        ReaderPool readers;
        const Outcome<QList<ReadTrack>> read = readers.read(QFile::encodeName(path(u"three.mkv"_qs)), nullptr);
        QVERIFY2(read, qPrintable(read ? QString() : read.error().message));
        QCOMPARE(read.value().size(), 3);
        for (int n = 0; n < 3; ++n) {
            const std::optional<OutputMeasurement> expected = ffmpegMeter(u"three.mkv"_qs, n);
            QVERIFY(expected);
            QVERIFY2(std::fabs(read.value().at(n).integratedLufs - expected->integratedLufs) <= 0.15,
                     qPrintable(u"track %1: %2 / %3"_qs.arg(n).arg(read.value().at(n).integratedLufs)
                                    .arg(expected->integratedLufs)));
        }
        QCOMPARE(read.value().at(1).sampleRate, 44100);
    }

    // What cannot be read is said, and the same worker reads the next file.
    void unreadableThenReadable()
    {
        QFile garbage(path(u"garbage.wav"_qs));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, '\x5a'));
        garbage.close();
        QVERIFY(generate(u"tone.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=duration=1"_qs}));
        ReaderWorker worker(ReaderPool::defaultExecutable());
        for (const QString &name : {u"garbage.wav"_qs, u"missing.wav"_qs}) {
            const Outcome<QList<ReadTrack>> read = worker.read(QFile::encodeName(path(name)), nullptr);
            QVERIFY(!read);
            QCOMPARE(read.error().kind, EngineError::Kind::inputUnreadable);
            QVERIFY(!read.error().message.isEmpty());
        }
        const pid_t pid = worker.pid();
        // A name with a line break in it reaches the worker whole.
        QVERIFY(QFile::copy(path(u"tone.wav"_qs), path(u"line\nbreak.wav"_qs)));
        const Outcome<QList<ReadTrack>> read = worker.read(QFile::encodeName(path(u"line\nbreak.wav"_qs)), nullptr);
        QVERIFY2(read, qPrintable(read ? QString() : read.error().message));
        QCOMPARE(worker.pid(), pid);
    }

    // A worker killed while it reads fails that read, with the signal; the
    // pool starts another for the next read.
    void killedWhileReading()
    {
        QVERIFY(generate(u"long.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                          u"anoisesrc=r=96000:a=0.3:d=120"_qs, u"-ac"_qs, u"2"_qs}));
        QVERIFY(generate(u"short.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=duration=1"_qs}));
        ReaderPool readers;
        auto reading = std::async(std::launch::async, [&] {
            return readers.read(QFile::encodeName(path(u"long.wav"_qs)), nullptr);
        });
        QStringList workers;
        for (int i = 0; i < 500 && workers.isEmpty(); ++i) {
            std::this_thread::sleep_for(10ms);
            workers = childProcessesRunning(u"norvane-reader"_qs);
        }
        QCOMPARE(workers.size(), 1);
        std::this_thread::sleep_for(200ms);
        QCOMPARE(::kill(workers.first().toInt(), SIGKILL), 0);
        QCOMPARE(reading.wait_for(10s), std::future_status::ready);
        const Outcome<QList<ReadTrack>> killed = reading.get();
        QVERIFY(!killed);
        QCOMPARE(killed.error().signal, std::optional<int>(SIGKILL));
        QVERIFY(childProcessesRunning(u"norvane-reader"_qs).isEmpty());
        const Outcome<QList<ReadTrack>> next = readers.read(QFile::encodeName(path(u"short.wav"_qs)), nullptr);
        QVERIFY2(next, qPrintable(next ? QString() : next.error().message));
        QCOMPARE(childProcessesRunning(u"norvane-reader"_qs).size(), 1);
    }

    // A cancel ends the read at once and the worker with it.
    void cancelKillsTheWorker()
    {
        if (!QFileInfo::exists(path(u"long.wav"_qs)))
            QVERIFY(generate(u"long.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                              u"anoisesrc=r=96000:a=0.3:d=120"_qs, u"-ac"_qs, u"2"_qs}));
        ReaderPool readers;
        auto control = std::make_shared<RunControl>();
        auto reading = std::async(std::launch::async, [&] {
            return readers.read(QFile::encodeName(path(u"long.wav"_qs)), control.get());
        });
        std::this_thread::sleep_for(300ms);
        control->cancel();
        QCOMPARE(reading.wait_for(5s), std::future_status::ready);
        const Outcome<QList<ReadTrack>> read = reading.get();
        QVERIFY(!read);
        QCOMPARE(read.error().kind, EngineError::Kind::cancelled);
        QVERIFY(childProcessesRunning(u"norvane-reader"_qs).isEmpty());
    }

    // A worker whose engine is killed in the middle of a long file stops
    // too, though its input stays open and its answers have somewhere to
    // go (a shell is its engine here; the test holds the worker's input,
    // a FIFO, open, and the answers go to /dev/null).
    void endsWithItsEngine()
    {
        if (!QFileInfo::exists(path(u"long.wav"_qs)))
            QVERIFY(generate(u"long.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                              u"anoisesrc=r=96000:a=0.3:d=120"_qs, u"-ac"_qs, u"2"_qs}));
        const QByteArray fifo = QFile::encodeName(path(u"requests"_qs));
        ::unlink(fifo.constData());
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        // Read and write: opening does not wait for the worker.
        const int requests = ::open(fifo.constData(), O_RDWR | O_CLOEXEC);
        QVERIFY(requests >= 0);
        const auto closeRequests = qScopeGuard([&] { ::close(requests); });
        QProcess engine;
        engine.start(u"sh"_qs, {u"-c"_qs, u"\"$0\" $$ < \"$1\" > /dev/null & echo $!; wait"_qs,
                                ReaderPool::defaultExecutable(), QFile::decodeName(fifo)});
        QVERIFY(engine.waitForStarted(5000));
        const QByteArray request = QFile::encodeName(path(u"long.wav"_qs)).toHex() + '\n';
        QCOMPARE(::write(requests, request.constData(), size_t(request.size())), ssize_t(request.size()));
        QTRY_VERIFY_WITH_TIMEOUT(engine.canReadLine(), 5000);
        const QByteArray worker = engine.readLine().trimmed();
        const auto alive = [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(worker)));
            // Gone, or a zombie that nobody reaped yet: not running.
            return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
        };
        QVERIFY(alive());
        QCOMPARE(::kill(pid_t(engine.processId()), SIGKILL), 0);
        QVERIFY(engine.waitForFinished(5000));
        QTRY_VERIFY_WITH_TIMEOUT(!alive(), 10000);
    }

    // A measure of a plain track gives what ffmpeg's measuring run of it
    // gives the plan (the run's chain: the track from its first sample, in
    // its probed layout, into the meter): integrated loudness within
    // 0.05 LU, range within 0.1 LU, true peak within 0.1 dB, the relative
    // gate and the length, and 100 ms series of the same length and values
    // (ffmpeg prints those with one decimal). ffmpeg's figures with three
    // decimals come from the meter's frame metadata.
    void measuresAsTheMeasuringRun_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("stream");
        const QString speech =
            u"volume='if(lt(mod(t\\,3.1)\\,2.4)\\,0.15+0.85*abs(sin(2*PI*2.7*t))\\,0.02)':eval=frame"_qs;
        const auto noise = [&](const QString &source, const QStringList &output) {
            return QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, source, u"-af"_qs, speech} + output;
        };
        QTest::addRow("mono WAV") << u"m-mono.wav"_qs << noise(u"anoisesrc=c=pink:r=48000:a=0.5:d=7:seed=1"_qs, {})
                                  << 0;
        QTest::addRow("stereo 24 bit FLAC")
            << u"m-stereo.flac"_qs
            << noise(u"anoisesrc=c=pink:r=44100:a=0.6:d=6:seed=2"_qs,
                     {u"-ac"_qs, u"2"_qs, u"-sample_fmt"_qs, u"s32"_qs, u"-bits_per_raw_sample"_qs, u"24"_qs})
            << 0;
        QTest::addRow("5.1 WAV")
            << u"m-surround.wav"_qs
            << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                           u"aevalsrc='0.3*sin(2*PI*220*t)|0.3*sin(2*PI*330*t)|0.4*sin(2*PI*180*t)*abs(sin(2*PI*2.7*t))|"
                           "0.3*sin(2*PI*50*t)|0.2*sin(2*PI*440*t)|0.2*sin(2*PI*550*t)':c=5.1:s=48000:d=5"_qs}
            << 0;
        QTest::addRow("MP3") << u"m-speech.mp3"_qs
                             << noise(u"anoisesrc=c=pink:r=44100:a=0.6:d=6:seed=4"_qs,
                                      {u"-ac"_qs, u"2"_qs, u"-c:a"_qs, u"libmp3lame"_qs, u"-b:a"_qs, u"128k"_qs})
                             << 0;
        QTest::addRow("AAC in M4A") << u"m-speech.m4a"_qs
                                    << noise(u"anoisesrc=c=pink:r=48000:a=0.4:d=5:seed=5"_qs,
                                             {u"-ac"_qs, u"2"_qs, u"-c:a"_qs, u"aac"_qs})
                                    << 0;
        QTest::addRow("Opus") << u"m-voice.opus"_qs
                              << noise(u"anoisesrc=c=pink:r=48000:a=0.4:d=5:seed=6"_qs, {u"-c:a"_qs, u"libopus"_qs})
                              << 0;
        QTest::addRow("8 kHz") << u"m-phone.wav"_qs << noise(u"anoisesrc=c=pink:r=8000:a=0.5:d=6:seed=3"_qs, {})
                               << 0;
        QTest::addRow("96 kHz float")
            << u"m-hires.wav"_qs
            << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=frequency=997:sample_rate=96000:duration=4"_qs,
                           u"-c:a"_qs, u"pcm_f32le"_qs}
            << 0;
        QTest::addRow("second audio track of an MKV")
            << u"m-two.mkv"_qs
            << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=size=64x48:rate=5:duration=4"_qs, u"-f"_qs,
                           u"lavfi"_qs, u"-i"_qs, u"sine=frequency=440:sample_rate=48000:duration=4"_qs, u"-f"_qs,
                           u"lavfi"_qs, u"-i"_qs, u"anoisesrc=c=pink:r=44100:a=0.3:d=4:seed=7"_qs, u"-map"_qs,
                           u"0"_qs, u"-map"_qs, u"1"_qs, u"-map"_qs, u"2"_qs, u"-c:v"_qs, u"ffv1"_qs, u"-c:a"_qs,
                           u"flac"_qs}
            << 2;
    }
    void measuresAsTheMeasuringRun()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        QFETCH(int, stream);
        QVERIFY(generate(name, arguments));
        const QByteArray file = QFile::encodeName(path(name));
        FFmpegRunner runner(QString(), FFmpegRunner::Lookup::fromEnvironment());
        const Outcome<MediaInfo> probed = MediaProbe::probe(runner, file, {});
        QVERIFY(probed);
        const auto input = std::find_if(probed.value().streams.cbegin(), probed.value().streams.cend(),
                                        [&](const MediaStream &s) { return s.index == stream; });
        QVERIFY(input != probed.value().streams.cend());
        const QString metadata = path(name + u".meta"_qs);
        const QString chain = FilterChains::join({DecodedDuration::zeroStartFilter(),
                                                  FilterChains::layoutFilter(input->channelLayout, input->channels)})
            + u',' + FilterChains::meter() + u":metadata=1,ametadata=mode=print:file="_qs + metadata;
        const Outcome<QString> run = runner.runFFmpegBytes(
            {"-hide_banner", "-v", "verbose", "-i", file, "-map", "0:" + QByteArray::number(stream), "-af",
             chain.toUtf8(), "-ar", "48000", "-f", "null", "/dev/null"},
            {});
        QVERIFY2(run, qPrintable(run ? QString() : run.error().message));
        const std::optional<Ebur128Report> report = Ebur128Report::parse(run.value());
        QVERIFY(report);
        const std::optional<double> seconds = DecodedDuration::fromStats(run.value());
        QVERIFY(seconds);
        QFile printed(metadata);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QMap<QByteArray, double> last;
        for (const QByteArray &line : printed.readAll().split('\n')) {
            if (const qsizetype equals = line.indexOf('='); line.startsWith("lavfi.r128.") && equals > 0)
                last[line.first(equals)] = line.mid(equals + 1).toDouble();
        }
        const double integrated = last.value("lavfi.r128.I", qQNaN());
        const double range = last.value("lavfi.r128.LRA", qQNaN());
        const double peakShare = last.value("lavfi.r128.true_peak", 0.0);
        // Three decimals of a share of full scale: precise enough above 0.1.
        const double peak = peakShare >= 0.1 ? 20.0 * std::log10(peakShare) : report->truePeak;

        ReaderPool readers;
        const Outcome<QList<ReadTrack>> read = readers.measure(file, {stream}, nullptr);
        QVERIFY2(read, qPrintable(read ? QString() : read.error().message));
        QCOMPARE(read.value().size(), 1);
        const ReadTrack &track = read.value().first();
        const auto largestGap = [](const QList<float> &a, const QList<float> &b) {
            double gap = 0.0;
            for (qsizetype n = 0; n < std::min(a.size(), b.size()); ++n) {
                if (std::isfinite(a.at(n)) && std::isfinite(b.at(n)) && (a.at(n) > -70.0f || b.at(n) > -70.0f))
                    gap = std::max(gap, double(std::fabs(a.at(n) - b.at(n))));
            }
            return gap;
        };
        const double momentaryGap = largestGap(track.momentary, report->momentary);
        const double shortTermGap = largestGap(track.shortTerm, report->shortTerm);
        const double framePeakGap = largestGap(track.framePeaks, report->framePeak);
        const QString figures =
            u"%1: I %2 / %3, LRA %4 / %5, TP %6 / %7, gate %8 / %9, %10 / %11 s, series %12 / %13, "
            "largest gap M %14 S %15 frame peak %16"_qs.arg(name)
                .arg(track.integratedLufs, 0, 'f', 3)
                .arg(integrated, 0, 'f', 3)
                .arg(track.loudnessRange, 0, 'f', 3)
                .arg(range, 0, 'f', 3)
                .arg(track.truePeak, 0, 'f', 3)
                .arg(peak, 0, 'f', 3)
                .arg(track.threshold, 0, 'f', 2)
                .arg(report->threshold, 0, 'f', 1)
                .arg(track.seconds(), 0, 'f', 3)
                .arg(*seconds, 0, 'f', 3)
                .arg(track.momentary.size())
                .arg(report->momentary.size())
                .arg(momentaryGap, 0, 'f', 2)
                .arg(shortTermGap, 0, 'f', 2)
                .arg(framePeakGap, 0, 'f', 2);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(track.layout == input->channelLayout || (track.layout == u"-" && input->channels <= 2),
                 qPrintable(track.layout));
        QVERIFY2(std::fabs(track.integratedLufs - integrated) <= 0.05, qPrintable(figures));
        QVERIFY2(std::fabs(track.loudnessRange - range) <= 0.1, qPrintable(figures));
        QVERIFY2(std::fabs(track.truePeak - peak) <= 0.1, qPrintable(figures));
        QVERIFY2(std::fabs(track.threshold - report->threshold) <= 0.1, qPrintable(figures));
        QVERIFY2(std::fabs(track.seconds() - *seconds) <= 0.02, qPrintable(figures));
        QCOMPARE(track.momentary.size(), report->momentary.size());
        QCOMPARE(track.shortTerm.size(), report->shortTerm.size());
        QCOMPARE(track.framePeaks.size(), report->framePeak.size());
        // One printed decimal, and the meters' own rounding.
        QVERIFY2(momentaryGap <= 0.15 && shortTermGap <= 0.15, qPrintable(figures));
    }

    void answers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("tracks"); // -1: incomplete, -2: an error
        QTest::addRow("nothing yet") << QByteArray("ok 1\ntrack 2 48000 480") << -1;
        QTest::addRow("series to come") << QByteArray("ok 1\ntrack 2 48000 48000 -20.5 3.1 -4.2 0 0.0001 -30.5 stereo\n"
                                                      "momentary 2 -30.0 -21.5\nshortterm 2 -120.7 -120.7\n")
                                        << -1;
        QTest::addRow("one track") << QByteArray("ok 1\ntrack 2 48000 48000 -20.5 3.1 -4.2 0 0.0001 -30.5 stereo\n"
                                                 "momentary 2 -30.0 -21.5\nshortterm 2 -120.7 -120.7\n"
                                                 "peaks 2 -6.1 -4.2\n")
                                   << 1;
        QTest::addRow("silent track") << QByteArray("ok 1\ntrack 1 8000 8000 -inf 0.0000 -inf 0 0 -inf -\n"
                                                    "momentary 0\nshortterm 0\npeaks 0\n")
                                      << 1;
        QTest::addRow("fail") << QByteArray("fail Invalid data found when processing input\n") << -2;
        QTest::addRow("count off") << QByteArray("ok 1\ntrack 2 48000 48000 -20 3 -4 0 0 -30 stereo\n"
                                                 "momentary 3 -1 -2\nshortterm 0\npeaks 0\n")
                                   << -2;
        QTest::addRow("old track line") << QByteArray("ok 1\ntrack 2 48000 48000 -20 3 -4 0 0\nmomentary 0\n"
                                                      "shortterm 0\npeaks 0\n")
                                        << -2;
        QTest::addRow("garbage") << QByteArray("hello\n") << -2;
    }
    void answers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, tracks);
        const auto parsed = ReaderWorker::parseAnswer(answer);
        if (tracks == -1) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(parsed->ok(), tracks >= 0);
        if (tracks >= 0)
            QCOMPARE(parsed->value().size(), tracks);
    }

    void probeAnswers_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("streams"); // -1: incomplete, -2: an error
        QTest::addRow("nothing yet") << QByteArray("ok 2\nformat 1 matroska,webm\nstream 0 video") << -1;
        QTest::addRow("cover and audio")
            << QByteArray("ok 2\nformat 1 mov,mp4,m4a,3gp,3g2,mj2\nstream 0 audio aac 1 0 1 44100 2 fltp stereo\n"
                          "stream 1 video mjpeg 0 1 0 0 0 - -\n")
            << 2;
        QTest::addRow("layout with spaces")
            << QByteArray("ok 1\nformat 0 wav\nstream 0 audio pcm_s16le 0 0 0 48000 3 s16 3 channels (FL+FR+LFE)\n")
            << 1;
        QTest::addRow("no streams") << QByteArray("ok 0\nformat 0 -\n") << 0;
        QTest::addRow("fail") << QByteArray("fail Invalid data found when processing input\n") << -2;
        QTest::addRow("short stream line") << QByteArray("ok 1\nformat 0 wav\nstream 0 audio\n") << -2;
        QTest::addRow("garbage") << QByteArray("hello\n") << -2;
    }
    void probeAnswers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, streams);
        const auto parsed = ReaderWorker::parseProbe(answer);
        if (streams == -1) {
            QVERIFY(!parsed);
            return;
        }
        QVERIFY(parsed);
        QCOMPARE(parsed->ok(), streams >= 0);
        if (streams < 0)
            return;
        QCOMPARE(parsed->value().streams.size(), streams);
        if (answer.contains("(FL+FR+LFE)"))
            QCOMPARE(parsed->value().streams.first().channelLayout, u"3 channels (FL+FR+LFE)"_qs);
        if (answer.contains("mjpeg")) {
            QVERIFY(parsed->value().streams.at(1).isCover());
            QCOMPARE(parsed->value().streams.at(0).sampleRate, std::optional<qint64>(44100));
            QCOMPARE(parsed->value().streamsWithTags, QList<int>{0});
            QVERIFY(parsed->value().hasFileTags);
        }
    }
};

QTEST_GUILESS_MAIN(TestReaderWorker)
#include "tst_readerworker.moc"
