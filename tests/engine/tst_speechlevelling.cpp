// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Evening out voices end to end, with the real ffmpeg, on a programme made
// here from real recordings (a reader of pocketsphinx-testdata as the
// host, a voice prompt of alsa-utils as a guest 12 dB down) with a room
// under it, a stretch of room noise alone and a tune between the turns.
// Each stretch is measured in the written file against where one plain
// gain to the target puts it. A second programme puts a quiet guest over
// a loud fan.
#include "common/enginetest.h"
#include "common/testmedia.h"
#include "engine/base/loudnessresult.h"
#include "engine/plan/filterchains.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace Norvane;
using namespace Norvane::Test;

namespace {

const QString librivox = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-%1.wav");
const QString alsa = QStringLiteral("/usr/share/sounds/alsa/%1.wav");

bool ffmpeg(const QStringList &arguments)
{
    bool ok = false;
    const QByteArray text = runTool(QStringLiteral("ffmpeg"),
                                    QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments, &ok);
    if (!ok)
        qWarning("ffmpeg failed: %s", text.constData());
    return ok;
}

// The integrated loudness of seconds [from, from + length) of a file,
// through filters when given; NaN when the meter said nothing.
double spanLoudness(const QString &path, double from, double length, const QString &filters = {})
{
    const QString chain = filters.isEmpty() ? QStringLiteral("ebur128") : filters + QStringLiteral(",ebur128");
    const QString text = QString::fromUtf8(runTool(
        QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-ss"), QString::number(from),
         QStringLiteral("-t"), QString::number(length), QStringLiteral("-i"), path, QStringLiteral("-af"), chain,
         QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")}));
    QString last;
    for (auto it = QRegularExpression(QStringLiteral("I:\\s+(-?[0-9.]+|-inf) LUFS")).globalMatch(text); it.hasNext();)
        last = it.next().captured(1);
    return last.isEmpty() ? qQNaN() : last == u"-inf" ? -qInf() : last.toDouble();
}

// A file's loudness range, and the spread (standard deviation) of its
// short-term loudness where it is no more than 20 LU under its loudness.
struct Ranges
{
    double lra = qQNaN();
    double shortTermSpread = qQNaN();
};
Ranges rangesOf(const QString &path)
{
    const QString text = QString::fromUtf8(runTool(QStringLiteral("ffmpeg"),
                                                   {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),
                                                    QStringLiteral("-i"), path, QStringLiteral("-af"), QStringLiteral("ebur128"),
                                                    QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")}));
    Ranges r;
    QString last;
    for (auto it = QRegularExpression(QStringLiteral("LRA:\\s+(-?[0-9.]+) LU")).globalMatch(text); it.hasNext();)
        last = it.next().captured(1);
    r.lra = last.isEmpty() ? qQNaN() : last.toDouble();
    QList<double> shortTerm;
    for (auto it = QRegularExpression(QStringLiteral("t:\\s*([0-9.]+).*S:\\s*(-?[0-9.]+)")).globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(1).toDouble() >= 3.0)
            shortTerm.append(m.captured(2).toDouble());
    }
    const double integrated = meterReading(path).integratedLufs;
    QList<double> kept;
    for (const double s : shortTerm)
        if (s >= integrated - 20.0)
            kept.append(s);
    if (kept.size() < 10)
        return r;
    double mean = 0.0;
    for (const double s : kept)
        mean += s / double(kept.size());
    double sum = 0.0;
    for (const double s : kept)
        sum += (s - mean) * (s - mean);
    r.shortTermSpread = std::sqrt(sum / double(kept.size()));
    return r;
}

// A source brought to a loudness, trimmed or padded to an exact length,
// as 48 kHz mono float.
bool prepare(const QString &in, const QString &out, double lufs, double seconds)
{
    const double measured = meterReading(in).integratedLufs;
    if (!std::isfinite(measured))
        return false;
    return ffmpeg({QStringLiteral("-i"), in, QStringLiteral("-af"),
                   QStringLiteral("aresample=48000,silenceremove=start_periods=1:start_threshold=-50dB,"
                                  "volume=%1dB,apad,atrim=0:%2")
                       .arg(lufs - measured)
                       .arg(seconds),
                   QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), out});
}

// A file's length from its header, seconds.
double decodedSeconds(const QString &path)
{
    return QString::fromUtf8(runTool(QStringLiteral("ffprobe"),
                                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                      QStringLiteral("format=duration"), QStringLiteral("-of"),
                                      QStringLiteral("csv=p=0"), path}))
        .trimmed()
        .toDouble();
}

} // namespace

class TestSpeechLevelling : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // The programme: stretches in order, each a file and what it is.
    struct Stretch
    {
        QString file;
        double seconds;
        const char *what;
    };
    QList<Stretch> m_stretches;
    QString m_interview;
    QString m_reader;

    double startOf(qsizetype index) const
    {
        double t = 0.0;
        for (qsizetype n = 0; n < index; ++n)
            t += m_stretches.at(n).seconds;
        return t;
    }

    Outcome<ProcessedFile> process(const QString &path, bool evenOut, const QString &folder, bool denoise = true)
    {
        ProcessService service;
        return processFile(service, pathOf(path),
                           {.scene = SceneKind::speech,
                            .exportFormat = ExportFormat::wav24_48,
                            .speechEvenOutVoices = evenOut,
                            .speechReduceNoise = denoise},
                           48000, pathOf(folder));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(librivox.arg(QStringLiteral("0870"))),
                 "pocketsphinx-testdata is not installed (scripts/build installs it)");
        QVERIFY2(QFile::exists(alsa.arg(QStringLiteral("Front_Center"))), "alsa-utils is not installed (scripts/build installs it)");
        const auto at = [this](const QString &name) { return m_dir.filePath(name + QStringLiteral(".wav")); };
        QVERIFY(prepare(librivox.arg(QStringLiteral("0870")), at(u"host1"_qs), -20.0, 6.0));
        QVERIFY(prepare(librivox.arg(QStringLiteral("0880")), at(u"host2"_qs), -20.0, 3.0));
        QVERIFY(prepare(librivox.arg(QStringLiteral("0890")), at(u"host3"_qs), -20.0, 5.0));
        QVERIFY(prepare(alsa.arg(QStringLiteral("Front_Center")), at(u"guest"_qs), -32.0, 1.5));
        QVERIFY(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("anullsrc=r=48000:cl=mono"), QStringLiteral("-t"), QStringLiteral("5"),
                        QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), at(u"pause5"_qs)}));
        QVERIFY(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("anullsrc=r=48000:cl=mono"), QStringLiteral("-t"), QStringLiteral("2"),
                        QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), at(u"pause2"_qs)}));
        // A tune of held notes over a chord, about 6 LU under the host.
        QVERIFY(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("aevalsrc='0.03*sin(2*PI*t*(220+110*floor(mod(t*2,4))))"
                                       "+0.015*sin(4*PI*t*(220+110*floor(mod(t*2,4))))+0.015*sin(2*PI*131*t)"
                                       "+0.015*sin(2*PI*165*t)+0.015*sin(2*PI*196*t)':s=48000:d=4"),
                        QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), at(u"tune"_qs)}));
        m_stretches = {{at(u"host1"_qs), 6.0, "host"},  {at(u"pause5"_qs), 5.0, "room"}, {at(u"guest"_qs), 1.5, "guest"},
                       {at(u"pause2"_qs), 2.0, "room"}, {at(u"host2"_qs), 3.0, "host"},  {at(u"tune"_qs), 4.0, "tune"},
                       {at(u"host3"_qs), 5.0, "host"}};
        // The room under all of it, 40 LU under the host.
        QStringList arguments;
        QString graph;
        for (qsizetype n = 0; n < m_stretches.size(); ++n) {
            arguments << QStringLiteral("-i") << m_stretches.at(n).file;
            graph += QStringLiteral("[%1]").arg(n);
        }
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("anoisesrc=c=pink:a=0.004:seed=5:r=48000,lowpass=f=3000");
        graph += QStringLiteral("concat=n=%1:v=0:a=1[talk];[talk][%1]amix=duration=first:normalize=0").arg(m_stretches.size());
        m_interview = m_dir.filePath(QStringLiteral("interview.wav"));
        QVERIFY(ffmpeg(arguments + QStringList{QStringLiteral("-filter_complex"), graph, QStringLiteral("-c:a"),
                                               QStringLiteral("pcm_f32le"), m_interview}));

        // The reader alone, every phrase as read.
        arguments.clear();
        for (const char *n : {"0870", "0880", "0890", "0920", "0930"})
            arguments << QStringLiteral("-i") << librivox.arg(QLatin1String(n));
        m_reader = m_dir.filePath(QStringLiteral("reader.wav"));
        QVERIFY(ffmpeg(arguments + QStringList{QStringLiteral("-filter_complex"),
                                               QStringLiteral("concat=n=5:v=0:a=1,aresample=48000"), m_reader}));
    }

    // The quiet guest's short turn, after a long pause, is as loud as the
    // host from its first word; the room alone and the tune stay where one
    // plain gain to the target puts them; the file lands on the target.
    void shortTurnLoudAndTheRestAtThePlainGain()
    {
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const Outcome<ProcessedFile> result = process(m_interview, true, out.path());
        QVERIFY2(result, qPrintable(result ? QString() : result.error().message));
        const QString output = result.value().output.display();
        const LoudnessResult &r = result.value().loudness;
        const MeterReading written = meterReading(output);
        QVERIFY2(std::fabs(written.integratedLufs + 14.0) <= 0.5, qPrintable(QString::number(written.integratedLufs)));
        QVERIFY2(written.truePeakDbtp <= LoudnessGoals::truePeakCeiling, qPrintable(QString::number(written.truePeakDbtp)));
        QVERIFY(r.speechShare.has_value());
        QVERIFY2(*r.speechShare >= 40.0 && *r.speechShare <= 90.0, qPrintable(QString::number(*r.speechShare)));

        const double host = spanLoudness(output, startOf(0), 6.0);
        const double guestStart = startOf(2);
        const double guest = spanLoudness(output, guestStart, 1.5);
        // In the input the guest is 12 LU down.
        QVERIFY2(std::fabs(guest - host) <= 2.0, qPrintable(QStringLiteral("guest %1, host %2").arg(guest).arg(host)));
        // The first word ("front", 0.4 s) has the gain of the whole turn.
        const double firstGain = spanLoudness(output, guestStart, 0.4) - spanLoudness(m_interview, guestStart, 0.4);
        const double turnGain = guest - spanLoudness(m_interview, guestStart, 1.5);
        QVERIFY2(std::fabs(firstGain - turnGain) <= 1.0,
                 qPrintable(QStringLiteral("first word lifted %1 dB, the turn %2 dB").arg(firstGain).arg(turnGain)));

        // Where a plain gain puts a stretch: its level after the scene's
        // filters plus the gain from the file's loudness there to the target.
        const QString scene = FilterChains(QString()).sceneChain({.scene = SceneKind::speech}, 48000, 1);
        const double plainGain = -14.0 - spanLoudness(m_interview, 0.0, 1000.0, scene);
        const auto check = [&](double from, double length, const char *what) {
            const double in = spanLoudness(m_interview, from, length, scene);
            const double got = spanLoudness(output, from, length);
            QVERIFY2(std::fabs(got - (in + plainGain)) <= 1.5,
                     qPrintable(QStringLiteral("%1: %2 LUFS written, %3 at the plain gain")
                                    .arg(QLatin1String(what))
                                    .arg(got)
                                    .arg(in + plainGain)));
        };
        // The room alone, from 0.3 s after the host to just before the guest
        // (the gain rises in the last moments of the pause).
        check(startOf(1) + 0.3, 4.2, "room alone");
        check(startOf(5) + 0.3, 3.4, "tune");
    }

    // In a noisy room (a fan 14 LU under the host), a guest 10 dB down,
    // only 4 LU over the fan, is still a voice: evened out, the guest's
    // turns end closer to the host's than without, and the file lands on
    // the target.
    void quietGuestOverARoomIsLifted()
    {
        const auto at = [this](const QString &name) { return m_dir.filePath(name + QStringLiteral(".wav")); };
        QVERIFY(ffmpeg({QStringLiteral("-i"), alsa.arg(QStringLiteral("Front_Left")), QStringLiteral("-i"),
                        alsa.arg(QStringLiteral("Rear_Right")), QStringLiteral("-i"), alsa.arg(QStringLiteral("Side_Left")),
                        QStringLiteral("-filter_complex"), QStringLiteral("concat=n=3:v=0:a=1"), at(u"noisy-guest-raw"_qs)}));
        QVERIFY(prepare(at(u"noisy-guest-raw"_qs), at(u"noisy-guest"_qs), -30.0, 3.0));
        QVERIFY(prepare(librivox.arg(QStringLiteral("0920")), at(u"noisy-host1"_qs), -20.0, 5.0));
        QVERIFY(prepare(librivox.arg(QStringLiteral("0930")), at(u"noisy-host2"_qs), -20.0, 5.0));
        const QList<std::pair<QString, double>> order = {{at(u"noisy-host1"_qs), 5.0}, {at(u"pause2"_qs), 2.0},
                                                         {at(u"noisy-guest"_qs), 3.0}, {at(u"pause2"_qs), 2.0},
                                                         {at(u"noisy-host2"_qs), 5.0}, {at(u"pause2"_qs), 2.0},
                                                         {at(u"noisy-guest"_qs), 3.0}, {at(u"pause2"_qs), 2.0}};
        // The fan: brown noise between 60 and 400 Hz at -34 LUFS.
        QVERIFY(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("anoisesrc=c=brown:a=0.3:seed=5:r=48000,highpass=f=60,lowpass=f=400"),
                        QStringLiteral("-t"), QStringLiteral("24"), QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"),
                        at(u"fan-raw"_qs)}));
        QVERIFY(prepare(at(u"fan-raw"_qs), at(u"fan"_qs), -34.0, 24.0));
        QStringList arguments;
        QString graph;
        for (qsizetype n = 0; n < order.size(); ++n) {
            arguments << QStringLiteral("-i") << order.at(n).first;
            graph += QStringLiteral("[%1]").arg(n);
        }
        arguments << QStringLiteral("-i") << at(u"fan"_qs);
        graph += QStringLiteral("concat=n=%1:v=0:a=1[talk];[talk][%1]amix=duration=first:normalize=0").arg(order.size());
        const QString room = m_dir.filePath(QStringLiteral("noisy-room.wav"));
        QVERIFY(ffmpeg(arguments + QStringList{QStringLiteral("-filter_complex"), graph, QStringLiteral("-c:a"),
                                               QStringLiteral("pcm_f32le"), room}));

        QTemporaryDir on;
        QTemporaryDir off;
        QVERIFY(on.isValid() && off.isValid());
        const Outcome<ProcessedFile> levelled = process(room, true, on.path());
        QVERIFY2(levelled, qPrintable(levelled ? QString() : levelled.error().message));
        const Outcome<ProcessedFile> plain = process(room, false, off.path());
        QVERIFY2(plain, qPrintable(plain ? QString() : plain.error().message));
        const QString written = levelled.value().output.display();
        QVERIFY2(std::fabs(meterReading(written).integratedLufs + 14.0) <= 0.5,
                 qPrintable(QString::number(meterReading(written).integratedLufs)));
        // The gap from each guest turn to the host turn before it.
        const auto gaps = [](const QString &path) {
            return std::pair{spanLoudness(path, 0.0, 5.0) - spanLoudness(path, 7.0, 3.0),
                             spanLoudness(path, 12.0, 5.0) - spanLoudness(path, 19.0, 3.0)};
        };
        const auto [onFirst, onSecond] = gaps(written);
        const auto [offFirst, offSecond] = gaps(plain.value().output.display());
        const QString told = QStringLiteral("guest under the host by %1 and %2 LU evened out, %3 and %4 LU not")
                                 .arg(onFirst)
                                 .arg(onSecond)
                                 .arg(offFirst)
                                 .arg(offSecond);
        QVERIFY2(std::fabs(onFirst) <= 2.0 && std::fabs(onSecond) <= 2.0, qPrintable(told));
        QVERIFY2(std::fabs(onFirst) < std::fabs(offFirst) && std::fabs(onSecond) < std::fabs(offSecond), qPrintable(told));
    }

    // A guest 10 dB down in a room that hisses: lifted, the guest keeps the
    // room where it is in the pauses when the background is reduced, and
    // takes it up with them when not. The hiss is read above 12 kHz, where
    // the 16 kHz voices have nothing; the guest's voice itself stays put.
    void noisyRoomKeepsItsLevelUnderALiftedGuest()
    {
        const auto at = [this](const QString &name) { return m_dir.filePath(name + QStringLiteral(".wav")); };
        QVERIFY(prepare(librivox.arg(QStringLiteral("0870")), at(u"hiss-host1"_qs), -20.0, 5.0));
        QVERIFY(prepare(librivox.arg(QStringLiteral("0880")), at(u"hiss-guest1"_qs), -30.0, 3.0));
        QVERIFY(prepare(librivox.arg(QStringLiteral("0890")), at(u"hiss-host2"_qs), -20.0, 5.0));
        QVERIFY(prepare(librivox.arg(QStringLiteral("0920")), at(u"hiss-guest2"_qs), -30.0, 3.0));
        const QStringList order = {at(u"hiss-host1"_qs), at(u"pause2"_qs), at(u"hiss-guest1"_qs), at(u"pause2"_qs),
                                   at(u"hiss-host2"_qs), at(u"pause2"_qs), at(u"hiss-guest2"_qs), at(u"pause2"_qs)};
        QVERIFY(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("anoisesrc=c=pink:a=0.2:seed=7:r=48000,highpass=f=200"), QStringLiteral("-t"),
                        QStringLiteral("24"), QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), at(u"hiss-raw"_qs)}));
        QVERIFY(prepare(at(u"hiss-raw"_qs), at(u"hiss"_qs), -44.0, 24.0));
        QStringList arguments;
        QString graph;
        for (qsizetype n = 0; n < order.size(); ++n) {
            arguments << QStringLiteral("-i") << order.at(n);
            graph += QStringLiteral("[%1]").arg(n);
        }
        arguments << QStringLiteral("-i") << at(u"hiss"_qs);
        graph += QStringLiteral("concat=n=%1:v=0:a=1[talk];[talk][%1]amix=duration=first:normalize=0").arg(order.size());
        const QString room = m_dir.filePath(QStringLiteral("hissing-room.wav"));
        QVERIFY(ffmpeg(arguments + QStringList{QStringLiteral("-filter_complex"), graph, QStringLiteral("-c:a"),
                                               QStringLiteral("pcm_f32le"), room}));

        QTemporaryDir reduced;
        QTemporaryDir kept;
        QVERIFY(reduced.isValid() && kept.isValid());
        const Outcome<ProcessedFile> quiet = process(room, true, reduced.path(), true);
        QVERIFY2(quiet, qPrintable(quiet ? QString() : quiet.error().message));
        const Outcome<ProcessedFile> breathing = process(room, true, kept.path(), false);
        QVERIFY2(breathing, qPrintable(breathing ? QString() : breathing.error().message));
        const QString written = quiet.value().output.display();
        const MeterReading meter = meterReading(written);
        QVERIFY2(std::fabs(meter.integratedLufs + 14.0) <= 0.5, qPrintable(QString::number(meter.integratedLufs)));
        QVERIFY(meter.truePeakDbtp <= LoudnessGoals::truePeakCeiling);
        // As long as it came: afftdn's latency is made up for.
        QVERIFY2(std::fabs(decodedSeconds(written) - decodedSeconds(room)) <= 0.001,
                 qPrintable(QStringLiteral("%1 s written of %2").arg(decodedSeconds(written)).arg(decodedSeconds(room))));

        const QString band = QStringLiteral("highpass=f=12000,highpass=f=12000,highpass=f=12000,highpass=f=12000");
        // The hiss under the guests' turns against the pauses after them
        // (from 0.5 s in, once the gain has come down), over the same in
        // the input.
        const auto lift = [&](const QString &path) {
            const double guests = (spanLoudness(path, 7.0, 3.0, band) + spanLoudness(path, 19.0, 3.0, band)) / 2.0;
            const double pauses = (spanLoudness(path, 10.5, 1.5, band) + spanLoudness(path, 22.5, 1.5, band)) / 2.0;
            return guests - pauses;
        };
        const double input = lift(room);
        const double withReduction = lift(written) - input;
        const double without = lift(breathing.value().output.display()) - input;
        const QString told = QStringLiteral("the room under the guests %1 dB over the pauses reduced, %2 dB not")
                                 .arg(withReduction)
                                 .arg(without);
        QVERIFY2(std::fabs(withReduction) <= 3.0, qPrintable(told));
        QVERIFY2(without >= 6.0, qPrintable(told));
        // The guests' voices are where they were without the reduction.
        for (const double from : {7.0, 19.0}) {
            const double moved = spanLoudness(written, from, 3.0) - spanLoudness(breathing.value().output.display(), from, 3.0);
            QVERIFY2(std::fabs(moved) <= 0.5, qPrintable(QStringLiteral("guest at %1 s moved %2 LU").arg(from).arg(moved)));
        }
    }

    // A steady reader is left as read: the loudness range of the written
    // file and the spread of its short-term loudness are those without
    // evening out, give or take a little (no pumping).
    void steadyReaderLeftAlone()
    {
        QTemporaryDir on;
        QTemporaryDir off;
        QVERIFY(on.isValid() && off.isValid());
        const Outcome<ProcessedFile> levelled = process(m_reader, true, on.path());
        QVERIFY2(levelled, qPrintable(levelled ? QString() : levelled.error().message));
        const Outcome<ProcessedFile> plain = process(m_reader, false, off.path());
        QVERIFY2(plain, qPrintable(plain ? QString() : plain.error().message));
        const Ranges withCurve = rangesOf(levelled.value().output.display());
        const Ranges without = rangesOf(plain.value().output.display());
        QVERIFY2(std::fabs(withCurve.lra - without.lra) <= 1.0, qPrintable(QStringLiteral("LRA %1 LU evened out, %2 LU not").arg(withCurve.lra).arg(without.lra)));
        QVERIFY2(withCurve.shortTermSpread <= without.shortTermSpread + 0.5,
                 qPrintable(QStringLiteral("short-term spread %1 LU evened out, %2 LU not").arg(withCurve.shortTermSpread).arg(without.shortTermSpread)));
        const LoudnessResult &r = levelled.value().loudness;
        QVERIFY(r.speechShare && *r.speechShare >= 90.0);
    }
};

QTEST_GUILESS_MAIN(TestSpeechLevelling)
#include "tst_speechlevelling.moc"
