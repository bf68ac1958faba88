// Files through both passes with the real ffmpeg, on short inputs generated
// here; outputs are checked with ffprobe and an independent ebur128 pass.
#include "engine/ffmpegrunner.h"
#include "engine/filterchains.h"
#include "engine/processservice.h"
#include "engine/resourcelocator.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Norvane;

namespace {

const QString ffmpeg = QStringLiteral("/usr/bin/ffmpeg");
const QString ffprobe = QStringLiteral("/usr/bin/ffprobe");

QByteArray runTool(const QString &program, const QStringList &arguments, bool *ok = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (ok)
        *ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return process.readAll();
}

struct StreamInfo
{
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    bool hasVideo = false;
};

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
            info.sampleRate = s.value(u"sample_rate"_qs).toString().toInt();
            info.channels = s.value(u"channels"_qs).toInt();
        }
    }
    return info;
}

double integratedLoudness(const QString &path)
{
    const QString text = QString::fromUtf8(runTool(ffmpeg, {u"-hide_banner"_qs, u"-nostats"_qs, u"-i"_qs, path,
                                                            u"-vn"_qs, u"-af"_qs, u"ebur128"_qs, u"-f"_qs,
                                                            u"null"_qs, u"-"_qs}));
    // The summary at the end: "Integrated loudness:\n    I:  -14.0 LUFS".
    const auto matches = QRegularExpression(u"I:\\s+(-?[0-9.]+|-inf) LUFS"_qs).globalMatch(text);
    QString last;
    for (auto it = matches; it.hasNext();)
        last = it.next().captured(1);
    return last == u"-inf" ? -qInf() : last.toDouble();
}

QByteArray videoDigest(const QString &path)
{
    QByteArrayList frames;
    const QByteArray text = runTool(ffmpeg, {u"-v"_qs, u"error"_qs, u"-i"_qs, path, u"-map"_qs, u"0:v"_qs, u"-c"_qs,
                                             u"copy"_qs, u"-f"_qs, u"framemd5"_qs, u"-"_qs});
    for (const QByteArray &line : text.split('\n'))
        if (!line.startsWith('#'))
            frames += line;
    return frames.join('\n');
}

} // namespace

class TestPipeline : public QObject
{
    Q_OBJECT

    QTemporaryDir m_inputs;
    QTemporaryDir m_out;

    QString input(const QString &name) const { return QDir(m_inputs.path()).filePath(name); }

    void generate(const QString &name, const QStringList &arguments)
    {
        bool ok = false;
        const QByteArray log = runTool(ffmpeg, QStringList{u"-v"_qs, u"error"_qs, u"-y"_qs} + arguments + QStringList{input(name)}, &ok);
        QVERIFY2(ok, log.constData());
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo(ffmpeg).isExecutable() || !QFileInfo(ffprobe).isExecutable())
            QSKIP("ffmpeg and ffprobe are needed");
        QVERIFY(m_inputs.isValid() && m_out.isValid());
        const QStringList sine{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=frequency=700:duration=3:sample_rate=44100"_qs};
        generate(u"mono.wav"_qs, sine + QStringList{u"-af"_qs, u"volume=-12dB"_qs});
        generate(u"stereo.aiff"_qs, sine + QStringList{u"-ac"_qs, u"2"_qs, u"-af"_qs, u"volume=-20dB"_qs});
        generate(u"stereo.flac"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=frequency=500:duration=3:sample_rate=48000"_qs,
                                     u"-ac"_qs, u"2"_qs, u"-af"_qs, u"volume=-6dB"_qs});
        generate(u"stereo.mp3"_qs, sine + QStringList{u"-ac"_qs, u"2"_qs, u"-c:a"_qs, u"libmp3lame"_qs});
        generate(u"stereo.m4a"_qs, sine + QStringList{u"-ac"_qs, u"2"_qs, u"-c:a"_qs, u"aac"_qs});
        // 5.1 with the signal in the centre channel only, as speech usually is.
        generate(u"centre51.wav"_qs, sine + QStringList{u"-af"_qs, u"pan=5.1|FC=c0,volume=-10dB"_qs});
        generate(u"clip.mp4"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=size=64x48:rate=10:duration=3"_qs,
                                  u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=frequency=600:duration=3:sample_rate=48000"_qs,
                                  u"-ac"_qs, u"2"_qs, u"-c:v"_qs, u"mpeg4"_qs, u"-c:a"_qs, u"aac"_qs, u"-shortest"_qs});
    }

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
        // loudnorm hands on 192 kHz; with no -ar the MP3 encoder picks 48 kHz.
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<double>("target"); // NaN: not checked
        const auto none = std::optional<CustomOptions>();
        const auto small = ReverbRoomType::small;
        QTest::addRow("mono wav, speech, keep")
            << u"mono.wav"_qs << SceneKind::speech << false << small << none << ExportFormat::keepOriginal
            << qint64(44100) << u"mono_[Speech].wav"_qs << u"pcm_s24le"_qs << 44100 << 1 << -14.0;
        QTest::addRow("aiff, classical, keep")
            << u"stereo.aiff"_qs << SceneKind::classical << false << small << none << ExportFormat::keepOriginal
            << qint64(44100) << u"stereo_[Classical].aiff"_qs << u"pcm_s24be"_qs << 44100 << 2 << -20.0;
        QTest::addRow("flac, custom compressed -23, keep")
            << u"stereo.flac"_qs << SceneKind::custom << false << small << std::optional(CustomOptions(true, -23.0))
            << ExportFormat::keepOriginal << qint64(48000) << u"stereo_[Custom_-23].flac"_qs << u"flac"_qs << 48000
            << 2 << -23.0;
        QTest::addRow("mp3, speech, mp3_192")
            << u"stereo.mp3"_qs << SceneKind::speech << false << small << none << ExportFormat::mp3_192
            << qint64(44100) << u"stereo_[Speech].mp3"_qs << u"mp3"_qs << 48000 << 1 << -14.0;
        QTest::addRow("mp3, custom -16, keep")
            << u"stereo.mp3"_qs << SceneKind::custom << false << small << std::optional(CustomOptions(false, -16.0))
            << ExportFormat::keepOriginal << qint64(44100) << u"stereo_[Custom_-16].mp3"_qs << u"mp3"_qs << 44100
            << 2 << -16.0;
        QTest::addRow("m4a, classical large reverb, wav24_48")
            << u"stereo.m4a"_qs << SceneKind::classical << true << ReverbRoomType::large << none
            << ExportFormat::wav24_48 << qint64(44100) << u"stereo_[Classical].wav"_qs << u"pcm_s24le"_qs << 48000
            << 2 << -20.0;
        QTest::addRow("m4a, classical small reverb, keep")
            << u"stereo.m4a"_qs << SceneKind::classical << true << small << none << ExportFormat::keepOriginal
            << qint64(44100) << u"stereo_[Classical].m4a"_qs << u"aac"_qs << 44100 << 2 << -20.0;
        QTest::addRow("5.1 centre, speech, wav24_48")
            << u"centre51.wav"_qs << SceneKind::speech << false << small << none << ExportFormat::wav24_48
            << qint64(44100) << u"centre51_[Speech].wav"_qs << u"pcm_s24le"_qs << 48000 << 1 << -14.0;
        QTest::addRow("mp4, custom -20, mp3_192")
            << u"clip.mp4"_qs << SceneKind::custom << false << small << none << ExportFormat::mp3_192
            << qint64(48000) << u"clip_[Custom_-20].mp3"_qs << u"mp3"_qs << 48000 << 2 << -20.0;
        QTest::addRow("mp4, speech, wav24_48, no rate known")
            << u"clip.mp4"_qs << SceneKind::speech << false << small << none << ExportFormat::wav24_48
            << qint64(0) << u"clip_[Speech].wav"_qs << u"pcm_s24le"_qs << 48000 << 1 << -14.0;
    }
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
        const auto result = service.process(QUrl::fromLocalFile(input(file)), settings,
                                            inputRate ? std::optional(inputRate) : std::nullopt,
                                            QUrl::fromLocalFile(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        QCOMPARE(result.value().toLocalFile(), QDir(out.path()).filePath(outputName));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{outputName});
        const StreamInfo info = probe(result.value().toLocalFile());
        QCOMPARE(info.codec, codec);
        QCOMPARE(info.sampleRate, rate);
        QCOMPARE(info.channels, channels);
        QVERIFY(!info.hasVideo);
        const double loudness = integratedLoudness(result.value().toLocalFile());
        QVERIFY2(qAbs(loudness - target) <= 1.0, qPrintable(QString::number(loudness)));
    }

    void keepOriginalVideoIsCopied()
    {
        QTemporaryDir out;
        ProcessService service;
        const auto result = service.process(QUrl::fromLocalFile(input(u"clip.mp4"_qs)),
                                            {.scene = SceneKind::speech, .exportFormat = ExportFormat::keepOriginal},
                                            48000, QUrl::fromLocalFile(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        QVERIFY(result.value().toLocalFile().endsWith(u"clip_[Speech].mp4"_qs));
        const StreamInfo info = probe(result.value().toLocalFile());
        QVERIFY(info.hasVideo);
        QCOMPARE(info.codec, u"aac"_qs);
        const QByteArray before = videoDigest(input(u"clip.mp4"_qs));
        QVERIFY(before.count('\n') >= 25);
        QCOMPARE(videoDigest(result.value().toLocalFile()), before);
    }

    void impulseResponseInAnAwkwardFolder()
    {
        const QString builtIr = resourceFilePath(applicationResourceDir(), u"concert_hall_small"_qs, u"wav"_qs);
        QVERIFY2(!builtIr.isEmpty(), "the build's impulse responses are missing");
        QTemporaryDir root;
        const QString awkward = QDir(root.path()).filePath(u"it's a [hall]: big, wide; \\odd"_qs);
        QVERIFY(QDir().mkpath(awkward));
        QVERIFY(QFile::copy(builtIr, QDir(awkward).filePath(u"concert_hall_small.wav"_qs)));
        auto runner = std::make_shared<FFmpegRunner>(awkward, FFmpegRunner::defaultCandidateDirs());
        ProcessService service(runner);
        QVERIFY(service.filterChains()
                    .buildClassicalFilterChain(true, ReverbRoomType::small, ReverbAmount::medium, 44100, true,
                                               std::nullopt)
                    .contains(u"afir"_qs));
        QTemporaryDir out;
        const auto result = service.process(QUrl::fromLocalFile(input(u"mono.wav"_qs)),
                                            {.scene = SceneKind::classical, .exportFormat = ExportFormat::wav24_48},
                                            44100, QUrl::fromLocalFile(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        QVERIFY(qAbs(integratedLoudness(result.value().toLocalFile()) + 20.0) <= 1.0);
    }

    void refusedEncodingLeavesNoFile()
    {
        // An MP3 export into a name ffmpeg cannot mux (no extension).
        QFile::copy(input(u"mono.wav"_qs), input(u"noext"_qs));
        QTemporaryDir out;
        ProcessService service;
        const auto result = service.process(QUrl::fromLocalFile(input(u"noext"_qs)),
                                            {.scene = SceneKind::speech, .exportFormat = ExportFormat::keepOriginal},
                                            44100, QUrl::fromLocalFile(out.path()));
        QVERIFY(!result);
        QVERIFY(result.error().message.startsWith(u"FFmpeg reported an error:\n"_qs));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void measuresIntegratedLoudness()
    {
        ProcessService service;
        const auto lufs = service.measureIntegratedLufs(QUrl::fromLocalFile(input(u"stereo.aiff"_qs)));
        QVERIFY(lufs);
        QVERIFY(qAbs(*lufs - integratedLoudness(input(u"stereo.aiff"_qs))) <= 0.5);
        QCOMPARE(service.measureIntegratedLufs(QUrl::fromLocalFile(input(u"missing.wav"_qs))), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestPipeline)
#include "tst_pipeline.moc"
