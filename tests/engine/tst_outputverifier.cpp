// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The check of a written file: the ebur128 summary and progress-time
// readers against captured ffmpeg 5.1 text, and the verdict on real files
// made here (complete, truncated, empty, without audio, silent, a clip).
#include "engine/base/runcontrol.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "engine/output/outputverifier.h"
#include "engine/plan/decodedduration.h"
#include "model/l10n.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace Norvane;

namespace {

const QString ffmpeg = QStringLiteral("/usr/bin/ffmpeg");

// The tail of a real ffmpeg 5.1 run of OutputVerifier::arguments().
const QString capturedReport = QStringLiteral(
    "Input #0, wav, from 'out_speech12.wav':\n  Metadata:\n    encoder         : Lavf59.27.100\n"
    "  Duration: 00:00:12.00, bitrate: 1152 kb/s\n"
    "  Stream #0:0: Audio: pcm_s24le ([1][0][0][0] / 0x0001), 48000 Hz, mono, s32 (24 bit), 1152 kb/s\n"
    "Stream mapping:\n  Stream #0:0 -> #0:0 (pcm_s24le (native) -> pcm_s16le (native))\n"
    "Press [q] to stop, [?] for help\nOutput #0, null, to '/dev/null':\n  Metadata:\n"
    "    encoder         : Lavf59.27.100\n  Stream #0:0: Audio: pcm_s16le, 48000 Hz, mono, s16, 768 kb/s\n"
    "    Metadata:\n      encoder         : Lavc59.37.100 pcm_s16le\n"
    "size=N/A time=00:00:00.00 bitrate=N/A speed=N/A    \rsize=N/A time=00:00:12.00 bitrate=N/A speed=38.1x    \n"
    "video:0kB audio:1125kB subtitle:0kB other streams:0kB global headers:0kB muxing overhead: unknown\n"
    "[Parsed_ebur128_0 @ 0x55be145a7bc0] Summary:\n\n  Integrated loudness:\n    I:         -14.1 LUFS\n"
    "    Threshold: -24.1 LUFS\n\n  Loudness range:\n    LRA:         1.8 LU\n    Threshold: -34.0 LUFS\n"
    "    LRA low:   -15.0 LUFS\n    LRA high:  -13.2 LUFS\n\n  True peak:\n    Peak:       -1.0 dBFS\n");

// Runs ffmpeg with stderr merged into stdout, so `output` receives the log and the ebur128 summary
// together. It waits up to 120 s. Success means both a normal exit and exit code 0, so a crash or
// a non-zero exit reads as failure.
bool runTool(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ffmpeg, arguments);
    process.waitForFinished(120000);
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// An independent reading: integrated loudness and true peak of the whole file.
std::pair<double, double> ebur128(const QString &path)
{
    QByteArray text;
    runTool({u"-hide_banner"_qs, u"-nostats"_qs, u"-i"_qs, path, u"-af"_qs, u"ebur128=peak=true"_qs, u"-f"_qs,
             u"null"_qs, u"-"_qs},
            &text);
    const QString s = QString::fromUtf8(text);
    const auto i = QRegularExpression(u"I:\\s+(\\S+) LUFS\\s*\\n\\s*Threshold"_qs).match(s);
    const auto p = QRegularExpression(u"Peak:\\s+(\\S+) dBFS"_qs).match(s);
    return {i.captured(1).toDouble(), p.captured(1).toDouble()};
}

} // namespace

// Checks the ebur128 summary and progress-time readers against text, the length tolerance against
// numbers, and `OutputVerifier`'s verdict against files made by `initTestCase` in `m_dir`.
class TestOutputVerifier : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }

    // Each argument list gets `-v error -y` in front and the output path at the end. On failure,
    // ffmpeg's own log becomes the test message.
    void generate(const QString &name, const QStringList &arguments)
    {
        QByteArray log;
        QVERIFY2(runTool(QStringList{u"-v"_qs, u"error"_qs, u"-y"_qs} + arguments + QStringList{path(name)}, &log),
                 log.constData());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // English texts are selected so the `L10n::t` messages compared below match the verifier's
        // message language.
        L10n::selectLanguage({u"en"_qs});
        // Without ffmpeg no files are made. Only the real-file tests skip; the text parsers still
        // run.
        if (!QFileInfo(ffmpeg).isExecutable())
            return;
        const QStringList speech{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                 u"anoisesrc=c=pink:r=48000:a=0.3:d=4:seed=5,highpass=f=120,lowpass=f=4000"_qs};
        generate(u"complete.wav"_qs, speech + QStringList{u"-c:a"_qs, u"pcm_s24le"_qs});
        generate(u"complete.mp3"_qs, speech + QStringList{u"-c:a"_qs, u"libmp3lame"_qs, u"-b:a"_qs, u"192k"_qs});
        generate(u"clip.m4a"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=f=500:d=2:sample_rate=44100"_qs,
                                  u"-ac"_qs, u"2"_qs, u"-c:a"_qs, u"aac"_qs});
        generate(u"silent.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"anullsrc=r=48000:cl=stereo"_qs, u"-t"_qs,
                                    u"4"_qs});
        generate(u"video only.mp4"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=size=64x48:rate=10:duration=4"_qs,
                                        u"-c:v"_qs, u"mpeg4"_qs});
        // What damaged float samples used to leave: a tone that turns into
        // a constant near full scale, which K-weighting does not see.
        generate(u"stuck.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                   u"aevalsrc='if(lt(t,1),0.3*sin(2*PI*500*t),0.9)':s=48000:d=4"_qs, u"-c:a"_qs,
                                   u"pcm_s24le"_qs});
        // What a full disk leaves: the start of a file, or nothing at all.
        QFile whole(path(u"complete.wav"_qs));
        QVERIFY(whole.open(QIODevice::ReadOnly));
        QFile truncated(path(u"truncated.wav"_qs));
        QVERIFY(truncated.open(QIODevice::WriteOnly));
        // Keeps the first 40 % of `complete.wav`'s bytes, header included, so the file still opens
        // but holds only part of the audio.
        truncated.write(whole.read(whole.size() * 4 / 10));
        QFile empty(path(u"empty.wav"_qs));
        // Opened only for writing and never written, so `empty.wav` is 0 bytes.
        QVERIFY(empty.open(QIODevice::WriteOnly));
        QFile garbage(path(u"garbage.wav"_qs));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x': a `.wav` name with no recognisable header.
        garbage.write(QByteArray(4096, 'x'));
    }

    void parsesTheSummary_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<double>("integrated");
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("peak");
        // The figures printed in `capturedReport`: I -14.1 LUFS, LRA 1.8 LU, Peak -1.0 dBFS.
        QTest::addRow("captured report") << capturedReport << true << -14.1 << 1.8 << -1.0;
        QString silent = capturedReport;
        // A silent file prints -70.0 LUFS and `-inf` for the peak. The peak must then read as
        // negative infinity, not fail to parse.
        silent.replace(u"-14.1 LUFS"_qs, u"-70.0 LUFS"_qs).replace(u"-1.0 dBFS"_qs, u"-inf dBFS"_qs);
        QTest::addRow("silence") << silent << true << -70.0 << 1.8 << -qInf();
        // A second summary is appended after the first, and its figures (-20.5, 3.0, -6.5) are the
        // expected ones.
        QTest::addRow("the last summary counts")
            << capturedReport + u"[Parsed_ebur128_1 @ 0x1] Summary:\n\n  Integrated loudness:\n    I: -20.5 LUFS\n"
                                "  Loudness range:\n    LRA: 3.0 LU\n  True peak:\n    Peak: -6.5 dBFS\n"_qs
            << true << -20.5 << 3.0 << -6.5;
        QTest::addRow("no true peak (peak off)")
            << QString(capturedReport).remove(u"\n  True peak:\n    Peak:       -1.0 dBFS\n"_qs) << false << 0.0 << 0.0
            << 0.0;
        QTest::addRow("threshold is not the loudness")
            << u"Summary:\n    Threshold: -24.1 LUFS\n    LRA: 1.0 LU\n    Peak: -1.0 dBFS\n"_qs << false << 0.0 << 0.0
            << 0.0;
        // Everything before the first ebur128 summary, so progress lines without a summary.
        QTest::addRow("no summary") << capturedReport.section(u"[Parsed_ebur128"_qs, 0, 0) << false << 0.0 << 0.0
                                    << 0.0;
        QTest::addRow("empty") << QString() << false << 0.0 << 0.0 << 0.0;
    }
    void parsesTheSummary()
    {
        QFETCH(QString, text);
        QFETCH(bool, found);
        QFETCH(double, integrated);
        QFETCH(double, range);
        QFETCH(double, peak);
        const std::optional<OutputMeasurement> m = OutputVerifier::parseSummary(text);
        QCOMPARE(m.has_value(), found);
        if (!found)
            return;
        QCOMPARE(m->integratedLufs, integrated);
        QCOMPARE(m->loudnessRange, range);
        QCOMPARE(m->truePeak, peak);
    }

    void readsTheProgressTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<double>("seconds");
        QTest::addRow("captured report") << capturedReport << true << 12.0;
        // 1 h 2 min 3.45 s = 3600 + 120 + 3.45 = 3723.45 s.
        QTest::addRow("hours and hundredths")
            << u"size=N/A time=01:02:03.45 bitrate=N/A speed=300x    \n"_qs << true << 3723.45;
        // Progress lines are split by `\r`, and the last one counts: 7.5, not 1.0.
        QTest::addRow("last of several lines")
            << u"size=N/A time=00:00:01.00 bitrate=N/A\rsize=N/A time=00:00:07.50 bitrate=N/A\n"_qs << true << 7.5;
        QTest::addRow("negative") << u"size=0kB time=-00:00:00.02 bitrate=N/A\n"_qs << true << -0.02;
        // The last `time=` is N/A, so nothing is returned despite the earlier 2.00 s.
        QTest::addRow("not available") << u"size=N/A time=00:00:02.00 x\rsize=N/A time=N/A bitrate=N/A\n"_qs << false
                                       << 0.0;
        QTest::addRow("none") << u"Invalid data found when processing input\n"_qs << false << 0.0;
    }
    void readsTheProgressTime()
    {
        QFETCH(QString, text);
        QFETCH(bool, found);
        QFETCH(double, seconds);
        const std::optional<double> read = DecodedDuration::fromStats(text);
        QCOMPARE(read.has_value(), found);
        if (found)
            QVERIFY2(std::fabs(*read - seconds) < 1e-9, qPrintable(QString::number(*read)));
    }

    // The rows set the bounds. At 1 s, 0.1 s short passes and 0.11 s fails. At 60 s, 0.6 s (1 %)
    // short passes and 1.2 s fails. At 3 s, 0.02 s over passes. Twice the length fails.
    void lengthsMatchWithinTheTolerance_data()
    {
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("actual");
        QTest::addColumn<bool>("matches");
        QTest::addRow("equal") << 4.0 << 4.0 << true;
        QTest::addRow("0.1 s short of 1 s") << 1.0 << 0.9 << true;
        QTest::addRow("0.11 s short of 1 s") << 1.0 << 0.89 << false;
        QTest::addRow("1 percent short of 60 s") << 60.0 << 59.4 << true;
        QTest::addRow("2 percent short of 60 s") << 60.0 << 58.8 << false;
        QTest::addRow("0.43 of 1 s") << 1.0 << 0.43 << false;
        QTest::addRow("encoder padding") << 3.0 << 3.02 << true;
        QTest::addRow("twice as long") << 2.0 << 4.0 << false;
    }
    void lengthsMatchWithinTheTolerance()
    {
        QFETCH(double, expected);
        QFETCH(double, actual);
        QFETCH(bool, matches);
        QCOMPARE(DecodedDuration::matches(expected, actual), matches);
    }

    void verdictOnRealFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("expectedSeconds");
        QTest::addColumn<QString>("messageKey"); // empty: accepted
        QTest::addRow("complete WAV") << u"complete.wav"_qs << 4.0 << QString();
        QTest::addRow("complete MP3") << u"complete.mp3"_qs << 4.0 << QString();
        QTest::addRow("2 s AAC clip") << u"clip.m4a"_qs << 2.0 << QString();
        QTest::addRow("truncated WAV") << u"truncated.wav"_qs << 4.0 << u"Error_OutputTruncated"_qs;
        QTest::addRow("0-byte file") << u"empty.wav"_qs << 4.0 << u"Error_OutputUnreadable"_qs;
        QTest::addRow("garbage") << u"garbage.wav"_qs << 4.0 << u"Error_OutputUnreadable"_qs;
        QTest::addRow("file without audio") << u"video only.mp4"_qs << 4.0 << u"Error_OutputNoAudio"_qs;
        QTest::addRow("silent file") << u"silent.wav"_qs << 4.0 << u"Error_OutputSilent"_qs;
        // A 4 s file expected to last 2 s is rejected under the same key as a short one.
        QTest::addRow("longer than its input") << u"complete.wav"_qs << 2.0 << u"Error_OutputTruncated"_qs;
        // Never generated, so the path does not exist.
        QTest::addRow("missing file") << u"missing.wav"_qs << 4.0 << u"Error_OutputUnreadable"_qs;
    }
    void verdictOnRealFiles()
    {
        if (!QFileInfo(ffmpeg).isExecutable())
            QSKIP("ffmpeg is needed");
        QFETCH(QString, file);
        QFETCH(double, expectedSeconds);
        QFETCH(QString, messageKey);
        FFmpegRunner runner;
        const Outcome<OutputMeasurement> verdict =
            OutputVerifier(runner).verify(path(file), expectedSeconds, FFmpegRunner::RunOptions());
        if (!messageKey.isEmpty()) {
            QVERIFY(!verdict);
            QCOMPARE(verdict.error().kind, EngineError::Kind::outputRejected);
            // Only the text before the first `%` is compared, because the message has its
            // placeholders filled in.
            const QString text = L10n::t(messageKey);
            const QString lead = text.section(u'%', 0, 0);
            QVERIFY2(verdict.error().message.startsWith(lead), qPrintable(verdict.error().message));
            return;
        }
        QVERIFY2(verdict, qPrintable(verdict ? QString() : verdict.error().message));
        const auto [lufs, peak] = ebur128(path(file));
        // The comparisons are exact, so the verifier must report the same figures as a plain
        // `ebur128=peak=true` run over the whole file.
        QCOMPARE(verdict.value().integratedLufs, lufs);
        QCOMPARE(verdict.value().truePeak, peak);
        QVERIFY(std::fabs(verdict.value().seconds - expectedSeconds) <= 0.1);
    }

    void expectationsOnRealFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("mayBeSilent");
        // A negative value turns into `std::nullopt` below, meaning no DC check.
        QTest::addColumn<double>("largestDcOffset"); // negative: not measured
        QTest::addColumn<QString>("messageKey");     // empty: accepted
        QTest::addRow("DC not measured") << u"stuck.wav"_qs << false << -1.0 << QString();
        // `stuck.wav` holds 0.9 for 3 of its 4 s, so its mean is about 0.675 (0.9 × 3 / 4, plus a
        // zero-mean tone). That is far above 0.01 and below the 0.8 limit of the next row.
        QTest::addRow("DC the input did not have") << u"stuck.wav"_qs << false << 0.01 << u"Error_OutputDcOffset"_qs;
        QTest::addRow("DC the input had") << u"stuck.wav"_qs << false << 0.8 << QString();
        QTest::addRow("no DC") << u"complete.wav"_qs << false << 0.01 << QString();
        // `mayBeSilent` lets a silent file pass. The next row, with it false, rejects the same
        // file.
        QTest::addRow("silent track kept silent") << u"silent.wav"_qs << true << 0.01 << QString();
        QTest::addRow("silent where sound was") << u"silent.wav"_qs << false << -1.0 << u"Error_OutputSilent"_qs;
    }
    void expectationsOnRealFiles()
    {
        if (!QFileInfo(ffmpeg).isExecutable())
            QSKIP("ffmpeg is needed");
        QFETCH(QString, file);
        QFETCH(bool, mayBeSilent);
        QFETCH(double, largestDcOffset);
        QFETCH(QString, messageKey);
        FFmpegRunner runner;
        const OutputVerifier::Expectation expected{
            .seconds = 4.0,
            .mayBeSilent = mayBeSilent,
            .largestDcOffset = largestDcOffset < 0 ? std::nullopt : std::optional(largestDcOffset)};
        const Outcome<OutputMeasurement> verdict =
            OutputVerifier(runner).verify(path(file).toUtf8(), 0, expected, FFmpegRunner::RunOptions());
        if (messageKey.isEmpty()) {
            QVERIFY2(verdict, qPrintable(verdict ? QString() : verdict.error().message));
            QVERIFY(std::fabs(verdict.value().seconds - 4.0) <= 0.1);
            return;
        }
        QVERIFY(!verdict);
        QCOMPARE(verdict.error().kind, EngineError::Kind::outputRejected);
        // Here the whole message is compared, not just the text before a placeholder.
        QCOMPARE(verdict.error().message, L10n::t(messageKey));
    }

    void truncatedFileSaysHowMuchIsThere()
    {
        if (!QFileInfo(ffmpeg).isExecutable())
            QSKIP("ffmpeg is needed");
        FFmpegRunner runner;
        const auto verdict =
            OutputVerifier(runner).verify(path(u"truncated.wav"_qs), 4.0, FFmpegRunner::RunOptions());
        QVERIFY(!verdict);
        // 40 % of the bytes, less the header: about 1.6 s of 4 s.
        const auto ms = QRegularExpression(u"(\\d+) ms of audio instead of 4000 ms"_qs).match(verdict.error().message);
        QVERIFY2(ms.hasMatch(), qPrintable(verdict.error().message));
        QVERIFY(qAbs(ms.captured(1).toInt() - 1600) <= 20);
    }

    void cancelledCheck()
    {
        if (!QFileInfo(ffmpeg).isExecutable())
            QSKIP("ffmpeg is needed");
        FFmpegRunner runner;
        FFmpegRunner::RunOptions options;
        options.control = std::make_shared<RunControl>();
        // The control is cancelled before `verify` is called, and the error kind must be
        // `cancelled`, not `outputRejected`.
        options.control->cancel();
        const auto verdict = OutputVerifier(runner).verify(path(u"complete.wav"_qs), 4.0, options);
        QVERIFY(!verdict);
        QCOMPARE(verdict.error().kind, EngineError::Kind::cancelled);
    }

    void errorLinesTellWhy()
    {
        const QString log = u"size=       6kB time=00:00:00.04 bitrate=1171.1kbits/s speed=4.27e+04x    \n"
                            "video:0kB audio:141kB subtitle:0kB\n"
                            "Error writing trailer of /out/.x.partial-1.wav: No space left on device\n"
                            "Error closing file /out/.x.partial-1.wav: No space left on device\n"_qs;
        // Only the two lines beginning "Error" come back, in order and joined by a line break,
        // without the trailing one. Progress and stream-summary lines are dropped.
        QCOMPARE(OutputVerifier::errorLines(log),
                 u"Error writing trailer of /out/.x.partial-1.wav: No space left on device\n"
                 "Error closing file /out/.x.partial-1.wav: No space left on device"_qs);
        // The captured report has no such line, so the result is an empty string.
        QCOMPARE(OutputVerifier::errorLines(capturedReport), QString());
    }
};

// Creates a `QCoreApplication` rather than a GUI one and runs every private slot of
// `TestOutputVerifier`.
QTEST_GUILESS_MAIN(TestOutputVerifier)
#include "tst_outputverifier.moc"
