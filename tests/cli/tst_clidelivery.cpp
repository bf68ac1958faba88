// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// norvane-cli with delivery targets and the real ffmpeg: files made just
// inside and just outside each rule are checked with --measure --delivery
// (nothing written, the exit status says whether all passed), and
// --delivery atsc-a85 writes every format at its loudness under its ceiling.

#include "engine/ffmpeg/ffmpegrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace Norvane;
using namespace Qt::StringLiterals;

using Parts = QList<std::pair<double, double>>;

namespace {

// Outcome of one CLI run. exitCode stays -1 when the process times out or does not exit normally,
// so a test expecting 0, 1 or 2 fails in those cases instead of reading a crash as a verdict.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The CLI binary is expected in the same directory as this test executable.
QString cli()
{
    return QCoreApplication::applicationDirPath() + u"/norvane-cli"_qs;
}

// Runs the CLI synchronously and waits up to 300000 ms (five minutes). On timeout the returned Run
// keeps exitCode -1 and empty output.
Run run(const QStringList &arguments)
{
    QProcess process;
    process.start(cli(), arguments);
    Run result;
    if (!process.waitForFinished(300000))
        return result;
    // The exit code is only meaningful after a normal exit. A crash is mapped to -1 so it can
    // never match an expected status.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// A 1 kHz mono tone: a sine whose peak is P dBFS measures P - 3.01 LUFS and
// P dBTP. Each part is (seconds, LUFS); a click gives a 20 ms burst at that
// many dBTP at the start.
bool makeTone(const QString &path, const QList<std::pair<double, double>> &parts, std::optional<double> clickDbtp = {})
{
    QString level;
    double start = 0;
    QString expression;
    // Each part becomes an if() over its own time window, nested in the else branch of the
    // previous part. start accumulates, so the windows follow one another. For example,
    // {{30,-24.5},{3.5,-18.5}} gives windows 0 to 30 s and 30 to 33.5 s.
    for (const auto &[seconds, lufs] : parts) {
        // The 3.0103 dB puts back the gap between a sine's peak and its loudness. For example, -23
        // LUFS gives a peak of -19.99 dBFS, so the amplitude is about 0.100.
        const double amplitude = std::pow(10.0, (lufs + 3.0103) / 20.0);
        expression += QStringLiteral("if(between(t,%1,%2),%3,").arg(start).arg(start + seconds).arg(amplitude, 0, 'f', 6);
        start += seconds;
    }
    // Closes the chain with 0 (silence outside every window) and one ')' for each if() opened in
    // the loop.
    expression += u'0' + QString(parts.size(), u')');
    // The click wraps the whole expression, so it replaces the tone for the first 20 ms. For
    // example, -0.5 dBTP gives an amplitude of about 0.944.
    if (clickDbtp)
        expression = QStringLiteral("if(lt(t,0.02),%1,%2)").arg(std::pow(10.0, *clickDbtp / 20.0), 0, 'f', 6).arg(expression);
    // The duration d is the sum of the part lengths, so the file ends where the last window ends.
    // The sample rate is 48 kHz.
    const QString source = QStringLiteral("aevalsrc=exprs='sin(2*PI*1000*t)*%1':s=48000:d=%2").arg(expression).arg(start);
    // Reports success only on ffmpeg exit status 0. -y lets an existing file be overwritten.
    return QProcess::execute(FFmpegRunner().ffmpegExecutable(),
                             {u"-v"_s, u"error"_s, u"-y"_s, u"-f"_s, u"lavfi"_s, u"-i"_s, source, path})
        == 0;
}

// Reads the single JSON line printed under --json, with the trailing newline trimmed. Unparsable
// output gives an empty object, so the later value checks fail rather than crash.
QJsonObject jsonLine(const QByteArray &line)
{
    return QJsonDocument::fromJson(line.trimmed()).object();
}

} // namespace

// m_dir lives as long as the test object, so every test and data row shares it. This is why some
// inputs are only generated when they do not exist yet.
class TestCliDelivery : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void refusedCombinations_data()
    {
        // Each row holds extra arguments the CLI must refuse, plus a fragment of the message
        // expected on stderr. The two ceiling rows show that both 0 and -9.5 lie outside the
        // accepted range.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::addRow("unknown name") << QStringList{u"--delivery"_s, u"radio"_s} << u"--delivery takes spotify"_s;
        QTest::addRow("ceiling too high") << QStringList{u"--ceiling"_s, u"0"_s} << u"--ceiling takes"_s;
        QTest::addRow("ceiling too low") << QStringList{u"--ceiling"_s, u"-9.5"_s} << u"--ceiling takes"_s;
        QTest::addRow("ceiling with delivery")
            << QStringList{u"--delivery"_s, u"apple"_s, u"--ceiling"_s, u"-2"_s} << u"--ceiling cannot be combined"_s;
        QTest::addRow("target with delivery")
            << QStringList{u"--scene"_s, u"custom"_s, u"--delivery"_s, u"apple"_s, u"--target"_s, u"-20"_s}
            << u"--target cannot be combined"_s;
        QTest::addRow("measure delivery with a scene")
            << QStringList{u"--measure"_s, u"--delivery"_s, u"apple"_s, u"--scene"_s, u"classical"_s}
            << u"--measure --delivery takes only"_s;
        QTest::addRow("measure with a ceiling alone")
            << QStringList{u"--measure"_s, u"--ceiling"_s, u"-2"_s} << u"--measure takes no"_s;
        QTest::addRow("measure report without delivery")
            << QStringList{u"--measure"_s, u"--report"_s, u"r.csv"_s} << u"--measure takes no"_s;
    }
    void refusedCombinations()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QVERIFY(m_dir.isValid());
        const QString in = m_dir.filePath(u"refused.wav"_s);
        // Generated by the first row and reused by the rest, since m_dir persists between rows.
        if (!QFile::exists(in))
            QVERIFY(makeTone(in, {{2.0, -20.0}}));
        // --out and an input file are always supplied, so only the row's own arguments can cause
        // the refusal.
        const Run result = run(QStringList{u"--out"_s, m_dir.path()} + arguments + QStringList{in});
        // Exit status 2 marks a refused command line, which keeps it apart from 1, a failed
        // delivery verdict.
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(message.toUtf8()), result.err.constData());
    }

    // Each rule on real files, a little inside and a little outside.
    void measureVerdict_data()
    {
        QTest::addColumn<QString>("delivery");
        QTest::addColumn<Parts>("parts");
        // QTest columns need a plain double here, so NaN is the marker for "no click".
        QTest::addColumn<double>("clickDbtp"); // NaN: none
        QTest::addColumn<bool>("pass");
        QTest::addColumn<QString>("reason");
        const double none = std::nan("");
        // -16.8 is 0.8 LU from the -16 target and passes. -17.3 is 1.3 LU below it and fails.
        QTest::addRow("apple inside -16 +-1") << u"apple"_s << Parts{{8.0, -16.8}} << none << true << QString();
        QTest::addRow("apple outside, quiet") << u"apple"_s << Parts{{8.0, -17.3}} << none << false
                                              << u"below the -16 LUFS target by more than 1.0 LU"_s;
        QTest::addRow("ebu-r128 inside +-0.5") << u"ebu-r128"_s << Parts{{8.0, -22.7}} << none << true << QString();
        QTest::addRow("ebu-r128 outside, loud") << u"ebu-r128"_s << Parts{{8.0, -22.3}} << none << false
                                                << u"above the -23 LUFS target by more than 0.5 LU"_s;
        // The same -24 LUFS tone differs only in its click: -2.3 dBTP stays under the -2.0
        // ceiling, while -1.6 goes over it.
        QTest::addRow("atsc-a85 peak inside") << u"atsc-a85"_s << Parts{{8.0, -24.0}} << -2.3 << true << QString();
        QTest::addRow("atsc-a85 peak outside") << u"atsc-a85"_s << Parts{{8.0, -24.0}} << -1.6 << false
                                               << u"true peak -1.6 dBTP over the -2.0 ceiling"_s;
        // -26.4 is 2.4 LU under -24, past the 2.0 LU tolerance.
        QTest::addRow("atsc-a85 outside +-2") << u"atsc-a85"_s << Parts{{8.0, -26.4}} << none << false
                                              << u"below the -24 LUFS target by more than 2.0 LU"_s;
        QTest::addRow("spotify peak outside -1") << u"spotify"_s << Parts{{8.0, -14.0}} << -0.6 << false
                                                 << u"true peak -0.6 dBTP over the -1.0 ceiling"_s;
        QTest::addRow("aes-speech inside") << u"aes-speech"_s << Parts{{8.0, -18.2}} << none << true << QString();
        // -24.5 LUFS with 3.5 s at -18.5 or -17.5: integrated near -23 both
        // times, the short-term loudness under or over s1's -18.
        QTest::addRow("s1 short-term inside") << u"ebu-r128-s1"_s << Parts{{30.0, -24.5}, {3.5, -18.5}} << none
                                              << true << QString();
        QTest::addRow("s1 short-term outside") << u"ebu-r128-s1"_s << Parts{{30.0, -24.5}, {3.5, -17.5}} << none
                                               << false << u"short-term loudness reaches -17.5 LUFS, s1 allows -18"_s;
    }
    void measureVerdict()
    {
        QFETCH(QString, delivery);
        QFETCH(Parts, parts);
        QFETCH(double, clickDbtp);
        QFETCH(bool, pass);
        QFETCH(QString, reason);
        // The data tag, with spaces replaced, names the file, so each row gets its own input.
        const QString in = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + u".wav"_s);
        // Turns the NaN marker back into an empty optional.
        QVERIFY(makeTone(in, parts, std::isnan(clickDbtp) ? std::nullopt : std::optional(clickDbtp)));
        // The directory is listed before and after the run to show that --measure --delivery
        // writes no file.
        const QStringList before = QDir(m_dir.path()).entryList(QDir::Files);
        const Run json = run({u"--measure"_s, u"--delivery"_s, delivery, u"--json"_s, in});
        // 0 when the file passes, 1 when it fails.
        QCOMPARE(json.exitCode, pass ? 0 : 1);
        const QJsonObject line = jsonLine(json.out);
        QCOMPARE(line.value(u"delivery"_s).toString(), delivery);
        QCOMPARE(line.value(u"deliveryPass"_s).toBool(), pass);
        QVERIFY2(line.value(u"deliveryReason"_s).toString().contains(reason), json.out.constData());
        QVERIFY(line.value(u"maxShortTermLufs"_s).isDouble());
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), before);
        // The text line says the same.
        const Run text = run({u"--measure"_s, u"--delivery"_s, delivery, in});
        QCOMPARE(text.exitCode, pass ? 0 : 1);
        // In text mode the verdict appears as "<delivery>: pass" or "<delivery>: fail: <reason>".
        QVERIFY2(text.out.contains((delivery + (pass ? u": pass"_s : u": fail: "_s)).toUtf8()), text.out.constData());
        QVERIFY2(text.out.contains(reason.toUtf8()), text.out.constData());
    }

    // One failing file fails the run; the report lists every verdict.
    void measureReport()
    {
        const QString good = m_dir.filePath(u"good.wav"_s), bad = m_dir.filePath(u"bad.wav"_s);
        // Both files have the same loudness. Only the bad one gets the -0.5 dBTP click, which is
        // over the -1.0 ceiling named in the expected reason.
        QVERIFY(makeTone(good, {{6.0, -23.0}}));
        QVERIFY(makeTone(bad, {{6.0, -23.0}}, -0.5));
        const QString report = m_dir.filePath(u"check.csv"_s);
        const Run result = run({u"--measure"_s, u"--delivery"_s, u"ebu-r128"_s, u"--report"_s, report, good, bad});
        // A single failing file is enough to make the whole run exit with 1, even though the good
        // file passes.
        QCOMPARE(result.exitCode, 1);
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> rows = file.readAll().split('\n');
        // Row 0 is the CSV header. Rows 1 and 2 follow the input order, good then bad, with string
        // fields in quotes.
        QVERIFY(rows.at(0).contains("delivery,deliveryPass,deliveryReason,maxShortTermLufs"));
        QVERIFY2(rows.at(1).contains(",\"ebu-r128\",pass,\"\","), rows.at(1).constData());
        QVERIFY2(rows.at(2).contains(",\"ebu-r128\",fail,\"true peak -0.5 dBTP over the -1.0 ceiling\","), rows.at(2).constData());
        // The .html extension gives an HTML page. Only the passing file is given, so the run must
        // exit 0 and the page carries the pass class.
        const QString html = m_dir.filePath(u"check.html"_s);
        QCOMPARE(run({u"--measure"_s, u"--delivery"_s, u"ebu-r128"_s, u"--report"_s, html, good}).exitCode, 0);
        QFile page(html);
        QVERIFY(page.open(QIODevice::ReadOnly));
        QVERIFY(page.readAll().contains("<p class=\"verdict pass\">"));
    }

    // Written at -24 LKFS with its -2 dBTP ceiling, in each format; a quiet
    // tone with loud clicks needs the limiter to get there.
    void writesAtsc_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("extension");
        // keepOriginal is expected to write FLAC because the shared input is FLAC.
        QTest::addRow("own format (FLAC)") << u"keepOriginal"_s << u"flac"_s;
        QTest::addRow("WAV") << u"wav24_48"_s << u"wav"_s;
        QTest::addRow("MP3") << u"mp3_192"_s << u"mp3"_s;
    }
    void writesAtsc()
    {
        QFETCH(QString, format);
        QFETCH(QString, extension);
        // A -36 LUFS tone with a -0.5 dBTP click. Raising it 12 LU to -24 would lift the click far
        // past -2 dBTP, so only limiting can meet both rules. It is built once and reused by all
        // three rows.
        const QString in = m_dir.filePath(u"atsc.flac"_s);
        if (!QFile::exists(in))
            QVERIFY(makeTone(in, {{8.0, -36.0}}, -0.5));
        // Each format gets its own output directory, so the rows cannot overwrite or find one
        // another's files.
        const QString out = m_dir.filePath(u"atsc-"_s + format);
        QVERIFY(QDir().mkpath(out));
        const Run result =
            run({u"--out"_s, out, u"--delivery"_s, u"atsc-a85"_s, u"--format"_s, format, u"--json"_s, in});
        QCOMPARE(result.exitCode, 0);
        const QJsonObject line = jsonLine(result.out);
        QCOMPARE(line.value(u"delivery"_s).toString(), u"atsc-a85"_s);
        QVERIFY2(line.value(u"deliveryPass"_s).toBool(), result.out.constData());
        const QString written = line.value(u"output"_s).toString();
        QVERIFY(written.endsWith(u'.' + extension));
        // Measured again from outside.
        const Run check = run({u"--measure"_s, u"--delivery"_s, u"atsc-a85"_s, u"--json"_s, written});
        const QJsonObject figures = jsonLine(check.out);
        // The integrated loudness must lie within 0.5 LU of -24.
        QVERIFY2(std::fabs(figures.value(u"integratedLufs"_s).toDouble() + 24.0) <= 0.5, check.out.constData());
        QVERIFY2(figures.value(u"truePeak"_s).toDouble() <= -2.0, check.out.constData());
        QCOMPARE(check.exitCode, 0);
    }

    // --ceiling alone moves where the peaks are held.
    void ownCeiling()
    {
        const QString in = m_dir.filePath(u"ceiling.wav"_s);
        // A -30 LUFS tone with a -0.3 dBTP click, so the output peak can only stay under -3 dBTP
        // if the ceiling is enforced.
        QVERIFY(makeTone(in, {{8.0, -30.0}}, -0.3));
        const QString out = m_dir.filePath(u"ceiling-out"_s);
        QVERIFY(QDir().mkpath(out));
        // Only --ceiling is given. The line must still report the speech delivery at about -14
        // LUFS, so only where the peaks are held changes.
        const Run result = run({u"--out"_s, out, u"--ceiling"_s, u"-3"_s, u"--json"_s, in});
        QCOMPARE(result.exitCode, 0);
        const QJsonObject line = jsonLine(result.out);
        QVERIFY2(line.value(u"outputTruePeak"_s).toDouble() <= -3.0, result.out.constData());
        QVERIFY2(std::fabs(line.value(u"outputLufs"_s).toDouble() + 14.0) <= 0.5, result.out.constData());
        QCOMPARE(line.value(u"delivery"_s).toString(), u"speech"_s);
        QVERIFY(line.value(u"deliveryPass"_s).toBool());
    }
};

// The GUI-less main creates a QCoreApplication, which applicationDirPath() in cli() relies on.
QTEST_GUILESS_MAIN(TestCliDelivery)
#include "tst_clidelivery.moc"
