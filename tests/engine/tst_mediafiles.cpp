// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Real media through the real ffmpeg and ffprobe, on small files generated
// here: what the probe reads, the temporary output ffmpeg writes into, and
// whole files through ProcessService (covers, tags, video, several audio
// tracks, Ogg and Opus, awkward names), each output checked with ffprobe and
// an ebur128 pass of its own; the reading worker's probe against ffprobe's.
#include "engine/base/localpath.h"
#include "engine/batch/processservice.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "engine/ffmpeg/mediaprobe.h"
#include "engine/output/temporaryoutput.h"
#include "engine/plan/outputnaming.h"
#include "engine/reader/readerpool.h"
#include "model/l10n.h"

#include "common/enginetest.h"
#include "common/mediafixture.h"
#include "common/testmedia.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <algorithm>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Norvane;
using namespace Norvane::Test;

namespace {

// The checks run these tools directly, apart from m_runner, so each written file is judged
// independently of the engine.
const QString &ffmpeg = Norvane::Test::systemFfmpeg;
const QString &ffprobe = Norvane::Test::systemFfprobe;

using Norvane::Test::runTool;

// SHA-256 of the whole file; used to show that an input is byte-for-byte unchanged after a run.
QByteArray digest(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Hidden and System entries are included so that a leftover dot-file, FIFO or broken link also
// makes an emptiness check fail.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

using Kind = MediaStream::Kind;

// What ffprobe reports of a written file, for the checks.
struct Probe
{
    // One entry per audio stream, in stream order; audioRates and languages run parallel to it.
    QStringList audioCodecs;
    QList<int> audioRates;
    QStringList languages;
    QStringList videoCodecs; // moving pictures
    // The codec of each stream marked as an attached picture; moving video goes to videoCodecs
    // instead.
    QStringList covers;
    QStringList subtitleCodecs;
    QMap<QString, QString> tags; // the file's, or else its first audio stream's
    // The title of each chapter, in order.
    QStringList chapters;
};

// When ffprobe fails, an empty Probe is returned, so every later comparison fails instead of
// reading missing JSON.
Probe probeFile(const QString &path)
{
    bool ok = false;
    const QByteArray json = runTool(ffprobe, {u"-v"_qs, u"error"_qs, u"-show_streams"_qs, u"-show_format"_qs,
                                              u"-show_chapters"_qs, u"-of"_qs, u"json"_qs, path},
                                    &ok);
    Probe probe;
    if (!ok)
        return probe;
    const QJsonObject report = QJsonDocument::fromJson(json).object();
    // Keys are lowercased so that lookups by "title" work whatever case the container reports; a
    // later insert overwrites an earlier one.
    auto readTags = [&](const QJsonObject &object) {
        const QJsonObject tags = object.value(u"tags"_qs).toObject();
        for (auto it = tags.begin(); it != tags.end(); ++it)
            probe.tags.insert(it.key().toLower(), it.value().toString());
    };
    readTags(report.value(u"format"_qs).toObject());
    for (const QJsonValue chapter : report.value(u"chapters"_qs).toArray())
        probe.chapters << chapter.toObject().value(u"tags"_qs).toObject().value(u"title"_qs).toString();
    for (const QJsonValue value : report.value(u"streams"_qs).toArray()) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(u"codec_type"_qs).toString();
        const QString codec = stream.value(u"codec_name"_qs).toString();
        if (type == u"audio") {
            // Stream tags are read only for the first audio stream and only when the file has no
            // title, which covers Ogg and Opus, whose tags live on the stream.
            if (probe.audioCodecs.isEmpty() && !probe.tags.contains(u"title"_qs))
                readTags(stream);
            probe.audioCodecs << codec;
            // ffprobe's JSON gives sample_rate as a string, so it goes through toString; a missing
            // rate becomes 0.
            probe.audioRates << stream.value(u"sample_rate"_qs).toString().toInt();
            probe.languages << stream.value(u"tags"_qs).toObject().value(u"language"_qs).toString();
        } else if (type == u"video") {
            // A video stream with the attached_pic disposition is a cover and not moving video.
            if (stream.value(u"disposition"_qs).toObject().value(u"attached_pic"_qs).toInt())
                probe.covers << codec;
            else
                probe.videoCodecs << codec;
        } else if (type == u"subtitle") {
            probe.subtitleCodecs << codec;
        }
    }
    return probe;
}

// The cover picture's bytes, copied out.
QByteArray coverDigest(const QString &path)
{
    bool ok = false;
    // The picture packets are copied into the md5 muxer without decoding, so equal digests mean
    // the cover was copied and not re-encoded.
    const QByteArray md5 = runTool(ffmpeg, {u"-v"_qs, u"error"_qs, u"-i"_qs, path, u"-map"_qs, u"0:v:0"_qs, u"-c"_qs,
                                            u"copy"_qs, u"-f"_qs, u"md5"_qs, u"-"_qs},
                                   &ok);
    return ok ? md5.trimmed() : QByteArray();
}

// readdir returns raw bytes, so names that are not UTF-8 are compared exactly; "." and ".." are
// dropped and the list is sorted.
QList<QByteArray> rawEntries(const QByteArray &folder)
{
    QList<QByteArray> names;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names << name;
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The inputs are generated once in initTestCase and shared by every slot; each slot writes its
// outputs into a fresh QTemporaryDir.
class TestMediaFiles : public QObject
{
    Q_OBJECT

    Test::GeneratedInputs m_inputs;
    // Finds ffmpeg and ffprobe from the environment; initTestCase requires it to resolve ffprobe
    // to /usr/bin/ffprobe.
    FFmpegRunner m_runner{QString(), FFmpegRunner::Lookup::fromEnvironment()};
    // The worker pool whose probe is compared field by field with MediaProbe's.
    ReaderPool m_readers;

    QString input(const QString &name) const { return m_inputs.path(name); }

    void generate(const QString &name, const QStringList &arguments) { m_inputs.generate(name, arguments); }

    // ffmpeg writes a tone as WAV into the temporary output (by descriptor
    // or by path) and the result is published as wanted.
    std::optional<QByteArray> writeWav(TemporaryOutput &output, const QByteArray &wanted)
    {
        // For an unnamed output the descriptor is handed to ffmpeg and childPath names it under
        // /proc/self/fd; for a hidden file the descriptor is -1 and childPath is the file itself.
        FFmpegRunner::RunOptions options;
        options.passedDescriptor = output.descriptorForChild();
        const QList<QByteArray> arguments{"-v", "error", "-y", "-i", QFile::encodeName(input(u"tone.flac"_qs)),
                                          "-c:a", "pcm_s24le", "-f", "wav", output.childPath()};
        const auto run = m_runner.runFFmpegBytes(arguments, options);
        if (!run) {
            qWarning("%s", qPrintable(run.error().message));
            return std::nullopt;
        }
        QString error;
        // The lambda supplies another name when the wanted one is taken (see
        // publishingNeverReplaces); these callers expect the wanted name to be free.
        const auto published = output.publish(wanted, [] { return QByteArray(); }, &error);
        if (!published)
            qWarning("%s", qPrintable(error));
        return published;
    }

    // A WAV whose header was completed by seeking back: the RIFF and data
    // sizes agree with the file, and the length is the tone's.
    void checkWav(const QByteArray &path)
    {
        QFile file(QString::fromUtf8(path));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.size() > 44);
        // The RIFF size at offset 4 counts everything after the first 8 bytes, so a 44-byte header
        // plus D data bytes must read 36 + D.
        QCOMPARE(bytes.first(4), QByteArray("RIFF"));
        QCOMPARE(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
        bool ok = false;
        const QByteArray duration = runTool(ffprobe, {u"-v"_qs, u"error"_qs, u"-show_entries"_qs,
                                                      u"format=duration"_qs, u"-of"_qs, u"csv=p=0"_qs,
                                                      QString::fromUtf8(path)},
                                            &ok);
        QVERIFY(ok);
        // tone.flac lasts 2 s, so the written WAV must too, within 10 ms.
        QVERIFY2(qAbs(duration.trimmed().toDouble() - 2.0) < 0.01, duration.constData());
    }

    // The integrated loudness of one audio track of a file, measured on its
    // own (path as bytes: names need not be UTF-8).
    double loudness(const QString &path, int track, const QByteArray &rawPath = {})
    {
        // A raw path wins when given, so a name that is not UTF-8 reaches ffmpeg byte for byte.
        const QByteArray file = rawPath.isEmpty() ? QFile::encodeName(path) : rawPath;
        // ebur128 prints a running I: value and then a summary; the last match taken below is the
        // integrated loudness of the whole track.
        const auto run = m_runner.runFFmpegBytes({"-hide_banner", "-nostats", "-i", file, "-map",
                                                  "0:a:" + QByteArray::number(track), "-af",
                                                  "ebur128=framelog=verbose", "-f", "null", "/dev/null"},
                                                 {});
        // NaN makes every qAbs(x + target) <= 0.5 check fail, so a failed measurement can never
        // pass.
        if (!run)
            return qQNaN();
        QString last;
        for (auto it = QRegularExpression(u"I:\\s+(-?[0-9.]+) LUFS"_qs).globalMatch(run.value()); it.hasNext();)
            last = it.next().captured(1);
        return last.isEmpty() ? qQNaN() : last.toDouble();
    }

private slots:
    void initTestCase()
    {
        if (!QFileInfo(ffmpeg).isExecutable() || !QFileInfo(ffprobe).isExecutable())
            QSKIP("ffmpeg and ffprobe are needed");
        QVERIFY(m_inputs.isValid());
        // The environment lookup must land on /usr/bin/ffprobe.
        QCOMPARE(m_runner.ffprobeExecutable(), QStringLiteral("/usr/bin/ffprobe"));
        // A 2 s tone at 44.1 kHz, the source whose length checkWav expects.
        const QStringList tone{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=frequency=700:duration=2:sample_rate=44100"_qs};
        // A 4 s tone at -20 dB, quiet enough that every scene must change its level.
        const QStringList quiet{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                u"sine=frequency=440:duration=4:sample_rate=44100,volume=-20dB"_qs};
        const QStringList picture{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"color=red:size=64x64:duration=1"_qs};
        // Mapping the colour source, keeping one MJPEG frame and setting attached_pic turns it
        // into a cover picture.
        const QStringList cover{u"-map"_qs, u"0"_qs, u"-map"_qs, u"1"_qs, u"-frames:v"_qs, u"1"_qs, u"-c:v"_qs,
                                u"mjpeg"_qs, u"-disposition:v"_qs, u"attached_pic"_qs};
        // The title holds a non-ASCII é, so a change of text encoding shows up in the tag
        // comparisons.
        const QStringList tags{u"-metadata"_qs, u"title=Title \u00e9"_qs, u"-metadata"_qs, u"artist=Artist"_qs,
                               u"-metadata"_qs, u"album=Album"_qs};
        generate(u"tone.flac"_qs, tone);
        generate(u"tone.wav"_qs, quiet);
        generate(u"album.m4a"_qs, quiet + picture + cover + QStringList{u"-c:a"_qs, u"aac"_qs} + tags);
        // ID3v2.3 tags, so that MP3 input carries its tags and cover the same way in every run.
        generate(u"song.mp3"_qs, quiet + picture + cover
                                     + QStringList{u"-c:a"_qs, u"libmp3lame"_qs, u"-id3v2_version"_qs, u"3"_qs} + tags);
        generate(u"lossless.flac"_qs, quiet + picture + cover + QStringList{u"-c:a"_qs, u"flac"_qs} + tags);
        // Ogg and Opus get tags but no cover.
        generate(u"song.ogg"_qs, quiet + QStringList{u"-c:a"_qs, u"libvorbis"_qs} + tags);
        generate(u"voice.opus"_qs, quiet + QStringList{u"-c:a"_qs, u"libopus"_qs} + tags);
        // Video only, with no audio stream: the input for the noAudio cases.
        generate(u"silent.mp4"_qs,
                 {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=size=64x48:rate=10:duration=1"_qs, u"-c:v"_qs, u"mpeg4"_qs});

        // A video with two audio tracks of different loudness and rate, and subtitles.
        QFile subtitles(input(u"subtitles.srt"_qs));
        QVERIFY(subtitles.open(QIODevice::WriteOnly));
        subtitles.write("1\n00:00:00,500 --> 00:00:02,000\nHello\n\n");
        subtitles.close();
        // 4 s of video, two tones of different level and rate (48 kHz at -25 dB, 22.05 kHz at -8
        // dB) and the subtitle file; the rates are checked again on the outputs.
        const QStringList sources{
            u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=size=64x48:rate=10:duration=4"_qs,
            u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=frequency=500:duration=4:sample_rate=48000,volume=-25dB"_qs,
            u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=frequency=900:duration=4:sample_rate=22050,volume=-8dB"_qs,
            u"-i"_qs, input(u"subtitles.srt"_qs)};
        // Maps all four inputs so that the video, both audio tracks and the subtitles are kept.
        const QStringList maps{u"-map"_qs, u"0"_qs, u"-map"_qs, u"1"_qs, u"-map"_qs, u"2"_qs, u"-map"_qs, u"3"_qs,
                               u"-c:v"_qs, u"mpeg4"_qs};
        generate(u"screen.mkv"_qs,
                 sources + maps + QStringList{u"-c:a:0"_qs, u"libopus"_qs, u"-c:a:1"_qs, u"flac"_qs, u"-c:s"_qs, u"srt"_qs});
        // FFmetadata with two 2 s chapters, One and Two, which film.mp4 must keep.
        QFile chapters(input(u"chapters.txt"_qs));
        QVERIFY(chapters.open(QIODevice::WriteOnly));
        chapters.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\ntitle=One\n"
                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=4000\ntitle=Two\n");
        chapters.close();
        // Input 4 is the chapter file; the two audio tracks are tagged eng and fra so that their
        // order can be checked after the run.
        generate(u"film.mp4"_qs, sources + QStringList{u"-i"_qs, input(u"chapters.txt"_qs)} + maps
                                     + QStringList{u"-map_chapters"_qs, u"4"_qs, u"-c:a"_qs, u"aac"_qs, u"-c:s"_qs,
                                                   u"mov_text"_qs, u"-metadata:s:a:0"_qs, u"language=eng"_qs,
                                                   u"-metadata:s:a:1"_qs, u"language=fra"_qs});
        // 4096 identical bytes that no demuxer takes for media.
        QFile garbage(input(u"garbage.wav"_qs));
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray(4096, '\x5a'));
        garbage.close();
        // Six channels in the 5.1(side) layout at 48 kHz, each at its own frequency.
        generate(u"surround.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                      u"aevalsrc='0.2*sin(2*PI*300*t)|0.2*sin(2*PI*400*t)|0.2*sin(2*PI*500*t)|"
                                      "0.2*sin(2*PI*60*t)|0.1*sin(2*PI*700*t)|0.1*sin(2*PI*800*t)':c=5.1(side):s=48000:d=2"_qs});
        // Four channels of 32-bit float noise at 96 kHz.
        generate(u"float.wav"_qs, {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"anoisesrc=r=96000:a=0.3:d=2"_qs, u"-ac"_qs,
                                   u"4"_qs, u"-c:a"_qs, u"pcm_f32le"_qs});
    }

    void probes()
    {
        const auto album = MediaProbe::probe(m_runner, QFile::encodeName(input(u"album.m4a"_qs)), {});
        QVERIFY2(album, qPrintable(album ? QString() : album.error().message));
        // album.m4a holds its audio first and then the cover, and the cover does not count as real
        // video.
        QCOMPARE(album.value().streams.size(), 2);
        QCOMPARE(album.value().streams.at(0).kind, Kind::audio);
        QCOMPARE(album.value().streams.at(0).codec, u"aac"_qs);
        QCOMPARE(album.value().streams.at(0).sampleRate, std::optional<qint64>(44100));
        QVERIFY(album.value().streams.at(1).isCover());
        QVERIFY(!album.value().hasRealVideo());

        const auto screen = MediaProbe::probe(m_runner, QFile::encodeName(input(u"screen.mkv"_qs)), {});
        QVERIFY(screen);
        QVERIFY(screen.value().hasRealVideo());
        QCOMPARE(screen.value().audioStreams().size(), 2);
        QCOMPARE(screen.value().audioStreams().at(0).codec, u"opus"_qs);
        QCOMPARE(screen.value().audioStreams().at(1).sampleRate, std::optional<qint64>(22050));

        // A file without audio still probes successfully; its lack of audio is reported later as
        // noAudio.
        const auto silent = MediaProbe::probe(m_runner, QFile::encodeName(input(u"silent.mp4"_qs)), {});
        QVERIFY(silent);
        QVERIFY(silent.value().audioStreams().isEmpty());
    }

    // The reading worker reads every stream of a file as ffprobe reports
    // it, field by field, so that everything planned on the probe is the
    // same whichever read it.
    void workerProbesAsFfprobe_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : {u"tone.flac"_qs, u"tone.wav"_qs, u"album.m4a"_qs, u"song.mp3"_qs,
                                    u"lossless.flac"_qs, u"song.ogg"_qs, u"voice.opus"_qs, u"silent.mp4"_qs,
                                    u"screen.mkv"_qs, u"film.mp4"_qs, u"surround.wav"_qs, u"float.wav"_qs})
            QTest::addRow("%s", qPrintable(name)) << name;
    }
    void workerProbesAsFfprobe()
    {
        QFETCH(QString, name);
        const auto expected = MediaProbe::probe(m_runner, QFile::encodeName(input(name)), {});
        QVERIFY2(expected, qPrintable(expected ? QString() : expected.error().message));
        const auto got = m_readers.probe(QFile::encodeName(input(name)), nullptr);
        QVERIFY2(got, qPrintable(got ? QString() : got.error().message));
        // The file-level fields are compared first, then the streams one by one.
        QCOMPARE(got.value().formatName, expected.value().formatName);
        QCOMPARE(got.value().hasFileTags, expected.value().hasFileTags);
        QCOMPARE(got.value().streamsWithTags, expected.value().streamsWithTags);
        QCOMPARE(got.value().streams.size(), expected.value().streams.size());
        for (qsizetype n = 0; n < got.value().streams.size(); ++n) {
            const MediaStream &a = got.value().streams.at(n);
            const MediaStream &b = expected.value().streams.at(n);
            // The message is built for every stream but printed only when the comparison fails,
            // and it shows both sides.
            const QString which = u"stream %1: worker %2 %3 %4 Hz %5 ch %6 %7, ffprobe %8 %9 %10 Hz %11 ch %12 %13"_qs
                                      .arg(n)
                                      .arg(int(a.kind))
                                      .arg(a.codec)
                                      .arg(a.sampleRate.value_or(0))
                                      .arg(a.channels)
                                      .arg(a.channelLayout, a.sampleFormat)
                                      .arg(int(b.kind))
                                      .arg(b.codec)
                                      .arg(b.sampleRate.value_or(0))
                                      .arg(b.channels)
                                      .arg(b.channelLayout, b.sampleFormat);
            QVERIFY2(a.index == b.index && a.kind == b.kind && a.codec == b.codec && a.sampleRate == b.sampleRate
                         && a.channels == b.channels && a.channelLayout == b.channelLayout
                         && a.sampleFormat == b.sampleFormat && a.attachedPicture == b.attachedPicture
                         && a.isDefault == b.isDefault,
                     qPrintable(which));
        }
    }

    // What the worker cannot read fails its probe at once with the reason
    // on one line, and the same worker reads the next file.
    void workerProbeFailsClearly_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addRow("garbage") << QByteArray("garbage.wav");
        QTest::addRow("empty") << QByteArray("empty.mp3");
        QTest::addRow("missing") << QByteArray("missing.wav");
        // A name that is not UTF-8 and holds a newline, which the one-line message must not let
        // through.
        QTest::addRow("odd bytes") << QByteArray("odd \xff\n name.wav");
        QTest::addRow("folder") << QByteArray(".");
        // A FIFO that nobody writes to; the probe must still fail promptly.
        QTest::addRow("FIFO without a writer") << QByteArray("fifo.wav");
    }
    void workerProbeFailsClearly()
    {
        QFETCH(QByteArray, name);
        const QByteArray folder = QFile::encodeName(m_inputs.folder()) + '/';
        // Opening for writing leaves empty.mp3 at zero bytes.
        QVERIFY(QFile(input(u"empty.mp3"_qs)).open(QIODevice::WriteOnly));
        // mkfifo fails on an existing name, so the FIFO is made only when it is missing.
        if (name == "fifo.wav" && !QFileInfo::exists(input(u"fifo.wav"_qs)))
            QCOMPARE(::mkfifo((folder + name).constData(), 0600), 0);
        // QFile cannot name these bytes, so a copy is renamed to them with rename(2).
        if (name.contains('\xff')) {
            QVERIFY(QFile::copy(input(u"garbage.wav"_qs), input(u"odd.wav"_qs)));
            QVERIFY(::rename(QFile::encodeName(input(u"odd.wav"_qs)).constData(), (folder + name).constData()) == 0);
        }
        const auto probed = m_readers.probe(folder + name, nullptr);
        QVERIFY(!probed);
        QCOMPARE(probed.error().kind, EngineError::Kind::inputUnreadable);
        QVERIFY2(!probed.error().message.isEmpty() && !probed.error().message.contains(u'\n'),
                 qPrintable(probed.error().message));
        // The odd name is removed by its bytes as soon as it has been used.
        if (name.contains('\xff'))
            QVERIFY(::unlink((folder + name).constData()) == 0);
        // A failure must not leave the worker stuck: the same pool reads a good file next.
        const auto next = m_readers.probe(QFile::encodeName(input(u"tone.wav"_qs)), nullptr);
        QVERIFY2(next, qPrintable(next ? QString() : next.error().message));
    }

    void unreadableFilesFailTheProbe_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addRow("garbage") << u"garbage.wav"_qs;
        QTest::addRow("missing") << u"missing.wav"_qs;
    }
    void unreadableFilesFailTheProbe()
    {
        QFETCH(QString, name);
        const auto probed = MediaProbe::probe(m_runner, QFile::encodeName(input(name)), {});
        QVERIFY(!probed);
        QCOMPARE(probed.error().kind, EngineError::Kind::inputUnreadable);
        // One line, naming the file through ffprobe's own last line; the
        // whole log kept beside it.
        QVERIFY2(probed.error().message.contains(name) && !probed.error().message.contains(u'\n')
                     && !probed.error().message.contains(u" @ 0x"_qs),
                 qPrintable(probed.error().message));
        // An exit status is recorded with the error.
        QVERIFY(probed.error().exitStatus);
        QVERIFY(probed.error().log.contains(name));
    }

    void temporaryOutputIsWrittenAndPublished_data()
    {
        QTest::addColumn<bool>("unnamed");
        QTest::addRow("unnamed file") << true;
        QTest::addRow("hidden file") << false;
    }
    void temporaryOutputIsWrittenAndPublished()
    {
        QFETCH(bool, unnamed);
        // The switch is process-wide, so it is set back to true before this slot's final checks.
        TemporaryOutput::setUnnamedAllowed(unnamed);
        QTemporaryDir out;
        const QByteArray folder = QFile::encodeName(out.path());
        const QByteArray inputBefore = digest(input(u"tone.flac"_qs));
        {
            QString error;
            auto output = TemporaryOutput::create(folder, &error);
            QVERIFY2(output, qPrintable(error));
            QCOMPARE(output->isUnnamed(), unnamed);
            if (unnamed) {
                // An unnamed output has no name in the folder until it is published, so the folder
                // stays empty.
                QCOMPARE(output->childPath(), "/proc/self/fd/" + QByteArray::number(output->descriptorForChild()));
                QCOMPARE(entries(out.path()), QStringList());
            } else {
                QCOMPARE(output->descriptorForChild(), -1);
                const QStringList hidden = entries(out.path());
                QCOMPARE(hidden.size(), 1);
                // Exactly one hidden file, with a name under 32 characters.
                QVERIFY(hidden.first().startsWith(u'.') && hidden.first().size() < 32);
            }
            const auto published = writeWav(*output, folder + "/tone.wav");
            QCOMPARE(published, std::optional(folder + "/tone.wav"));
        }
        TemporaryOutput::setUnnamedAllowed(true);
        // Once the output is destroyed, only the published file remains and no temporary is left.
        QCOMPARE(entries(out.path()), QStringList{u"tone.wav"_qs});
        checkWav(folder + "/tone.wav");
        // ffmpeg opened the input too; the descriptor it wrote was ours.
        QCOMPARE(digest(input(u"tone.flac"_qs)), inputBefore);
    }

    void unpublishedOutputLeavesNothing_data() { temporaryOutputIsWrittenAndPublished_data(); }
    // An output that ffmpeg wrote but that is destroyed without publishing leaves nothing, in
    // either form.
    void unpublishedOutputLeavesNothing()
    {
        QFETCH(bool, unnamed);
        TemporaryOutput::setUnnamedAllowed(unnamed);
        QTemporaryDir out;
        {
            QString error;
            auto output = TemporaryOutput::create(QFile::encodeName(out.path()), &error);
            QVERIFY(output);
            FFmpegRunner::RunOptions options;
            options.passedDescriptor = output->descriptorForChild();
            QVERIFY(m_runner.runFFmpegBytes({"-v", "error", "-y", "-i", QFile::encodeName(input(u"tone.flac"_qs)),
                                             "-f", "wav", output->childPath()},
                                            options));
        }
        TemporaryOutput::setUnnamedAllowed(true);
        QCOMPARE(entries(out.path()), QStringList());
    }

    // Two hidden outputs in one folder; discard removes only its own file and reports in left what
    // it could not remove.
    void discardReportsWhatItLeaves()
    {
        TemporaryOutput::setUnnamedAllowed(false);
        QTemporaryDir out;
        QString error;
        auto output = TemporaryOutput::create(QFile::encodeName(out.path()), &error);
        auto other = TemporaryOutput::create(QFile::encodeName(out.path()), &error);
        TemporaryOutput::setUnnamedAllowed(true);
        QVERIFY(output && other);
        QCOMPARE(entries(out.path()).size(), 2);
        QString left;
        QVERIFY(output->discard(&left));
        QVERIFY(left.isEmpty());
        QCOMPARE(entries(out.path()).size(), 1);
        // A file someone else removed first is no failure either.
        QVERIFY(QFile::remove(out.filePath(entries(out.path()).first())));
        QVERIFY(other->discard(&left));
        QVERIFY(left.isEmpty());
    }

    void publishingNeverReplaces_data() { temporaryOutputIsWrittenAndPublished_data(); }
    // taken.wav already holds other data, so publishing falls back to the lambda's next.wav and
    // leaves taken.wav's bytes untouched.
    void publishingNeverReplaces()
    {
        QFETCH(bool, unnamed);
        TemporaryOutput::setUnnamedAllowed(unnamed);
        QTemporaryDir out;
        const QByteArray folder = QFile::encodeName(out.path());
        QFile other(out.filePath(u"taken.wav"_qs));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("other");
        other.close();
        QString error;
        auto output = TemporaryOutput::create(folder, &error);
        QVERIFY(output);
        const auto published = output->publish(folder + "/taken.wav", [&] { return folder + "/next.wav"; }, &error);
        output.reset();
        TemporaryOutput::setUnnamedAllowed(true);
        QCOMPARE(published, std::optional(folder + "/next.wav"));
        QCOMPARE(entries(out.path()), (QStringList{u"next.wav"_qs, u"taken.wav"_qs}));
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("other"));
    }

    void longestNameIsWritten_data() { temporaryOutputIsWrittenAndPublished_data(); }
    void longestNameIsWritten()
    {
        // The temporary name never makes a name that fits too long.
        QFETCH(bool, unnamed);
        TemporaryOutput::setUnnamedAllowed(unnamed);
        QTemporaryDir out;
        const QByteArray folder = QFile::encodeName(out.path());
        // The name fills the folder's limit exactly, for example 251 'n' plus ".wav" when nameMax
        // is 255.
        const QByteArray name = QByteArray(OutputNaming::nameMax(folder) - 4, 'n') + ".wav";
        QString error;
        auto output = TemporaryOutput::create(folder, &error);
        QVERIFY(output);
        QCOMPARE(writeWav(*output, folder + '/' + name), std::optional(folder + '/' + name));
        output.reset();
        TemporaryOutput::setUnnamedAllowed(true);
        // Only the long final name remains; the temporary name did not stop it being written.
        QCOMPARE(entries(out.path()), QStringList{QString::fromUtf8(name)});
    }

    void unwritableFolder()
    {
        // File permission bits do not restrict root, so the slot cannot run as root.
        if (::geteuid() == 0)
            QSKIP("root may write anywhere");
        QTemporaryDir out;
        // The owner can read and enter the folder but not write to it, so both forms of create
        // must fail with a message.
        QVERIFY(QFile::setPermissions(out.path(), QFile::ReadOwner | QFile::ExeOwner));
        for (const bool unnamed : {true, false}) {
            TemporaryOutput::setUnnamedAllowed(unnamed);
            QString error;
            QVERIFY(!TemporaryOutput::create(QFile::encodeName(out.path()), &error));
            QVERIFY(!error.isEmpty());
        }
        TemporaryOutput::setUnnamedAllowed(true);
    }
    // ---- Whole files through ProcessService

    void coversAndTagsAreKept_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<QString>("outputName");
        QTest::addColumn<QString>("audioCodec");
        // The output name is the base name plus "_[Speech]", with the extension of the chosen
        // format.
        QTest::addRow("m4a, keep") << u"album.m4a"_qs << ExportFormat::keepOriginal << u"album_[Speech].m4a"_qs
                                   << u"aac"_qs;
        QTest::addRow("mp3, keep") << u"song.mp3"_qs << ExportFormat::keepOriginal << u"song_[Speech].mp3"_qs
                                   << u"mp3"_qs;
        QTest::addRow("m4a to mp3") << u"album.m4a"_qs << ExportFormat::mp3_192 << u"album_[Speech].mp3"_qs
                                    << u"mp3"_qs;
        QTest::addRow("flac, keep") << u"lossless.flac"_qs << ExportFormat::keepOriginal
                                    << u"lossless_[Speech].flac"_qs << u"flac"_qs;
        // The WAV output holds no cover, so an empty covers list is expected.
        QTest::addRow("mp3 to wav: no cover")
            << u"song.mp3"_qs << ExportFormat::wav24_48 << u"song_[Speech].wav"_qs << u"pcm_s24le"_qs;
    }
    void coversAndTagsAreKept()
    {
        QFETCH(QString, file);
        QFETCH(ExportFormat, format);
        QFETCH(QString, outputName);
        QFETCH(QString, audioCodec);
        QTemporaryDir out;
        ProcessService service;
        const auto result = processFile(service, pathOf(input(file)),
                                            {.scene = SceneKind::speech, .exportFormat = format}, std::nullopt,
                                            pathOf(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const QString output = result.value().output.display();
        QCOMPARE(output, out.filePath(outputName));
        const Probe written = probeFile(output);
        QCOMPARE(written.audioCodecs, QStringList{audioCodec});
        if (format == ExportFormat::wav24_48) {
            QCOMPARE(written.covers, QStringList());
        } else {
            // The same picture, not a re-encoded one.
            QCOMPARE(written.covers, QStringList{u"mjpeg"_qs});
            // The cover is stream-copied, so the copied bytes of input and output match.
            QCOMPARE(coverDigest(output), coverDigest(input(file)));
        }
        QCOMPARE(written.tags.value(u"title"_qs), u"Title \u00e9"_qs);
        QCOMPARE(written.tags.value(u"artist"_qs), u"Artist"_qs);
        // MP4's brands stay with MP4.
        QCOMPARE(written.tags.contains(u"major_brand"_qs), outputName.endsWith(u".m4a"_qs));
        // Each speech case here must land within 0.5 LU of -14 LUFS.
        QVERIFY(qAbs(loudness(output, 0) + 14.0) <= 0.5);
    }

    // Matroska kept as is: the video is copied, each audio track keeps its codec and rate, and
    // each is normalised on its own to -20 LUFS under the classical scene.
    void matroskaVideoIsCopiedAndEveryTrackNormalised()
    {
        QTemporaryDir out;
        ProcessService service;
        const auto result = processFile(service, pathOf(input(u"screen.mkv"_qs)),
                                            {.scene = SceneKind::classical, .exportFormat = ExportFormat::keepOriginal},
                                            std::nullopt, pathOf(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const QString output = result.value().output.display();
        QCOMPARE(output, out.filePath(u"screen_[Classical].mkv"_qs));
        const Probe written = probeFile(output);
        QCOMPARE(written.videoCodecs, QStringList{u"mpeg4"_qs});
        QCOMPARE(written.audioCodecs, (QStringList{u"opus"_qs, u"flac"_qs}));
        QCOMPARE(written.audioRates, (QList<int>{48000, 22050}));
        // ffprobe reports the srt subtitles in Matroska as subrip.
        QCOMPARE(written.subtitleCodecs, QStringList{u"subrip"_qs});
        const QByteArray before = videoDigest(input(u"screen.mkv"_qs), Test::PacketTimes::ignored);
        // At least 19 digest lines, so two empty or near-empty digests cannot compare equal.
        QVERIFY(before.count('\n') >= 19);
        QCOMPARE(videoDigest(output, Test::PacketTimes::ignored), before);
        for (int track = 0; track < 2; ++track)
            QVERIFY2(qAbs(loudness(output, track) + 20.0) <= 0.5, qPrintable(QString::number(loudness(output, track))));
    }

    void everyAudioTrackOfAnMp4()
    {
        QTemporaryDir out;
        ProcessService service;
        const auto result = processFile(service, pathOf(input(u"film.mp4"_qs)),
                                            {.scene = SceneKind::speech, .exportFormat = ExportFormat::keepOriginal},
                                            std::nullopt, pathOf(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const QString output = result.value().output.display();
        const Probe written = probeFile(output);
        // Both tracks, their rates and their languages keep their order, and the subtitles,
        // chapters and video packets survive.
        QCOMPARE(written.audioCodecs, (QStringList{u"aac"_qs, u"aac"_qs}));
        QCOMPARE(written.audioRates, (QList<int>{48000, 22050}));
        QCOMPARE(written.languages, (QStringList{u"eng"_qs, u"fra"_qs}));
        QCOMPARE(written.subtitleCodecs, QStringList{u"mov_text"_qs});
        QCOMPARE(written.chapters, (QStringList{u"One"_qs, u"Two"_qs}));
        QCOMPARE(videoDigest(output, Test::PacketTimes::ignored), videoDigest(input(u"film.mp4"_qs), Test::PacketTimes::ignored));
        // Each track measured on its own reaches the target.
        for (int track = 0; track < 2; ++track)
            QVERIFY2(qAbs(loudness(output, track) + 14.0) <= 0.5, qPrintable(QString::number(loudness(output, track))));
    }

    void videoWithoutAudioFails_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addRow("keep") << ExportFormat::keepOriginal;
        QTest::addRow("wav") << ExportFormat::wav24_48;
    }
    // Neither keepOriginal nor an export format can handle a file without audio: the error is
    // noAudio with its translated message, and nothing is written.
    void videoWithoutAudioFails()
    {
        QFETCH(ExportFormat, format);
        QTemporaryDir out;
        ProcessService service;
        const auto result = processFile(service, pathOf(input(u"silent.mp4"_qs)),
                                            {.scene = SceneKind::speech, .exportFormat = format}, std::nullopt,
                                            pathOf(out.path()));
        QVERIFY(!result);
        QCOMPARE(result.error().kind, EngineError::Kind::noAudio);
        QCOMPARE(result.error().message, L10n::t(u"Error_NoAudio"_qs));
        QCOMPARE(entries(out.path()), QStringList());
    }

    // A file that cannot be read fails with the reason in words, and its
    // message and log name the file, never the descriptor it was read by.
    void unreadableInputsSayWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason");
        QFile garbage(input(u"garbage.wav"_qs));
        QVERIFY(garbage.open(QIODevice::ReadOnly));
        // The garbage.wav bytes, which are renamed .mp3 in the first row.
        const QByteArray noise = garbage.readAll();
        QFile wav(input(u"tone.wav"_qs));
        QVERIFY(wav.open(QIODevice::ReadOnly));
        QTest::addRow("garbage named .mp3") << u"notes.mp3"_qs << noise << u"Reason_NotMedia"_qs;
        QTest::addRow("empty") << u"empty.wav"_qs << QByteArray() << u"Reason_Empty"_qs;
        // Cut inside its header: a WAV libav knows, and cannot read.
        QTest::addRow("WAV cut in its header") << u"cut.wav"_qs << wav.read(60) << u"Reason_Damaged"_qs;
    }
    void unreadableInputsSayWhy()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The whole row is written; the empty row writes zero bytes.
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        QTemporaryDir out;
        ProcessService service;
        const auto result = processFile(service, pathOf(path), {.scene = SceneKind::speech}, std::nullopt,
                                        pathOf(out.path()));
        QVERIFY(!result);
        const EngineError &error = result.error();
        QCOMPARE(error.kind, EngineError::Kind::inputUnreadable);
        QVERIFY2(error.message.contains(L10n::t(reason)), qPrintable(error.message));
        // The input may be read through a /proc descriptor path, but neither the message nor the
        // log may show one.
        for (const QString &said : {error.message, error.log})
            QVERIFY2(!said.contains(u"/proc/"_qs), qPrintable(said));
        // The log names the input by its real path.
        QVERIFY2(error.log.contains(path), qPrintable(error.log));
        QCOMPARE(entries(out.path()), QStringList());
    }

    void oggAndOpusKeepTheirCodecs_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("rate");
        QTest::addRow("ogg") << u"song.ogg"_qs << ExportFormat::keepOriginal << u"vorbis"_qs << 44100;
        // The Opus output is expected at 48 kHz.
        QTest::addRow("opus") << u"voice.opus"_qs << ExportFormat::keepOriginal << u"opus"_qs << 48000;
        // Their tags live on the stream; an MP3 keeps them as its own (and
        // the input's rate, which the chain hands on).
        QTest::addRow("ogg to mp3") << u"song.ogg"_qs << ExportFormat::mp3_192 << u"mp3"_qs << 44100;
    }
    void oggAndOpusKeepTheirCodecs()
    {
        QFETCH(QString, file);
        QFETCH(ExportFormat, format);
        QFETCH(QString, codec);
        QFETCH(int, rate);
        QTemporaryDir out;
        ProcessService service;
        const auto result = processFile(service, pathOf(input(file)),
                                            {.scene = SceneKind::speech, .exportFormat = format}, std::nullopt,
                                            pathOf(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const Probe written = probeFile(result.value().output.display());
        QCOMPARE(written.audioCodecs, QStringList{codec});
        QCOMPARE(written.audioRates, QList<int>{rate});
        // For Ogg the title comes from stream tags through probeFile's fallback; for the MP3 row
        // it must sit on the file.
        QCOMPARE(written.tags.value(u"title"_qs), u"Title \u00e9"_qs);
        QVERIFY(qAbs(loudness(result.value().output.display(), 0) + 14.0) <= 0.5);
    }

    // Types the open dialog offers, each written back by the container
    // table's rule, checked by ffprobe on the written file.
    void dialogTypesAreWrittenBack_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("make"); // ffmpeg's arguments before the file name
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bitRate"); // 0: not checked
        // A 4 s 500 Hz tone at the given rate and channel count.
        const auto tone = [](int rate, int channels) {
            return QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                               u"sine=frequency=500:sample_rate=%1:duration=4"_qs.arg(rate), u"-ac"_qs,
                               QString::number(channels)};
        };
        const auto keep = ExportFormat::keepOriginal;
        // The WAV muxer is forced on the .wave file; keepOriginal keeps the suffix and writes
        // 24-bit PCM.
        QTest::addRow(".wave") << u"take.wave"_qs << tone(44100, 2) + QStringList{u"-f"_qs, u"wav"_qs} << keep
                               << u"pcm_s24le"_qs << 44100 << 0;
        QTest::addRow(".3g2") << u"phone.3g2"_qs
                              << tone(22050, 1) + QStringList{u"-c:a"_qs, u"aac"_qs, u"-f"_qs, u"3g2"_qs} << keep
                              << u"aac"_qs << 22050 << 0;
        QTest::addRow(".qt") << u"old.qt"_qs << tone(48000, 2) + QStringList{u"-c:a"_qs, u"aac"_qs, u"-f"_qs, u"mov"_qs}
                             << keep << u"aac"_qs << 48000 << 0;
        QTest::addRow("vorbis at 22.05 kHz mono")
            << u"low.ogg"_qs << tone(22050, 1) + QStringList{u"-c:a"_qs, u"libvorbis"_qs} << keep << u"vorbis"_qs
            << 22050 << 0;
        // A 22.05 kHz input exported to MP3 comes out at 44.1 kHz and 192 kb/s.
        QTest::addRow("mp3 export from 22.05 kHz") << u"low.wav"_qs << tone(22050, 1) << ExportFormat::mp3_192
                                                   << u"mp3"_qs << 44100 << 192000;
        // A 22.05 kHz MP3 that is kept also comes out at 44.1 kHz and 192 kb/s.
        QTest::addRow("mp3 at 22.05 kHz, keep")
            << u"low.mp3"_qs << tone(22050, 2) + QStringList{u"-c:a"_qs, u"libmp3lame"_qs} << keep << u"mp3"_qs
            << 44100 << 192000;
        // LAME takes no rate above 48 kHz: high rates come down within
        // their family, low ones go up, so every input exports to MP3.
        for (const auto &[in, out] : {std::pair(8000, 32000), std::pair(96000, 48000), std::pair(192000, 48000),
                                      std::pair(88200, 44100)})
            QTest::addRow("mp3 export from %d Hz", in) << u"rate%1.wav"_qs.arg(in) << tone(in, 2)
                                                       << ExportFormat::mp3_192 << u"mp3"_qs << out << 192000;
    }
    void dialogTypesAreWrittenBack()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, make);
        QFETCH(ExportFormat, format);
        QFETCH(QString, codec);
        QFETCH(int, rate);
        QFETCH(int, bitRate);
        // Each row generates its own input into the shared folder.
        generate(file, make);
        QTemporaryDir out;
        ProcessService service;
        const auto result = processFile(service, pathOf(input(file)),
                                        {.scene = SceneKind::speech, .exportFormat = format}, std::nullopt,
                                        pathOf(out.path()));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const QString output = result.value().output.display();
        // keepOriginal keeps the input's own extension, such as .wave, .3g2 or .qt.
        if (format == ExportFormat::keepOriginal)
            QCOMPARE(QFileInfo(output).suffix(), QFileInfo(file).suffix());
        const Probe written = probeFile(output);
        QCOMPARE(written.audioCodecs, QStringList{codec});
        QCOMPARE(written.audioRates, QList<int>{rate});
        if (bitRate) {
            bool ok = false;
            const QByteArray measured = runTool(ffprobe, {u"-v"_qs, u"error"_qs, u"-select_streams"_qs, u"a:0"_qs,
                                                          u"-show_entries"_qs, u"stream=bit_rate"_qs, u"-of"_qs,
                                                          u"csv=p=0"_qs, output},
                                                &ok);
            QVERIFY(ok);
            // The stream's bit rate must be exactly the format's 192000.
            QCOMPARE(measured.trimmed().toInt(), bitRate);
        }
        QVERIFY(qAbs(loudness(output, 0) + 14.0) <= 0.5);
    }

    void contentThatItsExtensionCannotHold()
    {
        // An MP4 with video and two audio tracks, named .mp3: keepOriginal
        // refuses it before any pass instead of dropping half of it; an
        // export format takes its default track.
        generate(u"clip.mp3"_qs,
                 {u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=size=64x48:rate=10:duration=3"_qs, u"-f"_qs, u"lavfi"_qs,
                  u"-i"_qs, u"sine=frequency=400:duration=3"_qs, u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                  u"sine=frequency=900:duration=3"_qs, u"-map"_qs, u"0"_qs, u"-map"_qs, u"1"_qs, u"-map"_qs, u"2"_qs,
                  u"-c:v"_qs, u"mpeg4"_qs, u"-c:a"_qs, u"aac"_qs, u"-f"_qs, u"mp4"_qs});
        QTemporaryDir out;
        ProcessService service;
        const auto kept = processFile(service, pathOf(input(u"clip.mp3"_qs)),
                                      {.scene = SceneKind::speech, .exportFormat = ExportFormat::keepOriginal},
                                      std::nullopt, pathOf(out.path()));
        QVERIFY(!kept);
        QCOMPARE(kept.error().kind, EngineError::Kind::contentMismatch);
        // The message names what the file holds: video and two audio tracks.
        QVERIFY2(kept.error().message.contains(u"video, 2 audio tracks"_qs), qPrintable(kept.error().message));
        // The refusal leaves nothing in the folder, not even a hidden temporary.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        // An export format takes the default track, so the same file succeeds.
        const auto exported = processFile(service, pathOf(input(u"clip.mp3"_qs)),
                                          {.scene = SceneKind::speech, .exportFormat = ExportFormat::wav24_48},
                                          std::nullopt, pathOf(out.path()));
        QVERIFY2(exported, qPrintable(exported ? QString() : exported.error().message));
    }

    void awkwardNames_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("outputName");
        // The 249-byte output name fits; the temporary name must not matter.
        QTest::addRow("236-byte base") << QByteArray(236, 'n') << QByteArray(236, 'n') + "_[Speech].wav";
        // A 250-byte base plus "_[Speech].wav" (13 bytes) is 263 bytes; the base is cut to 242, so
        // 242 + 13 = 255 bytes.
        QTest::addRow("too long for any output name") << QByteArray(250, 'n') << QByteArray(242, 'n') + "_[Speech].wav";
        // Latin-1 ö and a 0xff byte are kept in the output name as raw bytes.
        QTest::addRow("not UTF-8") << QByteArray("t\xf6n \xff") << QByteArray("t\xf6n \xff_[Speech].wav");
    }
    void awkwardNames()
    {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, outputName);
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        QVERIFY(::mkdir((folder + "/in").constData(), 0755) == 0);
        QVERIFY(::mkdir((folder + "/out").constData(), 0755) == 0);
        const QByteArray inputPath = folder + "/in/" + base + ".wav";
        // QFile cannot name the raw bytes, so the input is copied under a plain name and then
        // renamed to them.
        QVERIFY(QFile::copy(input(u"tone.wav"_qs), QString::fromUtf8(folder + "/in/plain.wav")));
        QVERIFY(::rename((folder + "/in/plain.wav").constData(), inputPath.constData()) == 0);
        ProcessService service;
        // FilePath is built from bytes, so the name is not converted on its way in.
        const auto result = processFile(service, FilePath(inputPath),
                                            {.scene = SceneKind::speech, .exportFormat = ExportFormat::keepOriginal},
                                            std::nullopt, FilePath(folder + "/out"));
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        // The output name must be the exact expected bytes, and it must be the only entry in out.
        QCOMPARE(result.value().output.bytes(), folder + "/out/" + outputName);
        QCOMPARE(rawEntries(folder + "/out"), QList<QByteArray>{outputName});
        // The loudness is measured through the raw path, since the name may not decode.
        QVERIFY(qAbs(loudness(QString(), 0, folder + "/out/" + outputName) + 14.0) <= 0.5);
        // QTemporaryDir cannot remove names that are not UTF-8.
        QVERIFY(::unlink((folder + "/out/" + outputName).constData()) == 0);
        // The input, too, is removed by its bytes.
        QVERIFY(::unlink(inputPath.constData()) == 0);
    }
};

QTEST_GUILESS_MAIN(TestMediaFiles)
#include "tst_mediafiles.moc"
