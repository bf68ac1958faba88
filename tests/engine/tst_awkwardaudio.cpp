// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Inputs that break a plain measure-and-gain chain, through the real
// ffmpeg on files generated here: damaged float samples, silent extra
// tracks, a channel layout that changes mid-stream, a correction that finds
// the disk full. Every written file is measured again independently.
#include "engine/batch/normalizejob.h"
#include "engine/batch/processservice.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "model/l10n.h"

#include "common/enginetest.h"
#include "common/mediafixture.h"
#include "common/testmedia.h"
#include "common/tinydisk.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace Norvane;
using namespace Norvane::Test;

namespace {

// References rather than copies, so each use reads the paths held in Norvane::Test; initTestCase
// skips the whole test when either tool is not executable.
const QString &ffmpeg = Norvane::Test::systemFfmpeg;
const QString &ffprobe = Norvane::Test::systemFfprobe;

using Norvane::Test::runTool;

// ebur128 and astats over one audio stream of a file.
struct Figures
{
    // Integrated loudness in LUFS from the ebur128 summary, left at 0.0 when lastNumber is given
    // no text to read.
    double integrated = 0.0;
    // Summary peak in dBFS, which the peak=true option of ebur128 asks for.
    double truePeak = 0.0;
    // Overall DC offset from astats; per-channel figures are switched off so only one value is
    // printed.
    double dcOffset = 0.0;
    // Length of the decoded stream, taken from ffmpeg's progress stamp; stays 0.0 when no stamp is
    // found.
    double seconds = 0.0;
};

// Decodes one audio stream, picked by -map 0:a:N, through astats and then ebur128 into the null
// muxer, and reads every figure back from the log text; the patterns also accept -inf and nan, so
// silent or damaged audio still yields a number.
Figures measure(const QString &path, int track)
{
    const QString text = QString::fromUtf8(
        runTool(ffmpeg, {u"-hide_banner"_qs, u"-i"_qs, path, u"-map"_qs, u"0:a:"_qs + QString::number(track),
                         u"-af"_qs, u"astats=measure_perchannel=none:measure_overall=DC_offset,ebur128=peak=true"_qs,
                         u"-f"_qs, u"null"_qs, u"-"_qs}));
    Figures f;
    f.integrated = lastNumber(text, u"^\\s*I:\\s+(-?[0-9.]+|-inf) LUFS"_qs);
    f.truePeak = lastNumber(text, u"^\\s*Peak:\\s+(-?[0-9.]+|-inf) dBFS"_qs);
    f.dcOffset = lastNumber(text, u"DC offset: (-?[0-9.]+|-?nan|-?inf)"_qs);
    QString time;
    // ffmpeg prints time= more than once while it works, so the loop keeps the last match, the
    // position reached at the end of the stream.
    for (auto it = QRegularExpression(u"time=([0-9:.]+)"_qs).globalMatch(text); it.hasNext();)
        time = it.next().captured(1);
    // The stamp is HH:MM:SS.ss, e.g. "00:00:04.00" gives 0 * 3600 + 0 * 60 + 4.00 = 4.0 s; any
    // other shape leaves seconds at 0.
    const QStringList parts = time.split(u':');
    if (parts.size() == 3)
        f.seconds = parts[0].toDouble() * 3600 + parts[1].toDouble() * 60 + parts[2].toDouble();
    return f;
}

// Counts the audio streams ffprobe lists in its JSON; output that does not parse gives an empty
// object and so a count of 0.
int audioStreams(const QString &path)
{
    const QByteArray json = runTool(ffprobe, {u"-v"_qs, u"error"_qs, u"-show_streams"_qs, u"-select_streams"_qs,
                                              u"a"_qs, u"-of"_qs, u"json"_qs, path});
    return int(QJsonDocument::fromJson(json).object().value(u"streams"_qs).toArray().size());
}

} // namespace

// Runs whole files through ProcessService and real ffmpeg, then checks each written file with
// measure rather than trusting the figures the engine reports.
class TestAwkwardAudio : public QObject
{
    Q_OBJECT

    Test::GeneratedInputs m_inputs;

    // Names given to generate resolve to paths inside the directory m_inputs owns.
    QString input(const QString &name) const { return m_inputs.path(name); }

    void generate(const QString &name, const QStringList &arguments) { m_inputs.generate(name, arguments); }

    // Builds lavfi aevalsrc input arguments at 48 kHz; the expression is single-quoted so its
    // commas, as in if(between(t,...)), are not read as filter separators; -ac sets the channel
    // count of the result.
    static QStringList tone(const QString &expression, double seconds, int channels = 1)
    {
        return {u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                u"aevalsrc='%1':s=48000:d=%2"_qs.arg(expression).arg(seconds), u"-ac"_qs, QString::number(channels)};
    }

private slots:
    // Every input is generated here, once, before any test function runs, so the later tests read
    // files that already exist.
    void initTestCase()
    {
        if (!QFileInfo(ffmpeg).isExecutable() || !QFileInfo(ffprobe).isExecutable())
            QSKIP("ffmpeg and ffprobe are needed");
        QVERIFY(m_inputs.isValid());
        const QString sine = u"0.2*sin(2*PI*523*t)"_qs;
        // A short burst of damaged samples a second in.
        for (const auto &[name, value] : {std::pair{u"nan"_qs, u"0/0"_qs}, std::pair{u"inf"_qs, u"1/0"_qs},
                                          std::pair{u"minusinf"_qs, u"-1/0"_qs}}) {
            // The damaged value lasts from 1.2 to 1.2004 s, 0.4 ms or about 19 samples at 48 kHz;
            // pcm_f32le is needed because integer PCM cannot hold NaN or infinity.
            generate(name + u".wav"_qs,
                     tone(u"if(between(t,1.2,1.2004),%1,%2)"_qs.arg(value, sine), 4, 2)
                         + QStringList{u"-c:a"_qs, u"pcm_f32le"_qs});
        }
        // Control case: the same sine stored as float with no damaged samples, so no non-finite
        // count is expected.
        generate(u"float.wav"_qs, tone(sine, 4, 2) + QStringList{u"-c:a"_qs, u"pcm_f32le"_qs});

        // Video with two audio tracks, one of them digital silence.
        const QStringList video{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=size=64x48:rate=10:duration=4"_qs};
        // The three files differ only in the order of the audible and silent sources, which the
        // maps turn into first and second audio track.
        const QStringList audible{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=frequency=440:duration=4:sample_rate=48000"_qs};
        const QStringList silent{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"anullsrc=r=48000:cl=stereo:d=4"_qs};
        // -t 4 keeps every track at the same 4 s length.
        const QStringList codecs{u"-c:v"_qs, u"mpeg4"_qs, u"-c:a"_qs, u"aac"_qs, u"-t"_qs, u"4"_qs};
        const QStringList maps{u"-map"_qs, u"0:v"_qs, u"-map"_qs, u"1:a"_qs, u"-map"_qs, u"2:a"_qs};
        generate(u"commentary_silent.mkv"_qs, video + audible + silent + maps + codecs);
        generate(u"main_silent.mkv"_qs, video + silent + audible + maps + codecs);
        generate(u"all_silent.mkv"_qs, video + silent + silent + maps + codecs);

        // Broadcast audio that goes from stereo to 5.1, the two parts at
        // different loudness, joined without re-encoding.
        generate(u"part_stereo.ts"_qs, tone(u"0.1*sin(2*PI*700*t)"_qs, 4, 2)
                                           + QStringList{u"-c:a"_qs, u"ac3"_qs, u"-f"_qs, u"mpegts"_qs});
        // The 5.1 part copies one mono channel to five outputs, with no LFE, at three times the
        // stereo part's amplitude, about 9.5 dB louder, so a measure of only one part would miss
        // the whole-file figure.
        generate(u"part_51.ts"_qs, tone(u"0.3*sin(2*PI*700*t)"_qs, 4)
                                       + QStringList{u"-af"_qs, u"pan=5.1|FL=c0|FR=c0|FC=c0|BL=c0|BR=c0"_qs,
                                                     u"-c:a"_qs, u"ac3"_qs, u"-f"_qs, u"mpegts"_qs});
        // List for the concat demuxer; -safe 0 lets it open the paths it names.
        QFile list(input(u"parts.txt"_qs));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write("file 'part_stereo.ts'\nfile 'part_51.ts'\n");
        list.close();
        // Stream copy keeps the AC-3 frames as they are, so the channel layout switches partway
        // through the file.
        generate(u"layout_change.ts"_qs, {u"-f"_qs, u"concat"_qs, u"-safe"_qs, u"0"_qs, u"-i"_qs,
                                          input(u"parts.txt"_qs), u"-c"_qs, u"copy"_qs});
        // The same audio decoded and joined as one layout: what the file
        // sounds like, for the reference figures.
        generate(u"layout_reference.wav"_qs,
                 {u"-i"_qs, input(u"part_stereo.ts"_qs), u"-i"_qs, input(u"part_51.ts"_qs), u"-filter_complex"_qs,
                  u"[0:a]aformat=channel_layouts=5.1(side)[a];[1:a]aformat=channel_layouts=5.1(side)[b];"
                  "[a][b]concat=n=2:v=0:a=1"_qs});

        // Half its loudness above 20 kHz, which the MP3 encoder drops: the
        // first write ends far below the target and needs a correction.
        generate(u"treble.wav"_qs, tone(u"0.1*sin(2*PI*1000*t)+0.15*sin(2*PI*20500*t)"_qs, 5, 2));
    }

    // damaged says whether the engine must report non-finite samples.
    void nonFiniteSamplesWrittenAsSilence_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<bool>("damaged");
        QTest::addRow("NaN, WAV") << u"nan.wav"_qs << ExportFormat::wav24_48 << true;
        QTest::addRow("+Inf, keep") << u"inf.wav"_qs << ExportFormat::keepOriginal << true;
        QTest::addRow("-Inf, MP3") << u"minusinf.wav"_qs << ExportFormat::mp3_192 << true;
        QTest::addRow("clean float") << u"float.wav"_qs << ExportFormat::keepOriginal << false;
    }
    // Besides the count, the written file must hold no DC offset, reach -16 LUFS within 0.5 LU,
    // keep its true peak at or below -0.9 dBFS and keep its 4 s length.
    void nonFiniteSamplesWrittenAsSilence()
    {
        QFETCH(QString, file);
        QFETCH(ExportFormat, format);
        QFETCH(bool, damaged);
        QTemporaryDir out;
        ProcessService service;
        const auto result = processFile(service, pathOf(input(file)),
                                            {.scene = SceneKind::custom, .custom = CustomOptions(false, -16.0),
                                             .exportFormat = format},
                                            48000, pathOf(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        QCOMPARE(result.value().loudness.nonFiniteSamples > 0, damaged);
        const Figures written = measure(result.value().output.display(), 0);
        QVERIFY2(qAbs(written.dcOffset) < 0.001, qPrintable(QString::number(written.dcOffset)));
        QVERIFY2(qAbs(written.integrated + 16.0) <= 0.5, qPrintable(QString::number(written.integrated)));
        QVERIFY2(written.truePeak <= -0.9, qPrintable(QString::number(written.truePeak)));
        QVERIFY(qAbs(written.seconds - 4.0) <= 0.1);
        QVERIFY(result.value().loudness.reachedTarget());
        // The note shown for silenced samples must have text in the translations.
        QVERIFY(!L10n::t(u"Note_NonFiniteSilenced"_qs).isEmpty());
    }

    // audibleTrack indexes the output's tracks; keepOriginal keeps both tracks, the other formats
    // keep one.
    void silentTracksKept_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<int>("audibleTrack"); // in the output; -1: the file fails
        const auto keep = ExportFormat::keepOriginal;
        QTest::addRow("silent commentary") << u"commentary_silent.mkv"_qs << keep << 0;
        QTest::addRow("silent first track") << u"main_silent.mkv"_qs << keep << 1;
        QTest::addRow("silent first track, to one-track WAV") << u"main_silent.mkv"_qs << ExportFormat::wav24_48 << 0;
        QTest::addRow("nothing audible") << u"all_silent.mkv"_qs << keep << -1;
        QTest::addRow("nothing audible, to MP3") << u"all_silent.mkv"_qs << ExportFormat::mp3_192 << -1;
    }
    // Uses the speech scene, whose figure the checks below expect as -14 LUFS on the audible
    // track.
    void silentTracksKept()
    {
        QFETCH(QString, file);
        QFETCH(ExportFormat, format);
        QFETCH(int, audibleTrack);
        QTemporaryDir out;
        ProcessService service;
        const auto result = processFile(service, pathOf(input(file)),
                                            {.scene = SceneKind::speech, .exportFormat = format}, 48000,
                                            pathOf(out.path()));
        if (audibleTrack < 0) {
            QVERIFY(!result);
            QCOMPARE(result.error().message, L10n::t(u"Error_NoAudibleAudio"_qs));
            // Hidden files are listed too, so no partial or temporary output may remain after the
            // failure.
            QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
            return;
        }
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const QString output = result.value().output.display();
        const int tracks = format == ExportFormat::keepOriginal ? 2 : 1;
        QCOMPARE(audioStreams(output), tracks);
        QCOMPARE(result.value().tracks.size(), tracks);
        QVERIFY(!result.value().tracks.at(audibleTrack).silentKept);
        QVERIFY(result.value().allReachedTarget());
        QCOMPARE(result.value().loudness.outputLufs, result.value().tracks.at(audibleTrack).outputLufs);
        const Figures audible = measure(output, audibleTrack);
        QVERIFY2(qAbs(audible.integrated + 14.0) <= 0.5, qPrintable(QString::number(audible.integrated)));
        if (tracks == 1)
            return;
        // With exactly two tracks, the silent one is the index not taken by the audible one.
        const int silentTrack = 1 - audibleTrack;
        QVERIFY(result.value().tracks.at(silentTrack).silentKept);
        const Figures quiet = measure(output, silentTrack);
        // The silent track stays silent, at or below -70 LUFS, and as long as the audible one.
        QVERIFY2(quiet.integrated <= -70.0, qPrintable(QString::number(quiet.integrated)));
        QVERIFY(qAbs(quiet.seconds - audible.seconds) <= 0.1);
    }

    void layoutChangeMidStream_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addRow("keep") << ExportFormat::keepOriginal;
        QTest::addRow("WAV") << ExportFormat::wav24_48;
    }
    // The joined file is first checked to decode to the reference length, so the input really
    // holds both parts before the engine sees it.
    void layoutChangeMidStream()
    {
        QFETCH(ExportFormat, format);
        QTemporaryDir out;
        ProcessService service;
        const Figures reference = measure(input(u"layout_reference.wav"_qs), 0);
        const Figures joined = measure(input(u"layout_change.ts"_qs), 0);
        QVERIFY(qAbs(joined.seconds - reference.seconds) <= 0.2);
        const auto result = processFile(service, pathOf(input(u"layout_change.ts"_qs)),
                                            {.scene = SceneKind::custom, .custom = CustomOptions(false, -20.0),
                                             .exportFormat = format},
                                            48000, pathOf(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        // Measured as the whole file, not as its last part nor as silence.
        QVERIFY2(qAbs(result.value().loudness.inputLufs - reference.integrated) <= 0.5,
                 qPrintable(u"%1 for %2"_qs.arg(result.value().loudness.inputLufs).arg(reference.integrated)));
        const Figures written = measure(result.value().output.display(), 0);
        QVERIFY2(qAbs(written.integrated + 20.0) <= 0.5, qPrintable(QString::number(written.integrated)));
        QVERIFY2(qAbs(written.seconds - reference.seconds) <= 0.2,
                 qPrintable(u"%1 s for %2 s"_qs.arg(written.seconds).arg(reference.seconds)));
        QVERIFY(result.value().loudness.reachedTarget());
    }

    // The MP3 encoder drops the 20.5 kHz tone, so the first write lands below the target and a
    // second, corrected write is needed; a 180k tmpfs holds the first but not the second.
    void correctionThatCannotBeWritten()
    {
        // Room for the first write (about 120 KB of MP3) but not a second.
        QTemporaryDir root;
        const QString disk = QDir(root.path()).filePath(u"disk"_qs);
        QVERIFY(QDir().mkpath(disk));
        TinyDisk tiny(disk, u"180k"_qs);
        // Mounting the tmpfs needs root, so without it the test is skipped instead of failing.
        if (!tiny.mounted())
            QSKIP("mounting a tmpfs needs root");
        ProcessService service;
        const auto result = processFile(service, pathOf(input(u"treble.wav"_qs)),
                                            {.scene = SceneKind::custom, .custom = CustomOptions(false, -20.0),
                                             .exportFormat = ExportFormat::mp3_192},
                                            48000, pathOf(disk));
        QVERIFY2(!result, "a file that missed its target was published");
        const EngineError &error = result.error();
        QCOMPARE(error.kind, EngineError::Kind::correctionNotWritten);
        QVERIFY2(error.message.startsWith(L10n::t(u"Error_CorrectionNotWritten"_qs)), qPrintable(error.message));
        // The error carries the figures the first write reached, which must miss the target.
        QVERIFY(error.reached);
        QVERIFY(!error.reached->reachedTarget());
        // Which of the two phrases the message holds follows from whether the reached loudness
        // lies below or above -20 LUFS.
        const bool below = error.reached->outputLufs < -20.0;
        QCOMPARE(error.message.contains(L10n::t(u"Error_CorrectionBelow"_qs)), below);
        QCOMPARE(error.message.contains(L10n::t(u"Error_CorrectionAbove"_qs)), !below);
        // Nothing may be left on the small disk: a file that missed its target must not be
        // published.
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
};

// Runs without a GUI application object; the .moc include is needed because the Q_OBJECT class is
// defined in this .cpp file.
QTEST_GUILESS_MAIN(TestAwkwardAudio)
#include "tst_awkwardaudio.moc"
