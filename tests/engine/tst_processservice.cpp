// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// ProcessService's job handling against a stand-in ffmpeg (a shell script in
// the resource folder): cancel in either pass, failed passes, temporary files.
#include "reader/readerprotocol.h"
#include "engine/base/jobprogress.h"
#include "engine/base/runcontrol.h"
#include "engine/batch/normalizejob.h"
#include "engine/batch/processservice.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "engine/ffmpeg/mediaprobe.h"
#include "engine/output/outputverifier.h"
#include "engine/plan/filterchains.h"
#include "engine/plan/gainplan.h"
#include "model/l10n.h"

#include "common/enginetest.h"
#include "common/testmedia.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <future>
#include <thread>

using namespace Norvane;
using namespace Norvane::Test;
using namespace std::chrono_literals;

// Each test rewrites shell scripts named ffmpeg, ffprobe and norvane-reader in m_resources, then
// builds a ProcessService whose FFmpegRunner is given that folder, so every pass runs one of those
// scripts.
class TestProcessService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_resources;
    // Output folder for the jobs; cleanup() empties it after every test function and data row, so
    // an assertion on outputs() sees only what that run wrote.
    QTemporaryDir m_out;
    // Holds the input files; Talk.wav here is created empty in initTestCase, since the scripts
    // never read its contents.
    QTemporaryDir m_inputs;
    QString m_input;
    // File where a script that blocks writes its process id, so a test knows the pass has started
    // before it cancels.
    QString m_marker;

    // The probe that runs first, in the reading worker: one stream of
    // 44.1 kHz PCM, or the streams of the ffprobe report given, answered
    // after the shell command `before` (run in the worker's own process).
    // ffprobe (which the window's intake still asks) reports the same.
    void writeFakeProbe(const QByteArray &report = oneAudioStream(), const QByteArray &before = {})
    {
        // The quoted 'EOF' heredoc stops the shell from expanding anything inside the JSON report.
        writeProbeScript("cat <<'EOF'\n" + report + "\nEOF\n");
        // The same report is parsed here and turned into the worker's protocol, so that ffprobe
        // and the reading worker answer with identical streams.
        const std::optional<MediaInfo> info = MediaProbe::parse(report);
        QVERIFY(info);
        QFile answer(QDir(m_resources.path()).filePath(u"probe.sh"_qs));
        QVERIFY(answer.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // `before` runs first, inside the worker shell that sources probe.sh; the cancel test
        // passes a blocking command here to hold the probe open.
        answer.write(before + "\ncat <<'EOF'\n" + probeAnswer(*info) + "EOF\n");
    }

    // The worker's answer to a probe of a file holding info's streams, in
    // the worker's own protocol.
    static QByteArray probeAnswer(const MediaInfo &info)
    {
        namespace P = NorvaneReader::Protocol;
        // Maps each stream kind to the word the protocol's type field carries;
        // MediaStream::Kind::other, and any value outside the switch, become "unknown".
        const auto type = [](MediaStream::Kind kind) -> std::string {
            switch (kind) {
            case MediaStream::Kind::audio:
                return "audio";
            case MediaStream::Kind::video:
                return "video";
            case MediaStream::Kind::subtitle:
                return "subtitle";
            case MediaStream::Kind::attachment:
                return "attachment";
            case MediaStream::Kind::data:
                return "data";
            case MediaStream::Kind::other:
                return "unknown";
            }
            return "unknown";
        };
        // One format line comes first, followed by one stream line per stream, each ended by a
        // newline.
        std::string answer = P::Line(P::Word::format)
                                 .add(P::Field::tags, info.hasFileTags)
                                 .add(P::Field::name, info.formatName.toStdString())
                                 .text()
            + '\n';
        // A stream without a sample rate (video, for instance) is sent with rate 0, and its tags
        // flag is true only when its index is in streamsWithTags.
        for (const MediaStream &stream : info.streams)
            answer += P::Line(P::Word::stream)
                          .add(P::Field::index, stream.index)
                          .add(P::Field::type, type(stream.kind))
                          .add(P::Field::codec, stream.codec.toStdString())
                          .add(P::Field::isDefault, stream.isDefault)
                          .add(P::Field::picture, stream.attachedPicture)
                          .add(P::Field::tags, info.streamsWithTags.contains(stream.index))
                          .add(P::Field::rate, int64_t(stream.sampleRate.value_or(0)))
                          .add(P::Field::channels, stream.channels)
                          .add(P::Field::sampleFormat, stream.sampleFormat.toStdString())
                          .add(P::Field::layout, stream.channelLayout.toStdString())
                          .text()
                + '\n';
        return QByteArray::fromStdString(answer);
    }

    // Writes an ffprobe script with the given body after a /bin/sh line and makes it executable by
    // its owner only.
    void writeProbeScript(const QByteArray &body)
    {
        const QString path = QDir(m_resources.path()).filePath(u"ffprobe"_qs);
        // Never written through a link a test left there.
        QFile::remove(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n" + body);
        file.close();
        // Without the execute bit the runner could not start the script, and the test would then
        // fail on a launch error rather than on the behaviour it checks.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // One default stereo PCM stream at 44100 Hz in a wav container, in ffprobe's JSON shape.
    static QByteArray oneAudioStream()
    {
        return R"({"streams": [{"index": 0, "codec_type": "audio", "codec_name": "pcm_s16le",
                   "sample_rate": "44100", "channels": 2, "disposition": {"default": 1}}],
                   "format": {"format_name": "wav"}})";
    }

    // The check of a written file maps an output audio stream (0:a:N);
    // otherwise, after the filter-thread options every run starts with,
    // $1 is -hide_banner for the measuring pass and -y for the processing
    // pass. The probe is reset to its one audio stream.
    void writeFakeFfmpeg(const QByteArray &measure, const QByteArray &process,
                         const QByteArray &verify = verifiedAt(-14.0, -3.0), int tracks = 1)
    {
        // The probe is reset first, so a test that needs a different stream report must call
        // writeFakeProbe after this.
        writeFakeProbe();
        QFile::remove(QDir(m_resources.path()).filePath(u"ffmpeg"_qs));
        QFile file(QDir(m_resources.path()).filePath(u"ffmpeg"_qs));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // `shift 4` drops the filter-thread option and the arguments that come with it. The loop
        // leaves the final argument, the output path, in $last, and a "-map 0:a:" anywhere in the
        // arguments marks a check of a written file.
        file.write("#!/bin/sh\n[ \"$1\" = -filter_threads ] && shift 4\nfor last in \"$@\"; do :; done\n"
                   "case \"$*\" in *\"-map 0:a:\"*)\n" + verify + "\n;; *)\n"
                   "if [ \"$1\" = -hide_banner ]; then\n" + measure + "\nelse\n" + process + "\nfi\n;; esac\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The reading worker gets the same `verify` text, because checks of written files go
        // through it as well.
        writeFakeReader(verify, tracks);
        // Removing the marker ensures waitForMarker only sees a pid written during this test.
        QFile::remove(m_marker);
    }

    // The reading worker, as a stand-in speaking its protocol: a probe is
    // answered by probe.sh (writeFakeProbe); for any other request it runs
    // `verify` once per track (which prints the meter's report as ffmpeg's
    // check of one track did, its arguments "-hide_banner -i <path>
    // -map 0:a:N") and answers with their figures, or fails with the last
    // line of the first that failed. A request to measure the input answers
    // with the figures measured() reports.
    void writeFakeReader(const QByteArray &verify, int tracks)
    {
        // Removed before writing, like the ffprobe script, so nothing is written through a link
        // left by an earlier test.
        const QString path = QDir(m_resources.path()).filePath(u"norvane-reader"_qs);
        QFile::remove(path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray hello = QByteArray::fromStdString(NorvaneReader::Protocol::hello());
        // escape() percent-encodes %, space, = and comma, with % first so the % signs added by the
        // later replacements are not encoded twice. The worker then prints the protocol's hello
        // line before it reads any request.
        file.write("#!/bin/bash\n"
                   "escape() { local s=${1//%/%25}; s=${s// /%20}; s=${s//=/%3D}; s=${s//,/%2C}; printf '%s' \"$s\"; }\n"
                   "echo '" + hello + "'\n"
                   "while read -r request; do\n"
                   "p=$(printf '%s\\n' \"$request\" | sed -n 's/.* path=\\([^ ]*\\).*/\\1/p')\n"
                   "p=$(printf '%b' \"${p//%/\\\\x}\")\n"
                   "case \"$request\" in probe\\ *) . '"
                   + QFile::encodeName(QDir(m_resources.path()).filePath(u"probe.sh"_qs))
                   + "'; echo end; continue;; esac\n"
                   // The input, read beside ffmpeg's measuring pass: the
                   // 5 s at -30 LUFS that measured() reports.
                   "case \"$request\" in measure\\ *) for n in $(seq " + QByteArray::number(tracks)
                   + "); do echo 'track channels=2 rate=44100 samples=220500 integrated=-30 range=1 truepeak=-20"
                     " nonfinite=0 dc=0 threshold=-40 layout=stereo momentary= shortterm= peaks='; done; echo end;"
                     " continue;; esac\nanswer=\nn=0\nwhile [ $n -lt " + QByteArray::number(tracks)
                   + " ]; do\nset -- -hide_banner -i \"$p\" -map 0:a:$n\ntext=$( (\n" + verify
                   + "\n) 2>&1 >/dev/null ) || { case \"$text\" in *'matches no streams'*) answer='fail reason=no%20audio%20stream';; "
                     "*) answer=\"fail reason=$(escape \"$(printf '%s\\n' \"$text\" | tail -n 1)\")\";; esac; break; }\n"
                     "answer=\"${answer:+$answer\n}$(printf '%s\\n' \"$text\" | awk '/time=/ { split(substr($0, index($0, \"time=\") + 5, 11), t, \":\");"
                     " s = t[1] * 3600 + t[2] * 60 + t[3] } $1 == \"I:\" { i = $2 } $1 == \"LRA:\" { l = $2 }"
                     " $1 == \"Peak:\" { p = $2 } END { printf \"track channels=2 rate=44100 samples=%d integrated=%s range=%s"
                     " truepeak=%s nonfinite=0 dc=0 threshold=-40 layout=stereo momentary= shortterm= peaks=\\n\","
                     " s * 44100 + 0.5, i, l, p }')\"\nn=$((n + 1))\ndone\nprintf '%s\\n' \"$answer\"\necho end\ndone\n");
        file.close();
        // Like the other scripts, it is made executable by its owner only.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // ebur128's closing report, as printf text.
    static QByteArray summary(const QByteArray &lufs, const QByteArray &peak)
    {
        // Backslash-n stays literal here so the shell's printf expands it. Because lufs is
        // inserted raw, passing "%s" makes it a printf slot that a later argument fills.
        return "[Parsed_ebur128_7 @ 0x1] Summary:\\n\\n  Integrated loudness:\\n    I:         " + lufs
            + " LUFS\\n    Threshold: -40.0 LUFS\\n\\n  Loudness range:\\n    LRA:         1.0 LU\\n\\n"
              "  True peak:\\n    Peak:       "
            + peak + " dBFS\\n";
    }

    // A measuring pass over 5 s of audio at -30 LUFS.
    static QByteArray measured()
    {
        // Reports time=00:00:05.00 and then the summary for -30.0 LUFS and -20.0 dBTP, all on
        // stderr, where ffmpeg writes its log.
        return "printf 'size=N/A time=00:00:05.00 bitrate=N/A\\n" + summary("-30.0", "-20.0") + "' >&2";
    }

    // The check of a 5 s file that reached lufs with a true peak of peak.
    static QByteArray verifiedAt(double lufs, double peak)
    {
        // Values are written with one decimal: verifiedAt(-14.0, -3.0) prints "I: -14.0 LUFS" and
        // "Peak: -3.0 dBFS", whose second fields are what the worker's awk reads.
        return "printf 'size=N/A time=00:00:05.00 bitrate=N/A\\nSummary:\\n    I: " + QByteArray::number(lufs, 'f', 1)
            + " LUFS\\n    LRA: 1.0 LU\\n    Peak: " + QByteArray::number(peak, 'f', 1) + " dBFS\\n' >&2";
    }

    // exec keeps the shell's pid for sleep, so the pid in the marker belongs to the process that a
    // cancel must stop; 30 s is well past the 10 s the cancel tests wait.
    QByteArray sleepWithMarker() const
    {
        return "echo $$ > '" + QFile::encodeName(m_marker) + "'; exec sleep 30";
    }

    // A speech job exported as wav24_48 from the 44100 Hz input, so an output of Talk.wav is named
    // Talk_[Speech].wav.
    Outcome<ProcessedFile> process(ProcessService &service)
    {
        return processFile(service, pathOf(m_input),
                               {.scene = SceneKind::speech, .exportFormat = ExportFormat::wav24_48}, 44100,
                               pathOf(m_out.path()));
    }

    // Hidden and system entries are listed too, so a leftover temporary file in the output folder
    // still makes the comparisons fail.
    QStringList outputs() const
    {
        return QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    // Polls up to 500 times at 10 ms intervals, about 5 s in all. Only a positive pid counts, so
    // an empty or half-written marker does not end the wait early.
    bool waitForMarker() const
    {
        for (int i = 0; i < 500; ++i) {
            QFile file(m_marker);
            if (file.open(QIODevice::ReadOnly) && file.readAll().trimmed().toInt() > 0)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

private slots:
    // m_inputs is not checked here; the open of Talk.wav below fails if that folder is unusable.
    void initTestCase()
    {
        QVERIFY(m_resources.isValid() && m_out.isValid());
        m_input = QDir(m_inputs.path()).filePath(u"Talk.wav"_qs);
        QFile input(m_input);
        QVERIFY(input.open(QIODevice::WriteOnly));
        m_marker = QDir(m_resources.path()).filePath(u"child.pid"_qs);
    }

    // Qt calls this after each test function and each data row, so every run starts with an empty
    // output folder.
    void cleanup()
    {
        for (const QString &name : outputs())
            QFile::remove(QDir(m_out.path()).filePath(name));
    }

    // The processing pass writes to $last, the final argument; the test checks that only the final
    // name appears in the output folder.
    void writesOnlyTheFinalName()
    {
        // The writing pass puts a few bytes at the output path; the reading worker then checks
        // that file with the default verify at -14 LUFS and -3 dBTP.
        writeFakeFfmpeg(measured(), "printf data > \"$last\"");
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), FFmpegRunner::Lookup()));
        // The check reports -14 LUFS against the measured -30, giving the plain gain of -14 −
        // (−30) = 16 dB compared below.
        const auto result = process(service);
        QVERIFY(result);
        QCOMPARE(result.value().output.display(), QDir(m_out.path()).filePath(u"Talk_[Speech].wav"_qs));
        QCOMPARE(outputs(), QStringList{u"Talk_[Speech].wav"_qs});
        // The first file still exists because cleanup has not run yet, so the second job moves on
        // to the _1 suffix.
        const auto second = process(service);
        QCOMPARE(second.value().output.display(), QDir(m_out.path()).filePath(u"Talk_[Speech]_1.wav"_qs));
        // The figures: the check of the written file, the measuring pass,
        // and the plain gain that was written.
        LoudnessResult expected{.targetLufs = -14.0, .outputLufs = -14.0, .outputTruePeak = -3.0, .inputLufs = -30.0, .inputTruePeak = -20.0};
        expected.inputLra = 1.0;
        expected.outputLra = 1.0;
        expected.gainDb = 16.0;
        // Judged against the scene's own delivery row: a pass.
        QVERIFY(second.value().loudness.verdict && second.value().loudness.verdict->pass);
        expected.delivery = second.value().loudness.delivery;
        expected.verdict = second.value().loudness.verdict;
        // The stand-in ffmpeg gives the speech classifier no audio to read,
        // so no second of it is taken for speech.
        expected.speechShare = 0.0;
        QCOMPARE(second.value().loudness, expected);
    }

    // A name reserved beforehand is used; when someone else takes it while
    // the file is processed, it is left alone and the next free name is used.
    void aimsAtAReservedName_data()
    {
        // Each row runs the job once against the same reserved name, Talk_[Speech]_3.wav.
        QTest::addColumn<bool>("takenMeanwhile");
        QTest::addRow("free") << false;
        QTest::addRow("taken meanwhile") << true;
    }
    void aimsAtAReservedName()
    {
        QFETCH(bool, takenMeanwhile);
        const QString reserved = QDir(m_out.path()).filePath(u"Talk_[Speech]_3.wav"_qs);
        QByteArray pass = "printf data > \"$last\"";
        // In the taken row, the writing pass first puts "other" into the reserved file, so the
        // name is occupied before the output can be placed there.
        if (takenMeanwhile)
            pass = "printf other > '" + QFile::encodeName(reserved) + "'; " + pass;
        writeFakeFfmpeg(measured(), pass);
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), FFmpegRunner::Lookup()));
        // The reserved path is passed as the extra last argument, after a fresh RunControl.
        const auto result = processFile(service, pathOf(m_input),
                                            {.scene = SceneKind::speech, .exportFormat = ExportFormat::wav24_48},
                                            44100, pathOf(m_out.path()), std::make_shared<RunControl>(),
                                            pathOf(reserved));
        QVERIFY(result);
        QFile reservedFile(reserved);
        QVERIFY(reservedFile.open(QIODevice::ReadOnly));
        // Taken: the reserved file keeps "other", and the output falls back to the plain free
        // name. Free: the reserved file holds the written data.
        if (takenMeanwhile) {
            QCOMPARE(reservedFile.readAll(), QByteArray("other"));
            QCOMPARE(result.value().output.display(), QDir(m_out.path()).filePath(u"Talk_[Speech].wav"_qs));
            // entryList sorts by name, so Talk_[Speech].wav comes before the _3 name.
            QCOMPARE(outputs(), QStringList({u"Talk_[Speech].wav"_qs, u"Talk_[Speech]_3.wav"_qs}));
        } else {
            QCOMPARE(reservedFile.readAll(), QByteArray("data"));
            QCOMPARE(result.value().output.display(), reserved);
            QCOMPARE(outputs(), QStringList{u"Talk_[Speech]_3.wav"_qs});
        }
    }

    // The job's progress follows ffmpeg's lines through its three passes
    // (measuring, writing, checking the written file), as the runner reads
    // them: each pass covers a third, its position against its banner's
    // duration.
    void progressFollowsEveryPass()
    {
        // Measuring: time 5 of a 10 s duration gives 0.5 of the first third. Writing: 2.5 of 10
        // and then 10 of 10. The check prints a 5 s duration and reaches time 5.
        writeFakeFfmpeg("printf 'Input #0\\n  Duration: 00:00:10.00, start: 0\\nsize=N/A time=00:00:05.00 bitrate=N/A\\r"
                        + summary("-30.0", "-20.0") + "' >&2",
                        "printf '  Duration: 00:00:10.00,\\nsize=N/A time=00:00:02.50 bitrate=N/A\\r"
                        "size=N/A time=00:00:10.00 bitrate=N/A\\n' >&2; printf data > \"$last\"",
                        "printf '  Duration: 00:00:05.00,\\n' >&2; " + verifiedAt(-14.0, -3.0));
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), FFmpegRunner::Lookup()));
        QList<double> values;
        // The callback records every value the job reports, in order.
        auto progress = std::make_shared<JobProgress>([&values](double v) { values << v; });
        // The RunControl is built from a parent control and the progress object; the progress
        // object receives the values.
        const auto result = processFile(service, pathOf(m_input),
                                            {.scene = SceneKind::speech, .exportFormat = ExportFormat::wav24_48},
                                            44100, pathOf(m_out.path()),
                                            std::make_shared<RunControl>(std::make_shared<RunControl>(), progress));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        // Worked values: 0.5/3 while measuring, 1/3 between measuring and writing, (1 + 0.25)/3 at
        // 2.5 s of writing, (1 + 1)/3 at the end of writing, and 1.0 after the check.
        const QList<double> expected{0.5 / 3, 1.0 / 3, 1.25 / 3, 2.0 / 3, 1.0};
        // On a count mismatch, every received value is printed so the failure shows the whole
        // sequence.
        QVERIFY2(values.size() == expected.size(), qPrintable(QStringList([&] { QStringList t; for (double v : values) t << QString::number(v); return t; }()).join(u' ')));
        for (qsizetype i = 0; i < expected.size(); ++i)
            QVERIFY2(qAbs(values.at(i) - expected.at(i)) < 1e-9, qPrintable(QString::number(values.at(i))));
    }

    void failedPassLeavesNothing()
    {
        // ffmpeg fails half-way through writing, as it does on a refused header.
        writeFakeFfmpeg(measured(), "printf partial > \"$last\"; echo 'Could not write header' >&2; exit 1");
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), FFmpegRunner::Lookup()));
        const auto result = process(service);
        QVERIFY(!result);
        // ffmpeg's exit code is kept on the error.
        QCOMPARE(result.error().exitStatus, std::optional(1));
        // One line with ffmpeg's own; its whole log kept beside it.
        QCOMPARE(result.error().kind, EngineError::Kind::ffmpegFailed);
        QCOMPARE(result.error().message, u"FFmpeg failed (Could not write header). Try again; the details hold FFmpeg's log."_qs);
        // The log keeps ffmpeg's stderr line with its trailing newline.
        QCOMPARE(result.error().log, u"Could not write header\n"_qs);
        QCOMPARE(outputs(), QStringList());
    }

    void cancel_data()
    {
        // Names the step that blocks: the probe in the reading worker, the measuring pass, or the
        // writing pass.
        QTest::addColumn<QString>("pass");
        QTest::addRow("probe") << u"probe"_qs;
        QTest::addRow("measuring pass") << u"measure"_qs;
        QTest::addRow("processing pass") << u"process"_qs;
    }
    void cancel()
    {
        QFETCH(QString, pass);
        // writeFakeFfmpeg resets the probe, so the blocking probe must be written after it.
        if (pass == u"probe") {
            writeFakeFfmpeg(measured(), "printf data > \"$last\"");
            writeFakeProbe(oneAudioStream(), sleepWithMarker());
        } else if (pass == u"measure") {
            writeFakeFfmpeg(sleepWithMarker(), "printf data > \"$last\"");
        } else {
            // The writing pass leaves a partial file before it blocks, so the empty output folder
            // shows that the cancel also removed it.
            writeFakeFfmpeg(measured(), "printf partial > \"$last\"; " + sleepWithMarker());
        }
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), FFmpegRunner::Lookup()));
        // Runs the job on another thread so this thread can wait for the marker and cancel.
        auto pending = std::async(std::launch::async, [&] { return process(service); });
        QVERIFY(waitForMarker());
        // cancelCurrent is only called once a script has written its pid, so the cancel reaches a
        // running pass.
        service.cancelCurrent();
        // The blocked script sleeps 30 s, so being ready within 10 s shows that the cancel ended
        // it rather than the sleep running out.
        QCOMPARE(pending.wait_for(10s), std::future_status::ready);
        const auto result = pending.get();
        QVERIFY(!result);
        QCOMPARE(result.error().kind, EngineError::Kind::cancelled);
        QCOMPARE(result.error().message, u"Cancelled by user"_qs);
        QCOMPARE(outputs(), QStringList());

        // The next call is not affected by the earlier cancel.
        writeFakeFfmpeg(measured(), "printf data > \"$last\"");
        // The scripts are rewritten without any blocking command, and the same service must now
        // complete a job.
        QVERIFY(process(service));
    }

    void cancelSparesMeasurements()
    {
        // The measurement reports only when told to (SIGUSR1); a SIGTERM from
        // the cancel, or a cancel of its control, would leave no figure.
        writeFakeFfmpeg("report() { printf '" + summary("-42.0", "-inf") + "' >&2; exit 0; }; trap report USR1; echo $$ > '"
                            + QFile::encodeName(m_marker) + "'; while :; do sleep 1; done",
                        "exit 0");
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), FFmpegRunner::Lookup()));
        // measureLufs runs on another thread; the service's cancel is sent while it blocks.
        auto measuring = std::async(std::launch::async,
                                    [&] { return measureLufs(service, pathOf(m_input)); });
        QVERIFY(waitForMarker());
        service.cancelCurrent();
        QFile marker(m_marker);
        QVERIFY(marker.open(QIODevice::ReadOnly));
        ::kill(marker.readAll().trimmed().toInt(), SIGUSR1);
        // The 30 s wait covers the script's one-second sleep loop with room to spare.
        QCOMPARE(measuring.wait_for(30s), std::future_status::ready);
        // -42.0 can only come from the report printed after SIGUSR1.
        QCOMPARE(measuring.get(), std::optional(-42.0));
    }

    void measurementReadsTheReport()
    {
        // A stray "x" line before the summary must not stop the report from being read.
        writeFakeFfmpeg("printf 'x\\n" + summary("-23.5", "-inf") + "' >&2", "exit 0");
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), FFmpegRunner::Lookup()));
        QCOMPARE(measureLufs(service, pathOf(m_input)), std::optional(-23.5));
        writeFakeFfmpeg("echo no report >&2", "exit 0");
        // Output with no summary gives no figure, and neither does an exit status of 1 with no
        // output.
        QCOMPARE(measureLufs(service, pathOf(m_input)), std::nullopt);
        writeFakeFfmpeg("exit 1", "exit 0");
        QCOMPARE(measureLufs(service, pathOf(m_input)), std::nullopt);
    }

    void measuringFailuresWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("measure");
        QTest::addColumn<EngineError::Kind>("kind");
        QTest::addColumn<QString>("messageKey");
        // Empty in rows where the message carries no reason from ffmpeg.
        QTest::addColumn<QString>("reason"); // ffmpeg's, carried along
        // The measuring script writes ffmpeg's complaint to stderr and exits 1; its text must
        // appear in the message.
        QTest::addRow("ffmpeg fails") << QByteArray("echo 'Talk.wav: Invalid data found when processing input' >&2; exit 1")
                                      << EngineError::Kind::measuringFailed << u"Error_MeasureFailed"_qs
                                      << u"Talk.wav: Invalid data found when processing input"_qs;
        // A killed ffmpeg says nothing about the file.
        QTest::addRow("ffmpeg killed") << QByteArray("kill -KILL $$") << EngineError::Kind::ffmpegFailed
                                       << u"Error_FFmpegFailed"_qs << u"signal 9"_qs;
        // Gives a length but no loudness summary.
        QTest::addRow("no report") << QByteArray("echo 'size=N/A time=00:00:05.00' >&2")
                                   << EngineError::Kind::measuringFailed << u"Error_NoLoudnessReport"_qs << QString();
        // A summary at -70 LUFS has to be reported as holding no audible audio.
        QTest::addRow("silent input")
            << "printf 'time=00:00:05.00 x\\n" + summary("-70.0", "-inf") + "' >&2"
            << EngineError::Kind::measuringFailed << u"Error_NoAudibleAudio"_qs << QString();
        // The summary comes without any time= line, so the input's length is unknown.
        QTest::addRow("no length") << "printf '" + summary("-30.0", "-20.0") + "' >&2"
                                   << EngineError::Kind::measuringFailed << u"Error_InputLengthUnknown"_qs << QString();
    }
    void measuringFailuresWriteNothing()
    {
        QFETCH(QByteArray, measure);
        QFETCH(EngineError::Kind, kind);
        QFETCH(QString, messageKey);
        QFETCH(QString, reason);
        // The writing pass touches this file, so its presence would show a processing pass ran.
        const QString processed = QDir(m_resources.path()).filePath(u"processed"_qs);
        QFile::remove(processed);
        writeFakeFfmpeg(measure, "touch '" + QFile::encodeName(processed) + "'; printf data > \"$last\"");
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), FFmpegRunner::Lookup()));
        const auto result = process(service);
        QVERIFY(!result);
        QCOMPARE(result.error().kind, kind);
        // The message template is cut at its first '(' and then at its first '%', so only the
        // fixed opening text is compared with the formatted message.
        const QString head = L10n::t(messageKey).section(u'(', 0, 0).section(u'%', 0, 0).trimmed();
        QVERIFY2(result.error().message.startsWith(head), qPrintable(result.error().message));
        // An empty reason is contained in every string, so this line only constrains rows that
        // give one.
        QVERIFY(result.error().message.contains(reason));
        QVERIFY2(!QFile::exists(processed), "no processing pass without a measurement");
        QCOMPARE(outputs(), QStringList());
    }

    void rejectedOutputsAreRemoved_data()
    {
        QTest::addColumn<QByteArray>("processPass");
        QTest::addColumn<QByteArray>("verify");
        QTest::addColumn<QString>("message"); // the start of it
        QTest::addColumn<QString>("reason");
        QTest::addColumn<EngineError::Kind>("kind");
        // Every row except the full-disk one expects outputRejected.
        const auto rejected = EngineError::Kind::outputRejected;
        const QByteArray writes = "printf data > \"$last\"";
        // The check fails with "Invalid data" about its third argument, the written file's path.
        QTest::addRow("unreadable") << writes
                                    << QByteArray("echo \"$3: Invalid data found when processing input\" >&2; exit 1")
                                    << L10n::t(u"Error_OutputUnreadable"_qs)
                                    << u"Invalid data found when processing input"_qs << rejected;
        // The error text here matches the worker's "matches no streams" case, so the reason
        // becomes "no audio stream".
        QTest::addRow("no audio") << writes
                                  << QByteArray("echo \"Stream map '0:a:0' matches no streams.\" >&2; exit 1")
                                  << L10n::t(u"Error_OutputNoAudio"_qs) << QString() << rejected;
        // The check reports 2.15 s instead of 5 s; the expected message is formatted with 2150 and
        // 5000 milliseconds.
        QTest::addRow("truncated") << writes << verifiedAt(-14.0, -3.0).replace("00:00:05.00", "00:00:02.15")
                                   << L10n::tf(u"Error_OutputTruncated"_qs, {2150, 5000}) << QString() << rejected;
        // The writing pass leaves only "da", reports no space left and exits 0 (echo's status).
        // The check reports just 0.43 s, and the result is diskFull rather than a rejection.
        QTest::addRow("full disk, exit 0")
            << QByteArray("printf da > \"$last\"; echo \"Error writing trailer of $last: No space left on device\" >&2")
            << verifiedAt(-21.1, -18.0).replace("00:00:05.00", "00:00:00.43")
            << u"The disk is full. Free some space"_qs << QString() << EngineError::Kind::diskFull;
        // -70 LUFS with a -99 dBTP peak counts as a silent output.
        QTest::addRow("silent") << writes << verifiedAt(-70.0, -99.0) << L10n::t(u"Error_OutputSilent"_qs) << QString()
                                << rejected;
    }
    void rejectedOutputsAreRemoved()
    {
        QFETCH(QByteArray, processPass);
        QFETCH(QByteArray, verify);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        QFETCH(EngineError::Kind, kind);
        writeFakeFfmpeg(measured(), processPass, verify);
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), FFmpegRunner::Lookup()));
        const auto result = process(service);
        QVERIFY(!result);
        QCOMPARE(result.error().kind, kind);
        // message is the expected opening text; startsWith allows formatted text after it.
        QVERIFY2(result.error().message.startsWith(message), qPrintable(result.error().message));
        QVERIFY2(result.error().message.contains(reason), qPrintable(result.error().message));
        QCOMPARE(outputs(), QStringList());
    }

    void oneCorrectionAfterAMiss_data()
    {
        QTest::addColumn<QByteArray>("firstCheck");
        QTest::addColumn<QByteArray>("secondCheck");
        QTest::addColumn<int>("passes");
        // Empty in the single-pass row, where there is no second chain.
        QTest::addColumn<QString>("gain"); // the second pass's chain ends with it
        QTest::addColumn<double>("reached");
        // Measured at -30 LUFS, -20 dBTP: a plain 16 dB first.
        QTest::addRow("within the aim") << verifiedAt(-14.2, -3.0) << QByteArray("exit 9") << 1 << QString()
                                        << -14.2;
        // -15.0 is 1 dB short, so 16 + 1 = 17 dB, and -5 + 1 gives a -4 dBTP peak that stays under
        // the ceiling.
        QTest::addRow("miss corrected") << verifiedAt(-15.0, -5.0) << verifiedAt(-14.0, -4.0) << 2
                                        << u",volume=17.00dB"_qs << -14.0;
        // -17.2 is 3.2 dB short, so the gain becomes 16 + 3.2 = 19.2 dB. The peak would then reach
        // -4.5 + 3.2 = -1.3, so the chain ends with gainStage's limited stage instead of a plain
        // volume.
        QTest::addRow("past the ceiling: limited")
            << verifiedAt(-17.2, -4.5) << verifiedAt(-14.0, -1.3) << 2
            << u","_qs + FilterChains::gainStage(19.2, -1.3, 44100) << -14.0;
        // -12.0 is 2 dB over, so 16 − 2 = 14 dB.
        QTest::addRow("too loud") << verifiedAt(-12.0, -1.5) << verifiedAt(-14.0, -3.5) << 2 << u",volume=14.00dB"_qs
                                  << -14.0;
        // Loudness already hit -14, so the gain stays 16.0, but the -0.5 dBTP peak makes gainStage
        // hold the peaks lower.
        QTest::addRow("over the ceiling: peaks held lower")
            << verifiedAt(-14.0, -0.5) << verifiedAt(-14.1, -1.2) << 2
            << u","_qs + FilterChains::gainStage(16.0, -4.6, 44100) << -14.1;
    }
    void oneCorrectionAfterAMiss()
    {
        QFETCH(QByteArray, firstCheck);
        QFETCH(QByteArray, secondCheck);
        QFETCH(int, passes);
        QFETCH(QString, gain);
        QFETCH(double, reached);
        const QByteArray dir = QFile::encodeName(m_resources.path());
        // Both files are removed so the pass count and the check counter start fresh for every
        // row.
        QFile::remove(m_resources.path() + u"/passes.log"_qs);
        QFile::remove(m_resources.path() + u"/checks"_qs);
        // -y -hide_banner -i <input> -map 0:0 -filter:a:0 <chain> ...
        writeFakeFfmpeg(measured(), "echo \"$8\" >> '" + dir + "/passes.log'; printf data > \"$last\"",
                        "n=$(cat '" + dir + "/checks' 2>/dev/null || echo 0); echo $((n + 1)) > '" + dir
                            + "/checks'\nif [ $n = 0 ]; then\n" + firstCheck + "\nelse\n" + secondCheck + "\nfi");
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), FFmpegRunner::Lookup()));
        const auto result = process(service);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        QFile log(m_resources.path() + u"/passes.log"_qs);
        QVERIFY(log.open(QIODevice::ReadOnly));
        // One line per writing pass; the number of lines is the number of passes run.
        const QStringList chains = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(chains.size(), passes);
        // Every chain starts in the probed layout (two channels, no name).
        const QString scene = FilterChains::layoutFilter({}, 2) + u',' + FilterChains::buildSpeechFilterChain();
        // The first pass always carries the plain 16 dB from the -30 LUFS measurement.
        QCOMPARE(chains.first(), scene + u",volume=16.00dB"_qs);
        if (passes == 2)
            QCOMPARE(chains.last(), scene + gain);
        // The figure reported is from the last check: -14.2 when only one pass ran, otherwise the
        // second check's loudness.
        QCOMPARE(result.value().loudness.outputLufs, reached);
        // Whether the correction ran or not, only the final file remains under the plain name.
        QCOMPARE(outputs(), QStringList{u"Talk_[Speech].wav"_qs});
    }

    void failedCorrectionPublishesNoMiss_data()
    {
        QTest::addColumn<QByteArray>("firstCheck");
        QTest::addColumn<QString>("wording");
        QTest::addColumn<double>("reached");
        // Measured at -30 LUFS, -20 dBTP: a plain 16 dB first.
        QTest::addRow("below") << verifiedAt(-15.0, -5.0) << u"Error_CorrectionBelow"_qs << -15.0;
        // -12.4 is above the aim.
        QTest::addRow("above") << verifiedAt(-12.4, -1.5) << u"Error_CorrectionAbove"_qs << -12.4;
        // Loudness is on target but the peak of -0.5 is over the ceiling.
        QTest::addRow("over the ceiling") << verifiedAt(-14.0, -0.5) << u"Error_CorrectionOverCeiling"_qs << -14.0;
    }
    void failedCorrectionPublishesNoMiss()
    {
        QFETCH(QByteArray, firstCheck);
        QFETCH(QString, wording);
        QFETCH(double, reached);
        const QByteArray dir = QFile::encodeName(m_resources.path());
        QFile::remove(m_resources.path() + u"/checks"_qs);
        // The first check prints the miss; every later check fails with "Invalid data", so the
        // correction's output is rejected.
        writeFakeFfmpeg(measured(), "printf data > \"$last\"",
                        "n=$(cat '" + dir + "/checks' 2>/dev/null || echo 0); echo $((n + 1)) > '" + dir
                            + "/checks'\nif [ $n = 0 ]; then\n" + firstCheck
                            + "\nelse\necho 'Invalid data' >&2; exit 1\nfi");
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), FFmpegRunner::Lookup()));
        const auto result = process(service);
        QVERIFY(!result);
        QCOMPARE(result.error().kind, EngineError::Kind::correctionNotWritten);
        QVERIFY2(result.error().message.startsWith(L10n::t(u"Error_CorrectionNotWritten"_qs)),
                 qPrintable(result.error().message));
        // Only the wording for this row's direction may appear; the other two must be absent.
        for (const QString &key : {u"Error_CorrectionBelow"_qs, u"Error_CorrectionAbove"_qs,
                                   u"Error_CorrectionOverCeiling"_qs})
            QCOMPARE(result.error().message.contains(L10n::t(key)), key == wording);
        QVERIFY(result.error().message.contains(u"Invalid data"_qs));
        // The error carries the figures of the first, missed output, and those figures do not
        // count as reaching the target.
        QVERIFY(result.error().reached);
        QCOMPARE(result.error().reached->outputLufs, reached);
        QVERIFY(!result.error().reached->reachedTarget());
        // Neither the missed output nor the correction remains.
        QCOMPARE(outputs(), QStringList());
    }

    void cancelInTheCorrectionPass()
    {
        const QByteArray dir = QFile::encodeName(m_resources.path());
        QFile::remove(m_resources.path() + u"/checks"_qs);
        // The first writing pass completes. The check creates the checks file and reports -20
        // LUFS, a miss that calls for a correction. The second writing pass finds that file and
        // blocks after writing.
        writeFakeFfmpeg(measured(),
                        "printf data > \"$last\"; if [ -e '" + dir + "/checks' ]; then " + sleepWithMarker() + "; fi",
                        "touch '" + dir + "/checks'\n" + verifiedAt(-20.0, -9.0));
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), FFmpegRunner::Lookup()));
        auto pending = std::async(std::launch::async, [&] { return process(service); });
        QVERIFY(waitForMarker());
        service.cancelCurrent();
        QCOMPARE(pending.wait_for(10s), std::future_status::ready);
        const auto result = pending.get();
        QVERIFY(!result);
        QCOMPARE(result.error().kind, EngineError::Kind::cancelled);
        // The first output, already written, is removed along with the correction's partial file.
        QCOMPARE(outputs(), QStringList());
    }

    void fullDiskWithTheRealFfmpeg_data()
    {
        QTest::addColumn<QByteArray>("leftOver"); // shell arithmetic on the written size
        // Keeps 43% of the written size, through shell integer arithmetic.
        QTest::addRow("WAV cut short") << QByteArray("$((size * 43 / 100))");
        QTest::addRow("0-byte file") << QByteArray("0");
    }
    void fullDiskWithTheRealFfmpeg()
    {
        // ffmpeg writes the file, which is then cut as a full disk cuts it,
        // and exits 0 with the complaint it prints then.
        QFETCH(QByteArray, leftOver);
        // Skipped on systems without ffmpeg at this path.
        const QString ffmpeg = u"/usr/bin/ffmpeg"_qs;
        if (!QFileInfo(ffmpeg).isExecutable())
            QSKIP("ffmpeg is needed");
        const QString tone = QDir(m_inputs.path()).filePath(u"tone.wav"_qs);
        // Reuses tone.wav if an earlier test made it; otherwise makeTone writes one second of
        // tone.
        QVERIFY(QFileInfo::exists(tone) || Test::makeTone(tone, 1));
        // The measuring and check runs are the real ffmpeg. The writing run discards ffmpeg's own
        // stderr and passes on its failure status, then truncates its output and prints the
        // complaint with an exit status of 0.
        writeFakeFfmpeg("exec /usr/bin/ffmpeg \"$@\"",
                        "/usr/bin/ffmpeg \"$@\" 2> /dev/null || exit $?\nsize=$(stat -L -c %s \"$last\")\n"
                        "truncate -s " + leftOver + " \"$last\"\n"
                        "echo \"Error writing trailer of $last: No space left on device\" >&2",
                        "exec /usr/bin/ffmpeg \"$@\"");
        // The probe goes to the real ffprobe with the same arguments.
        writeProbeScript("exec /usr/bin/ffprobe \"$@\"\n");
        // The real reading worker reads the cut file back.
        QVERIFY(QFile::remove(QDir(m_resources.path()).filePath(u"norvane-reader"_qs)));
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), FFmpegRunner::Lookup()));
        // The input is at 48000 Hz, so 48000 is passed as its rate.
        const auto result = processFile(service, pathOf(tone),
                                            {.scene = SceneKind::speech, .exportFormat = ExportFormat::wav24_48},
                                            48000, pathOf(m_out.path()));
        QVERIFY(!result);
        // ffmpeg's ENOSPC is what says the disk is full.
        QCOMPARE(result.error().kind, EngineError::Kind::diskFull);
        QVERIFY2(result.error().log.contains(u"No space left on device"_qs), qPrintable(result.error().log));
    }

    // The service's own messages (an output that cannot be written, a job
    // stopped before it began) in the user's language; the kinds stay.
    void messagesInTheUsersLanguage_data()
    {
        // Values passed to L10n::selectLanguage for this row.
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("notWritten");
        QTest::addColumn<QString>("cancelled");
        QTest::addRow("English") << QStringList{u"en-GB"_qs} << u"Cannot write the output file ("_qs
                                 << u"Cancelled by user"_qs;
        QTest::addRow("Chinese") << QStringList{u"zh-CN"_qs} << u"无法写入输出文件（"_qs << u"用户取消"_qs;
    }
    void messagesInTheUsersLanguage()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, notWritten);
        QFETCH(QString, cancelled);
        L10n::selectLanguage(languages);
        // The guard restores English even when a failing comparison leaves the function early, so
        // later tests keep their English messages.
        const auto restore = qScopeGuard([] { L10n::selectLanguage({u"en"_qs}); });
        writeFakeFfmpeg(measured(), "printf data > \"$last\"");
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), FFmpegRunner::Lookup()));
        const JobSettings settings{.scene = SceneKind::speech, .exportFormat = ExportFormat::wav24_48};

        // A folder that does not exist, inside the output folder.
        const QString gone = QDir(m_out.path()).filePath(u"no such folder"_qs);
        const auto unwritable =
            processFile(service, pathOf(m_input), settings, 44100, pathOf(gone));
        QVERIFY(!unwritable);
        QCOMPARE(unwritable.error().kind, EngineError::Kind::outputNotWritable);
        // The message begins with the translated prefix, then the folder path and a slash.
        QVERIFY2(unwritable.error().message.startsWith(notWritten + gone + u'/'), qPrintable(unwritable.error().message));

        const auto control = std::make_shared<RunControl>();
        // The control is cancelled before the job starts, so the job stops before any pass.
        control->cancel();
        const auto stopped =
            processFile(service, pathOf(m_input), settings, 44100, pathOf(m_out.path()), control);
        QVERIFY(!stopped);
        QCOMPARE(stopped.error().kind, EngineError::Kind::cancelled);
        QCOMPARE(stopped.error().message, cancelled);
        // Neither failed job leaves an output behind.
        QCOMPARE(outputs(), QStringList());
    }

    void missingFfmpeg()
    {
        if (!QFileInfo(u"/usr/bin/ffmpeg"_qs).isExecutable())
            QSKIP("ffmpeg is needed to make the input");
        // The empty folder is the only place the runner is given, so no ffmpeg can be started from
        // it.
        QTemporaryDir empty;
        // The probe runs in the reading worker (the real one, beside this
        // test); the measuring pass is the first ffmpeg run, and its
        // message names ffmpeg.
        const QString tone = QDir(m_inputs.path()).filePath(u"tone.wav"_qs);
        QVERIFY(QFileInfo::exists(tone) || Test::makeTone(tone, 1));
        // The FFmpegRunner is built with the empty folder as its first argument and as the third
        // field of Lookup.
        ProcessService service(std::make_shared<FFmpegRunner>(empty.path(), FFmpegRunner::Lookup{{}, {}, {empty.path()}}));
        const auto result =
            processFile(service, pathOf(tone), {.scene = SceneKind::speech, .exportFormat = ExportFormat::wav24_48},
                        48000, pathOf(m_out.path()));
        QVERIFY(!result);
        QCOMPARE(result.error().kind, EngineError::Kind::ffmpegMissing);
        QVERIFY2(result.error().message.startsWith(u"FFmpeg could not be started (ffmpeg: "_qs),
                 qPrintable(result.error().message));
        // The failed start of ffmpeg leaves no output.
        QCOMPARE(outputs(), QStringList());
    }

    void refusedBeforeAnyPass_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("report");
        QTest::addColumn<EngineError::Kind>("kind");
        QTest::addColumn<QString>("messageKey");
        // A video stream and no audio at all.
        QTest::addRow("video without audio")
            << u"Clip.mp4"_qs
            << QByteArray(R"({"streams": [{"index": 0, "codec_type": "video", "codec_name": "h264"}]})")
            << EngineError::Kind::noAudio << u"Error_NoAudio"_qs;
        // A DTS track in an mkv: no encoder is available to keep it in that container.
        QTest::addRow("no encoder for the container")
            << u"Film.mkv"_qs
            << QByteArray(R"({"streams": [{"index": 0, "codec_type": "video", "codec_name": "h264"},
                                         {"index": 1, "codec_type": "audio", "codec_name": "dts", "sample_rate": "48000"}]})")
            << EngineError::Kind::noEncoder << u"Error_NoEncoder"_qs;
        // No extension, so no container can be chosen.
        QTest::addRow("no container for the extension")
            << u"Talk"_qs << oneAudioStream() << EngineError::Kind::noEncoder << u"Error_NoEncoder"_qs;
    }
    void refusedBeforeAnyPass()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, report);
        QFETCH(EngineError::Kind, kind);
        QFETCH(QString, messageKey);
        // Each row creates its own empty input under the row's file name.
        const QString input = QDir(m_inputs.path()).filePath(name);
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString launched = QDir(m_resources.path()).filePath(u"launched"_qs);
        QFile::remove(launched);
        // Every pass and every check would touch the launched file, so its absence proves none of
        // them ran.
        writeFakeFfmpeg("touch '" + QFile::encodeName(launched) + "'", "touch '" + QFile::encodeName(launched) + "'",
                        "touch '" + QFile::encodeName(launched) + "'");
        // Written after writeFakeFfmpeg, which would otherwise reset the probe to one audio
        // stream.
        writeFakeProbe(report);
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), FFmpegRunner::Lookup()));
        // keepOriginal with no sample rate, so the container and encoder come from the input
        // itself.
        const auto result = processFile(service, pathOf(input),
                                            {.scene = SceneKind::speech, .exportFormat = ExportFormat::keepOriginal},
                                            std::nullopt, pathOf(m_out.path()));
        QVERIFY(!result);
        QCOMPARE(result.error().kind, kind);
        const QString head = L10n::t(messageKey).section(u'(', 0, 0).section(u'%', 0, 0).trimmed();
        QVERIFY2(result.error().message.startsWith(head), qPrintable(result.error().message));
        QVERIFY2(!QFile::exists(launched), "no ffmpeg pass ran");
        QCOMPARE(outputs(), QStringList());
    }

    void everyTrackOnItsOwn()
    {
        // Two audio tracks: both are measured in one run, each through a
        // chain and a meter of its own; each gets its own gain and is
        // checked on its own; only the track that missed is corrected in
        // the second pass.
        const QString input = QDir(m_inputs.path()).filePath(u"Film.mkv"_qs);
        QFile file(input);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QByteArray dir = QFile::encodeName(m_resources.path());
        // The three logs and the check counter are cleared so the lists compared below come only
        // from this run.
        for (const char *log : {"/measured.log", "/processed.log", "/checked.log", "/checks"})
            QFile::remove(QString::fromUtf8(dir + log));
        // Each meter's summary is labelled with its track so the two reports can be told apart:
        // -30 LUFS for track 0 and -25 LUFS for track 1.
        QByteArray meters = summary("-30.0", "-20.0").replace("Parsed_ebur128_7", "ebur128@track0");
        meters += summary("-25.0", "-20.0").replace("Parsed_ebur128_7", "ebur128@track1");
        // With "-v verbose" the run is the joint measurement. It logs "together" and each [0:N]
        // input of the filter graph, then prints two null outputs with their sample counts and
        // both meters. Otherwise the run is a read of one track: it logs the track's map and
        // reports -30 for 0:1 and -25 otherwise.
        writeFakeFfmpeg(
            // -hide_banner -v verbose -i <input> -filter_complex <graph> -map [measured0] ... -map [measured1] ...
            "if [ \"$3\" = verbose ]; then\n"
            "echo together >> '" + dir + "/measured.log'\n"
            "printf '%s\\n' \"$7\" | grep -o '\\[0:[0-9]*\\]' >> '" + dir + "/measured.log'\n"
            "printf 'Output #0, null, to /dev/null:\\n  Stream #0:0: Audio: pcm_s16le, 48000 Hz, mono\\n"
            "Output #1, null, to /dev/null:\\n  Stream #1:0: Audio: pcm_s16le, 44100 Hz, stereo\\n"
            "size=N/A time=00:00:05.00 bitrate=N/A\\n"
            "  Output stream #0:0 (audio): 235 frames encoded (240000 samples); 235 packets muxed\\n"
            "  Output stream #1:0 (audio): 216 frames encoded (220500 samples); 216 packets muxed\\n"
            + meters + "' >&2\n"
            "else\n"
            // -hide_banner -i <input> -map 0:N -af <chain> ...
            "echo \"$5\" >> '" + dir + "/measured.log'\n"
            "case \"$5\" in 0:1) i=-30.0;; *) i=-25.0;; esac\n"
            "printf 'size=N/A time=00:00:05.00 bitrate=N/A\\n" + summary("%s", "-20.0") + "' $i >&2\n"
            "fi",
            "for a in \"$@\"; do echo \"$a\"; done >> '" + dir + "/processed.log'; printf data > \"$last\"",
            // -hide_banner -i <file> -map 0:a:N ...: track 1 misses once.
            "echo \"$5\" >> '" + dir + "/checked.log'\n"
            "n=$(cat '" + dir + "/checks' 2>/dev/null || echo 0); echo $((n + 1)) > '" + dir + "/checks'\n"
            "if [ \"$5\" = 0:a:1 ] && [ $n = 1 ]; then\n" + verifiedAt(-17.0, -6.0) + "\nelse\n"
            + verifiedAt(-14.0, -3.0) + "\nfi", 2);
        // Stream 1 is AAC at 48 kHz and stream 2 is AC-3 at 44.1 kHz and the default; the file
        // tags mean the format line carries tags.
        writeFakeProbe(R"({"streams": [
            {"index": 0, "codec_type": "video", "codec_name": "h264"},
            {"index": 1, "codec_type": "audio", "codec_name": "aac", "sample_rate": "48000"},
            {"index": 2, "codec_type": "audio", "codec_name": "ac3", "sample_rate": "44100",
             "disposition": {"default": 1}}],
            "format": {"format_name": "matroska,webm", "tags": {"title": "Film"}}})");
        // Passing 2 tracks to writeFakeFfmpeg makes the worker answer with two track lines per
        // request.
        ProcessService service(std::make_shared<FFmpegRunner>(m_resources.path(), FFmpegRunner::Lookup()));
        const auto result = processFile(service, pathOf(input),
                                            {.scene = SceneKind::speech, .exportFormat = ExportFormat::keepOriginal},
                                            std::nullopt, pathOf(m_out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        // Returns a log's non-empty lines, or an empty list when the file was never written.
        const auto lines = [&](const char *log) {
            QFile file(QString::fromUtf8(dir + log));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                                  : QStringList();
        };
        // The two tracks measured together, then each read once more for the
        // speech classifier.
        QCOMPARE(lines("/measured.log"),
                 (QStringList{u"together"_qs, u"[0:1]"_qs, u"[0:2]"_qs, u"0:1"_qs, u"0:2"_qs}));
        // Each pass checks both tracks, in order: four checks over the two passes.
        QCOMPARE(lines("/checked.log"), (QStringList{u"0:a:0"_qs, u"0:a:1"_qs, u"0:a:0"_qs, u"0:a:1"_qs}));
        const QStringList processed = lines("/processed.log");
        // Two passes, each with both tracks and the video, from the input
        // held open into the unnamed file (both through /proc/self/fd/N).
        QCOMPARE(processed.count(u"-y"_qs), 2);
        // Two /proc/self/fd paths per pass, one for the input and one for the output.
        QCOMPARE(processed.filter(QRegularExpression(u"^/proc/self/fd/[0-9]+$"_qs)).size(), 4);
        QCOMPARE(processed.count(u"-c:v"_qs), 2);
        const qsizetype second = processed.lastIndexOf(u"-y"_qs);
        // indexOf without a start finds the first pass's arguments; the second pass is searched
        // from its own -y onward.
        const QString firstTrack0 = processed.at(processed.indexOf(u"-filter:a:0"_qs) + 1);
        const QString firstTrack1 = processed.at(processed.indexOf(u"-filter:a:1"_qs) + 1);
        // AAC's known loudness shift (-0.1 LU) is aimed past.
        QVERIFY2(firstTrack0.endsWith(u",volume=16.10dB"_qs), qPrintable(firstTrack0));
        // Track 1 is AC-3 at -25, so -14 − (−25) = 11.00 dB.
        QVERIFY(firstTrack1.endsWith(u",volume=11.00dB"_qs));
        // Track 0 passed its check, so its chain in the second pass is unchanged.
        QCOMPARE(processed.at(processed.indexOf(u"-filter:a:0"_qs, second) + 1), firstTrack0);
        // Track 1 fell 3 dB short (-17), so 11 + 3 = 14 dB. chopped(14) removes "volume=11.00dB"
        // but keeps the comma before it.
        QCOMPARE(processed.at(processed.indexOf(u"-filter:a:1"_qs, second) + 1),
                 firstTrack1.chopped(14) + u"volume=14.00dB"_qs);
        // Each track keeps its own codec, and the container is written as matroska.
        QCOMPARE(processed.at(processed.indexOf(u"-c:a:0"_qs) + 1), u"aac"_qs);
        QCOMPARE(processed.at(processed.indexOf(u"-c:a:1"_qs) + 1), u"ac3"_qs);
        QCOMPARE(processed.at(processed.indexOf(u"-f"_qs) + 1), u"matroska"_qs);

        // One result per audio track, in stream order.
        QCOMPARE(result.value().tracks.size(), 2);
        QCOMPARE(result.value().tracks.at(0).inputLufs, -30.0);
        QCOMPARE(result.value().tracks.at(1).inputLufs, -25.0);
        // The default track stands for the file.
        QCOMPARE(result.value().loudness, result.value().tracks.at(1));
        QVERIFY(result.value().allReachedTarget());
        // The input's mkv extension is kept in the output name.
        QCOMPARE(outputs(), QStringList{u"Film_[Speech].mkv"_qs});
    }
};

// Supplies main() with a console application object, with no GUI, and runs every private slot in
// declaration order.
QTEST_GUILESS_MAIN(TestProcessService)
#include "tst_processservice.moc"
