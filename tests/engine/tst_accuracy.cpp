// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Where a plain measure-and-gain goes wrong on real formats, through the
// real ffmpeg on files generated here, every written file measured again
// independently: hot 16-bit inputs, surround written as MP3 through the
// limiter, lossy outputs on target, mono speech, and figures that add up.
#include "engine/batch/processservice.h"
#include "model/l10n.h"

#include "common/enginetest.h"
#include "common/testmedia.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace Norvane;
using namespace Norvane::Test;

namespace {

const QString ffmpeg = QStringLiteral("/usr/bin/ffmpeg");

// Syllables of band-limited noise with pauses between phrases.
const QString speechLike = QStringLiteral(
    "highpass=f=150,lowpass=f=3800,volume='if(lt(mod(t\\,3.1)\\,2.4)\\,0.15+0.85*abs(sin(2*PI*2.7*t))\\,0.02)':eval=frame");

struct Figures
{
    double integrated = qQNaN();
    double truePeak = qQNaN();
};

double lastNumber(const QString &text, const QString &pattern)
{
    QString last;
    for (auto it = QRegularExpression(pattern, QRegularExpression::MultilineOption).globalMatch(text); it.hasNext();)
        last = it.next().captured(1);
    return last.isEmpty() ? qQNaN() : last.toDouble();
}

Figures measure(const QString &path, const QString &before = {})
{
    const QString chain = (before.isEmpty() ? QString() : before + u',') + u"ebur128=peak=true"_qs;
    const QString text = QString::fromUtf8(runTool(ffmpeg, {u"-hide_banner"_qs, u"-i"_qs, path, u"-map"_qs,
                                                            u"0:a:0"_qs, u"-af"_qs, chain, u"-f"_qs,
                                                            u"null"_qs, u"-"_qs}));
    return {lastNumber(text, u"^\\s*I:\\s+(-?[0-9.]+) LUFS"_qs), lastNumber(text, u"^\\s*Peak:\\s+(-?[0-9.]+) dBFS"_qs)};
}

bool generate(const QString &path, const QStringList &arguments)
{
    bool ok = false;
    runTool(ffmpeg, QStringList{u"-v"_qs, u"error"_qs, u"-y"_qs} + arguments + QStringList{path}, &ok);
    return ok && QFile::exists(path);
}

QStringList noise(int rate, double seconds, int seed)
{
    return {u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
            u"anoisesrc=c=pink:r=%1:a=0.6:d=%2:seed=%3"_qs.arg(rate).arg(seconds).arg(seed)};
}

// What the engine says it did adds up to what it wrote.
void checkFiguresAddUp(const LoudnessResult &r)
{
    const double sum = r.inputLufs + r.sceneDb() + r.gainDb + r.levellerDb + r.limiterDb + r.encoderDb;
    QVERIFY2(qAbs(sum - r.outputLufs) <= 0.3, qPrintable(u"%1 + %2 + %3 + %4 + %5 + %6 = %7, written %8"_qs
                                                             .arg(r.inputLufs)
                                                             .arg(r.sceneDb())
                                                             .arg(r.gainDb)
                                                             .arg(r.levellerDb)
                                                             .arg(r.limiterDb)
                                                             .arg(r.encoderDb)
                                                             .arg(sum)
                                                             .arg(r.outputLufs)));
}

// The loudness of band-limited audio does not depend on its rate; ffmpeg's
// meter, fed a low rate, reads it hotter. The independent figure: the
// audio taken to 48 kHz by another resampler (soxr, not the libswresample
// that the engine and the reading worker use), then metered.
Figures measureAt48k(const QString &path)
{
    return measure(path, u"aresample=48000:resampler=soxr"_qs);
}

} // namespace

Q_DECLARE_METATYPE(Norvane::JobSettings)

class TestAccuracy : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString input(const QString &name) const { return m_dir.filePath(u"in/"_qs + name); }

    Outcome<ProcessedFile> run(const QString &file, const JobSettings &settings, QString *written)
    {
        QTemporaryDir out;
        out.setAutoRemove(false);
        ProcessService service;
        const Outcome<ProcessedFile> result =
            processFile(service, pathOf(input(file)), settings, std::nullopt, pathOf(out.path()));
        if (result)
            *written = result.value().output.display();
        return result;
    }

private slots:
    void initTestCase()
    {
        L10n::selectLanguage({u"en"_qs});
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir(m_dir.path()).mkpath(u"in"_qs));
    }

    // The same hot, clipped speech stored as 16-bit, 24-bit and float: the
    // scene's equaliser boost must not clip inside the measuring pass of
    // the integer files, so all three are measured and written alike.
    void hotIntegerInputsMeasureAsFloat()
    {
        QVERIFY(generate(input(u"hot-f32.wav"_qs),
                         noise(48000, 12, 7)
                             + QStringList{u"-af"_qs, speechLike + u",volume=17dB,alimiter=limit=1:level=0,"
                                                                   "aeval='max(-1\\,min(1\\,val(ch)))':c=same"_qs,
                                           u"-ac"_qs, u"2"_qs, u"-c:a"_qs, u"pcm_s16le"_qs}));
        // The float and 24-bit copies hold exactly the 16-bit samples.
        QVERIFY(generate(input(u"hot-s16.wav"_qs), {u"-i"_qs, input(u"hot-f32.wav"_qs), u"-c:a"_qs, u"pcm_s16le"_qs}));
        QVERIFY(generate(input(u"hot-s24.wav"_qs), {u"-i"_qs, input(u"hot-f32.wav"_qs), u"-c:a"_qs, u"pcm_s24le"_qs}));
        QVERIFY(QFile::remove(input(u"hot-f32.wav"_qs)));
        QVERIFY(generate(input(u"hot-f32.wav"_qs), {u"-i"_qs, input(u"hot-s16.wav"_qs), u"-c:a"_qs, u"pcm_f32le"_qs}));
        const Figures hot = measure(input(u"hot-s16.wav"_qs));
        QVERIFY2(hot.integrated > -11.5, qPrintable(QString::number(hot.integrated)));

        QList<LoudnessResult> results;
        for (const QString &name : {u"hot-f32.wav"_qs, u"hot-s16.wav"_qs, u"hot-s24.wav"_qs}) {
            QString written;
            const auto result = run(name, {.scene = SceneKind::speech, .exportFormat = ExportFormat::keepOriginal},
                                    &written);
            QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
            const Figures out = measure(written);
            QVERIFY2(qAbs(out.integrated + 14.0) <= 0.5, qPrintable(name + u": "_qs + QString::number(out.integrated)));
            QVERIFY2(out.truePeak <= -1.0, qPrintable(name + u": "_qs + QString::number(out.truePeak)));
            const LoudnessResult &r = result.value().loudness;
            QVERIFY(r.chainLufs);
            checkFiguresAddUp(r);
            results.append(r);
        }
        for (const LoudnessResult &r : results) {
            QVERIFY2(qAbs(r.inputLufs - hot.integrated) <= 0.1, qPrintable(QString::number(r.inputLufs)));
            QVERIFY2(qAbs(*r.chainLufs - *results.first().chainLufs) <= 0.1, qPrintable(QString::number(*r.chainLufs)));
            QVERIFY2(qAbs(*r.chainTruePeak - *results.first().chainTruePeak) <= 0.1,
                     qPrintable(QString::number(*r.chainTruePeak)));
            QVERIFY2(qAbs(r.gainDb - results.first().gainDb) <= 0.1, qPrintable(QString::number(r.gainDb)));
        }
    }

    // A surround source written as MP3 (stereo) through the limiter: the
    // downmix comes before the limiter, so the peaks it holds are the
    // written ones.
    void surroundToMp3StaysUnderTheCeiling()
    {
        // Quiet speech in every channel with sharp clicks on top: the gain
        // to the target sends the clicks far into the limiter.
        QVERIFY(generate(input(u"surround.wav"_qs),
                         noise(48000, 12, 9)
                             + QStringList{u"-af"_qs,
                                           speechLike + u",volume=-26dB,pan=5.1|c0=c0|c1=c0|c2=c0|c3=0.1*c0|c4=c0|c5=c0,"
                                                        "aeval='val(ch)+if(lt(mod(t\\,1.3)\\,0.003)\\,0.5\\,0)':c=same"_qs,
                                           u"-c:a"_qs, u"pcm_s24le"_qs}));
        QString written;
        const auto result =
            run(u"surround.wav"_qs,
                {.scene = SceneKind::custom, .custom = CustomOptions(true, -14.0), .exportFormat = ExportFormat::mp3_192},
                &written);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const Figures out = measure(written);
        QVERIFY2(out.truePeak <= -1.0, qPrintable(QString::number(out.truePeak)));
        QVERIFY2(qAbs(out.integrated + 14.0) <= 0.5, qPrintable(QString::number(out.integrated)));
        const LoudnessResult &r = result.value().loudness;
        QVERIFY(r.chainLufs);
        QVERIFY2(r.peakReductionDb > 3.0, qPrintable(QString::number(r.peakReductionDb)));
        QVERIFY(r.limiterDb <= 0.0);
        checkFiguresAddUp(r);
    }

    // Plain gains into lossy encoders land within 0.2 LU: the encoder's
    // shift is planned for, and a miss past 0.2 LU is written again.
    void lossyPlainGainsLandOnTarget_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("make");
        QTest::addColumn<int>("format");
        QTest::addRow("wav to mp3") << u"quiet.wav"_qs
                                    << noise(44100, 12, 3) + QStringList{u"-af"_qs, speechLike + u",volume=-20dB"_qs,
                                                                         u"-ac"_qs, u"2"_qs}
                                    << int(ExportFormat::mp3_192);
        QTest::addRow("96 kHz to mp3") << u"quiet96.wav"_qs
                                       << noise(96000, 12, 4) + QStringList{u"-af"_qs, speechLike + u",volume=-18dB"_qs,
                                                                            u"-ac"_qs, u"2"_qs, u"-c:a"_qs,
                                                                            u"pcm_s24le"_qs}
                                       << int(ExportFormat::mp3_192);
        QTest::addRow("m4a kept") << u"quiet.m4a"_qs
                                  << noise(48000, 12, 5) + QStringList{u"-af"_qs, speechLike + u",volume=-20dB"_qs,
                                                                       u"-ac"_qs, u"2"_qs, u"-c:a"_qs, u"aac"_qs}
                                  << int(ExportFormat::keepOriginal);
    }
    void lossyPlainGainsLandOnTarget()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, make);
        QFETCH(int, format);
        QVERIFY(generate(input(file), make));
        QString written;
        const auto result = run(file,
                                {.scene = SceneKind::custom, .custom = CustomOptions(false, -20.0),
                                 .exportFormat = ExportFormat(format)},
                                &written);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const Figures out = measure(written);
        QVERIFY2(qAbs(out.integrated + 20.0) <= 0.2, qPrintable(QString::number(out.integrated)));
        QVERIFY(out.truePeak <= -1.0);
        QCOMPARE(result.value().loudness.limiterDb, 0.0);
        checkFiguresAddUp(result.value().loudness);
    }

    // Mono speech keeps its level through the speech scene's downmix: its
    // reported input is the file's own loudness, and the gain is what the
    // level asks for, not 6 dB more.
    void monoSpeechIsNotHalved()
    {
        QVERIFY(generate(input(u"mono.wav"_qs),
                         noise(44100, 12, 6) + QStringList{u"-af"_qs, speechLike + u",volume=-14dB"_qs, u"-ac"_qs, u"1"_qs}));
        const Figures in = measure(input(u"mono.wav"_qs));
        QString written;
        const auto result =
            run(u"mono.wav"_qs, {.scene = SceneKind::speech, .exportFormat = ExportFormat::wav24_48}, &written);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const LoudnessResult &r = result.value().loudness;
        QVERIFY2(qAbs(r.inputLufs - in.integrated) <= 0.1, qPrintable(u"%1 / %2"_qs.arg(r.inputLufs).arg(in.integrated)));
        // The equalisers alone stand between the file and the gain.
        QVERIFY2(qAbs(r.sceneDb()) < 2.0, qPrintable(QString::number(r.sceneDb())));
        QVERIFY2(qAbs(r.gainDb - (-14.0 - in.integrated)) < 2.5, qPrintable(QString::number(r.gainDb)));
        const Figures out = measure(written);
        QVERIFY(qAbs(out.integrated + 14.0) <= 0.5);
        checkFiguresAddUp(r);
    }

    // A track below 48 kHz is metered at 48 kHz, input, chain and check
    // alike: its reported loudness is the rate-independent one, and what is
    // written lands on target by a meter that reads every rate alike.
    void lowRatesMeteredAt48k_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("scene");
        QTest::addColumn<int>("format");
        QTest::addRow("8 kHz custom kept") << u"phone8.wav"_qs << 8000 << int(SceneKind::custom)
                                           << int(ExportFormat::keepOriginal);
        QTest::addRow("8 kHz custom to mp3") << u"phone8m.wav"_qs << 8000 << int(SceneKind::custom)
                                             << int(ExportFormat::mp3_192);
        QTest::addRow("11 kHz speech kept") << u"phone11.wav"_qs << 11025 << int(SceneKind::speech)
                                            << int(ExportFormat::keepOriginal);
        QTest::addRow("16 kHz speech to wav") << u"wide16.wav"_qs << 16000 << int(SceneKind::speech)
                                              << int(ExportFormat::wav24_48);
    }
    void lowRatesMeteredAt48k()
    {
        QFETCH(QString, file);
        QFETCH(int, rate);
        QFETCH(int, scene);
        QFETCH(int, format);
        QVERIFY(generate(input(file), noise(48000, 12, rate)
                                          + QStringList{u"-af"_qs, speechLike + u",volume=-16dB"_qs, u"-ar"_qs,
                                                        QString::number(rate), u"-c:a"_qs, u"pcm_s16le"_qs}));
        const Figures in = measureAt48k(input(file));
        // The fault this guards against: ffmpeg's meter at the file's rate.
        if (rate == 8000)
            QVERIFY2(measure(input(file)).integrated - in.integrated >= 0.15, "the meter no longer reads 8 kHz hot");
        QString written;
        const double target = SceneKind(scene) == SceneKind::speech ? -14.0 : -20.0;
        const auto result = run(file,
                                {.scene = SceneKind(scene), .custom = CustomOptions(false, target),
                                 .exportFormat = ExportFormat(format)},
                                &written);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const LoudnessResult &r = result.value().loudness;
        QVERIFY2(qAbs(r.inputLufs - in.integrated) <= 0.06,
                 qPrintable(u"reported %1, at 48 kHz %2"_qs.arg(r.inputLufs).arg(in.integrated)));
        const Figures out = measureAt48k(written);
        QVERIFY2(qAbs(out.integrated - target) <= 0.2, qPrintable(QString::number(out.integrated)));
        QVERIFY2(qAbs(r.outputLufs - out.integrated) <= 0.1,
                 qPrintable(u"reported %1, at 48 kHz %2"_qs.arg(r.outputLufs).arg(out.integrated)));
        checkFiguresAddUp(r);
    }

    // The same input and settings give the same bytes in every container,
    // whichever call writes them: no random stream serial (Ogg), UID or
    // write date (Matroska, WebM) or time (MP4) in the written file.
    void sameBytesInEveryContainer_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<int>("format");
        const auto row = [](const char *name, const QString &file, const QStringList &codec, ExportFormat format) {
            QTest::addRow("%s", name) << file << codec << int(format);
        };
        row("wav", u"same.wav"_qs, {u"-c:a"_qs, u"pcm_s16le"_qs}, ExportFormat::keepOriginal);
        row("flac", u"same.flac"_qs, {u"-c:a"_qs, u"flac"_qs}, ExportFormat::keepOriginal);
        row("mp3", u"same.mp3"_qs, {u"-c:a"_qs, u"libmp3lame"_qs}, ExportFormat::keepOriginal);
        row("ogg vorbis", u"same.ogg"_qs, {u"-c:a"_qs, u"libvorbis"_qs}, ExportFormat::keepOriginal);
        row("opus", u"same.opus"_qs, {u"-c:a"_qs, u"libopus"_qs}, ExportFormat::keepOriginal);
        row("m4a", u"same.m4a"_qs, {u"-c:a"_qs, u"aac"_qs}, ExportFormat::keepOriginal);
        row("mka", u"same.mka"_qs, {u"-c:a"_qs, u"libvorbis"_qs}, ExportFormat::keepOriginal);
        row("webm", u"same.webm"_qs, {u"-c:a"_qs, u"libopus"_qs}, ExportFormat::keepOriginal);
        row("mkv with video", u"samevideo.mkv"_qs,
            {u"-map"_qs, u"0:a"_qs, u"-map"_qs, u"1:v"_qs, u"-c:v"_qs, u"mpeg4"_qs, u"-c:a"_qs, u"aac"_qs},
            ExportFormat::keepOriginal);
        row("mp4 with video", u"samevideo.mp4"_qs,
            {u"-map"_qs, u"0:a"_qs, u"-map"_qs, u"1:v"_qs, u"-c:v"_qs, u"mpeg4"_qs, u"-c:a"_qs, u"aac"_qs},
            ExportFormat::keepOriginal);
        row("ogg to wav", u"samewav.ogg"_qs, {u"-c:a"_qs, u"libvorbis"_qs}, ExportFormat::wav24_48);
        row("ogg to mp3", u"samemp3.ogg"_qs, {u"-c:a"_qs, u"libvorbis"_qs}, ExportFormat::mp3_192);
    }
    void sameBytesInEveryContainer()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, codec);
        QFETCH(int, format);
        const QStringList video = codec.contains(u"-c:v"_qs)
            ? QStringList{u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"testsrc=s=64x48:r=10:d=6"_qs}
            : QStringList();
        QVERIFY(generate(input(file), noise(48000, 6, 11) + video
                                          + QStringList{u"-af"_qs, speechLike + u",volume=-24dB"_qs} + codec
                                          + QStringList{u"-ac"_qs, u"2"_qs}));
        const JobSettings settings{.scene = SceneKind::custom, .custom = CustomOptions(false, -18.0),
                                   .exportFormat = ExportFormat(format)};
        QList<QByteArray> bytes;
        for (int call = 0; call < 2; ++call) {
            QString written;
            const auto result = run(file, settings, &written);
            QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
            QFile out(written);
            QVERIFY(out.open(QIODevice::ReadOnly));
            bytes.append(out.readAll());
            QVERIFY(!bytes.last().isEmpty());
            // An independent meter agrees that the gain was applied.
            const Figures figures = measure(written);
            QVERIFY2(qAbs(figures.integrated + 18.0) <= 0.5, qPrintable(QString::number(figures.integrated)));
            // Written a second later, so a write time would show.
            if (call == 0)
                QTest::qSleep(1100);
        }
        QVERIFY2(bytes.at(0) == bytes.at(1), "two calls wrote different bytes");
    }

    // A 2 ms full-scale click over a -50 dBFS tone: the gate lets the
    // tone's blocks in or not as the gain moves, so the written loudness
    // jumps past the target. Every scene ends on the target or short of it
    // with the limiting it would need, never failing the same way on every
    // run; an independent meter agrees with what is reported.
    void transientOverQuietBed_data()
    {
        QTest::addColumn<int>("scene");
        QTest::addColumn<int>("format");
        QTest::addRow("speech kept") << int(SceneKind::speech) << int(ExportFormat::keepOriginal);
        QTest::addRow("speech to mp3") << int(SceneKind::speech) << int(ExportFormat::mp3_192);
        QTest::addRow("speech to wav") << int(SceneKind::speech) << int(ExportFormat::wav24_48);
        QTest::addRow("custom kept") << int(SceneKind::custom) << int(ExportFormat::keepOriginal);
    }
    void transientOverQuietBed()
    {
        QFETCH(int, scene);
        QFETCH(int, format);
        const QString file = u"click.wav"_qs;
        if (!QFile::exists(input(file)))
            QVERIFY(generate(input(file), {u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                           u"aevalsrc='0.00316*sin(2*PI*1000*t)+between(t\\,1\\,1.002)':s=48000:d=5"_qs,
                                           u"-ac"_qs, u"2"_qs, u"-c:a"_qs, u"pcm_s16le"_qs}));
        QString written;
        const auto result = run(file,
                                {.scene = SceneKind(scene), .custom = CustomOptions(false, -14.0),
                                 .exportFormat = ExportFormat(format)},
                                &written);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const LoudnessResult &r = result.value().loudness;
        const Figures out = measure(written);
        QVERIFY2(qAbs(out.integrated - r.outputLufs) <= 0.1,
                 qPrintable(u"reported %1, measured %2"_qs.arg(r.outputLufs).arg(out.integrated)));
        QVERIFY2(out.truePeak <= r.ceilingDbtp, qPrintable(QString::number(out.truePeak)));
        if (r.reachedTarget()) {
            QVERIFY2(qAbs(out.integrated + 14.0) <= r.toleranceLu, qPrintable(QString::number(out.integrated)));
        } else {
            QVERIFY2(out.integrated < -14.0, qPrintable(QString::number(out.integrated)));
            QVERIFY2(r.limitingNeededDb > 0.0, qPrintable(QString::number(r.limitingNeededDb)));
        }
    }

    // The shares the engine reports (scene, gain, leveller, limiter,
    // encoder) add up to the loudness it wrote, for every setting and
    // layout, on peaky speech that sends the louder settings into the
    // limiter; an independent meter agrees with the reported output.
    void sharesAddUpEverywhere_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<JobSettings>("settings");
        const QList<std::pair<const char *, JobSettings>> settings{
            {"speech", {.scene = SceneKind::speech}},
            {"speech no leveller", {.scene = SceneKind::speech, .speechEvenOutVoices = false}},
            {"classical", {.scene = SceneKind::classical}},
            {"custom -23", {.scene = SceneKind::custom, .custom = CustomOptions(false, -23.0)}},
            {"spotify compress",
             {.scene = SceneKind::custom, .custom = CustomOptions(true, -14.0), .delivery = u"spotify"_qs}},
        };
        for (const char *layout : {"stereo", "5.1"}) {
            for (const auto &[name, jobSettings] : settings) {
                for (const ExportFormat format : {ExportFormat::keepOriginal, ExportFormat::mp3_192}) {
                    JobSettings withFormat = jobSettings;
                    withFormat.exportFormat = format;
                    QTest::addRow("%s %s %s", layout, name, format == ExportFormat::mp3_192 ? "mp3" : "kept")
                        << QString::fromLatin1(layout) << withFormat;
                }
            }
        }
    }
    void sharesAddUpEverywhere()
    {
        QFETCH(QString, layout);
        QFETCH(JobSettings, settings);
        const QString file = u"shares-%1.wav"_qs.arg(layout == u"5.1" ? u"surround"_qs : layout);
        if (!QFile::exists(input(file))) {
            const QString spread = layout == u"5.1" ? u"pan=5.1|c0=c0|c1=0.8*c0|c2=c0|c3=0.1*c0|c4=0.6*c0|c5=0.5*c0"_qs
                                                    : u"pan=stereo|c0=c0|c1=0.8*c0"_qs;
            QVERIFY(generate(input(file),
                             noise(48000, 12, 21)
                                 + QStringList{u"-af"_qs,
                                               speechLike + u",volume=-8dB,"_qs + spread
                                                   + u",aeval='val(ch)+if(lt(mod(t\\,1.3)\\,0.003)\\,0.4\\,0)':c=same"_qs,
                                               u"-c:a"_qs, u"pcm_s24le"_qs}));
        }
        QString written;
        const auto result = run(file, settings, &written);
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const LoudnessResult &r = result.value().loudness;
        const Figures out = measure(written);
        QVERIFY2(qAbs(out.integrated - r.outputLufs) <= 0.1,
                 qPrintable(u"reported %1, measured %2"_qs.arg(r.outputLufs).arg(out.integrated)));
        checkFiguresAddUp(r);
    }
};

QTEST_GUILESS_MAIN(TestAccuracy)
#include "tst_accuracy.moc"
