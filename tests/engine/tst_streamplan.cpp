// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How a probed file becomes the processing pass's streams: the probe's
// report, the keep-original encoder table, the plan of streams and the
// argument vectors. Pure functions; tst_mediafiles runs them with ffmpeg.
#include "common/enginetest.h"
#include "engine/ffmpeg/mediaprobe.h"
#include "engine/plan/streamplan.h"
#include "model/l10n.h"

#include <QFile>
#include <QSet>
#include <QtTest>

using namespace Norvane;

namespace {

using Kind = MediaStream::Kind;

// Builds a probe-style stream: sampleRate is set only for a positive rate, and only audio streams
// get two channels, so the plan's rate fallback and channel handling can be driven from the call
// alone.
MediaStream stream(int index, Kind kind, const char *codec, bool isDefault = false, qint64 rate = 0)
{
    MediaStream s;
    s.index = index;
    s.kind = kind;
    s.codec = QString::fromLatin1(codec);
    s.isDefault = isDefault;
    // A rate of 0 leaves sampleRate at its default, which stands for a rate the probe did not
    // report; the "rate unknown to the probe" row relies on this.
    if (rate > 0)
        s.sampleRate = rate;
    if (kind == Kind::audio)
        s.channels = 2;
    return s;
}

// A cover is a video stream with attachedPicture set; the parse test shows such a stream counts as
// a cover and not as real video.
MediaStream cover(int index, const char *codec = "mjpeg")
{
    MediaStream s = stream(index, Kind::video, codec);
    s.attachedPicture = true;
    return s;
}

// fileTags says the container has tags of its own; streamTags lists the indices of streams that
// carry tags, as oggSong's {0} does.
MediaInfo media(const char *format, QList<MediaStream> streams, bool fileTags = true, QList<int> streamTags = {})
{
    MediaInfo info;
    info.formatName = QString::fromLatin1(format);
    info.streams = std::move(streams);
    info.hasFileTags = fileTags;
    info.streamsWithTags = std::move(streamTags);
    return info;
}

// Reduces streams to their indices so whole lists compare in one QCOMPARE, in the order they are
// held.
QList<int> indices(const QList<MediaStream> &streams)
{
    QList<int> list;
    for (const MediaStream &s : streams)
        list.append(s.index);
    return list;
}

// Input stream indices of the plan's audio tracks, in plan order, which is also the order of the
// a:N output arguments.
QList<int> audioIndices(const StreamPlan &plan)
{
    QList<int> list;
    for (const StreamPlan::AudioTrack &t : plan.audio)
        list.append(t.input.index);
    return list;
}

QStringList encoders(const StreamPlan &plan)
{
    QStringList list;
    for (const StreamPlan::AudioTrack &t : plan.audio)
        list.append(t.encoding.encoder);
    return list;
}

// A track without a rate shows as 0, so expected rows can be written as plain numbers.
QList<qint64> rates(const StreamPlan &plan)
{
    QList<qint64> list;
    for (const StreamPlan::AudioTrack &t : plan.audio)
        list.append(t.rate.value_or(0));
    return list;
}

// AAC with an mjpeg cover, under the format name the probe gives the whole MP4 family.
const MediaInfo albumTrack = media("mov,mp4,m4a,3gp,3g2,mj2",
                                   {stream(0, Kind::audio, "aac", true, 44100), cover(1)});
const MediaInfo mp3WithCover = media("mp3", {stream(0, Kind::audio, "mp3", true, 44100), cover(1)});
// One stream of each kind, with two audio tracks: the default one (opus, index 1) comes before the
// other, and the data stream is one the plans below leave out.
const MediaInfo screenRecording =
    media("matroska,webm", {stream(0, Kind::video, "h264", true), stream(1, Kind::audio, "opus", true, 48000),
                            stream(2, Kind::audio, "ac3", false, 44100), stream(3, Kind::subtitle, "subrip"),
                            stream(4, Kind::attachment, "ttf"), stream(5, Kind::data, "bin_data")});
// The default audio track is index 2, while index 1 comes first: this tells choosing by the
// default flag from choosing by order.
const MediaInfo film = media("mov,mp4,m4a,3gp,3g2,mj2",
                             {stream(0, Kind::video, "h264", true), stream(1, Kind::audio, "aac", false, 48000),
                              stream(2, Kind::audio, "aac", true, 44100), stream(3, Kind::subtitle, "mov_text"),
                              stream(4, Kind::subtitle, "subrip"), stream(5, Kind::data, "bin_data")});
// No file tags, only stream 0's: the tags test expects the plan to take the output's tags from
// that stream.
const MediaInfo oggSong = media("ogg", {stream(0, Kind::audio, "vorbis", true, 44100)}, false, {0});
// Video with no audio at all, which every export format refuses with noAudio.
const MediaInfo silentVideo = media("mov,mp4,m4a,3gp,3g2,mj2", {stream(0, Kind::video, "h264", true)});

} // namespace

class TestStreamPlan : public QObject
{
    Q_OBJECT

private slots:
    // The refusal messages are compared as exact English strings, so the language is fixed before
    // any test runs.
    void initTestCase() { L10n::selectLanguage({u"en"_qs}); }

    void parsesTheProbeReport()
    {
        // sample_rate comes as the string "44100" for one stream and the number 48000 for another;
        // both must parse to the same kind of value. Stream 2 has no default flag, stream 3 no
        // codec name, and both must still parse.
        const QByteArray report = R"({
            "streams": [
                {"index": 0, "codec_name": "aac", "codec_type": "audio", "sample_rate": "44100", "channels": 2,
                 "disposition": {"default": 1, "attached_pic": 0}, "tags": {"language": "und"}},
                {"index": 1, "codec_name": "mjpeg", "codec_type": "video",
                 "disposition": {"default": 0, "attached_pic": 1}},
                {"index": 2, "codec_name": "h264", "codec_type": "video", "disposition": {"attached_pic": 0}},
                {"index": 3, "codec_type": "data"},
                {"index": 4, "codec_name": "opus", "codec_type": "audio", "sample_rate": 48000, "channels": 6}
            ],
            "format": {"format_name": "mov,mp4,m4a,3gp,3g2,mj2", "tags": {"title": "T"}}
        })";
        const std::optional<MediaInfo> info = MediaProbe::parse(report);
        QVERIFY(info);
        QCOMPARE(info->formatName, u"mov,mp4,m4a,3gp,3g2,mj2"_qs);
        QVERIFY(info->hasFileTags);
        // Only stream 0 has a tags object, so it alone is listed; the format's tags make
        // hasFileTags true.
        QCOMPARE(info->streamsWithTags, QList<int>{0});
        QCOMPARE(info->streams.size(), 5);
        QCOMPARE(info->streams.at(0).sampleRate, std::optional<qint64>(44100));
        QCOMPARE(info->streams.at(0).channels, 2);
        QVERIFY(info->streams.at(0).isDefault);
        // attached_pic 1 makes stream 1 a cover and not real video, so stream 2 alone makes
        // hasRealVideo true.
        QVERIFY(info->streams.at(1).isCover() && !info->streams.at(1).isRealVideo());
        QVERIFY(info->streams.at(2).isRealVideo());
        QCOMPARE(info->streams.at(3).kind, Kind::data);
        QCOMPARE(info->streams.at(4).sampleRate, std::optional<qint64>(48000));
        QCOMPARE(info->streams.at(4).channels, 6);
        // audioStreams keeps probe order and skips the video and data streams between them: {0,
        // 4}.
        QCOMPARE(indices(info->audioStreams()), (QList<int>{0, 4}));
        QVERIFY(info->hasRealVideo());
        QCOMPARE(info->primaryAudio()->index, 0);

        // An empty stream list is still a valid report; the refusals below are empty input, plain
        // error text, an object without "streams", and an audio stream without index or codec.
        QVERIFY(MediaProbe::parse("{\"streams\": []}"));
        QVERIFY(!MediaProbe::parse(""));
        QVERIFY(!MediaProbe::parse("Invalid data found when processing input"));
        QVERIFY(!MediaProbe::parse("{\"format\": {}}"));
        QVERIFY(!MediaProbe::parse("{\"streams\": [{\"codec_type\": \"audio\"}]}"));
    }

    void primaryAudioIsTheDefaultTrack()
    {
        QCOMPARE(film.primaryAudio()->index, 2);
        // With no default flag on any track the first audio stream in the list wins, here index 3
        // and not the lower-placed 5.
        QCOMPARE(media("x", {stream(3, Kind::audio, "aac"), stream(5, Kind::audio, "aac")}).primaryAudio()->index, 3);
        // Without audio the result is empty, not a null pointer to dereference.
        QVERIFY(!silentVideo.primaryAudio());
    }

    // fixedRate 0 means the encoder keeps the input's rate. PCM is written as 24-bit of the same
    // byte order: little-endian for WAV, big-endian for AIFF.
    void keepOriginalEncoders_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("inputCodec");
        QTest::addColumn<QString>("encoder"); // empty: none fits
        QTest::addColumn<qint64>("fixedRate");
        QTest::addRow("wav") << u"wav"_qs << u"pcm_s16le"_qs << u"pcm_s24le"_qs << qint64(0);
        QTest::addRow("aiff") << u"aiff"_qs << u"pcm_s16be"_qs << u"pcm_s24be"_qs << qint64(0);
        QTest::addRow("aif") << u"aif"_qs << u"pcm_s16be"_qs << u"pcm_s24be"_qs << qint64(0);
        QTest::addRow("flac") << u"flac"_qs << u"flac"_qs << u"flac"_qs << qint64(0);
        QTest::addRow("mp3") << u"mp3"_qs << u"mp3"_qs << u"libmp3lame"_qs << qint64(0);
        QTest::addRow("m4a") << u"m4a"_qs << u"aac"_qs << u"aac"_qs << qint64(0);
        QTest::addRow("m4a, Apple Lossless") << u"m4a"_qs << u"alac"_qs << u"alac"_qs << qint64(0);
        QTest::addRow("mp4") << u"mp4"_qs << u"aac"_qs << u"aac"_qs << qint64(0);
        // PCM inside mov is not kept as PCM: the table answers aac.
        QTest::addRow("mov") << u"mov"_qs << u"pcm_s16le"_qs << u"aac"_qs << qint64(0);
        QTest::addRow("aac") << u"aac"_qs << u"aac"_qs << u"aac"_qs << qint64(0);
        QTest::addRow("ogg vorbis") << u"ogg"_qs << u"vorbis"_qs << u"libvorbis"_qs << qint64(0);
        // Opus rows always fix 48000 whatever the input rate.
        QTest::addRow("ogg opus") << u"ogg"_qs << u"opus"_qs << u"libopus"_qs << qint64(48000);
        // Speex in Ogg has no encoder of its own here and falls back to libvorbis.
        QTest::addRow("ogg speex") << u"ogg"_qs << u"speex"_qs << u"libvorbis"_qs << qint64(0);
        QTest::addRow("opus") << u"opus"_qs << u"opus"_qs << u"libopus"_qs << qint64(48000);
        QTest::addRow("wma") << u"wma"_qs << u"wmav2"_qs << u"wmav2"_qs << qint64(0);
        QTest::addRow("mkv aac") << u"mkv"_qs << u"aac"_qs << u"aac"_qs << qint64(0);
        QTest::addRow("mkv opus") << u"mkv"_qs << u"opus"_qs << u"libopus"_qs << qint64(48000);
        QTest::addRow("mkv ac3") << u"mkv"_qs << u"ac3"_qs << u"ac3"_qs << qint64(0);
        QTest::addRow("mkv pcm") << u"mkv"_qs << u"pcm_s16le"_qs << u"pcm_s24le"_qs << qint64(0);
        QTest::addRow("mka flac") << u"mka"_qs << u"flac"_qs << u"flac"_qs << qint64(0);
        // Rows with an empty encoder expect no encoding at all: DTS in Matroska, AAC in WebM and
        // Opus in AVI each have none.
        QTest::addRow("mkv dts") << u"mkv"_qs << u"dts"_qs << QString() << qint64(0);
        QTest::addRow("webm vorbis") << u"webm"_qs << u"vorbis"_qs << u"libvorbis"_qs << qint64(0);
        QTest::addRow("webm aac") << u"webm"_qs << u"aac"_qs << QString() << qint64(0);
        QTest::addRow("avi mp3") << u"avi"_qs << u"mp3"_qs << u"libmp3lame"_qs << qint64(0);
        QTest::addRow("avi opus") << u"avi"_qs << u"opus"_qs << QString() << qint64(0);
        QTest::addRow("ts ac3") << u"ts"_qs << u"ac3"_qs << u"ac3"_qs << qint64(0);
        QTest::addRow("unknown") << u"xyz"_qs << u"aac"_qs << QString() << qint64(0);
        QTest::addRow("no extension") << QString() << u"pcm_s16le"_qs << QString() << qint64(0);
        // The extension is matched as given; a caller holding "WAV" must lower it first or get
        // nothing.
        QTest::addRow("upper case is not lowered here") << u"WAV"_qs << u"pcm_s16le"_qs << QString() << qint64(0);
    }
    // For each row with an encoder it also checks that the same extension yields a container.
    void keepOriginalEncoders()
    {
        QFETCH(QString, extension);
        QFETCH(QString, inputCodec);
        QFETCH(QString, encoder);
        QFETCH(qint64, fixedRate);
        const std::optional<AudioEncoding> encoding = StreamPlan::keepOriginalEncoding(extension, inputCodec);
        if (encoder.isEmpty()) {
            QVERIFY(!encoding);
            return;
        }
        QVERIFY(encoding);
        QCOMPARE(encoding->encoder, encoder);
        // value_or(0) lets an unset fixed rate match the table's 0.
        QCOMPARE(encoding->fixedRate.value_or(0), fixedRate);
        // Every container the table names has a muxer.
        QVERIFY(StreamPlan::container(extension));
    }

    // muxer is the container name the extension maps to; audio, encoders and rates describe the
    // re-encoded tracks in plan order; copied lists the input streams passed through untouched.
    void plans_data()
    {
        QTest::addColumn<MediaInfo>("input");
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("muxer");
        QTest::addColumn<QList<int>>("audio");
        QTest::addColumn<QStringList>("encoders");
        QTest::addColumn<QList<qint64>>("rates");
        QTest::addColumn<QList<int>>("copied");
        const auto keep = ExportFormat::keepOriginal;
        // Keeping an m4a uses the ipod muxer and copies the cover (stream 1) as it is.
        QTest::addRow("m4a with cover, keep") << albumTrack << keep << u"m4a"_qs << u"ipod"_qs << QList<int>{0}
                                              << QStringList{u"aac"_qs} << QList<qint64>{44100} << QList<int>{1};
        QTest::addRow("m4a with cover, mp3") << albumTrack << ExportFormat::mp3_192 << u"mp3"_qs << u"mp3"_qs
                                             << QList<int>{0} << QStringList{u"libmp3lame"_qs} << QList<qint64>{44100}
                                             << QList<int>{1};
        // WAV takes no cover, so nothing is copied, and its rate is the format's 48000, not the
        // input's 44100.
        QTest::addRow("m4a with cover, wav") << albumTrack << ExportFormat::wav24_48 << u"wav"_qs << u"wav"_qs
                                             << QList<int>{0} << QStringList{u"pcm_s24le"_qs}
                                             << QList<qint64>{48000} << QList<int>{};
        QTest::addRow("mp3 with cover, keep") << mp3WithCover << keep << u"mp3"_qs << u"mp3"_qs << QList<int>{0}
                                              << QStringList{u"libmp3lame"_qs} << QList<qint64>{44100}
                                              << QList<int>{1};
        // Keeping Matroska re-encodes both audio tracks with their own encoders and rates, and
        // copies video, subtitle and attachment; the data stream 5 is left out.
        QTest::addRow("mkv, keep") << screenRecording << keep << u"mkv"_qs << u"matroska"_qs << QList<int>{1, 2}
                                   << QStringList{u"libopus"_qs, u"ac3"_qs} << QList<qint64>{48000, 44100}
                                   << QList<int>{0, 3, 4};
        // WAV takes the default track alone, stream 1, not every audio track.
        QTest::addRow("mkv, wav: the default track only") << screenRecording << ExportFormat::wav24_48 << u"wav"_qs
                                                           << u"wav"_qs << QList<int>{1}
                                                           << QStringList{u"pcm_s24le"_qs} << QList<qint64>{48000}
                                                           << QList<int>{};
        // Keeping MP4 copies the mov_text subtitle (3) but leaves out subrip (4) and the data
        // stream (5).
        QTest::addRow("mp4 film, keep") << film << keep << u"mp4"_qs << u"mp4"_qs << QList<int>{1, 2}
                                        << QStringList{u"aac"_qs, u"aac"_qs} << QList<qint64>{48000, 44100}
                                        << QList<int>{0, 3};
        // MP3 takes only the default track, stream 2, although stream 1 comes first.
        QTest::addRow("mp4 film, mp3") << film << ExportFormat::mp3_192 << u"mp3"_qs << u"mp3"_qs << QList<int>{2}
                                       << QStringList{u"libmp3lame"_qs} << QList<qint64>{44100} << QList<int>{};
        QTest::addRow("ogg, keep") << oggSong << keep << u"ogg"_qs << u"ogg"_qs << QList<int>{0}
                                   << QStringList{u"libvorbis"_qs} << QList<qint64>{44100} << QList<int>{};
        // The .opus extension maps to the opus muxer, at the fixed 48000.
        QTest::addRow("opus, keep: 48 kHz")
            << media("ogg", {stream(0, Kind::audio, "opus", true, 48000)}, false, {0}) << keep << u"opus"_qs
            << u"opus"_qs << QList<int>{0} << QStringList{u"libopus"_qs} << QList<qint64>{48000} << QList<int>{};
        // Types the open dialog offers, written back in their own format.
        QTest::addRow("wave, keep") << media("wav", {stream(0, Kind::audio, "pcm_s16le", true, 44100)}) << keep
                                    << u"wave"_qs << u"wav"_qs << QList<int>{0} << QStringList{u"pcm_s24le"_qs}
                                    << QList<qint64>{44100} << QList<int>{};
        // .qt maps to the mov muxer; the streams are treated as for .mp4.
        QTest::addRow("qt film, keep") << film << keep << u"qt"_qs << u"mov"_qs << QList<int>{1, 2}
                                       << QStringList{u"aac"_qs, u"aac"_qs} << QList<qint64>{48000, 44100}
                                       << QList<int>{0, 3};
        // The h263 video is copied and the AAC track keeps its 22050 rate when kept in 3g2.
        QTest::addRow("3g2, keep")
            << media("mov,mp4,m4a,3gp,3g2,mj2", {stream(0, Kind::video, "h263", true),
                                                 stream(1, Kind::audio, "aac", true, 22050)})
            << keep << u"3g2"_qs << u"3g2"_qs << QList<int>{1} << QStringList{u"aac"_qs} << QList<qint64>{22050}
            << QList<int>{0};
        // 192 kbit/s needs an MPEG-1 rate: 22.05 kHz goes up to 44.1.
        QTest::addRow("mp3 from 22.05 kHz")
            << media("wav", {stream(0, Kind::audio, "pcm_s16le", true, 22050)}) << ExportFormat::mp3_192 << u"mp3"_qs
            << u"mp3"_qs << QList<int>{0} << QStringList{u"libmp3lame"_qs} << QList<qint64>{44100} << QList<int>{};
        // Keeping MP3 still passes the rate through mp3Rate: 16000 becomes 32000, as in the
        // mp3Rates table.
        QTest::addRow("mp3 at 16 kHz, keep")
            << media("mp3", {stream(0, Kind::audio, "mp3", true, 16000)}) << keep << u"mp3"_qs << u"mp3"_qs
            << QList<int>{0} << QStringList{u"libmp3lame"_qs} << QList<qint64>{32000} << QList<int>{};
        // Vorbis needs no rate change: 22050 stays 22050.
        QTest::addRow("vorbis at 22.05 kHz mono, keep")
            << media("ogg", {stream(0, Kind::audio, "vorbis", true, 22050)}) << keep << u"ogg"_qs << u"ogg"_qs
            << QList<int>{0} << QStringList{u"libvorbis"_qs} << QList<qint64>{22050} << QList<int>{};
        // With no rate from the probe, the plan takes the fallback that plans() passes to make,
        // 22050.
        QTest::addRow("rate unknown to the probe")
            << media("wav", {stream(0, Kind::audio, "pcm_s16le", true)}) << keep << u"wav"_qs << u"wav"_qs
            << QList<int>{0} << QStringList{u"pcm_s24le"_qs} << QList<qint64>{22050} << QList<int>{};
    }
    void plans()
    {
        QFETCH(MediaInfo, input);
        QFETCH(ExportFormat, format);
        QFETCH(QString, extension);
        QFETCH(QString, muxer);
        QFETCH(QList<int>, audio);
        QFETCH(QStringList, encoders);
        QFETCH(QList<qint64>, rates);
        QFETCH(QList<int>, copied);
        // 22050 is the fallback rate for streams whose rate the probe did not give.
        const Outcome<StreamPlan> plan = StreamPlan::make(input, format, extension, 22050);
        // On failure the plan's own error message becomes the test's message.
        QVERIFY2(plan, qPrintable(plan ? QString() : plan.error().message));
        QCOMPARE(plan.value().muxer, muxer);
        QCOMPARE(audioIndices(plan.value()), audio);
        QCOMPARE(::encoders(plan.value()), encoders);
        QCOMPARE(::rates(plan.value()), rates);
        QCOMPARE(indices(plan.value().copied), copied);
        // primaryTrack is a position in plan.audio, not a stream index. For the film kept as mp4,
        // audio holds streams {1, 2} and the default is stream 2, so primaryTrack must be 1.
        QCOMPARE(plan.value().audio.at(plan.value().primaryTrack).input.index, input.primaryAudio()->index);
    }

    // Every rate maps into one family: 8000, 16000, 32000 and 64000 go to 32000; the 11025
    // multiples go to 44100; the 12000 multiples go to 48000. 22050 is half of 44100, so it goes
    // up to 44100. Rates of no family (50000, 37800) and 0 get the fixed answers listed.
    void mp3Rates_data()
    {
        QTest::addColumn<qint64>("input");
        QTest::addColumn<qint64>("written");
        const QList<std::pair<qint64, qint64>> rows{
            {8000, 32000},  {11025, 44100}, {12000, 48000}, {16000, 32000},  {22050, 44100},  {24000, 48000},
            {32000, 32000}, {44100, 44100}, {48000, 48000}, {64000, 32000},  {88200, 44100},  {96000, 48000},
            {176400, 44100}, {192000, 48000}, {384000, 48000}, {50000, 48000}, {37800, 44100}, {0, 48000}};
        // Each row is named after its input rate.
        for (const auto &[input, written] : rows)
            QTest::addRow("%lld", input) << input << written;
    }
    void mp3Rates()
    {
        QFETCH(qint64, input);
        QFETCH(qint64, written);
        QCOMPARE(StreamPlan::mp3Rate(input), written);
    }

    void refusedBeforeAnyPass_data()
    {
        QTest::addColumn<MediaInfo>("input");
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<EngineError::Kind>("kind");
        QTest::addColumn<QString>("message");
        // The message expected whenever there is no audio track, whatever the format.
        const QString noAudio = u"This file has no audio track to normalise."_qs;
        // The cause is the extension, "-" when there is none, or "extension: codec" when the
        // container is known but its codec has no encoder.
        const auto noEncoder = [](const QString &cause) {
            return u"This file type cannot be written in its own format ("_qs + cause
                + u"). Choose WAV or MP3 as the export format."_qs;
        };
        // A silent video is refused with noAudio even for WAV, so the check comes before any
        // format choice.
        QTest::addRow("video without audio") << silentVideo << ExportFormat::keepOriginal << u"mp4"_qs
                                             << EngineError::Kind::noAudio << noAudio;
        QTest::addRow("video without audio, wav") << silentVideo << ExportFormat::wav24_48 << u"wav"_qs
                                                  << EngineError::Kind::noAudio << noAudio;
        // The Ogg file is refused under an unknown extension because keeping the original needs
        // the extension's encoder table.
        QTest::addRow("unknown container") << oggSong << ExportFormat::keepOriginal << u"xyz"_qs << EngineError::Kind::noEncoder
                                           << noEncoder(u"xyz"_qs);
        QTest::addRow("no extension") << oggSong << ExportFormat::keepOriginal << QString() << EngineError::Kind::noEncoder
                                      << noEncoder(u"-"_qs);
        QTest::addRow("dts in mkv")
            << media("matroska,webm", {stream(0, Kind::video, "h264"), stream(1, Kind::audio, "dts", true, 48000)})
            << ExportFormat::keepOriginal << u"mkv"_qs << EngineError::Kind::noEncoder << noEncoder(u"mkv: dts"_qs);
        // An MP4 named .mp3 would lose its video and its second track.
        const auto mismatch = [](const QString &cause) {
            // The cause lists the extension, then what that format cannot hold.
            return u"The file holds more than its extension's format can keep ("_qs + cause
                + u"). Rename it to its real type, or choose WAV or MP3 as the export format."_qs;
        };
        // Film named .mp3: the cause names its video and both audio tracks. Subtitles and data are
        // not named.
        QTest::addRow("mp4 named mp3") << film << ExportFormat::keepOriginal << u"mp3"_qs
                                       << EngineError::Kind::contentMismatch
                                       << mismatch(u"mp3: video, 2 audio tracks"_qs);
        // Two opus tracks under .opus: the cause names the tracks alone, since there is no video.
        QTest::addRow("two tracks named opus")
            << media("matroska,webm", {stream(0, Kind::audio, "opus", true, 48000), stream(1, Kind::audio, "opus", false, 48000)})
            << ExportFormat::keepOriginal << u"opus"_qs << EngineError::Kind::contentMismatch
            << mismatch(u"opus: 2 audio tracks"_qs);
    }
    void refusedBeforeAnyPass()
    {
        QFETCH(MediaInfo, input);
        QFETCH(ExportFormat, format);
        QFETCH(QString, extension);
        QFETCH(EngineError::Kind, kind);
        QFETCH(QString, message);
        // No fallback rate is given, since each case is refused before a rate is needed.
        const Outcome<StreamPlan> plan = StreamPlan::make(input, format, extension, std::nullopt);
        QVERIFY(!plan);
        QCOMPARE(plan.error().kind, kind);
        QCOMPARE(plan.error().message, message);
    }

    void tags()
    {
        // Ogg keeps its tags on the stream: they become the output's.
        const auto ogg = StreamPlan::make(oggSong, ExportFormat::mp3_192, u"mp3"_qs, std::nullopt);
        // oggSong has no file tags and only stream 0 has tags, so tagsFromStream is 0;
        // processArguments turns this into -map_metadata:g 0:s:0.
        QCOMPARE(ogg.value().tagsFromStream, std::optional<int>(0));
        QVERIFY(!ogg.value().dropMp4Brands);
        const auto m4a = StreamPlan::make(albumTrack, ExportFormat::mp3_192, u"mp3"_qs, std::nullopt);
        QCOMPARE(m4a.value().tagsFromStream, std::nullopt);
        // An MP4-family input written as MP3 drops its brand fields; keeping it as m4a does not.
        QVERIFY(m4a.value().dropMp4Brands);
        QVERIFY(!StreamPlan::make(albumTrack, ExportFormat::keepOriginal, u"m4a"_qs, std::nullopt).value().dropMp4Brands);
    }

    void desktopEntryOpensEveryTypeOfTheTable()
    {
        // The launcher's MimeType line is the container table's, no more, no
        // less: Ogg, Opus, AAC, WMA and Matroska audio included.
        QFile entry(QStringLiteral(NORVANE_TEST_SOURCE_DIR "/../../resources/desktop/org.norvane.Norvane.desktop"));
        QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList declared;
        // Only the last MimeType= line found is used.
        for (const QByteArray &line : entry.readAll().split('\n')) {
            // mid(9) skips the nine characters of "MimeType=", and SkipEmptyParts drops the empty
            // part after the trailing ';'.
            if (line.startsWith("MimeType="))
                declared = QString::fromUtf8(line.mid(9)).split(u';', Qt::SkipEmptyParts);
        }
        const QStringList table = ContainerTable::mimeTypes();
        QCOMPARE(QSet<QString>(declared.begin(), declared.end()), QSet<QString>(table.begin(), table.end()));
        // Comparing sets would hide a type declared twice; comparing counts as well catches it.
        QCOMPARE(declared.size(), table.size());
        // Named types make the test fail even if the entry and the table lose one of them
        // together.
        for (const char *type : {"audio/ogg", "audio/x-opus+ogg", "audio/aac", "audio/x-ms-wma", "audio/x-matroska"})
            QVERIFY2(table.contains(QLatin1String(type)), type);
    }

    void processArguments()
    {
        const auto plan = StreamPlan::make(film, ExportFormat::keepOriginal, u"mp4"_qs, std::nullopt);
        QVERIFY(plan);
        // The path holds a non-UTF-8 byte and must reach the arguments unchanged as bytes. Every
        // kept stream gets a -map in index order, copied and re-encoded alike. Audio options are
        // numbered by output track, a:0 and a:1, and the filters are taken in that same order.
        QCOMPARE(plan.value().processArguments("/in/a\xff.mp4", {u"CH1"_qs, u"CH2"_qs}, "/proc/self/fd/100"),
                 (QList<QByteArray>{"-y", "-hide_banner", "-i", "/in/a\xff.mp4", "-map", "0:0", "-map", "0:1",
                                    "-map", "0:2", "-map", "0:3", "-filter:a:0", "CH1", "-c:a:0", "aac",
                                    "-b:a:0", "192k", "-ar:a:0", "48000", "-filter:a:1", "CH2", "-c:a:1", "aac",
                                    "-b:a:1", "192k", "-ar:a:1", "44100", "-c:v", "copy", "-c:s", "copy",
                                    "-max_muxing_queue_size", "4096", "-f", "mp4", "/proc/self/fd/100"}));

        // Nothing is copied here, so no -c:v or -c:s appears; the stream-0 tags are mapped as the
        // file's global tags.
        const auto song = StreamPlan::make(oggSong, ExportFormat::mp3_192, u"mp3"_qs, std::nullopt);
        QCOMPARE(song.value().processArguments("/in/s.ogg", {u"CH"_qs}, "/out/.norvane-x.partial"),
                 (QList<QByteArray>{"-y", "-hide_banner", "-i", "/in/s.ogg", "-map", "0:0", "-filter:a:0", "CH",
                                    "-c:a:0", "libmp3lame", "-b:a:0", "192k", "-ar:a:0", "44100",
                                    "-map_metadata:g", "0:s:0", "-f", "mp3", "/out/.norvane-x.partial"}));

        // Vorbis by quality, never by a bitrate some rates refuse.
        const auto vorbis = StreamPlan::make(oggSong, ExportFormat::keepOriginal, u"ogg"_qs, std::nullopt);
        // Vorbis is set by -q:a 6, not -b:a. The ogg muxer gets +bitexact and -serial_offset 0.
        QCOMPARE(vorbis.value().processArguments("/in/s.ogg", {u"CH"_qs}, "/out/x"),
                 (QList<QByteArray>{"-y", "-hide_banner", "-i", "/in/s.ogg", "-map", "0:0", "-filter:a:0", "CH",
                                    "-c:a:0", "libvorbis", "-q:a:0", "6", "-ar:a:0", "44100",
                                    "-map_metadata:g", "0:s:0", "-fflags", "+bitexact", "-serial_offset", "0",
                                    "-f", "ogg", "/out/x"}));

        const auto album = StreamPlan::make(albumTrack, ExportFormat::wav24_48, u"wav"_qs, std::nullopt);
        // PCM gets no bitrate. The MP4 brand fields are blanked with empty -metadata values
        // because dropMp4Brands is set for this plan.
        QCOMPARE(album.value().processArguments("/in/a.m4a", {u"CH"_qs}, "/out/x"),
                 (QList<QByteArray>{"-y", "-hide_banner", "-i", "/in/a.m4a", "-map", "0:0", "-filter:a:0", "CH",
                                    "-c:a:0", "pcm_s24le", "-ar:a:0", "48000", "-metadata", "major_brand=",
                                    "-metadata", "minor_version=", "-metadata", "compatible_brands=", "-f", "wav",
                                    "/out/x"}));

        // Measuring maps the one stream given by index (2), applies the filter with -af at 48000,
        // and writes to the null muxer. There is no -y, since no file is written.
        QCOMPARE(StreamPlan::measureArguments("/in/a b\xfe.mkv", 2, u"loudnorm=I=-14"_qs),
                 (QList<QByteArray>{"-hide_banner", "-i", "/in/a b\xfe.mkv", "-map", "0:2", "-af", "loudnorm=I=-14",
                                    "-ar", "48000", "-f", "null", "/dev/null"}));
    }
};

QTEST_GUILESS_MAIN(TestStreamPlan)
#include "tst_streamplan.moc"
