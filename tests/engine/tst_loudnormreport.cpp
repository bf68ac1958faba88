// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/ffmpeg/loudnormmeasurement.h"

#include <QtTest>

#include <cmath>

using namespace Norvane;

namespace {

// The tail of a real ffmpeg 5.1 measuring pass.
const QString realTail = QStringLiteral(
    "Input #0, wav, from '/tmp/in.wav':\n  Duration: 00:00:02.00, bitrate: 1536 kb/s\n"
    "size=N/A time=00:00:02.00 bitrate=N/A speed= 120x\n"
    "[Parsed_loudnorm_0 @ 0x55d0c4b0] \n{\n\t\"input_i\" : \"-23.5\",\n\t\"input_tp\" : \"-7.9\",\n"
    "\t\"input_lra\" : \"5.7\",\n\t\"input_thresh\" : \"-34.2\",\n\t\"output_i\" : \"-23.9\",\n"
    "\t\"output_tp\" : \"-8.1\",\n\t\"output_lra\" : \"5.1\",\n\t\"output_thresh\" : \"-34.5\",\n"
    "\t\"normalization_type\" : \"dynamic\",\n\t\"target_offset\" : \"0.0\"\n}\n");

} // namespace

// Table-driven checks of the two parsing entry points, fromReport and parseLufs.
class TestLoudnormReport : public QObject
{
    Q_OBJECT

private slots:
    void reports_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("fields");
        // The per-field values fromReport falls back to, in the order inputI, inputTP, inputLRA,
        // inputThresh, targetOffset; each is kept as text, just as a real report's values are.
        const QStringList fallback{u"-70.0"_qs, u"-70.0"_qs, u"0.0"_qs, u"-80.0"_qs, u"0.0"_qs};
        // Only the input_* fields and target_offset are read; the output_* fields and
        // normalization_type are ignored.
        QTest::addRow("real report") << realTail << QStringList{u"-23.5"_qs, u"-7.9"_qs, u"5.7"_qs, u"-34.2"_qs, u"0.0"_qs};
        // JSON numbers come back as text: -34.25 stays as written, and 0 stays "0" and does not
        // become "0.0".
        QTest::addRow("numbers") << QStringLiteral("{\"input_i\": -23.5, \"input_tp\": -7.9, \"input_lra\": 5.7, "
                                                   "\"input_thresh\": -34.25, \"target_offset\": 0}")
                                 << QStringList{u"-23.5"_qs, u"-7.9"_qs, u"5.7"_qs, u"-34.25"_qs, u"0"_qs};
        // true and false become "1" and "0", while null, an array or an object falls back for that
        // field alone.
        QTest::addRow("bool and null") << QStringLiteral("{\"input_i\": true, \"input_tp\": null, \"input_lra\": [1], "
                                                         "\"input_thresh\": {}, \"target_offset\": false}")
                                       << QStringList{u"1"_qs, u"-70.0"_qs, u"0.0"_qs, u"-80.0"_qs, u"0"_qs};
        // A missing field takes its own fallback (0.0 here) and leaves the other fields as read.
        QTest::addRow("missing lra") << QString(realTail).remove(QStringLiteral("\t\"input_lra\" : \"5.7\",\n"))
                                     << QStringList{u"-23.5"_qs, u"-7.9"_qs, u"0.0"_qs, u"-34.2"_qs, u"0.0"_qs};
        // A string value is kept exactly, leading blank included; whether it is a number is left
        // to parseLufs, which rejects the blank.
        QTest::addRow("strings kept as they are") << QStringLiteral("{\"input_i\": \" -inf\"}")
                                                  << QStringList{u" -inf"_qs, u"-70.0"_qs, u"0.0"_qs, u"-80.0"_qs, u"0.0"_qs};
        QTest::addRow("no brace") << QStringLiteral("Error while filtering") << fallback;
        QTest::addRow("open only") << QStringLiteral("x { y") << fallback;
        QTest::addRow("wrong order") << QStringLiteral("} then {") << fallback;
        QTest::addRow("empty") << QString() << fallback;
        // The expected values show that an opening brace earlier in the log spoils the report,
        // while an earlier closing brace, in the next row, does not.
        QTest::addRow("brace in a file name before the report")
            << QStringLiteral("Input #0, wav, from '/tmp/{x.wav':\n") + realTail << fallback;
        QTest::addRow("closing brace before the report")
            << QStringLiteral("Input #0, wav, from '/tmp/x}.wav':\n") + realTail
            << QStringList{u"-23.5"_qs, u"-7.9"_qs, u"5.7"_qs, u"-34.2"_qs, u"0.0"_qs};
        // An array between two objects makes the braced span invalid JSON, so every field falls
        // back.
        QTest::addRow("array top level") << QStringLiteral("{\"a\":1} [x] {\"b\":2}") << fallback;
    }
    void reports()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, fields);
        const LoudnormMeasurement m = LoudnormMeasurement::fromReport(text);
        // The five fields are compared together and in order, so a failure shows the whole row.
        QCOMPARE((QStringList{m.inputI, m.inputTP, m.inputLRA, m.inputThresh, m.targetOffset}), fields);
    }

    // parseLufs accepts only a whole string that is a number: inf, hexadecimal and a plus sign are
    // allowed, but blanks, trailing text, a decimal comma and an empty string are not.
    void lufs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<double>("value");
        QTest::addRow("-23.5") << u"-23.5"_qs << true << -23.5;
        QTest::addRow("fallback") << u"-70.0"_qs << true << -70.0;
        QTest::addRow("-inf") << u"-inf"_qs << true << -double(INFINITY);
        QTest::addRow("-INF") << u"-INF"_qs << true << -double(INFINITY);
        // 0x1p-1 is 1 × 2^-1, which is 0.5.
        QTest::addRow("hex") << u"0x1p-1"_qs << true << 0.5;
        QTest::addRow("plus") << u"+3"_qs << true << 3.0;
        QTest::addRow("letters") << u"abc"_qs << false << 0.0;
        QTest::addRow("leading blank") << u" -23.5"_qs << false << 0.0;
        QTest::addRow("trailing text") << u"-23.5 LUFS"_qs << false << 0.0;
        QTest::addRow("comma decimal") << u"-23,5"_qs << false << 0.0;
        QTest::addRow("empty") << QString() << false << 0.0;
    }
    void lufs()
    {
        QFETCH(QString, text);
        QFETCH(bool, hasValue);
        QFETCH(double, value);
        const std::optional<double> parsed = LoudnormMeasurement::parseLufs(text);
        QCOMPARE(parsed.has_value(), hasValue);
        // The value is compared only when parsing succeeded, because the column holds 0.0
        // otherwise.
        if (hasValue)
            QCOMPARE(*parsed, value);
    }

    // NaN gets its own slot because NaN is unequal to itself under ==, so it is tested with
    // std::isnan.
    void nanParses()
    {
        const auto parsed = LoudnormMeasurement::parseLufs(u"nan"_qs);
        QVERIFY(parsed && std::isnan(*parsed));
    }
};

QTEST_GUILESS_MAIN(TestLoudnormReport)
#include "tst_loudnormreport.moc"
