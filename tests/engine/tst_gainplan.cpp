// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How a file is brought to its target: what a measuring pass must tell, a
// plain gain or a limited one as the scene's rule allows, and the one
// correcting pass after a miss or a peak over the ceiling.
#include "engine/base/loudnessresult.h"
#include "engine/ffmpeg/ebur128report.h"
#include "engine/plan/gainplan.h"
#include "model/l10n.h"

#include <QtTest>

#include <cmath>

using namespace Norvane;

namespace {

using Rule = FilterChains::DynamicsRule;

// A measuring pass's standard error: a few of ebur128's 100 ms lines, the
// progress time, then its summary.
QString passText(const QString &time, const QString &i, const QString &tp, const QString &lra = u"5.0"_qs,
                 const QString &thresh = u"-34.0"_qs)
{
    // The input line's path is a fixed placeholder. Each frame line carries its time as %1 (0.1 to
    // 0.5 s) and its momentary value as "-2%2.5", so frames 1 to 5 give M values of -21.5 down to
    // -25.5. These are the blockLoudness values that readsTheMeasuringPass expects on success.
    QString text = u"Input #0, wav, from '/in/{take}.wav':\n"_qs;
    // Five frame lines give five blocks and five short-term points, since each line has an S field
    // of -120.7.
    for (int frame = 1; frame <= 5; ++frame)
        text += u"[Parsed_ebur128_7 @ 0x55d1] t: %1   TARGET:-23 LUFS    M: -2%2.5 S:-120.7     I: -25.4 LUFS"
                "       LRA:   0.0 LU  FTPK: -5.2 dBFS  TPK: -5.2 dBFS\n"_qs.arg(frame * 0.1).arg(frame);
    // An empty time drops the progress line entirely; the "no progress time" row relies on this.
    // The progress text holds two time fields split by a carriage return, a zero one first. The
    // ordinary row reads 12 seconds, so the later field is the one that counts.
    if (!time.isEmpty())
        text += u"size=N/A time=00:00:00.00 bitrate=N/A speed=N/A    \rsize=N/A time="_qs + time
            + u" bitrate=N/A speed=40x    \n"_qs;
    // The summary values are pasted in verbatim, so rows can feed in text that is not a number
    // ("loud", "-inf"). The LRA threshold and the LRA low and high values are fixed, and no test
    // checks them.
    return text + u"[Parsed_ebur128_7 @ 0x55d1] Summary:\n\n  Integrated loudness:\n    I:         "_qs + i
        + u" LUFS\n    Threshold: "_qs + thresh + u" LUFS\n\n  Loudness range:\n    LRA:         "_qs + lra
        + u" LU\n    Threshold: -44.0 LUFS\n    LRA low:   -30.0 LUFS\n    LRA high:  -25.0 LUFS\n\n"
          "  True peak:\n    Peak:       "_qs
        + tp + u" dBFS\n"_qs;
}

// The length is fixed at 12 seconds. The block lists keep the type's defaults, so tests that need
// block data set it afterwards.
MeasuredInput input(double lufs, double peak)
{
    MeasuredInput m;
    m.integratedLufs = lufs;
    m.truePeak = peak;
    m.seconds = 12.0;
    return m;
}

} // namespace

// This is needed for QTest::addColumn<MeasuredInput> and QFETCH(MeasuredInput, ...) to compile.
Q_DECLARE_METATYPE(Norvane::MeasuredInput)

class TestGainPlan : public QObject
{
    Q_OBJECT

private slots:
    // English is selected so that the comparisons against L10n::t and the English text check
    // match. silenceReadsClearlyInBothLanguages switches the language and then switches it back.
    void initTestCase() { L10n::selectLanguage({u"en"_qs}); }

    void readsTheMeasuringPass_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("messageKey"); // empty: read
        QTest::addColumn<double>("lufs");
        QTest::addColumn<double>("peak");
        QTest::addColumn<double>("seconds");
        QTest::addRow("ordinary") << passText(u"00:00:12.00"_qs, u"-23.5"_qs, u"-7.9"_qs) << QString() << -23.5
                                  << -7.9 << 12.0;
        // Loudness and peak above 0 are read as they are, not rejected.
        QTest::addRow("clipped, above 0 LUFS") << passText(u"00:00:04.00"_qs, u"0.8"_qs, u"2.1"_qs) << QString()
                                               << 0.8 << 2.1 << 4.0;
        // A -70 LUFS integrated value with a "-inf" peak is treated as silence and given its own
        // message, not a report that failed to parse.
        QTest::addRow("digital silence") << passText(u"00:00:04.00"_qs, u"-70.0"_qs, u"-inf"_qs, u"0.0"_qs,
                                                     u"-70.0"_qs)
                                         << u"Error_NoAudibleAudio"_qs << 0.0 << 0.0 << 0.0;
        // Progress with no ebur128 summary at all.
        QTest::addRow("no report") << u"size=N/A time=00:00:04.00 bitrate=N/A\n"_qs << u"Error_NoLoudnessReport"_qs
                                   << 0.0 << 0.0 << 0.0;
        // A summary whose integrated value does not parse gives the same error as a missing
        // summary.
        QTest::addRow("loudness not a number") << passText(u"00:00:04.00"_qs, u"loud"_qs, u"-1.0"_qs)
                                               << u"Error_NoLoudnessReport"_qs << 0.0 << 0.0 << 0.0;
        // A valid summary is still rejected when no length can be read.
        QTest::addRow("no progress time") << passText(QString(), u"-23.5"_qs, u"-7.9"_qs)
                                          << u"Error_InputLengthUnknown"_qs << 0.0 << 0.0 << 0.0;
        // A length of zero counts the same as a missing length.
        QTest::addRow("nothing decoded") << passText(u"00:00:00.00"_qs, u"-23.5"_qs, u"-7.9"_qs)
                                         << u"Error_InputLengthUnknown"_qs << 0.0 << 0.0 << 0.0;
    }
    void readsTheMeasuringPass()
    {
        QFETCH(QString, text);
        QFETCH(QString, messageKey);
        QFETCH(double, lufs);
        QFETCH(double, peak);
        QFETCH(double, seconds);
        const Outcome<MeasuredInput> read = MeasuredInput::fromPass(text);
        // Every failing row must give the measuringFailed kind. Only the message tells the failing
        // rows apart.
        if (!messageKey.isEmpty()) {
            QVERIFY(!read);
            QCOMPARE(read.error().kind, EngineError::Kind::measuringFailed);
            QCOMPARE(read.error().message, L10n::t(messageKey));
            return;
        }
        QVERIFY(read);
        QCOMPARE(read.value().integratedLufs, lufs);
        QCOMPARE(read.value().truePeak, peak);
        QCOMPARE(read.value().seconds, seconds);
        // The range and threshold come from passText's defaults, which every successful row uses.
        QCOMPARE(read.value().loudnessRange, 5.0);
        QCOMPARE(read.value().threshold, -34.0);
        // One block per frame line, in order, taken from the M fields.
        QCOMPARE(read.value().blockLoudness, (QList<float>{-21.5f, -22.5f, -23.5f, -24.5f, -25.5f}));
        QCOMPARE(read.value().curve.shortTerm.size(), 5);
    }

    void silenceReadsClearlyInBothLanguages()
    {
        // These silence figures match the digital-silence row, which expects Error_NoAudibleAudio.
        const QString silent = passText(u"00:00:02.00"_qs, u"-70.0"_qs, u"-inf"_qs, u"0.0"_qs, u"-70.0"_qs);
        L10n::selectLanguage({u"zh-CN"_qs});
        const QString chinese = MeasuredInput::fromPass(silent).error().message;
        // English is restored so that the tests after this one compare against English text.
        L10n::selectLanguage({u"en"_qs});
        const QString english = MeasuredInput::fromPass(silent).error().message;
        QVERIFY(english.contains(u"No audible audio"_qs));
        QVERIFY(chinese.contains(u"没有可听见的音频"_qs));
        // Both messages are kept short, under 120 characters.
        QVERIFY(english.size() < 120 && chinese.size() < 120);
    }

    void plansTheGain_data()
    {
        QTest::addColumn<MeasuredInput>("measured");
        QTest::addColumn<double>("target");
        QTest::addColumn<int>("rule");
        QTest::addColumn<bool>("lossy");
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("limiter"); // 0: none
        QTest::addColumn<double>("reduction");
        QTest::addColumn<double>("needed");
        // The rule travels as an int column and is cast back with Rule(rule) in the test body.
        const int limit = int(Rule::limitToTarget);
        const int keep = int(Rule::keepDynamics);
        // -27 to -14 needs a 13 dB gain. The peak becomes -23.3 + 13 = -10.3, well under the
        // ceiling, so no limiter is used.
        QTest::addRow("the whole gain fits") << input(-27.0, -23.3) << -14.0 << limit << false << 13.0 << 0.0
                                             << 0.0 << 0.0;
        QTest::addRow("a cut") << input(-9.0, -3.0) << -23.0 << keep << false << -14.0 << 0.0 << 0.0 << 0.0;
        // A 10 dB gain lifts the -5.5 peak to 4.5. The limiter sits at -1.3, so the reduction is
        // 4.5 - (-1.3) = 5.8.
        QTest::addRow("speech: limited to the target") << input(-24.0, -5.5) << -14.0 << limit << false << 10.0
                                                       << -1.3 << 5.8 << 0.0;
        // A lossy write puts the limiter at -2.0, so the reduction is 4.5 + 2.0 = 6.5.
        QTest::addRow("lossy: more room") << input(-24.0, -5.5) << -14.0 << limit << true << 10.0 << -2.0 << 6.5
                                          << 0.0;
        // The peak becomes -12.5 + 10 = -2.5, under the lossy ceiling of -2.0, so no limiter is
        // used.
        QTest::addRow("lossy: a plain gain keeps its room")
            << input(-24.0, -12.5) << -14.0 << limit << true << 10.0 << 0.0 << 0.0 << 0.0;
        // The peak becomes -1.5, which is 0.5 over -2.0, so the limiter takes off 0.5.
        QTest::addRow("lossy: limited within its room")
            << input(-24.0, -11.5) << -14.0 << limit << true << 10.0 << -2.0 << 0.5 << 0.0;
        QTest::addRow("music: a plain gain") << input(-24.0, -12.0) << -20.0 << keep << false << 4.0 << 0.0 << 0.0
                                             << 0.0;
        // keepDynamics still limits a little. The peak becomes -0.5, so the limiter at -1.3 takes
        // off 0.8.
        QTest::addRow("music: limiting within the allowance")
            << input(-24.0, -4.5) << -20.0 << keep << false << 4.0 << -1.3 << 0.8 << 0.0;
        // The full 10 dB would put the peak at 7.0, which means 8.3 dB of limiting is needed. The
        // gain stops at -1.3 + 1.5 - (-3.0) = 3.2, where the reduction is 1.5. This puts the
        // keepDynamics allowance at 1.5 dB.
        QTest::addRow("music: stops short") << input(-24.0, -3.0) << -14.0 << keep << false << 3.2 << -1.3 << 1.5
                                            << 8.3;
    }
    void plansTheGain()
    {
        QFETCH(MeasuredInput, measured);
        QFETCH(double, target);
        QFETCH(int, rule);
        QFETCH(bool, lossy);
        QFETCH(double, gain);
        QFETCH(double, limiter);
        QFETCH(double, reduction);
        QFETCH(double, needed);
        const GainPlan plan = GainPlan::forInput(measured, target, Rule(rule), lossy);
        // The gain is compared to within 1e-9 and not exactly, because the rows' figures come from
        // sums of decimals.
        QVERIFY2(qAbs(plan.gainDb() - gain) < 1e-9, qPrintable(QString::number(plan.gainDb())));
        if (limiter == 0.0) {
            QCOMPARE(plan.limiterCeiling(), std::nullopt);
            // With no limiter, the peak after the gain must itself sit at or under
            // LoudnessGoals::truePeakCeiling.
            QVERIFY(measured.truePeak + plan.gainDb() <= LoudnessGoals::truePeakCeiling);
            QVERIFY(!plan.filters(48000).contains(u"alimiter"_qs));
        } else {
            QVERIFY(plan.limiterCeiling());
            QVERIFY(qAbs(*plan.limiterCeiling() - limiter) < 1e-9);
            // The limiter runs inside a 192 kHz stretch of the chain, and the chain then resamples
            // back to the rate it was given.
            QVERIFY(plan.filters(48000).contains(u"aresample=192000,alimiter="_qs));
            QVERIFY(plan.filters(48000).endsWith(u"aresample=48000"_qs));
        }
        // A reduction of zero is checked only for rows without a limiter. There it must be exactly
        // zero, whatever the row's column says.
        if (reduction != 0.0 || limiter == 0.0)
            QVERIFY2(qAbs(plan.peakReductionDb() - (limiter == 0.0 ? 0.0 : reduction)) < 1e-9,
                     qPrintable(QString::number(plan.peakReductionDb())));
        // Only a plan that stops short of its target reports any limiting as needed.
        QVERIFY(qAbs(plan.limitingNeededDb() - needed) < 1e-9);
    }

    void correctsOnce_data()
    {
        QTest::addColumn<MeasuredInput>("measured");
        QTest::addColumn<double>("target");
        QTest::addColumn<int>("rule");
        QTest::addColumn<double>("outputLufs");
        QTest::addColumn<double>("outputPeak");
        QTest::addColumn<double>("gain");    // NaN: no second pass
        QTest::addColumn<double>("limiter"); // 0: none
        const int limit = int(Rule::limitToTarget);
        const int keep = int(Rule::keepDynamics);
        const MeasuredInput quiet = input(-27.0, -23.3);
        const MeasuredInput peaky = input(-24.0, -5.5);
        // A lossy encoder's shift strays by a few tenths: 0.2 LU is the aim
        // for every write, not the 0.5 LU tolerance.
        QTest::addRow("plain, within the aim") << quiet << -14.0 << keep << -14.2 << -10.5 << qQNaN() << 0.0;
        // Past the aim, a plain plan moves by the whole miss: 13 + 0.3 = 13.3.
        QTest::addRow("plain, just past the aim") << quiet << -14.0 << keep << -14.3 << -10.6 << 13.3 << 0.0;
        // Being 0.6 too loud gives 13 - 0.6 = 12.4.
        QTest::addRow("plain, too loud: a cut") << quiet << -14.0 << keep << -13.4 << -9.7 << 12.4 << 0.0;
        QTest::addRow("limited, within the aim") << peaky << -14.0 << limit << -14.2 << -1.2 << qQNaN() << 0.0;
        // The limiter starts at 4.2 dB of gain (-19.8 LUFS); 10 dB reached
        // -15.3: loudness grew 4.5 LU over 5.8 dB.
        QTest::addRow("limited, short of the target: a secant step")
            << peaky << -14.0 << limit << -15.3 << -1.2 << 10.0 + 1.3 / (4.5 / 5.8) << -1.3;
        // The loudness is within the aim, but the -0.6 peak is over the ceiling. The gain stays at
        // 10 and the limiter drops from -1.3 to -1.8.
        QTest::addRow("limited, over the ceiling: a lower limiter")
            << peaky << -14.0 << limit << -14.1 << -0.6 << 10.0 << -1.8;
        // A keepDynamics plan that was held short on purpose gets no second pass, even 3.5 LU
        // below the target.
        QTest::addRow("music held short: no pass") << input(-24.0, -3.0) << -14.0 << keep << -17.5 << -1.2 << qQNaN()
                                                   << 0.0;
        // The plan had no limiter, because the peak was at -1.6 after 4 dB. The measured -0.8 peak
        // adds a limiter at -1.9 and leaves the gain as it was.
        QTest::addRow("music lifted over the ceiling: a light limiter")
            << input(-24.0, -5.6) << -20.0 << keep << -20.0 << -0.8 << 4.0 << -1.9;
    }
    void correctsOnce()
    {
        QFETCH(MeasuredInput, measured);
        QFETCH(double, target);
        QFETCH(int, rule);
        QFETCH(double, outputLufs);
        QFETCH(double, outputPeak);
        QFETCH(double, gain);
        QFETCH(double, limiter);
        // Every correction starts from a lossless plan.
        const GainPlan plan = GainPlan::forInput(measured, target, Rule(rule), false);
        // The arguments are the first write's measured loudness and peak. An empty result means
        // the first write stands.
        const std::optional<GainPlan> corrected = plan.corrected(outputLufs, outputPeak, target);
        QCOMPARE(corrected.has_value(), !qIsNaN(gain));
        if (!corrected)
            return;
        QVERIFY2(qAbs(corrected->gainDb() - gain) < 1e-9, qPrintable(QString::number(corrected->gainDb())));
        QCOMPARE(corrected->limiterCeiling().has_value(), limiter != 0.0);
        if (limiter != 0.0)
            QVERIFY2(qAbs(*corrected->limiterCeiling() - limiter) < 1e-9,
                     qPrintable(QString::number(*corrected->limiterCeiling())));
    }

    void aimsPastTheEncodersShift()
    {
        // LAME lowers the loudness by about 0.3 LU: the gain aims that much
        // higher, and the peaks keep the lossy margin.
        const GainPlan plan = GainPlan::forInput(input(-27.0, -23.3), -14.0, Rule::keepDynamics, true, -0.3);
        QVERIFY(qAbs(plan.gainDb() - 13.3) < 1e-9);
        QCOMPARE(plan.limiterCeiling(), std::nullopt);
        const GainPlan hot = GainPlan::forInput(input(-16.0, -3.0), -14.0, Rule::keepDynamics, true, -0.3);
        // The peak after the hot input's gain may go over the lossy ceiling only by the 1.5 dB
        // keepDynamics allowance.
        QVERIFY(-3.0 + hot.gainDb() <= LoudnessGoals::truePeakCeiling - GainPlan::lossyMargin + 1.5 + 1e-9);
    }

    // The limiter takes loudness from the blocks whose peaks it holds: the
    // first write's gain is raised by that much, and only where the scene
    // limits to its target. Ten seconds of speech-like blocks at -24 LUFS,
    // one frame in four peaking at -5.5 dBTP, the rest at -20.
    void aimsPastTheLimitersLoss()
    {
        QList<float> momentary;
        QList<float> peaks;
        for (int n = 0; n < 100; ++n) {
            // Every tenth block is near silence at -60, and the rest sit at -24.
            momentary.append(n % 10 == 9 ? -60.0f : -24.0f);
            peaks.append(n % 4 == 0 ? -5.5f : -20.0f);
        }
        // Nothing over the ceiling: nothing lost.
        QCOMPARE(GainPlan::limiterLossDb(momentary, peaks, 0.0, -1.0, 1.0), 0.0);
        // A gain of 10 puts the -5.5 frames at 4.5, which is 5.8 over -1.3.
        const double loss = GainPlan::limiterLossDb(momentary, peaks, 10.0, -1.3, 1.0);
        // Each block holds one frame 5.8 dB over: a quarter of its energy
        // loses that much (the first block, of one frame, all of it).
        QVERIFY2(qAbs(loss + 10.0 * std::log10((3.0 + std::pow(10.0, -0.58)) / 4.0)) < 0.05, qPrintable(QString::number(loss)));
        // A higher gain pushes the peaks further over, so more is lost.
        QVERIFY(GainPlan::limiterLossDb(momentary, peaks, 12.0, -1.3, 1.0) > loss);
        // With no blocks there is nothing to lose.
        QCOMPARE(GainPlan::limiterLossDb({}, {}, 10.0, -1.3, 1.0), 0.0);

        MeasuredInput measured = input(-24.0, -5.5);
        measured.blockLoudness = momentary;
        measured.blockPeaks = peaks;
        // With peak -5.5 and a 10 dB gain, this plan gets a limiter, as in the speech row of
        // plansTheGain.
        GainPlan limited = GainPlan::forInput(measured, -14.0, Rule::limitToTarget, false);
        QVERIFY(limited.limiterCeiling());
        const double planned = limited.gainDb();
        limited.aimPastLimiter(momentary, peaks);
        const double lost = GainPlan::limiterLossDb(momentary, peaks, limited.gainDb(), *limited.limiterCeiling(), 1.0);
        QVERIFY2(limited.gainDb() > planned + 0.1, qPrintable(QString::number(limited.gainDb())));
        // The raised gain must equal the planned gain plus the loss measured at that same raised
        // gain. This is a fixed point, not a single step.
        QVERIFY2(qAbs(limited.gainDb() - (planned + lost)) < 0.02, qPrintable(QString::number(limited.gainDb())));
        // Every frame over the ceiling: the loss grows with the gain, and
        // the aim stops at its cap.
        GainPlan flat = GainPlan::forInput(measured, -14.0, Rule::limitToTarget, false);
        flat.aimPastLimiter(momentary, QList<float>(momentary.size(), -5.5f));
        // Here the loss rises with every added dB, so the aim is bounded only by limiterAimCapDb.
        QVERIFY(flat.gainDb() <= planned + GainPlan::limiterAimCapDb + 1e-9);
        GainPlan kept = GainPlan::forInput(measured, -14.0, Rule::keepDynamics, false);
        const double keptGain = kept.gainDb();
        kept.aimPastLimiter(momentary, peaks);
        // keepDynamics plans are never raised for limiter loss.
        QCOMPARE(kept.gainDb(), keptGain);
        GainPlan plain = GainPlan::forInput(input(-24.0, -15.0), -14.0, Rule::limitToTarget, false);
        plain.aimPastLimiter(momentary, peaks);
        // The peak becomes -15 + 10 = -5, so there is no limiter and the gain stays at 10.
        QCOMPARE(plain.gainDb(), 10.0);
    }

    void secantStepsFromTheLastTwoWrites()
    {
        const GainPlan plan = GainPlan::forInput(input(-24.0, -5.5), -14.0, Rule::limitToTarget, false);
        // The first correction is the secant step of correctsOnce: 10 + 1.3/(4.5/5.8), about
        // 11.68.
        const std::optional<GainPlan> first = plan.corrected(-15.3, -1.2, -14.0);
        QVERIFY(first);
        const double firstGain = 10.0 + 1.3 / (4.5 / 5.8);
        const std::optional<GainPlan> second = first->corrected(-14.6, -1.2, -14.0);
        QVERIFY(second);
        // The slope now comes from the last two writes. The loudness rose 0.7 LU from -15.3 to
        // -14.6 over the first correction's step.
        const double slope = 0.7 / (firstGain - 10.0);
        // The remaining 0.6 LU miss is divided by that slope, which gives about 13.11.
        QVERIFY(qAbs(second->gainDb() - (firstGain + 0.6 / slope)) < 1e-9);
        // A write that did not move the loudness does not send the gain off.
        const std::optional<GainPlan> flat = first->corrected(-15.3, -1.2, -14.0);
        QVERIFY(flat);
        // The step is bounded by the miss over a slope of 0.25: 1.3 / 0.25 = 5.2 dB.
        QVERIFY(flat->gainDb() - firstGain <= 1.3 / 0.25 + 1e-9);
        // -14.1 is within the aim and -1.3 is under the ceiling, so no third write is made.
        QVERIFY(!second->corrected(-14.1, -1.3, -14.0));
    }

    // Short of the target, a limited plan reports the limiting the target
    // would need as a keepDynamics plan does: the input's true peak after
    // the gain to the target, less the limiter's ceiling (the ceiling less
    // its margin), so the same figure on the same input in every scene.
    void shortOfTargetNeedsWhatKeepDynamicsReports_data()
    {
        QTest::addColumn<bool>("lossy");
        QTest::addRow("lossless") << false;
        QTest::addRow("lossy") << true;
    }
    void shortOfTargetNeedsWhatKeepDynamicsReports()
    {
        QFETCH(bool, lossy);
        const MeasuredInput in = input(-30.0, -2.0);
        const GainPlan limited = GainPlan::forInput(in, -14.0, Rule::limitToTarget, lossy);
        const GainPlan kept = GainPlan::forInput(in, -14.0, Rule::keepDynamics, lossy);
        QVERIFY(limited.limiterCeiling());
        // As planned, the limited plan reaches its target, so it needs nothing.
        QCOMPARE(limited.limitingNeededDb(), 0.0);
        const double margin = lossy ? GainPlan::lossyMargin : GainPlan::limiterMargin;
        // After 16 dB the -2.0 peak sits at 14.0. Subtracting the limiter's ceiling gives 15.3
        // lossless or 16.0 lossy.
        QVERIFY(qAbs(kept.limitingNeededDb() - (-2.0 + 16.0 - (-1.0 - margin))) < 1e-9);

        // At a gain that stayed under the target: that gain, still limited.
        const GainPlan atGain = limited.shortOfTarget(-14.0, 5.0);
        QCOMPARE(atGain.gainDb(), 5.0);
        QVERIFY(atGain.limiterCeiling());
        QVERIFY(qAbs(atGain.limitingNeededDb() - kept.limitingNeededDb()) < 1e-9);
        // With none: where keepDynamics stops.
        const GainPlan stopped = limited.shortOfTarget(-14.0, std::nullopt);
        QVERIFY(qAbs(stopped.gainDb() - kept.gainDb()) < 1e-9);
        QVERIFY(qAbs(stopped.limitingNeededDb() - kept.limitingNeededDb()) < 1e-9);
        // A gain low enough for no limiting drops the limiter.
        QVERIFY(!limited.shortOfTarget(-14.0, -2.0).limiterCeiling());
    }

    void reachedAndBelowTarget_data()
    {
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("output");
        QTest::addColumn<double>("peak");
        QTest::addColumn<double>("needed");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<bool>("below");
        QTest::addRow("on target") << -14.0 << -14.0 << -3.0 << 0.0 << true << false;
        // A miss of 0.5 LU below the target still counts as reached.
        QTest::addRow("0.5 under") << -14.0 << -14.5 << -3.0 << 0.0 << true << false;
        // Being 0.6 LU over the target is not reached.
        QTest::addRow("0.6 over") << -23.0 << -22.4 << -3.0 << 0.0 << false << false;
        QTest::addRow("on target at the ceiling") << -14.0 << -14.0 << -1.0 << 0.0 << true << false;
        // A peak of -0.9 is over the -1.0 ceiling, so the target is not reached even at the right
        // loudness.
        QTest::addRow("on target over the ceiling") << -14.0 << -14.0 << -0.9 << 0.0 << false << false;
        // Falling 1.1 LU short with no limiting needed is a plain miss, not "below".
        QTest::addRow("under, no rule stopped it") << -14.0 << -15.1 << -3.0 << 0.0 << false << false;
        // Only when limiting was needed does a short output count as below the target.
        QTest::addRow("under, the dynamics kept") << -14.0 << -15.1 << -1.0 << 3.0 << false << true;
        // Within 0.5 LU, the target counts as reached even though limiting was needed.
        QTest::addRow("dynamics kept, yet within") << -14.0 << -14.4 << -1.0 << 3.0 << true << false;
    }
    void reachedAndBelowTarget()
    {
        QFETCH(double, target);
        QFETCH(double, output);
        QFETCH(double, peak);
        QFETCH(double, needed);
        QFETCH(bool, reached);
        QFETCH(bool, below);
        // The input figures are the same for every row.
        LoudnessResult result{.targetLufs = target, .outputLufs = output, .outputTruePeak = peak, .inputLufs = -30.0, .inputTruePeak = -10.0};
        result.limitingNeededDb = needed;
        QCOMPARE(result.reachedTarget(), reached);
        QCOMPARE(result.belowTarget(), below);
    }

    void thinsALongCurve()
    {
        Ebur128Report report;
        for (int n = 0; n < 7000; ++n)
            report.shortTerm.append(float(-30 + (n % 7)));
        const LoudnessCurve curve = report.shortTermCurve();
        // 7000 values are thinned to at most maxPoints.
        QVERIFY(curve.shortTerm.size() <= LoudnessCurve::maxPoints);
        // The values are grouped three to a point. 7000 values spanning about 700 seconds puts the
        // raw step at 0.1 s.
        QCOMPARE(curve.interval, 0.3);
        // The first group is -30, -29, -28.
        QCOMPARE(curve.shortTerm.first(), -28.0f); // the loudest of its group
        QVERIFY(qAbs(curve.seconds() - 700.0) < 0.5);
    }
};

// The test needs no GUI. The moc include is needed because TestGainPlan declares Q_OBJECT inside
// this .cpp.
QTEST_GUILESS_MAIN(TestGainPlan)
#include "tst_gainplan.moc"
