// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The dialogue's loudness end to end, with the real ffmpeg, on mixes made
// here whose stems are known: a reader of pocketsphinx-testdata as the
// speech, a tune of held notes as the bed. The netflix row's rules are
// judged on mixes just inside and outside them, the 15 % fallback too, and
// a mix written for netflix is measured apart from the engine, on its
// speech stem with the gain the job gave it.
#include "common/enginetest.h"
#include "common/testmedia.h"
#include "engine/base/loudnessresult.h"
#include "model/l10n.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace Norvane;
using namespace Norvane::Test;

namespace {

const QString librivox =
    QStringLiteral("/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-%1.wav");

bool ffmpeg(const QStringList &arguments)
{
    bool ok = false;
    const QByteArray text = runTool(
        QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} + arguments,
        &ok);
    if (!ok)
        qWarning("ffmpeg failed: %s", text.constData());
    return ok;
}

} // namespace

class TestDialogue : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_reading; // the reader's five phrases, 1 s apart
    QString m_phrase;  // one short phrase
    QString m_tune;    // the bed, 120 s

    // The speech stem at speechLufs, then nothing, lasting seconds; and the
    // mix of it with the bed bedUnder LU under the speech stem.
    struct Mix
    {
        QString stem;
        QString mix;
    };
    Mix mix(const QString &name, const QString &speech, double speechLufs, double seconds, double bedUnder)
    {
        Mix made{m_dir.filePath(name + QStringLiteral("-speech.wav")), m_dir.filePath(name + QStringLiteral(".wav"))};
        const double own = meterReading(speech).integratedLufs;
        const double bed = meterReading(m_tune).integratedLufs;
        if (!ffmpeg({QStringLiteral("-i"), speech, QStringLiteral("-af"),
                     QStringLiteral("volume=%1dB,apad,atrim=0:%2").arg(speechLufs - own).arg(seconds),
                     QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), made.stem})
            || !ffmpeg({QStringLiteral("-i"), made.stem, QStringLiteral("-i"), m_tune, QStringLiteral("-filter_complex"),
                        QStringLiteral("[1]volume=%1dB[b];[0][b]amix=duration=first:normalize=0")
                            .arg(speechLufs - bedUnder - bed),
                        QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), made.mix}))
            return {};
        return made;
    }

private slots:
    void initTestCase()
    {
        L10n::selectLanguage({QStringLiteral("en")});
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(librivox.arg(QStringLiteral("0870"))),
                 "pocketsphinx-testdata is not installed (scripts/build installs it)");
        QStringList arguments;
        QString graph;
        int k = 0;
        for (const char *n : {"0870", "0880", "0890", "0920", "0930"}) {
            arguments << QStringLiteral("-i") << librivox.arg(QLatin1String(n));
            graph += QStringLiteral("[%1]aresample=48000,apad=pad_dur=1[p%1];").arg(k++);
        }
        for (int n = 0; n < k; ++n)
            graph += QStringLiteral("[p%1]").arg(n);
        graph += QStringLiteral("concat=n=%1:v=0:a=1").arg(k);
        m_reading = m_dir.filePath(QStringLiteral("reading.wav"));
        QVERIFY(ffmpeg(arguments + QStringList{QStringLiteral("-filter_complex"), graph, QStringLiteral("-ac"),
                                               QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"),
                                               m_reading}));
        m_phrase = m_dir.filePath(QStringLiteral("phrase.wav"));
        QVERIFY(ffmpeg({QStringLiteral("-i"), librivox.arg(QStringLiteral("0880")), QStringLiteral("-ar"),
                        QStringLiteral("48000"), QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), m_phrase}));
        // Held notes over a chord, the melody moving twice a second.
        m_tune = m_dir.filePath(QStringLiteral("tune.wav"));
        QVERIFY(ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("aevalsrc='0.03*sin(2*PI*t*(220+110*floor(mod(t*2,4))))"
                                       "+0.015*sin(4*PI*t*(220+110*floor(mod(t*2,4))))+0.015*sin(2*PI*131*t)"
                                       "+0.015*sin(2*PI*165*t)+0.015*sin(2*PI*196*t)':s=48000:d=120"),
                        QStringLiteral("-c:a"), QStringLiteral("pcm_f32le"), m_tune}));
    }

    // The netflix row on real mixes, as --measure --delivery netflix reads
    // them: the dialogue within 2 LU of -27 and its range, whatever the
    // programme's loudness; with speech 15 % of the programme or less, the
    // programme's loudness against -24.
    void rules_data()
    {
        QTest::addColumn<bool>("scarce"); // one phrase in a minute, not the reading
        QTest::addColumn<double>("speechLufs");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("bedUnder");
        QTest::addColumn<QString>("reason"); // empty: pass; else a part of it
        QTest::addRow("dialogue on -27") << false << -27.0 << 50.0 << 15.0 << QString();
        QTest::addRow("dialogue -25.8, inside") << false << -25.8 << 50.0 << 15.0 << QString();
        QTest::addRow("dialogue -30, under") << false << -30.0 << 50.0 << 15.0 << u"LKFS, under -27 by more than 2"_qs;
        QTest::addRow("dialogue -23.5, above") << false << -23.5 << 50.0 << 15.0 << u"LKFS, above -27 by more than 2"_qs;
        // The bed 4 LU under the voice puts the programme near -25.5 and
        // its speech blocks near -25.6: the bed's share is taken out.
        QTest::addRow("loud bed, dialogue on -27") << false << -27.0 << 50.0 << 4.0 << QString();
        // One phrase in a minute of the bed: the programme's loudness is
        // judged, though the dialogue is far above -27.
        QTest::addRow("5 percent speech, programme on -24") << true << -22.0 << 64.0 << 2.0 << QString();
        QTest::addRow("5 percent speech, programme -20, fails")
            << true << -18.0 << 64.0 << 2.0 << u"above the -24 LUFS target by more than 2.0 LU (speech is"_qs;
    }
    void rules()
    {
        QFETCH(bool, scarce);
        QFETCH(double, speechLufs);
        QFETCH(double, seconds);
        QFETCH(double, bedUnder);
        QFETCH(QString, reason);
        const Mix made = mix(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').replace(u',', u'-'),
                             scarce ? m_phrase : m_reading, speechLufs, seconds, bedUnder);
        QVERIFY(!made.mix.isEmpty());
        ProcessService service;
        const auto control = std::make_shared<RunControl>();
        const Outcome<std::optional<ProcessService::IntakeLoudness>> intake =
            service.measureIntake(pathOf(made.mix), RunPriority::batch, control);
        QVERIFY(intake && intake.value());
        const Outcome<DialogueLoudness::Figures> dialogue =
            service.measureDialogue(pathOf(made.mix), intake.value()->blocks, RunPriority::batch, control);
        QVERIFY(dialogue);
        const DialogueLoudness::Figures &d = dialogue.value();
        const DeliveryVerdict verdict = DeliveryTargets::judge(
            *DeliveryTargets::find(u"netflix"_qs),
            DeliveryFigures{intake.value()->integratedLufs, intake.value()->truePeak, std::nullopt, d.lufs, d.lra,
                            d.speechShare});
        const QString figures = QStringLiteral("programme %1, dialogue %2, range %3, speech %4: %5")
                                    .arg(intake.value()->integratedLufs)
                                    .arg(d.lufs.value_or(qQNaN()))
                                    .arg(d.lra.value_or(qQNaN()))
                                    .arg(d.speechShare)
                                    .arg(verdict.reason);
        QVERIFY2(verdict.pass == reason.isEmpty(), qPrintable(figures));
        QVERIFY2(verdict.reason.contains(reason), qPrintable(figures));
        if (!scarce) {
            // The speech stem's own loudness is what the dialogue reads.
            QVERIFY2(d.lufs && std::fabs(*d.lufs - speechLufs) <= 1.0, qPrintable(figures));
            QVERIFY2(d.speechShare > 0.15, qPrintable(figures));
        } else {
            QVERIFY2(d.speechShare <= 0.15, qPrintable(figures));
        }
    }

    // A mix written for netflix: its dialogue lands on -27 (the programme,
    // with its stretches of the bed alone, lower), and the speech stem with the job's gain, read
    // by ffmpeg's own meter, is within 1 LU of -27.
    void writtenForNetflix()
    {
        const Mix made = mix(QStringLiteral("written"), m_reading, -19.0, 50.0, 10.0);
        QVERIFY(!made.mix.isEmpty());
        const QString out = m_dir.filePath(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        ProcessService service;
        const Outcome<ProcessedFile> processed = processFile(
            service, pathOf(made.mix),
            {.scene = SceneKind::custom, .exportFormat = ExportFormat::wav24_48, .delivery = u"netflix"_qs}, 48000,
            pathOf(out));
        QVERIFY2(processed, processed ? "" : qPrintable(processed.error().message));
        const LoudnessResult &r = processed.value().loudness;
        const QString figures = QStringLiteral("output %1, dialogue %2 (input %3), gain %4, reduction %5, verdict %6")
                                    .arg(r.outputLufs)
                                    .arg(r.outputDialogueLufs.value_or(qQNaN()))
                                    .arg(r.inputDialogueLufs.value_or(qQNaN()))
                                    .arg(r.gainDb)
                                    .arg(r.peakReductionDb)
                                    .arg(r.verdict ? r.verdict->reason : u"none"_qs);
        QVERIFY2(r.dialogueTarget, qPrintable(figures));
        QCOMPARE(r.targetLufs, -27.0);
        QVERIFY2(r.verdict && r.verdict->pass, qPrintable(figures));
        QVERIFY2(r.outputDialogueLufs && std::fabs(*r.outputDialogueLufs + 27.0) <= 0.5, qPrintable(figures));
        QVERIFY2(r.speechShare && *r.speechShare > 15.0, qPrintable(figures));
        // Nothing was limited: the written file is the mix with one gain,
        // and so is its speech.
        QCOMPARE(r.peakReductionDb, 0.0);
        const QString stem = m_dir.filePath(QStringLiteral("written-stem-gain.wav"));
        QVERIFY(ffmpeg({QStringLiteral("-i"), made.stem, QStringLiteral("-af"),
                        QStringLiteral("volume=%1dB").arg(r.gainDb), QStringLiteral("-c:a"),
                        QStringLiteral("pcm_f32le"), stem}));
        const double speech = meterReading(stem).integratedLufs;
        QVERIFY2(std::fabs(speech + 27.0) <= 1.0, qPrintable(figures + QStringLiteral(", speech stem %1").arg(speech)));
        // The written file's programme loudness, by ffmpeg's meter.
        QVERIFY2(std::fabs(meterReading(processed.value().output.display()).integratedLufs - r.outputLufs) <= 0.2,
                 qPrintable(figures));
    }
};

QTEST_GUILESS_MAIN(TestDialogue)
#include "tst_dialogue.moc"
