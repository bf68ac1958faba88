// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Files through both passes with the real ffmpeg, on short inputs generated
// here; outputs are checked with ffprobe and an independent ebur128 pass.
#include "engine/base/resourcelocator.h"
#include "engine/base/runcontrol.h"
#include "engine/batch/processservice.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "engine/plan/filterchains.h"
#include "engine/plan/gainplan.h"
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

#include <cmath>

#include <unistd.h>

using namespace Norvane;
using namespace Norvane::Test;

namespace {

// Both tool paths come from the shared test helpers; initTestCase skips the whole test case when
// either path isn't an executable file, so nothing below runs without them.
const QString &ffmpeg = Norvane::Test::systemFfmpeg;
const QString &ffprobe = Norvane::Test::systemFfprobe;

using Norvane::Test::runTool;

// What probe reads back from ffprobe for one output. An empty codec and zero rate and channels
// mean no audio stream was read, so the comparisons in the tests then fail on those fields.
struct StreamInfo
{
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    bool hasVideo = false;
};

// Runs ffprobe with JSON stream output and walks every stream it lists. If the tool fails, the
// default StreamInfo comes back unchanged. With several audio streams, each one overwrites the
// fields, so the last one listed is reported; hasVideo only turns on.
StreamInfo probe(const QString &path)
{
    bool ok = false;
    const QByteArray json = runTool(ffprobe, {u"-v"_qs, u"error"_qs, u"-show_streams"_qs, u"-of"_qs, u"json"_qs, path}, &ok);
    StreamInfo info;
    if (!ok)
        return info;
    for (const QJsonValue stream : QJsonDocument::fromJson(json).object().value(u"streams"_qs).toArray()) {
        const QJsonObject s = stream.toObject();
        if (s.value(u"codec_type"_qs).toString() == u"video")
            info.hasVideo = true;
        if (s.value(u"codec_type"_qs).toString() == u"audio") {
            info.codec = s.value(u"codec_name"_qs).toString();
            // ffprobe writes sample_rate as a JSON string but channels as a number, hence
            // toString().toInt() here and plain toInt() below.
            info.sampleRate = s.value(u"sample_rate"_qs).toString().toInt();
            info.channels = s.value(u"channels"_qs).toInt();
        }
    }
    return info;
}

// ffmpeg's own meter on the whole file.
double integratedLoudness(const QString &path)
{
    return meterReading(path).integratedLufs;
}

// True peak in dBTP, taken from the same meter reading as the loudness above.
double truePeak(const QString &path)
{
    return meterReading(path).truePeakDbtp;
}

// What process() reports agrees with an independent measurement of the file.
void checkReported(const ProcessedFile &file, const QString &path, double target)
{
    const LoudnessResult &reported = file.loudness;
    // QCOMPARE on doubles is a fuzzy comparison; the target passes through from the job settings,
    // so it should match.
    QCOMPARE(reported.targetLufs, target);
    const double independent = integratedLoudness(path);
    QVERIFY2(qAbs(reported.outputLufs - independent) <= 0.3,
             qPrintable(QStringLiteral("reported %1, measured %2").arg(reported.outputLufs).arg(independent)));
    QVERIFY(qAbs(reported.outputTruePeak - truePeak(path)) <= 0.3);
    QCOMPARE(reported.reachedTarget(),
             qAbs(reported.outputLufs - target) <= 0.5 && reported.outputTruePeak <= LoudnessGoals::truePeakCeiling);
}

} // namespace

// Inputs are generated once in initTestCase and shared by every test function. Each test builds
// its own ProcessService and its own temporary output directory, so outputs from one row never
// meet another's.
class TestPipeline : public QObject
{
    Q_OBJECT

    Test::GeneratedInputs m_inputs;
    QTemporaryDir m_out;

    // Maps a name to its path in the shared input directory; it is also used for names that were
    // never generated, such as missing.wav, and for noext, which a test copies in itself.
    QString input(const QString &name) const { return m_inputs.path(name); }

    void generate(const QString &name, const QStringList &arguments) { m_inputs.generate(name, arguments); }

private slots:
    // Builds every input with ffmpeg's lavfi sources. The test functions rely on these exact
    // names; their levels, lengths and peaks are what the loudness expectations below are measured
    // against.
    void initTestCase()
    {
        if (!QFileInfo(ffmpeg).isExecutable() || !QFileInfo(ffprobe).isExecutable())
            QSKIP("ffmpeg and ffprobe are needed");
        QVERIFY(m_inputs.isValid() && m_out.isValid());
        // A 3 s, 700 Hz mono sine at 44.1 kHz, the base of several inputs; the "-ac 2" variants
        // duplicate it into stereo.
        const QStringList sine{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=frequency=700:duration=3:sample_rate=44100"_qs};
        generate(u"mono.wav"_qs, sine + QStringList{u"-af"_qs, u"volume=-12dB"_qs});
        generate(u"stereo.aiff"_qs, sine + QStringList{u"-ac"_qs, u"2"_qs, u"-af"_qs, u"volume=-20dB"_qs});
        // The only 48 kHz lossless input, so the flac row checks that a 48 kHz rate is kept.
        generate(u"stereo.flac"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=frequency=500:duration=3:sample_rate=48000"_qs,
                                     u"-ac"_qs, u"2"_qs, u"-af"_qs, u"volume=-6dB"_qs});
        // Lossy sources for the rows that keep the original format and so must come out in the
        // same codec.
        generate(u"stereo.mp3"_qs, sine + QStringList{u"-ac"_qs, u"2"_qs, u"-c:a"_qs, u"libmp3lame"_qs});
        generate(u"stereo.m4a"_qs, sine + QStringList{u"-ac"_qs, u"2"_qs, u"-c:a"_qs, u"aac"_qs});
        // 5.1 with the signal in the centre channel only, as speech usually is.
        generate(u"centre51.wav"_qs, sine + QStringList{u"-af"_qs, u"pan=5.1|FC=c0,volume=-10dB"_qs});
        // 2 s long; used both by the short-clip rows and by the full-disk test.
        generate(u"tone2s.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=frequency=440:duration=2:sample_rate=48000"_qs,
                                    u"-af"_qs, u"volume=-9dB"_qs});
        // Quiet noise with one click: the ceiling holds the gain.
        generate(u"peaky2s.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"anoisesrc=c=pink:r=48000:a=0.05:d=2:seed=9"_qs,
                                     u"-af"_qs, u"aeval='val(0)+if(between(t,1.0,1.0005),0.3,0)'"_qs});
        // Speech-like bursts with sharp attacks, 22 dB from peak to loudness:
        // at -14 LUFS a limiter alone would take off 9 dB.
        generate(u"syllables.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                       u"aevalsrc='(0.03+0.6*exp(-60*mod(t,0.3)))*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*3*t))':s=48000:d=6"_qs,
                                       u"-ac"_qs, u"2"_qs});
        // Half of its loudness above 20 kHz, which the MP3 encoder drops.
        generate(u"treble.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                    u"aevalsrc='0.1*sin(2*PI*1000*t)+0.15*sin(2*PI*20500*t)':s=48000:d=5"_qs,
                                    u"-ac"_qs, u"2"_qs});
        // Four seconds of digital silence, which outOfRangeInputs expects to be refused.
        generate(u"silent.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"anullsrc=r=48000:cl=stereo"_qs, u"-t"_qs, u"4"_qs});
        // A full-scale square wave: above 0 LUFS, beyond loudnorm's range.
        generate(u"square.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                    u"aevalsrc='if(lt(mod(t*2000,1),0.5),1,-1)':s=48000:d=4"_qs, u"-ac"_qs, u"2"_qs});
        // Audio that starts half a second after the video.
        generate(u"late.mp4"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=size=64x48:rate=10:duration=6"_qs,
                                  u"-itsoffset"_qs, u"0.5"_qs, u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                  u"sine=frequency=600:duration=5:sample_rate=48000"_qs, u"-map"_qs, u"0:v"_qs,
                                  u"-map"_qs, u"1:a"_qs, u"-c:v"_qs, u"mpeg4"_qs, u"-c:a"_qs, u"aac"_qs});
        // Video plus stereo AAC; -shortest ends the file when the first stream ends, so both
        // streams stop together.
        generate(u"clip.mp4"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=size=64x48:rate=10:duration=3"_qs,
                                  u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=frequency=600:duration=3:sample_rate=48000"_qs,
                                  u"-ac"_qs, u"2"_qs, u"-c:v"_qs, u"mpeg4"_qs, u"-c:a"_qs, u"aac"_qs, u"-shortest"_qs});
    }

    // Each row gives an input, a scene, reverb settings, optional custom options, an export format
    // and a known input rate, where 0 means none. It then gives the expected output name, codec,
    // rate, channel count and loudness target. In these rows the speech scene always expects one
    // channel, even from stereo or 5.1, while the classical and custom rows keep two.
    void processes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<SceneKind>("scene");
        QTest::addColumn<bool>("reverb");
        QTest::addColumn<ReverbRoomType>("room");
        QTest::addColumn<std::optional<CustomOptions>>("custom");
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<qint64>("inputRate");
        QTest::addColumn<QString>("outputName");
        QTest::addColumn<QString>("codec");
        // The chains hand on the input's rate (the limiter goes back to it).
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("target"); // NaN: not checked
        // `none` leaves the custom options unset. The custom mp4 row below has none and still
        // expects Custom_-20 and -20 LUFS.
        const auto none = std::optional<CustomOptions>();
        const auto small = ReverbRoomType::small;
        // Keeping the format of a WAV gives 24-bit little-endian PCM at the input's 44.1 kHz, with
        // the scene added in brackets to the name.
        QTest::addRow("mono wav, speech, keep")
            << u"mono.wav"_qs << SceneKind::speech << false << small << none << ExportFormat::keepOriginal
            << qint64(44100) << u"mono_[Speech].wav"_qs << u"pcm_s24le"_qs << 44100 << 1 << -14.0;
        // AIFF is kept as big-endian 24-bit PCM.
        QTest::addRow("aiff, classical, keep")
            << u"stereo.aiff"_qs << SceneKind::classical << false << small << none << ExportFormat::keepOriginal
            << qint64(44100) << u"stereo_[Classical].aiff"_qs << u"pcm_s24be"_qs << 44100 << 2 << -20.0;
        // The custom target appears in the output name, here as Custom_-23.
        QTest::addRow("flac, custom compressed -23, keep")
            << u"stereo.flac"_qs << SceneKind::custom << false << small << std::optional(CustomOptions(true, -23.0))
            << ExportFormat::keepOriginal << qint64(48000) << u"stereo_[Custom_-23].flac"_qs << u"flac"_qs << 48000
            << 2 << -23.0;
        // Speech to MP3 gives mono MP3 at the source rate.
        QTest::addRow("mp3, speech, mp3_192")
            << u"stereo.mp3"_qs << SceneKind::speech << false << small << none << ExportFormat::mp3_192
            << qint64(44100) << u"stereo_[Speech].mp3"_qs << u"mp3"_qs << 44100 << 1 << -14.0;
        QTest::addRow("mp3, custom -16, keep")
            << u"stereo.mp3"_qs << SceneKind::custom << false << small << std::optional(CustomOptions(false, -16.0))
            << ExportFormat::keepOriginal << qint64(44100) << u"stereo_[Custom_-16].mp3"_qs << u"mp3"_qs << 44100
            << 2 << -16.0;
        // wav24_48 resamples the 44.1 kHz source to 48 kHz, whatever the input rate.
        QTest::addRow("m4a, classical large reverb, wav24_48")
            << u"stereo.m4a"_qs << SceneKind::classical << true << ReverbRoomType::large << none
            << ExportFormat::wav24_48 << qint64(44100) << u"stereo_[Classical].wav"_qs << u"pcm_s24le"_qs << 48000
            << 2 << -20.0;
        QTest::addRow("m4a, classical small reverb, keep")
            << u"stereo.m4a"_qs << SceneKind::classical << true << small << none << ExportFormat::keepOriginal
            << qint64(44100) << u"stereo_[Classical].m4a"_qs << u"aac"_qs << 44100 << 2 << -20.0;
        // The 5.1 input with only the centre channel carrying signal comes out mono under the
        // speech scene.
        QTest::addRow("5.1 centre, speech, wav24_48")
            << u"centre51.wav"_qs << SceneKind::speech << false << small << none << ExportFormat::wav24_48
            << qint64(44100) << u"centre51_[Speech].wav"_qs << u"pcm_s24le"_qs << 48000 << 1 << -14.0;
        QTest::addRow("mp4, custom -20, mp3_192")
            << u"clip.mp4"_qs << SceneKind::custom << false << small << none << ExportFormat::mp3_192
            << qint64(48000) << u"clip_[Custom_-20].mp3"_qs << u"mp3"_qs << 48000 << 2 << -20.0;
        // With no known input rate, the output rate still follows the format: 48 kHz.
        QTest::addRow("mp4, speech, wav24_48, no rate known")
            << u"clip.mp4"_qs << SceneKind::speech << false << small << none << ExportFormat::wav24_48
            << qint64(0) << u"clip_[Speech].wav"_qs << u"pcm_s24le"_qs << 48000 << 1 << -14.0;
    }
    // Runs one file end to end. It checks the returned path and that the output directory holds
    // exactly that one file, with no temporary or partial files. It then checks the probed stream
    // properties, that no video is present, that the loudness is within 0.5 LU of the target, and
    // the reported figures.
    void processes()
    {
        QFETCH(QString, file);
        QFETCH(SceneKind, scene);
        QFETCH(bool, reverb);
        QFETCH(ReverbRoomType, room);
        QFETCH(std::optional<CustomOptions>, custom);
        QFETCH(ExportFormat, format);
        QFETCH(qint64, inputRate);
        QFETCH(QString, outputName);
        QFETCH(QString, codec);
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(double, target);

        QTemporaryDir out;
        ProcessService service; // the real ffmpeg and the build's impulse responses
        JobSettings settings{.scene = scene,
                             .classicalAddSpace = reverb,
                             .classicalRoomType = room,
                             .classicalReverbAmount = ReverbAmount::large,
                             .exportFormat = format};
        if (custom)
            settings.custom = *custom;
        // A zero rate from the data becomes nullopt, so the last row takes the path where the
        // input rate is unknown.
        const auto result = processFile(service, pathOf(input(file)), settings,
                                            inputRate ? std::optional(inputRate) : std::nullopt,
                                            pathOf(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const QString output = result.value().output.display();
        QCOMPARE(output, QDir(out.path()).filePath(outputName));
        // Hidden files are listed too, so a leftover hidden working file would also fail the
        // comparison.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{outputName});
        const StreamInfo info = probe(output);
        QCOMPARE(info.codec, codec);
        QCOMPARE(info.sampleRate, rate);
        QCOMPARE(info.channels, channels);
        // Every row writes WAV or MP3 or keeps an audio-only input, so even the mp4 rows must drop
        // the video.
        QVERIFY(!info.hasVideo);
        // Every target here is within reach of a gain under the ceiling.
        const double loudness = integratedLoudness(output);
        QVERIFY2(qAbs(loudness - target) <= 0.5, qPrintable(QString::number(loudness)));
        checkReported(result.value(), output, target);
    }

    // Keeping the original format of an mp4 must carry the video over. The test compares a digest
    // of the video packets, with their times kept, before and after processing, while the audio
    // comes out as AAC again.
    void keepOriginalVideoIsCopied()
    {
        QTemporaryDir out;
        ProcessService service;
        const auto result = processFile(service, pathOf(input(u"clip.mp4"_qs)),
                                            {.scene = SceneKind::speech, .exportFormat = ExportFormat::keepOriginal},
                                            48000, pathOf(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        QVERIFY(result.value().output.display().endsWith(u"clip_[Speech].mp4"_qs));
        const StreamInfo info = probe(result.value().output.display());
        QVERIFY(info.hasVideo);
        QCOMPARE(info.codec, u"aac"_qs);
        const QByteArray before = videoDigest(input(u"clip.mp4"_qs), Test::PacketTimes::kept);
        // Requires a digest with some content, so two empty digests cannot pass as equal.
        QVERIFY(before.count('\n') >= 25);
        QCOMPARE(videoDigest(result.value().output.display(), Test::PacketTimes::kept), before);
    }

    // One row keeps the mp4 with its video; the other writes audio-only WAV.
    void lateAudioIsNotTakenForTruncated_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addRow("video kept") << ExportFormat::keepOriginal;
        QTest::addRow("WAV") << ExportFormat::wav24_48;
    }
    // In late.mp4 the audio begins 0.5 s after the video (set by -itsoffset). The job must succeed
    // and report figures that match the file, and it must reach -14.
    void lateAudioIsNotTakenForTruncated()
    {
        QFETCH(ExportFormat, format);
        QTemporaryDir out;
        ProcessService service;
        const auto result = processFile(service, pathOf(input(u"late.mp4"_qs)),
                                            {.scene = SceneKind::speech, .exportFormat = format}, 48000,
                                            pathOf(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        checkReported(result.value(), result.value().output.display(), -14.0);
        QVERIFY(result.value().loudness.reachedTarget());
    }

    // Copies the build's small-room impulse response into a folder whose name holds a quote,
    // brackets, a colon, a comma, a semicolon and a backslash. These characters all carry meaning
    // in ffmpeg filter-graph syntax. A classical job with reverb must then still run and land near
    // -20 LUFS.
    void impulseResponseInAnAwkwardFolder()
    {
        const QString builtIr = resourceFilePath(applicationResourceDir(), u"concert_hall_small"_qs, u"wav"_qs);
        QVERIFY2(!builtIr.isEmpty(), "the build's impulse responses are missing");
        QTemporaryDir root;
        const QString awkward = QDir(root.path()).filePath(u"it's a [hall]: big, wide; \\odd"_qs);
        QVERIFY(QDir().mkpath(awkward));
        QVERIFY(QFile::copy(builtIr, QDir(awkward).filePath(u"concert_hall_small.wav"_qs)));
        // The runner gets the awkward folder as its first argument, and the service below uses
        // this runner in place of the one it builds by default.
        auto runner = std::make_shared<FFmpegRunner>(awkward, FFmpegRunner::Lookup::fromEnvironment());
        ProcessService service(runner);
        // Confirms up front that the chain for this room and rate contains afir, so the later
        // success shows that the impulse response path made it into a chain that ran.
        QVERIFY(service.filterChains()
                    .buildClassicalFilterChain(true, ReverbRoomType::small, ReverbAmount::medium, 44100)
                    .contains(u"afir"_qs));
        QTemporaryDir out;
        const auto result = processFile(service, pathOf(input(u"mono.wav"_qs)),
                                            {.scene = SceneKind::classical, .exportFormat = ExportFormat::wav24_48},
                                            44100, pathOf(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        // -20 is the target the classical rows in processes expect.
        QVERIFY(qAbs(integratedLoudness(result.value().output.display()) + 20.0) <= 0.5);
    }

    // The copy puts mono.wav's content under a name with no extension in the shared input
    // directory.
    void refusedEncodingLeavesNoFile()
    {
        // Keeping the format of a name without an extension: no container
        // to write, refused before any pass.
        QFile::copy(input(u"mono.wav"_qs), input(u"noext"_qs));
        QTemporaryDir out;
        ProcessService service;
        const auto result = processFile(service, pathOf(input(u"noext"_qs)),
                                            {.scene = SceneKind::speech, .exportFormat = ExportFormat::keepOriginal},
                                            44100, pathOf(out.path()));
        // The job must fail with the noEncoder kind and leave the output directory empty.
        QVERIFY(!result);
        QCOMPARE(result.error().kind, EngineError::Kind::noEncoder);
        // Only the text of the translation before its first '(' is compared, so whatever follows
        // that point in the message does not affect the check.
        QVERIFY2(result.error().message.startsWith(L10n::t(u"Error_NoEncoder"_qs).section(u'(', 0, 0)),
                 qPrintable(result.error().message));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // The two tone rows can reach their targets. In peaky2s the single click sets the true peak,
    // so the gain stops short of -14 and `reachable` is false.
    void shortClipsGetAPlainGain_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<SceneKind>("scene");
        QTest::addColumn<double>("target");
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<bool>("reachable");
        QTest::addRow("2 s tone, speech") << u"tone2s.wav"_qs << SceneKind::speech << -14.0 << ExportFormat::keepOriginal
                                          << true;
        QTest::addRow("2 s tone, custom -23, MP3") << u"tone2s.wav"_qs << SceneKind::custom << -23.0
                                                   << ExportFormat::mp3_192 << true;
        QTest::addRow("2 s clip the ceiling holds, custom -14")
            << u"peaky2s.wav"_qs << SceneKind::custom << -14.0 << ExportFormat::wav24_48 << false;
    }
    void shortClipsGetAPlainGain()
    {
        QFETCH(QString, file);
        QFETCH(SceneKind, scene);
        QFETCH(double, target);
        QFETCH(ExportFormat, format);
        QFETCH(bool, reachable);
        QTemporaryDir out;
        ProcessService service;
        // The custom options are always set here, with the row's target; the speech row also
        // expects -14.
        JobSettings settings{.scene = scene, .custom = CustomOptions(false, target), .exportFormat = format};
        const auto result =
            processFile(service, pathOf(input(file)), settings, 48000, pathOf(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const QString output = result.value().output.display();
        checkReported(result.value(), output, target);
        // What a gain up to the limiter's ceiling and the light limiting the
        // scene allows bring (the custom scene has no filters before it, so
        // the input's own figures tell).
        const double allowed = reachable
            ? target
            : qMin(target, integratedLoudness(input(file)) + LoudnessGoals::truePeakCeiling - GainPlan::limiterMargin
                       + GainPlan::transparentLimitingDb - truePeak(input(file)));
        QVERIFY2(qAbs(integratedLoudness(output) - allowed) <= 0.5,
                 qPrintable(QStringLiteral("%1 for %2").arg(integratedLoudness(output)).arg(allowed)));
        // reachedTarget and belowTarget must be exact opposites for these rows.
        QCOMPARE(result.value().loudness.reachedTarget(), reachable);
        QCOMPARE(result.value().loudness.belowTarget(), !reachable);
        // A fixed bound of -0.9 dBTP, checked against the output's own true peak for every row.
        QVERIFY(truePeak(output) <= -0.9);
    }

    // Peaky speech goes through the leveller before the limiter: it lands
    // on the target under the ceiling, and the leveller takes a good part
    // of the peaks off before the limiter (the limiter alone would take
    // them from the input's true peak after the gain to its ceiling).
    void peakySpeechIsLevelled_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addRow("WAV") << ExportFormat::wav24_48;
        QTest::addRow("MP3") << ExportFormat::mp3_192;
        QTest::addRow("own format") << ExportFormat::keepOriginal;
    }
    // Uses the same speech job in three formats; keepOriginal writes WAV again, since the input is
    // WAV.
    void peakySpeechIsLevelled()
    {
        QFETCH(ExportFormat, format);
        QTemporaryDir out;
        ProcessService service;
        const auto result = processFile(service, pathOf(input(u"syllables.wav"_qs)),
                                        {.scene = SceneKind::speech, .exportFormat = format}, 48000,
                                        pathOf(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const QString output = result.value().output.display();
        checkReported(result.value(), output, -14.0);
        QVERIFY2(qAbs(integratedLoudness(output) + 14.0) <= 0.5, qPrintable(QString::number(integratedLoudness(output))));
        QVERIFY2(truePeak(output) <= LoudnessGoals::truePeakCeiling, qPrintable(QString::number(truePeak(output))));
        QVERIFY(result.value().loudness.reachedTarget());
        const LoudnessResult &loudness = result.value().loudness;
        // MP3 keeps a lossy margin under the ceiling; the other formats keep the limiter margin.
        const double ceiling = LoudnessGoals::truePeakCeiling
            - (format == ExportFormat::mp3_192 ? GainPlan::lossyMargin : GainPlan::limiterMargin);
        // The limiter works on what the scene's filters give out; alone it
        // would take the peaks down from where the gain to the loudness
        // reached (within the tolerance of -14) puts them.
        const double limiterAlone = loudness.chainTruePeak.value_or(loudness.inputTruePeak)
            + (integratedLoudness(output) - loudness.chainLufs.value_or(loudness.inputLufs)) - ceiling;
        // The case must be large enough for levelling to apply, and the limiter must then do at
        // least 0.75 dB less than it would alone.
        QVERIFY2(limiterAlone > GainPlan::levelFromReductionDb, qPrintable(QString::number(limiterAlone)));
        QVERIFY2(loudness.peakReductionDb <= limiterAlone - 0.75,
                 qPrintable(QStringLiteral("%1 of %2").arg(loudness.peakReductionDb).arg(limiterAlone)));
    }

    // The job must succeed and end near -20 LUFS after encoding, leaving only the final MP3 in the
    // directory with no intermediate files.
    void missCorrected()
    {
        // The gain brings the whole signal to -20 LUFS, the encoder then
        // drops the treble and the file ends far below; one more gain fixes it.
        QTemporaryDir out;
        ProcessService service;
        const auto result = processFile(service, pathOf(input(u"treble.wav"_qs)),
                                            {.scene = SceneKind::custom, .custom = CustomOptions(false, -20.0),
                                             .exportFormat = ExportFormat::mp3_192},
                                            48000, pathOf(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const QString output = result.value().output.display();
        QVERIFY2(qAbs(integratedLoudness(output) + 20.0) <= 0.5, qPrintable(QString::number(integratedLoudness(output))));
        checkReported(result.value(), output, -20.0);
        QVERIFY(result.value().loudness.reachedTarget());
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"treble_[Custom_-20].mp3"_qs});
    }

    // An empty key means the file must be processed; otherwise the error message must equal that
    // key's exact translation.
    void outOfRangeInputs_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("messageKey"); // empty: processed
        QTest::addRow("digital silence") << u"silent.wav"_qs << u"Error_NoAudibleAudio"_qs;
        QTest::addRow("clipped, above 0 LUFS") << u"square.wav"_qs << QString();
    }
    // Both inputs go through the custom scene at -14 to WAV. The silent file must fail and write
    // nothing. The square wave, which measures above 0 LUFS, must still process, reach -14 and
    // report a positive input loudness.
    void outOfRangeInputs()
    {
        QFETCH(QString, file);
        QFETCH(QString, messageKey);
        QTemporaryDir out;
        ProcessService service;
        const auto result = processFile(service, pathOf(input(file)),
                                            {.scene = SceneKind::custom, .custom = CustomOptions(false, -14.0),
                                             .exportFormat = ExportFormat::wav24_48},
                                            48000, pathOf(out.path()));
        if (!messageKey.isEmpty()) {
            QVERIFY(!result);
            QCOMPARE(result.error().message, L10n::t(messageKey));
            QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
            return;
        }
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        checkReported(result.value(), result.value().output.display(), -14.0);
        QVERIFY(result.value().loudness.reachedTarget());
        QVERIFY(result.value().loudness.inputLufs > 0.0);
    }

    // On the tmpfs without filler, the WAV is cut short while it is written. At one channel and 48
    // kHz in 24-bit, 2 s come to 288,000 bytes, which is more than 64 KiB. With the filler, the
    // disk is full before the job starts.
    void fullDiskPublishesNothing_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<bool>("fillFirst");
        QTest::addRow("WAV cut short") << ExportFormat::wav24_48 << false;
        QTest::addRow("MP3 on a full disk") << ExportFormat::mp3_192 << true;
        QTest::addRow("WAV on a full disk") << ExportFormat::wav24_48 << true;
    }
    void fullDiskPublishesNothing()
    {
        QFETCH(ExportFormat, format);
        QFETCH(bool, fillFirst);
        QTemporaryDir root;
        const QString disk = QDir(root.path()).filePath(u"disk"_qs);
        QVERIFY(QDir().mkpath(disk));
        // The 64k tmpfs is mounted at `disk`; without root it cannot be mounted, and the test
        // skips.
        TinyDisk tiny(disk, u"64k"_qs);
        if (!tiny.mounted())
            QSKIP("mounting a tmpfs needs root");
        QStringList before;
        if (fillFirst) {
            QFile filler(QDir(disk).filePath(u"filler"_qs));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            // The 128 KiB of filler is twice the disk's size; the filler file keeps whatever fit,
            // and it is expected to be the only entry afterwards.
            filler.write(QByteArray(128 * 1024, '\0'));
            filler.close();
            before << u"filler"_qs;
        }
        ProcessService service;
        const auto result = processFile(service, pathOf(input(u"tone2s.wav"_qs)),
                                            {.scene = SceneKind::speech, .exportFormat = format}, 48000,
                                            pathOf(disk));
        QVERIFY2(!result, "a file that did not fit was reported done");
        QVERIFY(!result.error().message.isEmpty());
        // A failed job must leave the directory exactly as it was: only the filler, or nothing at
        // all.
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), before);
    }

    // measureLufs must agree with the independent meter within 0.5 LU, and it returns nullopt
    // rather than a value for a file that does not exist.
    void measuresIntegratedLoudness()
    {
        ProcessService service;
        const auto lufs = measureLufs(service, pathOf(input(u"stereo.aiff"_qs)));
        QVERIFY(lufs);
        QVERIFY(qAbs(*lufs - integratedLoudness(input(u"stereo.aiff"_qs))) <= 0.5);
        QCOMPARE(measureLufs(service, pathOf(input(u"missing.wav"_qs))), std::nullopt);
    }

    // The intake's one pass keeps the short-term curve, a point every
    // 100 ms, and the figures of the same report.
    void intakeKeepsTheCurve()
    {
        ProcessService service;
        const QString path = input(u"stereo.aiff"_qs);
        // The measurement runs at background priority with a fresh RunControl. Both the outer
        // result and the value it holds must be set before they are dereferenced.
        const auto measured = service.measureIntake(pathOf(path), RunPriority::background, std::make_shared<RunControl>());
        QVERIFY(measured);
        QVERIFY(measured.value());
        const ProcessService::IntakeLoudness &intake = *measured.value();
        // This is exact equality, not a tolerance: the intake's integrated figure must equal the
        // one measureLufs reports for the same file.
        QCOMPARE(intake.integratedLufs, *measureLufs(service, pathOf(path)));
        QVERIFY(qAbs(intake.integratedLufs - integratedLoudness(path)) <= 0.5);
        QVERIFY(std::isfinite(intake.loudnessRange));
        QCOMPARE(intake.shortTerm.interval, 0.1);
        // The curve must cover the 3 s input to within 0.2 s.
        QVERIFY2(qAbs(intake.shortTerm.seconds() - 3.0) <= 0.2, qPrintable(QString::number(intake.shortTerm.seconds())));
        // Once the 3 s window is full, the steady tone reads at its integrated
        // loudness.
        QVERIFY(qAbs(intake.shortTerm.shortTerm.last() - intake.integratedLufs) <= 0.5);
    }
};

// Runs the tests without a GUI application object; the moc include is needed because the Q_OBJECT
// class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestPipeline)
#include "tst_pipeline.moc"
