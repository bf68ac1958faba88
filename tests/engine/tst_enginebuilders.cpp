// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "common/enginetest.h"
#include "engine/base/localpath.h"
#include "engine/batch/processservice.h"
#include "engine/plan/filterchains.h"
#include "engine/plan/outputnaming.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Norvane;
using namespace Norvane::Test;

namespace {

// The speech EQ: a high-pass at 80 Hz, a 1.5 dB cut at 250 Hz, and lifts of 3 dB at 3500 Hz and
// 1.5 dB at 10 kHz, each with a Q width of 1.
const QString speechEq = QStringLiteral(
    "highpass=f=80,equalizer=f=250:t=q:w=1:g=-1.5,equalizer=f=3500:t=q:w=1:g=3,equalizer=f=10000:t=q:w=1:g=1.5");
// For a two-channel track the speech chain then folds to mono, taking half of each channel.
const QString speechHead = speechEq + QStringLiteral(",pan=mono|c0=0.5*c0+0.5*c1");
// The classical EQ alone. It is the whole chain whenever reverb is off or the room's impulse
// response file is not in the resources folder.
const QString classicalEq = QStringLiteral(
    "highpass=f=40,equalizer=f=120:t=q:w=1:g=-1,equalizer=f=260:t=q:w=1:g=-1.5,equalizer=f=3000:t=q:w=1:g=1.2,"
    "equalizer=f=8000:t=q:w=1:g=1");

// Creates or empties a file. A failing QVERIFY here returns from this helper only; the calling
// test goes on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

// Checks the engine's text builders against exact strings: filter chains, number format, escaping,
// channel heads, log counters, output names and measuring arguments. Only the reverb and naming
// tests touch the file system, each in its own temporary folder.
class TestEngineBuilders : public QObject
{
    Q_OBJECT

private slots:
    // formatNumber always writes one decimal, whole numbers included: -14 gives "-14.0" and -70
    // gives "-70.0".
    void numbers_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::addRow("-14") << -14.0 << QStringLiteral("-14.0");
        QTest::addRow("11") << 11.0 << QStringLiteral("11.0");
        QTest::addRow("2.5") << 2.5 << QStringLiteral("2.5");
        QTest::addRow("-16.3") << -16.3 << QStringLiteral("-16.3");
        QTest::addRow("0.1") << 0.1 << QStringLiteral("0.1");
        QTest::addRow("-70") << -70.0 << QStringLiteral("-70.0");
    }
    void numbers()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(FilterChains::formatNumber(value), text);
    }

    // Each row is a chain as built, next to the exact text ffmpeg must receive.
    void chains_data()
    {
        QTest::addColumn<QString>("chain");
        QTest::addColumn<QString>("expected");
        // An empty resources path, so no impulse response can ever be found.
        const FilterChains noResources{QString()};
        QTest::addRow("speech") << FilterChains::buildSpeechFilterChain() << speechHead;
        // Default JobSettings selects the speech scene. With no channel count passed, the chain is
        // the same as the two-channel head.
        QTest::addRow("speech scene") << noResources.sceneChain(JobSettings{}, 44100) << speechHead;
        // Mono stays as it is (a pan of two channels would halve it); a
        // wider track takes ffmpeg's standard downmix, centre included.
        QTest::addRow("speech, mono") << noResources.sceneChain(JobSettings{}, 44100, 1) << speechEq;
        QTest::addRow("speech, 5.1") << noResources.sceneChain(JobSettings{}, 48000, 6)
                                     << speechEq + QStringLiteral(",aformat=channel_layouts=mono");
        // A channel count of 0 means unknown and is treated like a wide track.
        QTest::addRow("speech, unknown width") << noResources.sceneChain(JobSettings{}, 48000, 0)
                                               << speechEq + QStringLiteral(",aformat=channel_layouts=mono");
        // encoderDownmix takes the source width and the encoder's limit. A downmix is added only
        // when the source is wider than a non-zero limit: here 6 channels into 2 gives stereo.
        QTest::addRow("mp3 from 5.1") << FilterChains::encoderDownmix(6, 2)
                                      << QStringLiteral("aformat=channel_layouts=stereo");
        QTest::addRow("mp3 from an unknown width") << FilterChains::encoderDownmix(0, 2) << QString();
        QTest::addRow("mp3 from stereo") << FilterChains::encoderDownmix(2, 2) << QString();
        QTest::addRow("mp3 from mono") << FilterChains::encoderDownmix(1, 2) << QString();
        // A limit of 0 adds nothing, even for a 5.1 source.
        QTest::addRow("wav from 5.1") << FilterChains::encoderDownmix(6, 0) << QString();
        // 8 channels into a 6-channel limit are brought down to 5.1.
        QTest::addRow("ac3 from 7.1") << FilterChains::encoderDownmix(8, 6)
                                      << QStringLiteral("aformat=channel_layouts=5.1");
        QTest::addRow("classical dry")
            << noResources.buildClassicalFilterChain(false, ReverbRoomType::large, ReverbAmount::large, 44100)
            << classicalEq;
        // Reverb is asked for but there is no impulse response, so the chain falls back to the dry
        // EQ rather than failing.
        QTest::addRow("classical reverb, IR missing")
            << noResources.buildClassicalFilterChain(true, ReverbRoomType::large, ReverbAmount::large, 44100)
            << classicalEq;
        // The empty string is dropped later by join.
        QTest::addRow("custom plain: nothing of its own")
            << FilterChains::buildCustomFilterChain(CustomOptions(false, -16.0)) << QString();
        // The 3500 Hz lift follows the target in these rows: -21 gives 2.5 dB, -15 gives 3.5 dB,
        // and -23 and NaN both give 1.5 dB.
        QTest::addRow("custom compressed -21")
            << FilterChains::buildCustomFilterChain(CustomOptions(true, -21.0))
            << QStringLiteral("equalizer=f=3500:t=q:w=1:g=2.5");
        QTest::addRow("custom compressed -15")
            << FilterChains::buildCustomFilterChain(CustomOptions(true, -15.0))
            << QStringLiteral("equalizer=f=3500:t=q:w=1:g=3.5");
        QTest::addRow("custom compressed -23")
            << FilterChains::buildCustomFilterChain(CustomOptions(true, -23.0))
            << QStringLiteral("equalizer=f=3500:t=q:w=1:g=1.5");
        QTest::addRow("custom compressed NaN")
            << FilterChains::buildCustomFilterChain(CustomOptions(true, std::numeric_limits<double>::quiet_NaN()))
            << QStringLiteral("equalizer=f=3500:t=q:w=1:g=1.5");
        // The gain is rounded to two decimals (3.456 gives 3.46). With no ceiling, volume is the
        // whole stage.
        QTest::addRow("plain gain") << FilterChains::gainStage(3.456, std::nullopt, 44100)
                                    << QStringLiteral("volume=3.46dB");
        // With a -1.3 dB ceiling the limiter runs at four times the rate (44100 × 4 = 176400). Its
        // limit is the linear form of the ceiling, 10^(-1.3/20) ≈ 0.860994, and the rate returns
        // to 44100 afterwards.
        QTest::addRow("limited gain, oversampled 4x")
            << FilterChains::gainStage(10.0, -1.3, 44100)
            << QStringLiteral("volume=10.00dB,aresample=176400,alimiter=limit=0.860994:attack=5.0:release=100.0:"
                              "level=0:latency=1,aresample=44100");
        // Empty pieces are dropped rather than leaving ",," in the graph. meter() converts to
        // double samples at one of the listed rates before ebur128 with true peak.
        QTest::addRow("joined without blanks")
            << FilterChains::join({QStringLiteral("asetpts=PTS-STARTPTS"), QString(), FilterChains::meter()})
            << QStringLiteral("asetpts=PTS-STARTPTS,aformat=sample_fmts=dbl:sample_rates=48000|64000|88200|96000|"
                              "176400|192000|352800|384000,ebur128=peak=true");
        // When no piece remains, join gives anull, so the graph is never empty.
        QTest::addRow("nothing joined") << FilterChains::join({QString(), QString()}) << QStringLiteral("anull");
    }
    void chains()
    {
        QFETCH(QString, chain);
        QFETCH(QString, expected);
        QCOMPARE(chain, expected);
    }

    // The builder finds the impulse response by room name in the resources folder; only the large
    // hall exists here.
    void classicalReverbGraph()
    {
        QTemporaryDir resources;
        QVERIFY(resources.isValid());
        // An empty file is enough for the chain text to include the reverb.
        touch(resources.filePath(QStringLiteral("concert_hall_large.wav")));
        const FilterChains chains(resources.path());
        const QString irPath = QDir(resources.path()).absoluteFilePath(QStringLiteral("concert_hall_large.wav"));
        // Reverb splits the input: the EQ'd copy is convolved with the impulse response loaded by
        // amovie, then mixed back with the dry copy. A medium amount gives weights 0.94 and 7.5,
        // and with no sample rate given the impulse response is resampled to 48000.
        QCOMPARE(chains.buildClassicalFilterChain(true, ReverbRoomType::large, ReverbAmount::medium, std::nullopt),
                 QStringLiteral("asplit=2[dry][proc];[proc]") + classicalEq + QStringLiteral("[procEq];amovie=")
                     + FilterChains::escapeFilterGraphValue(irPath)
                     + QStringLiteral(",aresample=48000[ir];[procEq][ir]afir=irfmt=input:wet=1.0[wet];"
                                      "[dry][wet]amix=inputs=2:weights='0.94 7.5':normalize=0"));
        // The small room is missing from this folder: no reverb pieces at all.
        QCOMPARE(chains.buildClassicalFilterChain(true, ReverbRoomType::small, ReverbAmount::small, 44100),
                 classicalEq);
        // A large amount gives weights 0.92 and 11.0, and a 44100 Hz job resamples the impulse
        // response to 44100.
        const QString weights =
            chains.buildClassicalFilterChain(true, ReverbRoomType::large, ReverbAmount::large, 44100);
        QVERIFY(weights.contains(QStringLiteral("aresample=44100[ir]")));
        QVERIFY(weights.contains(QStringLiteral("weights='0.92 11.0'")));
    }

    // Rows: the layout name, the channel count and the head filter expected.
    void layoutHeads_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("filter");
        // Float first, so that no filter after the head clips.
        const QString f = u"aformat=sample_fmts=fltp"_qs;
        QTest::addRow("stereo") << u"stereo"_qs << 2 << f + u":channel_layouts=stereo"_qs;
        QTest::addRow("5.1(side)") << u"5.1(side)"_qs << 6 << f + u":channel_layouts=5.1(side)"_qs;
        // An unrecognised name is replaced by the channel count written as Nc, here 3c.
        QTest::addRow("unknown layout") << u"unknown"_qs << 3 << f + u":channel_layouts=3c"_qs;
        QTest::addRow("no layout") << QString() << 1 << f + u":channel_layouts=1c"_qs;
        // A name holding graph or option syntax is not passed through; the count 2c stands in, so
        // the name cannot alter the graph.
        QTest::addRow("graph syntax in the name") << u"stereo,volume=9"_qs << 2 << f + u":channel_layouts=2c"_qs;
        QTest::addRow("option syntax in the name") << u"FL+FR:x=1"_qs << 2 << f + u":channel_layouts=2c"_qs;
        // A list of layouts is not taken as a name either, and the count 1 gives 1c.
        QTest::addRow("a list") << u"mono|stereo"_qs << 1 << f + u":channel_layouts=1c"_qs;
        QTest::addRow("nothing known") << QString() << 0 << f;
    }
    void layoutHeads()
    {
        QFETCH(QString, layout);
        QFETCH(int, channels);
        QFETCH(QString, filter);
        QCOMPARE(FilterChains::layoutFilter(layout, channels), filter);
    }

    // Each row is ffmpeg log text and the NaN-plus-Inf total that nonFiniteCount must read from
    // it.
    void nonFiniteCounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("count");
        const QString one = u"[Parsed_astats_1 @ 0x5561] DC offset: nan\n[Parsed_astats_1 @ 0x5561] Number of NaNs: "
                            "25.000000\n[Parsed_astats_1 @ 0x5561] Number of Infs: 2.000000\n"_qs;
        // 25 NaNs + 2 Infs = 27. The DC offset line reading "nan" is not a counter.
        QTest::addRow("one counter") << one << qint64(27);
        // The same block logged twice is summed: 27 + 27 = 54.
        QTest::addRow("a rebuilt graph's two") << one + one << qint64(54);
        QTest::addRow("none") << u"[Parsed_astats_1 @ 0x5561] Number of NaNs: 0.000000\n"_qs << qint64(0);
        QTest::addRow("no counter") << u"size=N/A time=00:00:04.00\n"_qs << qint64(0);
        // Counter-like text inside a quoted input file name is not counted.
        QTest::addRow("in a file name") << u"Input #0, wav, from 'x] Number of NaNs: 9':\n"_qs << qint64(0);
    }
    void nonFiniteCounts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, count);
        QCOMPARE(FilterChains::nonFiniteCount(text), count);
    }

    // The expected values are C++ literals, where each written "\\" stands for one backslash.
    void escaping_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("escaped");
        QTest::addRow("plain") << QStringLiteral("/a/b.wav") << QStringLiteral("/a/b.wav");
        QTest::addRow("blank") << QStringLiteral("/a b/c.wav") << QStringLiteral("/a b/c.wav");
        // An apostrophe becomes three backslashes followed by the quote.
        QTest::addRow("apostrophe") << QStringLiteral("/it's.wav") << QStringLiteral("/it\\\\\\'s.wav");
        QTest::addRow("colon") << QStringLiteral("/a:b.wav") << QStringLiteral("/a\\\\:b.wav");
        // The graph separators , ; [ and ] each take one backslash.
        QTest::addRow("graph specials") << QStringLiteral("/a,b;c[d].wav")
                                        << QStringLiteral("/a\\,b\\;c\\[d\\].wav");
        // One backslash becomes four.
        QTest::addRow("backslash") << QStringLiteral("/a\\b.wav") << QStringLiteral("/a\\\\\\\\b.wav");
    }
    void escaping()
    {
        QFETCH(QString, path);
        QFETCH(QString, escaped);
        QCOMPARE(FilterChains::escapeFilterGraphValue(path), escaped);
    }

    // Rows: input name, scene, format, custom target, and the output name expected in an empty
    // folder.
    void names_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<SceneKind>("scene");
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<std::optional<double>>("customLufs");
        QTest::addColumn<QString>("name");
        const auto none = std::optional<double>();
        // keepOriginal keeps the input's extension, lowercased.
        QTest::addRow("Talk.WAV speech") << QStringLiteral("Talk.WAV") << SceneKind::speech
                                         << ExportFormat::keepOriginal << none << QStringLiteral("Talk_[Speech].wav");
        // Only the last dot starts the extension, so "a.b" stays the base.
        QTest::addRow("a.b.wav") << QStringLiteral("a.b.wav") << SceneKind::classical << ExportFormat::mp3_192
                                 << none << QStringLiteral("a.b_[Classical].mp3");
        QTest::addRow("song.flac wav") << QStringLiteral("song.flac") << SceneKind::classical
                                       << ExportFormat::wav24_48 << none << QStringLiteral("song_[Classical].wav");
        QTest::addRow("custom -16") << QStringLiteral("x.mp3") << SceneKind::custom << ExportFormat::keepOriginal
                                    << std::optional(-16.0) << QStringLiteral("x_[Custom_-16].mp3");
        // The target is rounded half away from zero: -16.5 gives -17, -15.5 gives -16 and -16.4
        // gives -16.
        QTest::addRow("custom -16.5") << QStringLiteral("x.mp3") << SceneKind::custom << ExportFormat::keepOriginal
                                      << std::optional(-16.5) << QStringLiteral("x_[Custom_-17].mp3");
        QTest::addRow("custom -15.5") << QStringLiteral("x.mp3") << SceneKind::custom << ExportFormat::keepOriginal
                                      << std::optional(-15.5) << QStringLiteral("x_[Custom_-16].mp3");
        QTest::addRow("custom -16.4") << QStringLiteral("x.mp3") << SceneKind::custom << ExportFormat::keepOriginal
                                      << std::optional(-16.4) << QStringLiteral("x_[Custom_-16].mp3");
        // -0.4 rounds to zero and is written as "0", with no minus sign.
        QTest::addRow("custom -0.4") << QStringLiteral("x.mp3") << SceneKind::custom << ExportFormat::keepOriginal
                                     << std::optional(-0.4) << QStringLiteral("x_[Custom_0].mp3");
        QTest::addRow("custom no target") << QStringLiteral("x.mp3") << SceneKind::custom
                                          << ExportFormat::keepOriginal << none << QStringLiteral("x_[Custom].mp3");
        QTest::addRow("clip.MOV") << QStringLiteral("clip.MOV") << SceneKind::speech << ExportFormat::keepOriginal
                                  << none << QStringLiteral("clip_[Speech].mov");
        QTest::addRow("no extension") << QStringLiteral("noext") << SceneKind::speech << ExportFormat::keepOriginal
                                      << none << QStringLiteral("noext_[Speech]");
    }
    void names()
    {
        QFETCH(QString, input);
        QFETCH(SceneKind, scene);
        QFETCH(ExportFormat, format);
        QFETCH(std::optional<double>, customLufs);
        QFETCH(QString, name);
        // A fresh folder per row, so no name is taken yet and no counter is added.
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const FilePath path = OutputNaming::makeOutputPath(pathOf(QStringLiteral("/in/") + input), scene,
                                                           format, customLufs, pathOf(out.path()));
        QCOMPARE(path, pathOf(QDir(out.path()).filePath(name)));
    }

    // A taken name gets _1, _2 and so on before the extension, and the first free number wins.
    void takenNamesCount()
    {
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const QDir dir(out.path());
        auto next = [&] {
            return OutputNaming::makeOutputPath(pathOf(QStringLiteral("/in/Talk.WAV")),
                                                SceneKind::speech, ExportFormat::keepOriginal, std::nullopt,
                                                pathOf(out.path()))
                .display();
        };
        QVERIFY(dir.mkdir(QStringLiteral("Talk_[Speech].wav"))); // a folder counts as taken
        // The folder takes the plain name, so the first call already needs _1.
        QCOMPARE(next(), dir.filePath(QStringLiteral("Talk_[Speech]_1.wav")));
        touch(dir.filePath(QStringLiteral("Talk_[Speech]_1.wav")));
        // A symbolic link that points nowhere still takes _2, so the next free name is _3.
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/target"), dir.filePath(QStringLiteral("Talk_[Speech]_2.wav"))));
        QCOMPARE(next(), dir.filePath(QStringLiteral("Talk_[Speech]_3.wav")));
    }

    // Each row is a path as raw bytes; some of them are not valid UTF-8.
    void rawBytePaths_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addRow("plain") << QByteArray("/in/Talk.wav");
        QTest::addRow("byte 0xFF") << QByteArray("/in/a\xff.wav");
        QTest::addRow("Latin-1 folder") << QByteArray("/in/caf\xe9/b.wav");
        QTest::addRow("cut UTF-8 sequence") << QByteArray("/in/\xe4\xb8.wav");
    }
    void rawBytePaths()
    {
        QFETCH(QByteArray, path);
        const FilePath file(path);
        // fileName is the bytes after the last slash.
        QCOMPARE(file.fileName(), path.sliced(path.lastIndexOf('/') + 1));
        // Splitting a path into folder and name and joining them again gives back an equal path.
        QCOMPARE(file.folder().child(file.fileName()), file);
        // display() is QString::fromUtf8 of the bytes, with its replacement for invalid sequences.
        QCOMPARE(file.display(), QString::fromUtf8(path));
    }

    void rawByteNames()
    {
        // The output name keeps the input's bytes, whatever they are.
        QTemporaryDir out;
        const QByteArray outDir = QFile::encodeName(out.path());
        const QByteArray first = OutputNaming::makeOutputPath(FilePath("/in/Gr\xfc\xdf" "e.WAV"), SceneKind::speech,
                                                              ExportFormat::keepOriginal, std::nullopt, FilePath(outDir))
                                     .bytes();
        // .WAV becomes .wav while the base bytes are kept as given.
        QCOMPARE(first, outDir + "/Gr\xfc\xdf" "e_[Speech].wav");
        // Creates the first name by its bytes, so the next call must count it as taken.
        QVERIFY(::close(::open(first.constData(), O_CREAT | O_WRONLY, 0644)) == 0);
        QCOMPARE(OutputNaming::makeOutputPath(FilePath("/in/Gr\xfc\xdf" "e.WAV"), SceneKind::speech,
                                              ExportFormat::keepOriginal, std::nullopt, FilePath(outDir))
                     .bytes(),
                 outDir + "/Gr\xfc\xdf" "e_[Speech]_1.wav");
        // wav24_48 also ends in .wav, so it competes for the same name. _1 was never created, so
        // _1 is still the answer.
        QCOMPARE(OutputNaming::makeOutputPath(FilePath("/in/Gr\xfc\xdf" "e.WAV"), SceneKind::speech,
                                              ExportFormat::wav24_48, std::nullopt, FilePath(outDir))
                     .bytes(),
                 outDir + "/Gr\xfc\xdf" "e_[Speech]_1.wav");
    }

    // Rows: a base name and the output file name expected in a folder that allows 255-byte names.
    void longNamesAreShortenedToFit_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray a236(236, 'a');
        const QByteArray a250(250, 'a');
        // 236 + "_[Speech].wav" = 249 bytes: fits as it is.
        QTest::addRow("fits") << a236 << a236 + "_[Speech].wav";
        // 250 + 13 = 263 bytes is too long, so the base is cut to 255 - 13 = 242 bytes.
        QTest::addRow("shortened") << a250 << QByteArray(242, 'a') + "_[Speech].wav";
        // "中" is three bytes: the cut never splits one.
        QTest::addRow("whole characters") << "x" + QByteArray("\xe4\xb8\xad").repeated(90)
                                          << "x" + QByteArray("\xe4\xb8\xad").repeated(80) + "_[Speech].wav";
    }
    void longNamesAreShortenedToFit()
    {
        QFETCH(QByteArray, base);
        QFETCH(QByteArray, expected);
        QTemporaryDir out;
        const QByteArray outDir = QFile::encodeName(out.path());
        // The test requires the temporary folder's file system to allow 255-byte names.
        QCOMPARE(OutputNaming::nameMax(outDir), qsizetype(255));
        const QByteArray first = OutputNaming::makeOutputPath(FilePath("/in/" + base + ".wav"), SceneKind::speech,
                                                            ExportFormat::keepOriginal, std::nullopt, FilePath(outDir))
                                     .bytes();
        QCOMPARE(first, outDir + '/' + expected);
        QVERIFY(::close(::open(first.constData(), O_CREAT | O_WRONLY, 0644)) == 0);
        // The counter takes its room from the base too.
        const QByteArray second = OutputNaming::makeOutputPath(FilePath("/in/" + base + ".wav"), SceneKind::speech,
                                                            ExportFormat::keepOriginal, std::nullopt, FilePath(outDir))
                                     .bytes();
        QVERIFY(second.endsWith("_[Speech]_1.wav"));
        // Even with "_1" added, the file name stays within 255 bytes.
        QVERIFY(LocalPath::fileName(second).size() <= 255);
        QVERIFY(::close(::open(second.constData(), O_CREAT | O_WRONLY, 0644)) == 0);
    }

    // The path goes in as raw bytes, unchanged. -vn drops video, the chain runs at 48000 Hz, and
    // the null muxer writes to /dev/null.
    void intakeMeasuringArguments()
    {
        const QString chain = QStringLiteral("loudnorm=I=-23:TP=-1:LRA=11:print_format=json");
        QCOMPARE(ProcessService::measureArguments("/my dir/a b\xff.wav", chain),
                 (QList<QByteArray>{"-hide_banner", "-i", "/my dir/a b\xff.wav", "-vn", "-af", chain.toUtf8(), "-ar",
                                    "48000", "-f", "null", "/dev/null"}));
    }
};

QTEST_GUILESS_MAIN(TestEngineBuilders)
#include "tst_enginebuilders.moc"
