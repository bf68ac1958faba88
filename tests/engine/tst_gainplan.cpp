// How a file is brought to its target: what a measuring pass must tell,
// loudnorm or a plain gain, and the one correcting gain after a miss.
#include "engine/gainplan.h"
#include "engine/loudnessresult.h"
#include "model/l10n.h"

#include <QtTest>

using namespace Norvane;

namespace {

// A measuring pass's standard error: progress time, then loudnorm's report.
QString passText(const QString &time, const QString &i, const QString &tp, const QString &lra = u"5.0"_qs,
                 const QString &thresh = u"-34.0"_qs, const QString &offset = u"0.3"_qs)
{
    QString text = u"Input #0, wav, from '/in/a.wav':\n"_qs;
    if (!time.isEmpty())
        text += u"size=N/A time=00:00:00.00 bitrate=N/A speed=N/A    \rsize=N/A time="_qs + time
            + u" bitrate=N/A speed=40x    \n"_qs;
    return text + u"[Parsed_loudnorm_0 @ 0x1] \n{\n\t\"input_i\" : \""_qs + i + u"\",\n\t\"input_tp\" : \""_qs + tp
        + u"\",\n\t\"input_lra\" : \""_qs + lra + u"\",\n\t\"input_thresh\" : \""_qs + thresh
        + u"\",\n\t\"target_offset\" : \""_qs + offset + u"\"\n}\n"_qs;
}

MeasuredInput input(double seconds, double lufs, double peak, const QString &lra = u"5.0"_qs,
                    const QString &thresh = u"-34.0"_qs)
{
    MeasuredInput m;
    m.report = {QString::number(lufs), QString::number(peak), lra, thresh, u"0.0"_qs};
    m.integratedLufs = lufs;
    m.truePeak = peak;
    m.seconds = seconds;
    return m;
}

} // namespace

Q_DECLARE_METATYPE(Norvane::MeasuredInput)

class TestGainPlan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { L10n::selectLanguage({u"en"_qs}); }

    void readsTheMeasuringPass_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("messageKey"); // empty: read
        QTest::addColumn<double>("lufs");
        QTest::addColumn<double>("peak");
        QTest::addColumn<double>("seconds");
        QTest::addRow("ordinary") << passText(u"00:00:12.00"_qs, u"-23.50"_qs, u"-7.90"_qs) << QString() << -23.5
                                  << -7.9 << 12.0;
        QTest::addRow("brace in the file name") << u"Input #0, wav, from '/in/{take}.wav':\n"_qs
                                                       + passText(u"00:00:12.00"_qs, u"-23.50"_qs, u"-7.90"_qs)
                                                << QString() << -23.5 << -7.9 << 12.0;
        QTest::addRow("clipped, above 0 LUFS") << passText(u"00:00:04.00"_qs, u"0.75"_qs, u"2.10"_qs) << QString()
                                               << 0.75 << 2.1 << 4.0;
        QTest::addRow("digital silence") << passText(u"00:00:04.00"_qs, u"-inf"_qs, u"-inf"_qs, u"0.00"_qs,
                                                     u"-70.00"_qs, u"inf"_qs)
                                         << u"Error_NoAudibleAudio"_qs << 0.0 << 0.0 << 0.0;
        QTest::addRow("below what loudnorm takes") << passText(u"00:00:04.00"_qs, u"-120.0"_qs, u"-100.0"_qs)
                                                   << u"Error_NoAudibleAudio"_qs << 0.0 << 0.0 << 0.0;
        QTest::addRow("no report") << u"size=N/A time=00:00:04.00 bitrate=N/A\n"_qs << u"Error_NoLoudnessReport"_qs
                                   << 0.0 << 0.0 << 0.0;
        QTest::addRow("loudness not a number") << passText(u"00:00:04.00"_qs, u"loud"_qs, u"-1.0"_qs)
                                               << u"Error_NoLoudnessReport"_qs << 0.0 << 0.0 << 0.0;
        QTest::addRow("no progress time") << passText(QString(), u"-23.5"_qs, u"-7.9"_qs)
                                          << u"Error_InputLengthUnknown"_qs << 0.0 << 0.0 << 0.0;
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
    }

    void silenceReadsClearlyInBothLanguages()
    {
        const QString silent = passText(u"00:00:02.00"_qs, u"-inf"_qs, u"-inf"_qs, u"0.00"_qs, u"-70.00"_qs, u"inf"_qs);
        L10n::selectLanguage({u"zh-CN"_qs});
        const QString chinese = MeasuredInput::fromPass(silent).error().message;
        L10n::selectLanguage({u"en"_qs});
        const QString english = MeasuredInput::fromPass(silent).error().message;
        QVERIFY(english.contains(u"No audible audio"_qs));
        QVERIFY(chinese.contains(u"没有可听见的音频"_qs));
        QVERIFY(english.size() < 120 && chinese.size() < 120);
    }

    void choosesLoudnormOrAPlainGain_data()
    {
        QTest::addColumn<MeasuredInput>("measured");
        QTest::addColumn<double>("target");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("filters");
        QTest::addRow("ordinary input: loudnorm alone") << input(12, -23.5, -7.9) << -14.0 << false << QString();
        QTest::addRow("exactly 3 s: loudnorm") << input(3.0, -23.5, -7.9) << -14.0 << false << QString();
        QTest::addRow("2 s clip: the whole gain fits")
            << input(2.0, -27.0, -23.3) << -14.0 << true << u",volume=13.00dB"_qs;
        QTest::addRow("2 s clip: the ceiling holds the gain")
            << input(2.0, -30.7, -8.0) << -14.0 << true << u",volume=7.00dB"_qs;
        QTest::addRow("2 s clip, too loud: a cut") << input(2.0, -9.0, -3.0) << -23.0 << true << u",volume=-14.00dB"_qs;
        QTest::addRow("above 0 LUFS: a cut") << input(8.0, 0.75, 2.1, u"0.00"_qs, u"-9.25"_qs) << -14.0 << true
                                             << u",volume=-14.75dB"_qs;
        QTest::addRow("peak above the ceiling, target near: the ceiling wins")
            << input(1.0, -14.5, 1.5) << -14.0 << true << u",volume=-2.50dB"_qs;
        QTest::addRow("threshold above 0") << input(8.0, -0.2, 1.0, u"0.00"_qs, u"0.5"_qs) << -14.0 << true
                                           << u",volume=-13.80dB"_qs;
        QTest::addRow("range above 99") << input(8.0, -30.0, -10.0, u"120.0"_qs) << -14.0 << true
                                        << u",volume=9.00dB"_qs;
    }
    void choosesLoudnormOrAPlainGain()
    {
        QFETCH(MeasuredInput, measured);
        QFETCH(double, target);
        QFETCH(bool, plain);
        QFETCH(QString, filters);
        const GainPlan plan = GainPlan::forInput(measured, target);
        QCOMPARE(plan.stage() == GainPlan::Stage::plainGain, plain);
        QCOMPARE(plan.correction(), 0.0);
        QCOMPARE(plan.gainFilters(), filters);
    }

    void correctsAMissOnce_data()
    {
        QTest::addColumn<MeasuredInput>("measured");
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("outputLufs");
        QTest::addColumn<double>("outputPeak");
        QTest::addColumn<QString>("filters"); // empty: no second pass
        const MeasuredInput ordinary = input(12, -23.5, -7.9);
        QTest::addRow("within the tolerance") << ordinary << -14.0 << -14.5 << -3.0 << QString();
        QTest::addRow("just over the tolerance") << ordinary << -14.0 << -14.6 << -3.0 << u",volume=0.60dB"_qs;
        QTest::addRow("the whole gain fits") << ordinary << -14.0 << -17.2 << -4.5 << u",volume=3.20dB"_qs;
        QTest::addRow("the ceiling allows a part") << ordinary << -14.0 << -17.2 << -2.0 << u",volume=1.00dB"_qs;
        QTest::addRow("at the ceiling: nothing left") << ordinary << -14.0 << -18.9 << -1.0 << QString();
        QTest::addRow("over the ceiling: nothing left") << ordinary << -14.0 << -16.0 << -0.5 << QString();
        QTest::addRow("a part too small for a pass") << ordinary << -14.0 << -16.0 << -1.05 << QString();
        QTest::addRow("too loud: a cut") << ordinary << -23.0 << -22.4 << -6.0 << u",volume=-0.60dB"_qs;
        QTest::addRow("too loud and over the ceiling") << ordinary << -14.0 << -12.0 << 0.4 << u",volume=-2.00dB"_qs;
        QTest::addRow("plain gain gets the sum")
            << input(2.0, -27.0, -23.3) << -14.0 << -15.0 << -10.3 << u",volume=14.00dB"_qs;
    }
    void correctsAMissOnce()
    {
        QFETCH(MeasuredInput, measured);
        QFETCH(double, target);
        QFETCH(double, outputLufs);
        QFETCH(double, outputPeak);
        QFETCH(QString, filters);
        const GainPlan plan = GainPlan::forInput(measured, target);
        const std::optional<GainPlan> corrected = plan.corrected(outputLufs, outputPeak, target);
        QCOMPARE(corrected.has_value(), !filters.isEmpty());
        if (!corrected)
            return;
        QCOMPARE(corrected->stage(), plan.stage());
        QCOMPARE(corrected->gainFilters(), filters);
    }

    void loudnormRanges_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("ordinary") << QStringList{u"-23.5"_qs, u"-7.9"_qs, u"5.7"_qs, u"-34.2"_qs, u"0.0"_qs} << true;
        QTest::addRow("edges") << QStringList{u"-99"_qs, u"99"_qs, u"0"_qs, u"0"_qs, u"-99"_qs} << true;
        QTest::addRow("I above 0") << QStringList{u"0.75"_qs, u"2.0"_qs, u"0.0"_qs, u"-9.2"_qs, u"0.0"_qs} << false;
        QTest::addRow("-inf") << QStringList{u"-inf"_qs, u"-inf"_qs, u"0.0"_qs, u"-70.0"_qs, u"inf"_qs} << false;
        QTest::addRow("offset out of range") << QStringList{u"-23.5"_qs, u"-7.9"_qs, u"5.7"_qs, u"-34.2"_qs, u"120"_qs}
                                             << false;
        QTest::addRow("not numbers") << QStringList{u"x"_qs, u"-7.9"_qs, u"5.7"_qs, u"-34.2"_qs, u"0.0"_qs} << false;
        QTest::addRow("nan") << QStringList{u"nan"_qs, u"-7.9"_qs, u"5.7"_qs, u"-34.2"_qs, u"0.0"_qs} << false;
    }
    void loudnormRanges()
    {
        QFETCH(QStringList, fields);
        QFETCH(bool, accepted);
        const LoudnormMeasurement m{fields.at(0), fields.at(1), fields.at(2), fields.at(3), fields.at(4)};
        QCOMPARE(GainPlan::loudnormAccepts(m), accepted);
    }

    void reachedAndBelowTarget_data()
    {
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("output");
        QTest::addColumn<bool>("reached");
        QTest::addColumn<bool>("below");
        QTest::addRow("on target") << -14.0 << -14.0 << true << false;
        QTest::addRow("0.5 under") << -14.0 << -14.5 << true << false;
        QTest::addRow("0.6 over") << -23.0 << -22.4 << false << false;
        QTest::addRow("1.0 under") << -14.0 << -15.0 << false << false;
        QTest::addRow("1.1 under") << -14.0 << -15.1 << false << true;
    }
    void reachedAndBelowTarget()
    {
        QFETCH(double, target);
        QFETCH(double, output);
        QFETCH(bool, reached);
        QFETCH(bool, below);
        const LoudnessResult result{target, output, -3.0, -30.0, -10.0};
        QCOMPARE(result.reachedTarget(), reached);
        QCOMPARE(result.belowTarget(), below);
    }
};

QTEST_GUILESS_MAIN(TestGainPlan)
#include "tst_gainplan.moc"
