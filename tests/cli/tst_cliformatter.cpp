// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The lines norvane-cli prints, from results made here: no ffmpeg runs.
#include "cli/cliformatter.h"
#include "engine/base/localpath.h"
#include "model/l10n.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using namespace Norvane;

namespace {

using Kind = FileStatus;

// Builds a loudness result in which only the target, the output loudness and the output true peak
// vary. gainDb is target + 23.5, so a -14 target gives the 9.5 every JSON line below expects. The
// fixed peakReductionDb of 1.234 comes out as 1.23, which shows the two-decimal rounding.
LoudnessResult reached(double target, double output, double peak)
{
    LoudnessResult loudness;
    loudness.targetLufs = target;
    loudness.outputLufs = output;
    loudness.outputTruePeak = peak;
    loudness.inputLufs = -23.5;
    loudness.inputLra = 6.25;
    loudness.inputTruePeak = -3.5;
    loudness.outputLra = 5.5;
    loudness.gainDb = target + 23.5;
    loudness.peakReductionDb = 1.234;
    return loudness;
}

// An empty output leaves the outcome's output unset, so such rows have no "output" key. An empty
// message leaves it with no error. Any other message becomes an ffmpegFailed error, which both
// formatters print as "message". The elsewhere flag turns a skip's reason from "exists" into
// "inProgressElsewhere".
FileOutcome result(Kind kind, const QByteArray &output, const QString &message = QString(),
                   bool elsewhere = false)
{
    FileOutcome r;
    r.status = kind;
    if (!output.isEmpty())
        r.output = FilePath(output);
    if (!message.isEmpty())
        r.error = EngineError::withMessage(EngineError::Kind::ffmpegFailed, message);
    r.elsewhere = elsewhere;
    return r;
}

// The first track supplies the top-level figures through setLoudness, so the list must not be
// empty. With a single track the expected JSON has no "tracks" array. With two or more, each track
// also gets an object of its own.
FileOutcome done(const QList<LoudnessResult> &tracks)
{
    FileOutcome r = result(Kind::done, "/out/a_[Speech].wav");
    r.setLoudness(tracks.first());
    r.tracks = tracks;
    return r;
}

// albumReachedLufs is albumLufs plus the album gain. For example, -23.4567 + 9.504 = -13.9527,
// which shows as -13.95 in JSON and as -14.0 in the text line.
FileOutcome inAlbum(FileOutcome r, double gainDb, double albumLufs)
{
    r.albumGainDb = gainDb;
    r.albumLufs = albumLufs;
    r.albumReachedLufs = albumLufs + gainDb;
    return r;
}

} // namespace

// Lets QTest::addColumn and QFETCH carry a FileOutcome through the data table.
Q_DECLARE_METATYPE(FileOutcome)

class TestCliFormatter : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives an outcome and the exact text and JSON lines expected for it. The lines are
    // compared byte for byte, so key order (alphabetical in every expected string) and number
    // formatting both matter.
    void processed_data()
    {
        QTest::addColumn<FileOutcome>("result");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("json");
        // Same input path that processed() passes, so each expected line can start with it.
        const QByteArray in = "/in/a.wav";
        // The output of -14.04 shows as -14.0 LUFS in text but keeps two decimals in JSON. It
        // still counts as having reached -14.
        QTest::addRow("done") << done({reached(-14, -14.04, -1.5)})
                              << in + "\t/out/a_[Speech].wav\t-14.0 LUFS"
                              << QByteArray(R"({"encoderDb":0,"gainDb":9.5,"input":"/in/a.wav","inputLra":6.25,"inputLufs":-23.5,"inputTruePeak":-3.5,"levellerDb":0,"limiterDb":0,)"
                                            R"("output":"/out/a_[Speech].wav","outputLra":5.5,"outputLufs":-14.04,)"
                                            R"("outputTruePeak":-1.5,"peakReductionDb":1.23,"reachedTarget":true,"sceneDb":0,"status":"done","targetLufs":-14})");
        // Two tracks: the default track's figures, each track's, and whether all reached.
        QTest::addRow("two tracks, one missed")
            << done({reached(-14, -14.0, -2), reached(-14, -20.0, -9)}) << in + "\t/out/a_[Speech].wav\t-14.0 LUFS"
            << QByteArray(R"({"encoderDb":0,"gainDb":9.5,"input":"/in/a.wav","inputLra":6.25,"inputLufs":-23.5,"inputTruePeak":-3.5,"levellerDb":0,"limiterDb":0,)"
                          R"("output":"/out/a_[Speech].wav","outputLra":5.5,"outputLufs":-14,"outputTruePeak":-2,)"
                          R"("peakReductionDb":1.23,"reachedTarget":false,"sceneDb":0,"status":"done","targetLufs":-14,"tracks":[)"
                          R"({"gainDb":9.5,"inputLufs":-23.5,"levellerDb":0,"limiterDb":0,"outputLufs":-14,"outputTruePeak":-2,"peakReductionDb":1.23,"reachedTarget":true},)"
                          R"({"gainDb":9.5,"inputLufs":-23.5,"levellerDb":0,"limiterDb":0,"outputLufs":-20,"outputTruePeak":-9,"peakReductionDb":1.23,"reachedTarget":false}]})");
        // A -inf loudness prints as "-inf LUFS" in text. In JSON both it and the NaN peak become
        // null, and the target counts as missed.
        QTest::addRow("not finite") << done({reached(-14, -qInf(), qQNaN())})
                                    << in + "\t/out/a_[Speech].wav\t-inf LUFS"
                                    << QByteArray(R"({"encoderDb":0,"gainDb":9.5,"input":"/in/a.wav","inputLra":6.25,"inputLufs":-23.5,"inputTruePeak":-3.5,"levellerDb":0,"limiterDb":0,)"
                                                  R"("output":"/out/a_[Speech].wav","outputLra":5.5,"outputLufs":null,)"
                                                  R"("outputTruePeak":null,"peakReductionDb":1.23,"reachedTarget":false,"sceneDb":0,"status":"done","targetLufs":-14})");
        // An album's gain and loudness, rounded like the other decibels;
        // reachedTarget is the album's, fileReachedTarget the file's, and
        // the text line says which.
        QTest::addRow("in an album") << inAlbum(done({reached(-14, -14.04, -1.5)}), 9.504, -23.4567)
                                     << in + "\t/out/a_[Speech].wav\t-14.0 LUFS\talbum -14.0 LUFS (target reached)"
                                     << QByteArray(R"({"albumGainDb":9.5,"albumLufs":-23.46,"albumReachedLufs":-13.95,)"
                                                   R"("encoderDb":0,"fileReachedTarget":true,"gainDb":9.5,"input":"/in/a.wav",)"
                                                   R"("inputLra":6.25,"inputLufs":-23.5,"inputTruePeak":-3.5,"levellerDb":0,"limiterDb":0,)"
                                                   R"("output":"/out/a_[Speech].wav","outputLra":5.5,"outputLufs":-14.04,)"
                                                   R"("outputTruePeak":-1.5,"peakReductionDb":1.23,"reachedTarget":true,"sceneDb":0,"status":"done","targetLufs":-14})");
        // Held back by the ceiling, the album misses while the file, on
        // its own, would count as reached.
        QTest::addRow("in an album that missed") << inAlbum(done({reached(-14, -14.04, -1.5)}), 9.5, -30.0)
                                                 << in + "\t/out/a_[Speech].wav\t-14.0 LUFS\talbum -20.5 LUFS (target missed)"
                                                 << QByteArray(R"({"albumGainDb":9.5,"albumLufs":-30,"albumReachedLufs":-20.5,)"
                                                               R"("encoderDb":0,"fileReachedTarget":true,"gainDb":9.5,"input":"/in/a.wav",)"
                                                               R"("inputLra":6.25,"inputLufs":-23.5,"inputTruePeak":-3.5,"levellerDb":0,"limiterDb":0,)"
                                                               R"("output":"/out/a_[Speech].wav","outputLra":5.5,"outputLufs":-14.04,)"
                                                               R"("outputTruePeak":-1.5,"peakReductionDb":1.23,"reachedTarget":false,"sceneDb":0,"status":"done","targetLufs":-14})");
        // The scene's filters, the leveller and the limiter each have their
        // share, as the engine reported them.
        LoudnessResult shares = reached(-14, -14.0, -1.5);
        // Chain figures are only written when set. The expected sceneDb of -3 is not set here: it
        // matches chainLufs minus inputLufs, -26.5 - (-23.5).
        shares.chainLufs = -26.5;
        shares.chainTruePeak = -4.04;
        shares.chainLra = 5.0;
        shares.levellerDb = 3.3;
        shares.limiterDb = -0.3;
        shares.levelMinDb = -2.5;
        // 8.254 is expected as 8.25, rounded like the other decibels.
        shares.levelMaxDb = 8.254;
        QTest::addRow("with the chain's figures and the shares")
            << done({shares}) << in + "\t/out/a_[Speech].wav\t-14.0 LUFS"
            << QByteArray(R"({"chainLra":5,"chainLufs":-26.5,"chainTruePeak":-4.04,"encoderDb":0,"gainDb":9.5,"input":"/in/a.wav",)"
                          R"("inputLra":6.25,"inputLufs":-23.5,"inputTruePeak":-3.5,"levelMaxDb":8.25,"levelMinDb":-2.5,)"
                          R"("levellerDb":3.3,"limiterDb":-0.3,"output":"/out/a_[Speech].wav","outputLra":5.5,"outputLufs":-14,)"
                          R"("outputTruePeak":-1.5,"peakReductionDb":1.23,"reachedTarget":true,"sceneDb":-3,"status":"done","targetLufs":-14})");
        // In text the newline becomes \n, the backslash is doubled and the trailing newline is
        // dropped, keeping the line whole. JSON keeps the message as given, trailing newline
        // included. Neither form has an output or any figures.
        QTest::addRow("failed, two lines") << result(Kind::failed, {}, u"Could not read.\nC:\\ said: no\n"_qs)
                                           << in + "\tCould not read.\\nC:\\\\ said: no"
                                           << QByteArray(R"({"input":"/in/a.wav","message":"Could not read.\nC:\\ said: no\n","status":"failed"})");
        // A correction that could not be written: failed, with what the
        // deleted file had reached.
        FileOutcome uncorrected = result(Kind::failed, {}, u"Not corrected."_qs);
        // A failed outcome may still carry loudness. JSON then shows the figures without an
        // "output" key, while the text line shows only the message. At -12.4 against -14 it counts
        // as missed.
        uncorrected.setLoudness(reached(-14, -12.4, -1.5));
        QTest::addRow("failed, with what it reached")
            << uncorrected << in + "\tNot corrected."
            << QByteArray(R"({"encoderDb":0,"gainDb":9.5,"input":"/in/a.wav","inputLra":6.25,"inputLufs":-23.5,"inputTruePeak":-3.5,"levellerDb":0,"limiterDb":0,)"
                          R"("message":"Not corrected.","outputLra":5.5,"outputLufs":-12.4,"outputTruePeak":-1.5,)"
                          R"("peakReductionDb":1.23,"reachedTarget":false,"sceneDb":0,"status":"failed","targetLufs":-14})");
        // Any silenced non-finite samples add a note column to the text line and
        // "nonFiniteSamples" plus "note" to JSON.
        LoudnessResult damaged = reached(-14, -14.0, -1.5);
        damaged.nonFiniteSamples = 25;
        // The note is read from L10n, so the row holds whatever its translation says.
        const QByteArray note = L10n::t(u"Note_NonFiniteSilenced"_qs).toUtf8();
        QTest::addRow("done, damaged samples silenced")
            << done({damaged}) << in + "\t/out/a_[Speech].wav\t-14.0 LUFS\t" + note
            << QByteArray(R"({"encoderDb":0,"gainDb":9.5,"input":"/in/a.wav","inputLra":6.25,"inputLufs":-23.5,"inputTruePeak":-3.5,"levellerDb":0,"limiterDb":0,)"
                          R"("nonFiniteSamples":25,"note":")") + note + QByteArray(R"(","output":"/out/a_[Speech].wav",)"
                          R"("outputLra":5.5,"outputLufs":-14,"outputTruePeak":-1.5,"peakReductionDb":1.23,)"
                          R"("reachedTarget":true,"sceneDb":0,"status":"done","targetLufs":-14})");
        // Unlike "two tracks, one missed", a track kept silent does not turn the top-level
        // reachedTarget false. Its own object shows null figures, reachedTarget false and
        // "silent":true.
        LoudnessResult quiet = reached(-14, -qInf(), -qInf());
        quiet.silentKept = true;
        QTest::addRow("two tracks, one kept silent")
            << done({reached(-14, -14.0, -2), quiet}) << in + "\t/out/a_[Speech].wav\t-14.0 LUFS"
            << QByteArray(R"({"encoderDb":0,"gainDb":9.5,"input":"/in/a.wav","inputLra":6.25,"inputLufs":-23.5,"inputTruePeak":-3.5,"levellerDb":0,"limiterDb":0,)"
                          R"("output":"/out/a_[Speech].wav","outputLra":5.5,"outputLufs":-14,"outputTruePeak":-2,)"
                          R"("peakReductionDb":1.23,"reachedTarget":true,"sceneDb":0,"status":"done","targetLufs":-14,"tracks":[)"
                          R"({"gainDb":9.5,"inputLufs":-23.5,"levellerDb":0,"limiterDb":0,"outputLufs":-14,"outputTruePeak":-2,"peakReductionDb":1.23,"reachedTarget":true},)"
                          R"({"gainDb":9.5,"inputLufs":-23.5,"levellerDb":0,"limiterDb":0,"outputLufs":null,"outputTruePeak":null,"peakReductionDb":1.23,"reachedTarget":false,"silent":true}]})");
        // Stopped: "stopped" as in the reports; figures worked out from
        // others rounded like the measured ones.
        const FileOutcome stopped = result(Kind::stopped, {}, u"Stopped."_qs);
        // A stopped file prints only its message, with no output key or figures.
        QTest::addRow("stopped") << stopped << in + "\tStopped."
                                 << QByteArray(R"({"input":"/in/a.wav","message":"Stopped.","status":"stopped"})");
        // -42.853… gives -42.9 in text and -42.85 in JSON. -1.0000000001 collapses to -1.
        QTest::addRow("long tails rounded")
            << done({reached(-14, -42.85343620009188, -1.0000000001)}) << in + "\t/out/a_[Speech].wav\t-42.9 LUFS"
            << QByteArray(R"({"encoderDb":0,"gainDb":9.5,"input":"/in/a.wav","inputLra":6.25,"inputLufs":-23.5,"inputTruePeak":-3.5,"levellerDb":0,"limiterDb":0,)"
                          R"("output":"/out/a_[Speech].wav","outputLra":5.5,"outputLufs":-42.85,"outputTruePeak":-1,)"
                          R"("peakReductionDb":1.23,"reachedTarget":false,"sceneDb":0,"status":"done","targetLufs":-14})");
        // A skip names its reason and the output already there, in both forms.
        QTest::addRow("skipped, exists") << result(Kind::skipped, "/out/a_[Speech].wav")
                                         << in + "\tskipped, exists: /out/a_[Speech].wav"
                                         << QByteArray(R"({"input":"/in/a.wav","output":"/out/a_[Speech].wav","reason":"exists","status":"skipped"})");
        // The elsewhere flag changes both the text wording and the JSON reason.
        QTest::addRow("skipped, elsewhere") << result(Kind::skipped, "/out/a_[Speech].wav", {}, true)
                                            << in + "\tskipped, in progress elsewhere: /out/a_[Speech].wav"
                                            << QByteArray(R"({"input":"/in/a.wav","output":"/out/a_[Speech].wav",)"
                                                          R"("reason":"inProgressElsewhere","status":"skipped"})");
    }
    // Both formatters get the same input path and outcome, so one row checks the two forms against
    // each other.
    void processed()
    {
        QFETCH(FileOutcome, result);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, json);
        QCOMPARE(TextFormatter().processed("/in/a.wav", result), text);
        QCOMPARE(JsonFormatter().processed("/in/a.wav", result), json);
    }

    // Every figure the table shows in JSON is a key of a done file's line
    // (and of each track's object) once the result has it.
    void jsonCarriesEveryFigureOfTheTable()
    {
        // Every optional figure is set so that no table row can be absent for want of a value.
        LoudnessResult full = reached(-14, -16.5, -1.2);
        full.chainLufs = -24.0;
        full.chainTruePeak = -4.0;
        full.chainLra = 6.0;
        full.levelMinDb = -2.0;
        full.levelMaxDb = 5.0;
        full.limitingNeededDb = 2.5;
        full.encoderDb = -0.3;
        full.speechShare = 80.0;
        full.inputDialogueLufs = -18.0;
        full.inputDialogueLra = 4.0;
        full.outputDialogueLufs = -14.2;
        full.outputDialogueLra = 3.5;
        // Two tracks, because a single track yields no "tracks" array.
        const QJsonObject line =
            QJsonDocument::fromJson(JsonFormatter().processed("a.wav", done({full, full}))).object();
        // Only the first track's object is checked; both tracks are the same.
        const QJsonObject track = line.value(u"tracks"_qs).toArray().at(0).toObject();
        // The figure table, not a list kept here, decides which keys must appear: rows flagged
        // json at the top level, rows flagged jsonTrack in the track object.
        for (const Figure &row : figureTable()) {
            if (row.in(Figure::json))
                QVERIFY2(line.value(QString::fromLatin1(row.key)).isDouble(), row.key);
            if (row.in(Figure::jsonTrack))
                QVERIFY2(track.value(QString::fromLatin1(row.key)).isDouble(), row.key);
        }
        // A figure with no rounding beyond its own value passes through unchanged.
        QCOMPARE(line.value(u"limitingNeededDb"_qs).toDouble(), 2.5);
        QCOMPARE(line.value(u"status"_qs).toString(), u"done"_qs);
    }

    // A measuring line is the input and the integrated loudness; on failure the message is added.
    void measured_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("json");
        // Text shows the loudness bare, with no unit.
        QTest::addRow("measured") << true << QByteArray("/in/a.wav\t-23.5")
                                  << QByteArray(R"({"input":"/in/a.wav","integratedLufs":-23.5})");
        // A failed file says why, in both forms.
        QTest::addRow("failed") << false << QByteArray("/in/a.wav\tn/a\tNo figures.\\nSee above")
                                << QByteArray(R"({"input":"/in/a.wav","integratedLufs":null,"message":"No figures.\nSee above"})");
    }
    void measured()
    {
        QFETCH(bool, ok);
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, json);
        // The failure's message has a newline, to check that text escapes it while JSON keeps it.
        const Outcome<double> loudness = ok ? Outcome<double>(-23.5) : Outcome<double>([] {
            EngineError error = EngineError::make(EngineError::Kind::measuringFailed);
            error.message = u"No figures.\nSee above"_qs;
            return error;
        }());
        QCOMPARE(TextFormatter().measured("/in/a.wav", loudness), text);
        QCOMPARE(JsonFormatter().measured("/in/a.wav", loudness), json);
    }

    // The last argument picks the measuring form ("n/a" column in text, integratedLufs null in
    // JSON) over the processing form (status "failed").
    void refusedAndNotStarted()
    {
        QCOMPARE(TextFormatter().refused("/in/fifo", u"Not a file."_qs, false), QByteArray("/in/fifo\tNot a file."));
        QCOMPARE(TextFormatter().refused("/in/fifo", u"Not a file."_qs, true), QByteArray("/in/fifo\tn/a\tNot a file."));
        QCOMPARE(JsonFormatter().refused("/in/fifo", u"Not a file."_qs, false),
                 QByteArray(R"({"input":"/in/fifo","message":"Not a file.","status":"failed"})"));
        QCOMPARE(JsonFormatter().refused("/in/fifo", u"Not a file."_qs, true),
                 QByteArray(R"({"input":"/in/fifo","integratedLufs":null,"message":"Not a file."})"));
        // A file never started gets status "notStarted".
        QCOMPARE(TextFormatter().notStarted("/in/a.wav"), QByteArray("/in/a.wav\tnot started"));
        QCOMPARE(JsonFormatter().notStarted("/in/a.wav"), QByteArray(R"({"input":"/in/a.wav","status":"notStarted"})"));
    }

    void pathsThatAreNotUtf8()
    {
        // Text keeps the bytes given; JSON, being UTF-8, shows U+FFFD and
        // keeps the exact bytes beside, so that two such names stay apart.
        const QByteArray input = "/in/t\xf6n.wav";
        // The byte 0xF6 alone is not valid UTF-8.
        QCOMPARE(TextFormatter().notStarted(input), input + "\tnot started");
        // The invalid byte becomes U+FFFD (EF BF BD) in "input". "inputBytes" holds the original
        // bytes in base64.
        QCOMPARE(JsonFormatter().notStarted(input),
                 QByteArray(R"({"input":"/in/t)" "\xef\xbf\xbd" R"(n.wav","inputBytes":")") + input.toBase64()
                     + QByteArray(R"(","status":"notStarted"})"));
        const QByteArray other = "/in/t\xe8n.wav";
        // Both names turn into the same U+FFFD text, so only their Bytes keys keep the two lines
        // apart.
        QVERIFY(JsonFormatter().refused(input, u"x"_qs, false) != JsonFormatter().refused(other, u"x"_qs, false));
        // An output path gets an "outputBytes" twin by the same rule.
        FileOutcome written = result(Kind::done, "/out/t\xf6n_[Speech].wav");
        const QJsonObject line = QJsonDocument::fromJson(JsonFormatter().processed(input, written)).object();
        QCOMPARE(QByteArray::fromBase64(line.value(u"inputBytes"_qs).toString().toLatin1()), input);
        QCOMPARE(QByteArray::fromBase64(line.value(u"outputBytes"_qs).toString().toLatin1()),
                 QByteArray("/out/t\xf6n_[Speech].wav"));
        // A UTF-8 name has no second form.
        QVERIFY(!JsonFormatter().notStarted("/in/t\xc3\xb6n.wav").contains("Bytes"));
    }

    // Names and messages in the text output: one line, columns kept apart,
    // nothing for the terminal to obey.
    void textEscapesControlCharacters_data()
    {
        // Each row gives a raw name and how the text form must show it.
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("shown");
        QTest::addRow("newline") << QByteArray("/in/a\nb.wav") << QByteArray("/in/a\\nb.wav");
        QTest::addRow("leading tab") << QByteArray("\t/in/a.wav") << QByteArray("\\t/in/a.wav");
        // ESC is shown as \033 and BEL as \a.
        QTest::addRow("escape sequence") << QByteArray("/in/\x1b]0;pwned\x07\x1b[2J.wav")
                                         << QByteArray("/in/\\033]0;pwned\\a\\033[2J.wav");
        // Both bytes of the two-byte UTF-8 form are written in octal, so the terminal cannot act
        // on the control.
        QTest::addRow("C1 control") << QByteArray("/in/\xc2\x9b" "31m.wav") << QByteArray("/in/\\302\\23331m.wav");
        // DEL goes to octal and a backslash is doubled, so escapes can be read back without
        // clashes.
        QTest::addRow("DEL and backslash") << QByteArray("/in/a\x7f\\.wav") << QByteArray("/in/a\\177\\\\.wav");
        // Valid multibyte UTF-8 that is not a control passes through unchanged.
        QTest::addRow("plain UTF-8") << QByteArray("/in/\xe4\xb8\xad.wav") << QByteArray("/in/\xe4\xb8\xad.wav");
    }
    // The same name is used as the input, inside the error message and as the output path. This
    // shows that every column is escaped the same way.
    void textEscapesControlCharacters()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, shown);
        QCOMPARE(TextFormatter().notStarted(name), shown + "\tnot started");
        const QByteArray failed =
            TextFormatter().processed(name, result(Kind::failed, {}, u"Could not read "_qs + QString::fromUtf8(name)));
        QCOMPARE(failed, shown + "\tCould not read " + shown);
        FileOutcome written = result(Kind::done, name);
        written.setLoudness(reached(-14, -14.0, -1.5));
        const QByteArray line = TextFormatter().processed(name, written);
        QCOMPARE(line, shown + '\t' + shown + "\t-14.0 LUFS");
        // Exactly two tabs means exactly three columns, so a tab inside a name cannot add a
        // fourth.
        QCOMPARE(line.count('\t'), 2);
        QVERIFY(!line.contains('\n') && !line.contains('\x1b'));
    }

    void chooses()
    {
        // true selects the JSON formatter, false the text one.
        QVERIFY(dynamic_cast<JsonFormatter *>(CliFormatter::create(true).get()));
        QVERIFY(dynamic_cast<TextFormatter *>(CliFormatter::create(false).get()));
    }
};

// The formatters need no GUI, so the test runs without one.
QTEST_GUILESS_MAIN(TestCliFormatter)
#include "tst_cliformatter.moc"
