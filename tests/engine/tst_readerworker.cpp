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
#include "reader/readerprotocol.h"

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
#include <limits>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Norvane;
using namespace Norvane::Test;
using namespace std::chrono_literals;

// QtTest runs these private slots in declaration order, and all of them share one temporary
// directory. Later slots reuse files written by earlier ones: long.wav is generated only when
// absent, and anotherVersionIsRefused reads tone.wav, which only unreadableThenReadable generates.
class TestReaderWorker : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // A fixed location: generate and ffmpegMeter run this binary, and initTestCase skips the whole
    // test case when it is not executable. measuresAsTheMeasuringRun instead finds ffmpeg through
    // FFmpegRunner's environment lookup.
    const QString m_ffmpeg = u"/usr/bin/ffmpeg"_qs;

    // Every generated file, FIFO and script lands in the temporary directory and is removed with
    // it when the test object is destroyed.
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    // Runs ffmpeg with "-v error -y" before the caller's arguments and the output path after them.
    // The -y lets a data row overwrite a file left by an earlier row. On failure it prints
    // ffmpeg's log as a warning and returns false, so callers wrap it in QVERIFY.
    bool generate(const QString &name, const QStringList &arguments)
    {
        // Set by runTool; only this flag decides success, and the log is used only for the
        // warning.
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
        // parseSummary takes I, LRA and true peak from the meter's closing summary. It returns
        // nothing when the summary is absent, and callers QVERIFY that.
        const QString text = QString::fromUtf8(log);
        std::optional<OutputMeasurement> measured = OutputVerifier::parseSummary(text);
        if (measured)
            measured->seconds = DecodedDuration::fromStats(text).value_or(-1.0);
        return measured;
    }

private slots:
    // Runs once before any slot. A QSKIP here skips every test. The worker check prints the
    // executable path it expected.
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
        // A speech-like gain envelope repeating every 3.1 s: for mod(t,3.1) < 2.4 the gain is
        // 0.15+0.85·|sin(2π·2.7t)|, otherwise 0.02. At t = 2.8 s the gain is 0.02, a pause. The
        // doubled backslashes become \, so ffmpeg's filter parser does not split at those commas.
        const QString speech =
            u"volume='if(lt(mod(t\\,3.1)\\,2.4)\\,0.15+0.85*abs(sin(2*PI*2.7*t))\\,0.02)':eval=frame"_qs;
        // Mono pink noise at the meter's own rate, so no resampling is involved.
        QTest::addRow("mono 48 kHz") << u"mono.wav"_qs
                                     << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                                    u"anoisesrc=c=pink:r=48000:a=0.5:d=7:seed=1"_qs, u"-af"_qs, speech};
        // 44.1 kHz stereo is taken up to 48 kHz by ffmpegMeter, while the worker reads it at its
        // own rate. 24-bit PCM output.
        QTest::addRow("stereo 44.1 kHz, 24 bit")
            << u"stereo.wav"_qs
            << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"anoisesrc=c=pink:r=44100:a=0.6:d=6:seed=2"_qs,
                           u"-af"_qs, speech, u"-ac"_qs, u"2"_qs, u"-c:a"_qs, u"pcm_s24le"_qs};
        // One expression per channel of a 5.1 layout, separated by |, with the third channel
        // amplitude-modulated.
        QTest::addRow("5.1")
            << u"surround.wav"_qs
            << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                           u"aevalsrc='0.3*sin(2*PI*220*t)|0.3*sin(2*PI*330*t)|0.4*sin(2*PI*180*t)*abs(sin(2*PI*2.7*t))|"
                           "0.3*sin(2*PI*50*t)|0.2*sin(2*PI*440*t)|0.2*sin(2*PI*550*t)':c=5.1:s=48000:d=5"_qs};
        // 8 kHz pink noise; the reference meter upsamples it sixfold to 48 kHz.
        QTest::addRow("8 kHz") << u"phone.wav"_qs
                               << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                              u"anoisesrc=c=pink:r=8000:a=0.5:d=6:seed=3"_qs, u"-af"_qs, speech};
        // A steady 997 Hz sine in 32-bit float at 96 kHz: a constant level with no pauses.
        QTest::addRow("96 kHz float") << u"hires.wav"_qs
                                      << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                                     u"sine=frequency=997:sample_rate=96000:duration=4"_qs, u"-c:a"_qs,
                                                     u"pcm_f32le"_qs};
        // Lossy MP3 at 128 kb/s. The length compared is what each side decodes, not the nominal 6
        // s.
        QTest::addRow("MP3") << u"speech.mp3"_qs
                             << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                            u"anoisesrc=c=pink:r=44100:a=0.6:d=6:seed=4"_qs, u"-af"_qs, speech,
                                            u"-ac"_qs, u"2"_qs, u"-c:a"_qs, u"libmp3lame"_qs, u"-b:a"_qs, u"128k"_qs};
        // Digital silence: integrated loudness and true peak come out non-finite, which the else
        // branch on the true-peak check handles.
        QTest::addRow("silence") << u"silence.flac"_qs
                                 << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                                u"anullsrc=r=48000:cl=stereo"_qs, u"-t"_qs, u"3"_qs};
        // A 997 Hz sine at three times full scale clamped to ±1, kept in float so the flat tops
        // stay at exactly full scale.
        QTest::addRow("clipped") << u"clipped.wav"_qs
                                 << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                                u"aevalsrc='max(-1\\,min(1\\,3*sin(2*PI*997*t)))':s=44100:d=5"_qs,
                                                u"-c:a"_qs, u"pcm_f32le"_qs};
        // After a quiet 300 Hz part and a silent gap, a 12 kHz tone at 48 kHz has four samples per
        // cycle. The phase nπ/2+π/4 puts every sample at 0.99·sin 45° ≈ 0.70, while the waveform
        // between samples reaches 0.99. Only the true peak, not the sample peak, sees the higher
        // level.
        QTest::addRow("inter-sample overs")
            << u"overs.wav"_qs
            << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                           u"aevalsrc='0.2*sin(2*PI*300*t)*lt(t\\,2)+0.99*sin(2*PI*12000*t+PI/4)*gte(t\\,2.5)':s=48000:d=4"_qs,
                           u"-c:a"_qs, u"pcm_f32le"_qs};
        // 192 kHz 24-bit noise, the highest rate here; 5 s of it.
        QTest::addRow("192 kHz") << u"studio.wav"_qs
                                 << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                                u"anoisesrc=c=pink:r=192000:a=0.5:d=5:seed=5"_qs, u"-af"_qs, speech,
                                                u"-c:a"_qs, u"pcm_s24le"_qs};
    }
    // Generate the file, take ffmpeg's meter as the reference, read it through a pool with no run
    // control, expect one track, then turn that track into figures with OutputVerifier::judge.
    void agreesWithFfmpeg()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        QVERIFY(generate(name, arguments));
        const std::optional<OutputMeasurement> expected = ffmpegMeter(name);
        QVERIFY(expected);
        // A fresh pool per data row, destroyed at the end of the slot together with its worker.
        ReaderPool readers;
        // QFile::encodeName gives the path as the local 8-bit bytes the worker opens. nullptr
        // means the read cannot be cancelled.
        const Outcome<QList<ReadTrack>> read = readers.read(QFile::encodeName(path(name)), nullptr);
        // The message is built for every call, so error() is asked for only when the read failed.
        QVERIFY2(read, qPrintable(read ? QString() : read.error().message));
        QCOMPARE(read.value().size(), 1);
        const ReadTrack &track = read.value().first();
        // Length from ffmpeg's decoding, silence allowed so the silence row passes judgement, and
        // no bound on DC offset. judge returns an error when the track misses these.
        const OutputVerifier::Expectation anyLevel{.seconds = expected->seconds, .mayBeSilent = true,
                                                   .largestDcOffset = std::nullopt};
        const Outcome<OutputMeasurement> judged = OutputVerifier::judge(track, anyLevel);
        QVERIFY2(judged, qPrintable(judged ? QString() : judged.error().message));
        const OutputMeasurement &got = judged.value();
        // Both sets of figures, shown only when a comparison fails.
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
        // The loudness range gets the same 0.1 tolerance plus 0.05 for ffmpeg's one printed
        // decimal.
        QVERIFY2(std::fabs(got.loudnessRange - expected->loudnessRange) <= 0.15, qPrintable(figures));
        // Silence gives ffmpeg a non-finite true peak, and a difference of two infinities is NaN.
        // That case is therefore checked as "both non-finite" rather than by distance.
        if (std::isfinite(expected->truePeak))
            QVERIFY2(std::fabs(got.truePeak - expected->truePeak) <= 0.15, qPrintable(figures));
        else
            QVERIFY2(!std::isfinite(got.truePeak), qPrintable(figures));
        // Decoded length within 50 ms of ffmpeg's.
        QVERIFY2(std::fabs(got.seconds - expected->seconds) <= 0.05, qPrintable(figures));
        // One momentary value per 100 ms: 7.0 s gives 70. The +0.01 keeps a product such as
        // 69.9999 from truncating to 69.
        QCOMPARE(track.momentary.size(), qsizetype(got.seconds * 10 + 0.01));
        // Each 100 ms step also carries a frame peak.
        QCOMPARE(track.framePeaks.size(), track.momentary.size());

        // Without the peak of each 100 ms (which skips what cannot raise
        // the true peak) every figure is the same, to the last decimal.
        const Outcome<QList<ReadTrack>> lean =
            readers.read(QFile::encodeName(path(name)), nullptr, ReaderWorker::FramePeaks::left);
        // Same file and pool, now with FramePeaks::left. The earlier worker may serve this read.
        QVERIFY2(lean, qPrintable(lean ? QString() : lean.error().message));
        QCOMPARE(lean.value().size(), 1);
        const ReadTrack &leanTrack = lean.value().first();
        // With the frame peaks left out, the series is empty rather than zero-filled.
        QVERIFY(leanTrack.framePeaks.isEmpty());
        // Exact equality, with NaN counted equal to NaN, since NaN == NaN is false.
        const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        // Four decimals in the message, so a difference too small for the default formatting still
        // shows.
        QVERIFY2(same(leanTrack.truePeak, track.truePeak),
                 qPrintable(u"%1 against %2 dBTP"_qs.arg(leanTrack.truePeak, 0, 'f', 4).arg(track.truePeak, 0, 'f', 4)));
        QVERIFY(same(leanTrack.integratedLufs, track.integratedLufs));
        QVERIFY(same(leanTrack.loudnessRange, track.loudnessRange));
        // Sample counts and both loudness series must match element by element. QList == compares
        // the floats exactly.
        QCOMPARE(leanTrack.samples, track.samples);
        QCOMPARE(leanTrack.momentary, track.momentary);
        QCOMPARE(leanTrack.shortTerm, track.shortTerm);
    }

    // Every audio stream of a file in one read, in the file's order, each
    // with its own figures; a video stream between them is skipped.
    void everyTrackInOneRead()
    {
        // Inputs in stream order: a 48 kHz sine, a small test video, a 44.1 kHz sine, and
        // low-level noise. -filter:a:1 lowers the second audio stream (the 880 Hz one) by 12 dB,
        // so the tracks differ in level. Audio goes to FLAC, video to FFV1.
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
        // Four streams, three of them audio: the video stream is not among the tracks.
        QCOMPARE(read.value().size(), 3);
        for (int n = 0; n < 3; ++n) {
            // ffmpegMeter maps 0:a:n, the nth audio stream counting audio only, which lines up
            // with the order of the worker's list.
            const std::optional<OutputMeasurement> expected = ffmpegMeter(u"three.mkv"_qs, n);
            QVERIFY(expected);
            QVERIFY2(std::fabs(read.value().at(n).integratedLufs - expected->integratedLufs) <= 0.15,
                     qPrintable(u"track %1: %2 / %3"_qs.arg(n).arg(read.value().at(n).integratedLufs)
                                    .arg(expected->integratedLufs)));
        }
        // The second track is the 44.1 kHz source; the worker reports the file's own rate, not the
        // meter's 48 kHz.
        QCOMPARE(read.value().at(1).sampleRate, 44100);
    }

    // What cannot be read is said, and the same worker reads the next file.
    void unreadableThenReadable()
    {
        // 4096 copies of one byte: a file that exists but holds no readable media.
        QFile garbage(path(u"garbage.wav"_qs));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, '\x5a'));
        garbage.close();
        // Also the file anotherVersionIsRefused reads.
        QVERIFY(generate(u"tone.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=duration=1"_qs}));
        // A single worker used directly, without a pool, so its process id can be compared across
        // reads.
        ReaderWorker worker(ReaderPool::defaultExecutable());
        // A file that is not media and a file that does not exist both give inputUnreadable with a
        // non-empty message.
        for (const QString &name : {u"garbage.wav"_qs, u"missing.wav"_qs}) {
            const Outcome<QList<ReadTrack>> read = worker.read(QFile::encodeName(path(name)), nullptr);
            QVERIFY(!read);
            QCOMPARE(read.error().kind, EngineError::Kind::inputUnreadable);
            QVERIFY(!read.error().message.isEmpty());
        }
        // Taken after both failed reads.
        const pid_t pid = worker.pid();
        // A name with a line break in it reaches the worker whole.
        QVERIFY(QFile::copy(path(u"tone.wav"_qs), path(u"line\nbreak.wav"_qs)));
        const Outcome<QList<ReadTrack>> read = worker.read(QFile::encodeName(path(u"line\nbreak.wav"_qs)), nullptr);
        QVERIFY2(read, qPrintable(read ? QString() : read.error().message));
        // Same pid: the process that answered the two failures also read the line-break file, so a
        // failed read did not cost the worker.
        QCOMPARE(worker.pid(), pid);
    }

    // A worker killed while it reads fails that read, with the signal; the
    // pool starts another for the next read.
    void killedWhileReading()
    {
        // 120 s of 96 kHz stereo, about 46 MB in 16-bit WAV, so the read is still running 200 ms
        // after the worker shows up.
        QVERIFY(generate(u"long.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                          u"anoisesrc=r=96000:a=0.3:d=120"_qs, u"-ac"_qs, u"2"_qs}));
        QVERIFY(generate(u"short.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=duration=1"_qs}));
        ReaderPool readers;
        // Runs the read on another thread so this one can kill the worker. The lambda captures by
        // reference and get() is called before readers goes out of scope.
        auto reading = std::async(std::launch::async, [&] {
            return readers.read(QFile::encodeName(path(u"long.wav"_qs)), nullptr);
        });
        QStringList workers;
        // Polls for up to 500 × 10 ms = 5 s until a child process named norvane-reader appears.
        // Its entries are process ids as text.
        for (int i = 0; i < 500 && workers.isEmpty(); ++i) {
            std::this_thread::sleep_for(10ms);
            workers = childProcessesRunning(u"norvane-reader"_qs);
        }
        // Exactly one worker, so the kill below cannot hit the wrong process.
        QCOMPARE(workers.size(), 1);
        std::this_thread::sleep_for(200ms);
        // SIGKILL gives the worker no chance to answer.
        QCOMPARE(::kill(workers.first().toInt(), SIGKILL), 0);
        // The read must return within 10 s rather than wait on the dead process.
        QCOMPARE(reading.wait_for(10s), std::future_status::ready);
        const Outcome<QList<ReadTrack>> killed = reading.get();
        QVERIFY(!killed);
        // The error records which signal ended the worker.
        QCOMPARE(killed.error().signal, std::optional<int>(SIGKILL));
        // The dead worker is not kept, and no replacement is started until a read needs one.
        QVERIFY(childProcessesRunning(u"norvane-reader"_qs).isEmpty());
        // The next read starts a new worker, and it stays running once the read is done.
        const Outcome<QList<ReadTrack>> next = readers.read(QFile::encodeName(path(u"short.wav"_qs)), nullptr);
        QVERIFY2(next, qPrintable(next ? QString() : next.error().message));
        QCOMPARE(childProcessesRunning(u"norvane-reader"_qs).size(), 1);
    }

    // A cancel ends the read at once and the worker with it.
    void cancelKillsTheWorker()
    {
        // Generated here only when killedWhileReading did not already make it, for example when
        // this slot runs alone.
        if (!QFileInfo::exists(path(u"long.wav"_qs)))
            QVERIFY(generate(u"long.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                              u"anoisesrc=r=96000:a=0.3:d=120"_qs, u"-ac"_qs, u"2"_qs}));
        ReaderPool readers;
        // Shared with the reading thread, which gets the raw pointer. cancel() is called from this
        // thread while the read is running.
        auto control = std::make_shared<RunControl>();
        auto reading = std::async(std::launch::async, [&] {
            return readers.read(QFile::encodeName(path(u"long.wav"_qs)), control.get());
        });
        std::this_thread::sleep_for(300ms);
        control->cancel();
        // The cancelled read must return within 5 s, well short of a 120 s file.
        QCOMPARE(reading.wait_for(5s), std::future_status::ready);
        const Outcome<QList<ReadTrack>> read = reading.get();
        QVERIFY(!read);
        // Cancellation is told apart from a failed input by its kind.
        QCOMPARE(read.error().kind, EngineError::Kind::cancelled);
        // A cancel does not leave the worker running for a later read.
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
        // A FIFO stands in for the worker's input. The unlink of any leftover first keeps mkfifo
        // from failing because the name exists.
        const QByteArray fifo = QFile::encodeName(path(u"requests"_qs));
        ::unlink(fifo.constData());
        // Mode 0600, owner only; the test needs mkfifo to return 0.
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        // Read and write: opening does not wait for the worker.
        const int requests = ::open(fifo.constData(), O_RDWR | O_CLOEXEC);
        // While the test holds this descriptor, the worker's input never reaches end of file. A
        // stop must therefore come from the engine's death, not from closed input.
        QVERIFY(requests >= 0);
        // Closes the FIFO on every way out of the slot, including a failed QVERIFY.
        const auto closeRequests = qScopeGuard([&] { ::close(requests); });
        // The shell plays the engine. It starts the worker in the background with the shell's own
        // pid ($$) as the only argument, input from the FIFO ($1) and output to /dev/null. It
        // prints the worker's pid and then waits, so it stays alive until killed.
        QProcess engine;
        engine.start(u"sh"_qs, {u"-c"_qs, u"\"$0\" $$ < \"$1\" > /dev/null & echo $!; wait"_qs,
                                ReaderPool::defaultExecutable(), QFile::decodeName(fifo)});
        QVERIFY(engine.waitForStarted(5000));
        // The long file's path as hex digits, as one line.
        const QByteArray request = QFile::encodeName(path(u"long.wav"_qs)).toHex() + '\n';
        // The whole line must go into the FIFO in one write.
        QCOMPARE(::write(requests, request.constData(), size_t(request.size())), ssize_t(request.size()));
        // Up to 5 s for the shell's echo of the worker pid.
        QTRY_VERIFY_WITH_TIMEOUT(engine.canReadLine(), 5000);
        const QByteArray worker = engine.readLine().trimmed();
        // /proc/<pid>/stat has the state letter right after the parenthesised command name, so ")
        // Z " marks a zombie. A file that cannot be opened means the process is gone.
        const auto alive = [&] {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(worker)));
            // Gone, or a zombie that nobody reaped yet: not running.
            return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
        };
        // The worker is running before its engine dies.
        QVERIFY(alive());
        // SIGKILL on the shell: it cannot pass anything on to the worker before it ends.
        QCOMPARE(::kill(pid_t(engine.processId()), SIGKILL), 0);
        // QProcess reaps the shell.
        QVERIFY(engine.waitForFinished(5000));
        // Within 10 s the worker must have ended without being told to: it is gone or left as a
        // zombie.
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
        // stream is ffmpeg's absolute stream index. It is used with -map 0:N and matched against
        // MediaStream::index from the probe.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("stream");
        const QString speech =
            u"volume='if(lt(mod(t\\,3.1)\\,2.4)\\,0.15+0.85*abs(sin(2*PI*2.7*t))\\,0.02)':eval=frame"_qs;
        // A source, the speech envelope, then the row's own output options.
        const auto noise = [&](const QString &source, const QStringList &output) {
            return QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, source, u"-af"_qs, speech} + output;
        };
        QTest::addRow("mono WAV") << u"m-mono.wav"_qs << noise(u"anoisesrc=c=pink:r=48000:a=0.5:d=7:seed=1"_qs, {})
                                  << 0;
        // 24-bit samples held in s32, marked as 24 bits per raw sample.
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
        // AAC in an M4A container, 48 kHz stereo.
        QTest::addRow("AAC in M4A") << u"m-speech.m4a"_qs
                                    << noise(u"anoisesrc=c=pink:r=48000:a=0.4:d=5:seed=5"_qs,
                                             {u"-ac"_qs, u"2"_qs, u"-c:a"_qs, u"aac"_qs})
                                    << 0;
        // Opus keeps the source's mono and 48 kHz.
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
        // Stream 0 is video, 1 a 48 kHz sine, 2 a 44.1 kHz noise track. Index 2 is the second
        // audio track, not the third stream of audio.
        QTest::addRow("second audio track of an MKV")
            << u"m-two.mkv"_qs
            << QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=size=64x48:rate=5:duration=4"_qs, u"-f"_qs,
                           u"lavfi"_qs, u"-i"_qs, u"sine=frequency=440:sample_rate=48000:duration=4"_qs, u"-f"_qs,
                           u"lavfi"_qs, u"-i"_qs, u"anoisesrc=c=pink:r=44100:a=0.3:d=4:seed=7"_qs, u"-map"_qs,
                           u"0"_qs, u"-map"_qs, u"1"_qs, u"-map"_qs, u"2"_qs, u"-c:v"_qs, u"ffv1"_qs, u"-c:a"_qs,
                           u"flac"_qs}
            << 2;
    }
    // Probe the file, build the measuring run's chain for the chosen stream, and run it with
    // ffmpeg. Read the reference figures from its log and from the frame metadata. Then measure
    // the same stream with the worker and compare.
    void measuresAsTheMeasuringRun()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, arguments);
        QFETCH(int, stream);
        QVERIFY(generate(name, arguments));
        const QByteArray file = QFile::encodeName(path(name));
        // An empty path with Lookup::fromEnvironment: ffmpeg is found from the environment, not
        // from m_ffmpeg.
        FFmpegRunner runner(QString(), FFmpegRunner::Lookup::fromEnvironment());
        // The probe gives the layout and channel count that the layout filter needs.
        const Outcome<MediaInfo> probed = MediaProbe::probe(runner, file, {});
        QVERIFY(probed);
        // Matched by absolute index, so for the MKV row the video stream is not counted.
        const auto input = std::find_if(probed.value().streams.cbegin(), probed.value().streams.cend(),
                                        [&](const MediaStream &s) { return s.index == stream; });
        QVERIFY(input != probed.value().streams.cend());
        // Where ametadata writes each frame's lavfi.r128.* keys.
        const QString metadata = path(name + u".meta"_qs);
        // Start at the first sample, force the probed layout, then run the meter with frame
        // metadata, which ametadata prints to the .meta file.
        const QString chain = FilterChains::join({DecodedDuration::zeroStartFilter(),
                                                  FilterChains::layoutFilter(input->channelLayout, input->channels)})
            + u',' + FilterChains::meter() + u":metadata=1,ametadata=mode=print:file="_qs + metadata;
        // Verbose output puts the meter's per-frame lines and the stats in the text that
        // Ebur128Report and DecodedDuration parse. -ar 48000 comes after the chain.
        const Outcome<QString> run = runner.runFFmpegBytes(
            {"-hide_banner", "-v", "verbose", "-i", file, "-map", "0:" + QByteArray::number(stream), "-af",
             chain.toUtf8(), "-ar", "48000", "-f", "null", "/dev/null"},
            {});
        QVERIFY2(run, qPrintable(run ? QString() : run.error().message));
        // Gives the gate threshold, the momentary, short-term and frame-peak series, and the true
        // peak.
        const std::optional<Ebur128Report> report = Ebur128Report::parse(run.value());
        QVERIFY(report);
        const std::optional<double> seconds = DecodedDuration::fromStats(run.value());
        QVERIFY(seconds);
        QFile printed(metadata);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        QMap<QByteArray, double> last;
        for (const QByteArray &line : printed.readAll().split('\n')) {
            // Split at the first '=': "lavfi.r128.I=-23.456" gives key "lavfi.r128.I" and value
            // -23.456. Lines without the prefix, or with '=' at position 0, are ignored.
            if (const qsizetype equals = line.indexOf('='); line.startsWith("lavfi.r128.") && equals > 0)
                last[line.first(equals)] = line.mid(equals + 1).toDouble();
        }
        // NaN when the key never appeared, which then fails the comparisons below.
        const double integrated = last.value("lavfi.r128.I", qQNaN());
        const double range = last.value("lavfi.r128.LRA", qQNaN());
        // The true peak is printed as a linear share of full scale. 0.501 gives 20·log10(0.501) ≈
        // −6.00 dB. The 0.001 step at 0.1 is 20·log10(1.01) ≈ 0.086 dB, inside the 0.1 dB
        // tolerance; below 0.1, or with no key, the report's own figure is used.
        const double peakShare = last.value("lavfi.r128.true_peak", 0.0);
        // Three decimals of a share of full scale: precise enough above 0.1.
        const double peak = peakShare >= 0.1 ? 20.0 * std::log10(peakShare) : report->truePeak;

        ReaderPool readers;
        // Measures only the listed stream by absolute index and returns one track for it.
        const Outcome<QList<ReadTrack>> read = readers.measure(file, {stream}, nullptr);
        QVERIFY2(read, qPrintable(read ? QString() : read.error().message));
        QCOMPARE(read.value().size(), 1);
        const ReadTrack &track = read.value().first();
        // Largest difference over the common length. It skips pairs with a non-finite value and
        // pairs where both are at or below −70. For example, −80 against −75 is skipped, and −23.1
        // against −23.2 counts 0.1.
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
        // The frame-peak gap and the series lengths go only into this message.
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
        // Printed on success too, so the margins can be seen on every run.
        qInfo("%s", qPrintable(figures));
        // The worker names the probed layout, or "-" for mono and stereo sources.
        QVERIFY2(track.layout == input->channelLayout || (track.layout == u"-" && input->channels <= 2),
                 qPrintable(track.layout));
        // Integrated loudness within 0.05 LU of the metadata's three-decimal figure.
        QVERIFY2(std::fabs(track.integratedLufs - integrated) <= 0.05, qPrintable(figures));
        QVERIFY2(std::fabs(track.loudnessRange - range) <= 0.1, qPrintable(figures));
        QVERIFY2(std::fabs(track.truePeak - peak) <= 0.1, qPrintable(figures));
        // The relative gate against the report's one-decimal threshold.
        QVERIFY2(std::fabs(track.threshold - report->threshold) <= 0.1, qPrintable(figures));
        // Decoded length within 20 ms of ffmpeg's stats.
        QVERIFY2(std::fabs(track.seconds() - *seconds) <= 0.02, qPrintable(figures));
        // All three series must have exactly as many 100 ms steps as ffmpeg's.
        QCOMPARE(track.momentary.size(), report->momentary.size());
        QCOMPARE(track.shortTerm.size(), report->shortTerm.size());
        QCOMPARE(track.framePeaks.size(), report->framePeak.size());
        // One printed decimal, and the meters' own rounding.
        QVERIFY2(momentaryGap <= 0.15 && shortTermGap <= 0.15, qPrintable(figures));
    }

    // Each row is raw worker output. tracks is the count parseAnswer must return, −1 when it must
    // return nothing yet (the answer is incomplete), and −2 when it must return a failed outcome.
    void answers_data()
    {
        namespace P = NorvaneReader::Protocol;
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("tracks"); // -1: incomplete, -2: an error
        // A full track line built with the shared protocol code, each figure written with its
        // field's number of decimals.
        const P::Line stereo = P::Line(P::Word::track)
                                   .add(P::Field::channels, 2)
                                   .add(P::Field::rate, 48000)
                                   .add(P::Field::samples, int64_t(48000))
                                   .add(P::Field::integrated, -20.5, P::figureDecimals)
                                   .add(P::Field::range, 3.1, P::figureDecimals)
                                   .add(P::Field::truePeak, -4.2, P::figureDecimals)
                                   .add(P::Field::nonFinite, int64_t(0))
                                   .add(P::Field::dc, 0.0001, P::dcDecimals)
                                   .add(P::Field::threshold, -30.5, P::figureDecimals)
                                   .add(P::Field::layout, "stereo")
                                   .add(P::Field::momentary, std::vector<float>{-30.0f, -21.5f}, P::seriesDecimals)
                                   .add(P::Field::shortTerm, std::vector<float>{-120.7f, -120.7f}, P::seriesDecimals)
                                   .add(P::Field::peaks, std::vector<float>{-6.1f, -4.2f}, P::seriesDecimals);
        // text() ends the line with a newline.
        const QByteArray line = QByteArray::fromStdString(stereo.text());
        const QByteArray end = QByteArray::fromStdString(P::Line(P::Word::end).text());
        // Twenty bytes without a newline: no whole line, so no result yet.
        QTest::addRow("nothing yet") << line.left(20) << -1;
        // A whole track line is still incomplete: an answer is done only at its end line.
        QTest::addRow("end to come") << line << -1;
        QTest::addRow("one track") << line + end << 1;
        QTest::addRow("two tracks") << line + line + end << 2;
        // An end with no track line is a success with no tracks.
        QTest::addRow("no audio") << end << 0;
        // Non-finite figures, a "-" layout and empty series still make one valid track.
        QTest::addRow("silent track")
            << QByteArray("track channels=1 rate=8000 samples=8000 integrated=-inf range=0.0000 truepeak=-inf "
                          "nonfinite=0 dc=0 threshold=-inf layout=- momentary= shortterm= peaks=\nend\n")
            << 1;
        // Fields are found by name, so order does not matter and an unknown field is passed over.
        QTest::addRow("fields in another order, one unknown")
            << QByteArray("track rate=8000 channels=1 later=yes samples=8000 integrated=-23 range=0 truepeak=-3 "
                          "nonfinite=0 dc=0 threshold=-33 layout=mono momentary=-23 shortterm=-23 peaks=-3\nend\n")
            << 1;
        // A fail line gives a failed outcome, not a missing one.
        QTest::addRow("fail") << QByteArray("fail reason=Invalid%20data\nend\n") << -2;
        // The text to remove must match how dc is written. If it did not, the line would keep the
        // field, parse as a good track and fail this row.
        QTest::addRow("a field missing") << QByteArray(line).replace(" dc=0.000100000", "") + end << -2;
        // Likewise for the replaced series value: the match must hold for the row to test
        // anything.
        QTest::addRow("a series item not a number") << QByteArray(line).replace("-21.50", "x") + end << -2;
        // An answer in the positional format is refused.
        QTest::addRow("positional, as before") << QByteArray("ok 1\ntrack 2 48000 48000 -20 3 -4 0 0 -30 stereo\n"
                                                             "momentary 0\nshortterm 0\npeaks 0\nend\n")
                                               << -2;
        // Anything after the end line fails the answer.
        QTest::addRow("more after the end") << line + end + line << -2;
        // An unknown first word is an error.
        QTest::addRow("garbage") << QByteArray("hello\nend\n") << -2;
    }
    // −1 requires no result at all; otherwise a result whose success and track count match the
    // row.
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

    // Rows for parseProbe, with streams as the stream count, −1 for "not complete yet" and −2 for
    // a failed outcome.
    void probeAnswers_data()
    {
        namespace P = NorvaneReader::Protocol;
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("streams"); // -1: incomplete, -2: an error
        // Only stream 0 is default and tagged. A picture stream gets rate 0, no channels and an
        // empty sample format.
        const auto stream = [](int index, const char *type, const char *codec, bool picture, const char *layout) {
            return QByteArray::fromStdString(P::Line(P::Word::stream)
                                                 .add(P::Field::index, index)
                                                 .add(P::Field::type, type)
                                                 .add(P::Field::codec, codec)
                                                 .add(P::Field::isDefault, index == 0)
                                                 .add(P::Field::picture, picture)
                                                 .add(P::Field::tags, index == 0)
                                                 .add(P::Field::rate, picture ? 0 : 44100)
                                                 .add(P::Field::channels, picture ? 0 : 2)
                                                 .add(P::Field::sampleFormat, picture ? "" : "fltp")
                                                 .add(P::Field::layout, layout)
                                                 .text());
        };
        const auto format = [](bool tags, const char *name) {
            return QByteArray::fromStdString(
                P::Line(P::Word::format).add(P::Field::tags, tags).add(P::Field::name, name).text());
        };
        const QByteArray end("end\n");
        // A cut stream line without a newline is still incomplete.
        QTest::addRow("nothing yet") << format(true, "matroska,webm") + "stream index=0 type=vid" << -1;
        // A cover picture after an audio stream.
        QTest::addRow("cover and audio") << format(true, "mov,mp4,m4a,3gp,3g2,mj2") + stream(0, "audio", "aac", false, "stereo")
                                                + stream(1, "video", "mjpeg", true, "") + end
                                         << 2;
        // The layout's spaces and parentheses must survive as one field value.
        QTest::addRow("layout with spaces")
            << format(false, "wav") + stream(0, "audio", "pcm_s16le", false, "3 channels (FL+FR+LFE)") + end << 1;
        // A format line and end alone: no streams, still a success.
        QTest::addRow("no streams") << format(false, "") + end << 0;
        QTest::addRow("fail") << QByteArray("fail reason=Invalid%20data\nend\n") << -2;
        // Without a format line the answer is refused.
        QTest::addRow("no format line") << stream(0, "audio", "aac", false, "stereo") + end << -2;
        // A stream line lacking most fields fails the whole answer.
        QTest::addRow("short stream line") << format(false, "wav") + "stream index=0 type=audio\nend\n" << -2;
        QTest::addRow("garbage") << QByteArray("hello\nend\n") << -2;
    }
    // Beyond the count, checks the layout text, cover detection, the audio rate, which streams
    // have tags, and the file's own tag flag.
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

    // A line keeps any bytes but NUL in a text field, and the figures as
    // written, through one write and one read.
    void protocolLinesRoundTrip()
    {
        namespace P = NorvaneReader::Protocol;
        // Every byte value from 1 to 255, newline, space, '=' and '%' among them.
        std::string every;
        for (int byte = 1; byte < 256; ++byte)
            every += char(byte);
        // One line with text, finite, infinite and NaN figures, and an integer list.
        const std::string text = P::Line(P::Word::read)
                                     .add(P::Field::path, every)
                                     .add(P::Field::integrated, -23.45678, P::figureDecimals)
                                     .add(P::Field::truePeak, -std::numeric_limits<double>::infinity(), 4)
                                     .add(P::Field::range, std::numeric_limits<double>::quiet_NaN(), 4)
                                     .add(P::Field::streams, std::vector<int>{3, 1})
                                     .text();
        // Exactly one newline, and it is the last byte: the newline inside the path is escaped.
        QCOMPARE(int(std::count(text.begin(), text.end(), '\n')), 1);
        QCOMPARE(text.back(), '\n');
        // parse takes the line without its newline.
        const std::optional<P::Line> line = P::Line::parse(std::string_view(text).substr(0, text.size() - 1));
        QVERIFY(line);
        QVERIFY(line->word() == P::Word::read);
        QVERIFY(line->text(P::Field::path) == every);
        // Four decimals kept: −23.45678 comes back as −23.4568.
        QCOMPARE(*line->number(P::Field::integrated), -23.4568);
        // −inf and NaN are written in a form parse reads back.
        QCOMPARE(*line->number(P::Field::truePeak), -std::numeric_limits<double>::infinity());
        QVERIFY(std::isnan(*line->number(P::Field::range)));
        // The list keeps its order, 3 before 1.
        QVERIFY(line->integers(P::Field::streams) == std::vector<int>({3, 1}));
        // A field that is not present gives no text.
        QVERIFY(!line->text("missing"));
        // NUL, a cut escape and a field without a name are refused.
        for (const char *bad : {"read path=a%00b", "read path=a%4", "read =x", "read path", "name=word"})
            QVERIFY2(!P::Line::parse(bad), bad);
    }

    // The worker says first which version of the protocol it speaks, then
    // answers requests written with the shared header, "end" after each.
    void workerSpeaksTheProtocol()
    {
        namespace P = NorvaneReader::Protocol;
        // A space, a percent sign before two hex digits, an equals sign and a comma in the name.
        // All must reach the worker as the same bytes.
        const QString name = path(u"a b%41=c,d.wav"_qs);
        QVERIFY(generate(u"a b%41=c,d.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=duration=1"_qs}));
        // A bare process rather than ReaderWorker, so the test sees the bytes the worker writes.
        QProcess worker;
        worker.start(ReaderPool::defaultExecutable(), {});
        QVERIFY(worker.waitForStarted());
        // Writes one request and gathers output until it ends with "\nend\n", is just "end\n", or
        // 10 s pass with nothing new.
        const auto answerTo = [&worker](const QByteArray &request) {
            worker.write(request);
            QByteArray answer;
            while (!answer.endsWith("\nend\n") && answer != "end\n" && worker.waitForReadyRead(10000))
                answer += worker.readAll();
            return answer;
        };
        // The first output comes before any request.
        QVERIFY(worker.waitForReadyRead(10000));
        QByteArray hello = worker.readLine();
        // The exact hello line, newline included.
        QCOMPARE(hello, QByteArray::fromStdString(P::hello()));
        // helloError takes the line without its newline and accepts it.
        QVERIFY(!ReaderWorker::helloError(hello.chopped(1)));

        // The file name as local 8-bit bytes, with no stream list.
        const auto probed = ReaderWorker::parseProbe(answerTo(ReaderWorker::request(P::Word::probe, QFile::encodeName(name), {})));
        QVERIFY(probed && probed->ok());
        QCOMPARE(probed->value().streams.size(), 1);
        // The format name comes from the probe answer.
        QCOMPARE(probed->value().formatName, u"wav"_qs);
        // Measures stream 0.
        const auto measured =
            ReaderWorker::parseAnswer(answerTo(ReaderWorker::request(P::Word::measure, QFile::encodeName(name), {0})));
        QVERIFY(measured && measured->ok());
        QCOMPARE(measured->value().size(), 1);
        // ffmpeg's sine source defaults to 44.1 kHz, and the worker reports that rate.
        QCOMPARE(measured->value().first().sampleRate, 44100);
        // A raw request: the worker refuses it with an answer and keeps running.
        const auto refused = ReaderWorker::parseAnswer(answerTo("measure path=x.wav\n"));
        QVERIFY(refused && !refused->ok());
        QCOMPARE(refused->error().kind, EngineError::Kind::inputUnreadable);
        // The worker's own reason, carried as the message.
        QCOMPARE(refused->error().message, u"unreadable request"_qs);
        // Closing the input is how the worker is told to stop; it must exit within 10 s.
        worker.closeWriteChannel();
        QVERIFY(worker.waitForFinished(10000));
    }

    // A worker of another version, or one that says none, is not used: the
    // read fails with why, and the worker is gone.
    void anotherVersionIsRefused_data()
    {
        // Each hello and the text its refusal must mention.
        QTest::addColumn<QByteArray>("hello");
        QTest::addColumn<QString>("expected");
        QTest::addRow("older") << QByteArray("norvane-reader version=1") << u"version 1 of its protocol"_qs;
        QTest::addRow("newer") << QByteArray("norvane-reader version=99 more=yes") << u"version 99 of its protocol"_qs;
        QTest::addRow("positional") << QByteArray("ok 1") << u"does not say"_qs;
    }
    void anotherVersionIsRefused()
    {
        QFETCH(QByteArray, hello);
        QFETCH(QString, expected);
        // First on the line alone, without starting a process.
        const std::optional<EngineError> why = ReaderWorker::helloError(hello);
        QVERIFY(why);
        QVERIFY2(why->message.contains(expected), qPrintable(why->message));

        // A script that prints the given hello, then reads and discards its input until it is
        // closed.
        const QString script = path(u"old-reader.sh"_qs);
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\necho '" + hello + "'\nexec cat > /dev/null\n");
        file.close();
        // Owner read, write and execute, so ReaderWorker can run it.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        ReaderWorker worker(script);
        // The read never gets a usable worker, whatever the file.
        const Outcome<QList<ReadTrack>> read = worker.read(QFile::encodeName(path(u"tone.wav"_qs)), nullptr);
        QVERIFY(!read);
        // A refused worker is reported as ffmpegMissing, with the version reason in the message.
        QCOMPARE(read.error().kind, EngineError::Kind::ffmpegMissing);
        QVERIFY2(read.error().message.contains(expected), qPrintable(read.error().message));
        // The refused process does not stay running.
        QVERIFY(!worker.isRunning());
    }
};

// A main with a QCoreApplication and no GUI. The moc include below is needed because this Q_OBJECT
// class lives in a .cpp file.
QTEST_GUILESS_MAIN(TestReaderWorker)
#include "tst_readerworker.moc"
