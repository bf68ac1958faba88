// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/base/loudnessresult.h"
#include "engine/output/temporaryoutput.h"
#include "engine/base/timeaxis.h"
#include "engine/report/reportwriter.h"
#include "model/jobsettings.h"

#include "model/l10n.h"

#include "common/csvreader.h"
#include "common/testmedia.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <QSet>

#include <cmath>
#include <limits>

using namespace Norvane;
using namespace Qt::StringLiterals;

using Status = FileStatus;

namespace {

// Builds a short-term curve whose first five readings are minus infinity and whose rest climb
// linearly from start toward end without reaching it: reading i is start + (end - start) * i /
// points. With 200 points from -30 to -20, reading 5 is -29.75 and reading 199 is -20.05. With
// five points or fewer the curve is all minus infinity.
LoudnessCurve curve(int points, float start, float end)
{
    LoudnessCurve c;
    for (int i = 0; i < points; ++i)
        c.shortTerm.append(i < 5 ? -std::numeric_limits<float>::infinity()
                                 : start + (end - start) * float(i) / float(points));
    return c;
}

FilePath path(const QString &name)
{
    // FilePath is built from the name's UTF-8 bytes, so non-ASCII names in the tests reach it
    // unchanged.
    return FilePath(name.toUtf8());
}

// The curves a file's outcome shows, as its loudness carries them.
void setCurves(FileOutcome &e, const LoudnessCurve &before, const LoudnessCurve &after)
{
    // A bare outcome has no loudness result yet; one is made so the curves have somewhere to live,
    // while an existing result keeps its other figures.
    if (!e.loudness)
        e.loudness = LoudnessResult();
    e.loudness->inputCurve = before;
    e.loudness->outputCurve = after;
}

// A finished file with every summary figure and both curves. Its output path is "/out/" + input +
// ".wav", so "/music/a.flac" becomes "/out//music/a.flac.wav", which is the double slash the CSV
// rows expect.
FileOutcome done(const QString &input)
{
    FileOutcome e;
    e.input = path(input);
    e.status = Status::done;
    e.output = path(u"/out/"_s + input + u".wav"_s);
    // The values are picked so the CSV's two-decimal form shows rounding: -23.456 is written as
    // "-23.46", and 7.1 as "7.10".
    const std::pair<FigureId, double> figures[] = {
        {FigureId::targetLufs, -14},      {FigureId::inputLufs, -23.456},  {FigureId::inputLra, 7.1},
        {FigureId::inputTruePeak, -3.2},  {FigureId::outputLufs, -14.04},  {FigureId::outputLra, 6.8},
        {FigureId::outputTruePeak, -1.0}, {FigureId::gainDb, 9.4},         {FigureId::peakReductionDb, 1.25}};
    for (const auto &[id, value] : figures)
        e.setValue(id, value);
    // Both curves have 200 points and their first five readings silent; the after curve sits about
    // 10 LU above the before curve.
    setCurves(e, curve(200, -30, -20), curve(200, -20, -12));
    return e;
}

// An outcome that carries only the target figure and an error message. The status defaults to
// failed, but some rows pass stopped instead.
FileOutcome failed(const QString &input, const QString &message, Status status = Status::failed)
{
    FileOutcome e;
    e.input = path(input);
    e.status = status;
    e.setValue(FigureId::targetLufs, -14);
    e.error = EngineError::withMessage(EngineError::Kind::ffmpegFailed, message);
    return e;
}

// An outcome with a status and input only: it has no figures, no output and no error, so every
// figure cell of its row stays empty.
FileOutcome withStatus(const QString &input, Status status)
{
    FileOutcome e;
    e.input = path(input);
    e.status = status;
    return e;
}

// The CSV header the tests expect, in order: 27 columns, with the message at index 12 and the
// delivery, share and dialogue columns after it.
const QStringList columns{u"input"_s,      u"status"_s,         u"output"_s,     u"targetLufs"_s, u"inputLufs"_s,
                          u"inputLra"_s,   u"inputTruePeak"_s,  u"outputLufs"_s, u"outputLra"_s,  u"outputTruePeak"_s,
                          u"gainDb"_s,     u"peakReductionDb"_s, u"message"_s,
                          u"delivery"_s,   u"deliveryPass"_s,   u"deliveryReason"_s, u"maxShortTermLufs"_s,
                          u"sceneDb"_s,    u"levellerDb"_s,     u"limiterDb"_s,  u"levelMinDb"_s,  u"levelMaxDb"_s,
                          u"speechShare"_s, u"inputDialogueLufs"_s, u"inputDialogueLra"_s,
                          u"outputDialogueLufs"_s, u"outputDialogueLra"_s};

QStringList svgBlocks(const QString &html)
{
    QStringList blocks;
    // The match is non-greedy and DotMatchesEverything, so each block runs from one "<svg" across
    // line breaks to its own "</svg>". The \b keeps a longer tag name from matching. The
    // expression is static, so it is compiled once.
    static const QRegularExpression svg(u"<svg\\b.*?</svg>"_s, QRegularExpression::DotMatchesEverythingOption);
    for (auto it = svg.globalMatch(html); it.hasNext();)
        blocks << it.next().captured(0);
    return blocks;
}

// Runs a test with the hidden-file form of temporary files.
struct NamedTemporaries
{
    // For the guard's lifetime, TemporaryOutput may not use unnamed temporaries. The destructor
    // restores the default even when a QVERIFY returns early out of the test.
    NamedTemporaries() { TemporaryOutput::setUnnamedAllowed(false); }
    ~NamedTemporaries() { TemporaryOutput::setUnnamedAllowed(true); }
};

// What ebur128 says of a file: the short-term curve (S: every 100 ms) and
// the summary's integrated loudness, range and true peak.
struct Metered
{
    // Readings in the order ffmpeg logged them; silence below -70 is stored as minus infinity.
    LoudnessCurve curve;
    // These stay empty when the run fails or the summary lacks the line.
    std::optional<double> integrated, range, truePeak;
};

// Meters a file with ffmpeg's ebur128 filter, writing to the null muxer, and parses the verbose
// log. Any filters given are put ahead of the meter in the same chain, so the figures describe the
// processed audio.
Metered meter(const QString &path, const QString &filters = QString())
{
    QString graph = u"ebur128=framelog=verbose:peak=true"_s;
    if (!filters.isEmpty())
        graph.prepend(filters + u',');
    bool ok = false;
    const QString log = QString::fromUtf8(Test::runTool(
        u"ffmpeg"_s, {u"-hide_banner"_s, u"-nostats"_s, u"-v"_s, u"verbose"_s, u"-i"_s, path, u"-af"_s, graph,
                      u"-f"_s, u"null"_s, u"-"_s},
        &ok));
    Metered m;
    // A failed run returns an empty curve and no figures; the callers check for them with QVERIFY.
    if (!ok)
        return m;
    // Per-frame lines carry a "t:" time and, later on the line, an "S:" short-term value; the
    // token after "S:" is captured.
    static const QRegularExpression frame(uR"(\bt:\s*[\d.]+\s.*\bS:\s*(\S+))"_s);
    for (const QString &line : log.split(u'\n')) {
        if (const auto match = frame.match(line); match.hasMatch()) {
            const float value = match.captured(1).toFloat();
            // Readings below -70 become minus infinity, the same silence marking that curve() uses
            // for its first points.
            m.curve.shortTerm.append(value < -70 ? -std::numeric_limits<float>::infinity() : value);
        }
    }
    // The figures are taken from the last summary, so per-frame values that look like summary
    // lines do not match first.
    const QString summary = log.mid(log.lastIndexOf(u"Summary:"_s));
    const auto figure = [&](const QString &pattern) -> std::optional<double> {
        // MultilineOption lets ^ anchor at each line of the summary. A pattern that does not match
        // yields nullopt, not zero.
        const auto match = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(summary);
        return match.hasMatch() ? std::optional(match.captured(1).toDouble()) : std::nullopt;
    };
    m.integrated = figure(uR"(^\s*I:\s*(-?[\d.]+) LUFS)"_s);
    m.range = figure(uR"(^\s*LRA:\s*(-?[\d.]+) LU)"_s);
    m.truePeak = figure(uR"(^\s*Peak:\s*(-?[\d.]+) dBFS)"_s);
    return m;
}

} // namespace

class TestReportWriter : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function. It resets the language to English and the default locale to
    // C, so a test that switches them (csvRows sets German, several select Chinese) does not leak
    // into the next one.
    void init()
    {
        L10n::selectLanguage({u"en"_s});
        QLocale::setDefault(QLocale::c());
    }

    void csvRows_data()
    {
        // Each row is one outcome and the fields of its CSV row as read back. The fields after the
        // message are padded in csvRows.
        QTest::addColumn<FileOutcome>("entry");
        QTest::addColumn<QStringList>("fields"); // as a spreadsheet reads them back

        // A done row has every figure at two decimals and an empty message.
        QTest::addRow("done") << done(u"/music/a.flac"_s)
                              << QStringList{u"/music/a.flac"_s, u"done"_s, u"/out//music/a.flac.wav"_s, u"-14.00"_s,
                                             u"-23.46"_s, u"7.10"_s, u"-3.20"_s, u"-14.04"_s, u"6.80"_s, u"-1.00"_s,
                                             u"9.40"_s, u"1.25"_s, QString()};
        // A failed row keeps the target figure and its message; every other figure cell is empty,
        // and the output cell is empty too.
        QTest::addRow("failed keeps its row and message")
            << failed(u"/music/b.wav"_s, u"FFmpeg reported an error: \"Invalid data\", exit 1"_s)
            << QStringList{u"/music/b.wav"_s, u"failed"_s, QString(), u"-14.00"_s, QString(), QString(), QString(),
                           QString(), QString(), QString(), QString(), QString(),
                           u"FFmpeg reported an error: \"Invalid data\", exit 1"_s};
        // For each character a spreadsheet would start a formula with, the text cells that begin
        // with it get a leading apostrophe. Numeric cells such as "-14.00" are not prefixed even
        // though they start with '-'.
        for (const QString &start : {u"="_s, u"+"_s, u"-"_s, u"@"_s}) {
            const QString input = start + u"SUM(A1)+cmd|' /C calc'!A0.wav"_s;
            // A skipped file's message is the name that made it skip.
            FileOutcome e = withStatus(input, Status::skipped);
            // For a skipped file, the output set here appears in the message column while the
            // output column stays empty.
            e.output = path(start + u"1+1.wav"_s);
            QTest::addRow("formula %s defused, skipped", qPrintable(start))
                << e
                << QStringList{u"'"_s + input, u"skipped"_s, QString(), QString(), QString(), QString(),
                               QString(), QString(), QString(), QString(), QString(), QString(),
                               u"'"_s + start + u"1+1.wav"_s};
            // A done file with a formula-like input and output: both text cells are prefixed, and
            // the figures are untouched.
            FileOutcome d = done(input);
            d.output = path(start + u"1+1.wav"_s);
            QTest::addRow("formula %s defused, done", qPrintable(start))
                << d
                << QStringList{u"'"_s + input, u"done"_s, u"'"_s + start + u"1+1.wav"_s, u"-14.00"_s,
                               u"-23.46"_s, u"7.10"_s, u"-3.20"_s, u"-14.04"_s, u"6.80"_s, u"-1.00"_s,
                               u"9.40"_s, u"1.25"_s, QString()};
            // A failed file's message is defused in the same way as a name.
            const QString message = start + u"HYPERLINK(\"x\")"_s;
            QTest::addRow("formula %s defused, failed", qPrintable(start))
                << failed(input, message)
                << QStringList{u"'"_s + input, u"failed"_s, QString(), u"-14.00"_s, QString(), QString(),
                               QString(), QString(), QString(), QString(), QString(), QString(),
                               u"'"_s + message};
        }
        // A newline, a comma and double quotes in a name survive the round trip through quoting,
        // and the message's CRLF is kept as it is.
        const QString lines = u"two\nlines, \"quoted\".wav"_s;
        QTest::addRow("line ends and quotes")
            << failed(lines, u"line one\r\nline two"_s, Status::stopped)
            << QStringList{lines, u"stopped"_s, QString(), u"-14.00"_s, QString(), QString(), QString(),
                           QString(), QString(), QString(), QString(), QString(), u"line one\r\nline two"_s};
        // Shown as the CLI's terminal lines show them: no ESC or other
        // control reaches a terminal that prints the report.
        QTest::addRow("controls escaped")
            << failed(u"\x1b]0;owned\x07\x1b[2J\u009b.wav"_s, u"bell\x07"_s)
            << QStringList{u"\\033]0;owned\\a\\033[2J\\302\\233.wav"_s, u"failed"_s, QString(), u"-14.00"_s,
                           QString(), QString(), QString(), QString(), QString(), QString(), QString(), QString(),
                           u"bell\\a"_s};
        // A not-started file gets its message from its status alone. A name in CJK with a space is
        // written unchanged.
        QTest::addRow("not started") << withStatus(u"中文 名字.mp3"_s, Status::notStarted)
                                     << QStringList{u"中文 名字.mp3"_s, u"notStarted"_s, QString(), QString(),
                                                    QString(), QString(), QString(), QString(), QString(),
                                                    QString(), QString(), QString(), u"Not started"_s};
    }

    void csvRows()
    {
        QFETCH(FileOutcome, entry);
        QFETCH(QStringList, fields);
        // Numbers keep their point in a locale that writes commas.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // csv() takes a batch of date, settings line and entries; a null date and empty settings
        // are enough to write rows.
        const QByteArray bytes = ReportWriter::csv({QDateTime(), QString(), {entry}});
        bool wellFormed = false;
        // parseCsv reports through wellFormed whether the text parsed as valid CSV; the raw bytes
        // are shown if it did not.
        const QList<QStringList> records = Test::parseCsv(QString::fromUtf8(bytes), &wellFormed);
        QVERIFY2(wellFormed, bytes.constData());
        // One header record plus one row for the single entry.
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(0), columns);
        // The delivery's and the shares' columns after the message are
        // empty for these entries.
        QStringList expected = fields;
        // The data rows stop at the message, so the columns after it are padded with empty strings
        // to match the header's length.
        while (expected.size() < columns.size())
            expected.append(QString());
        QCOMPARE(records.at(1), expected);
    }

    // A formula start after a ';', ',' or tab is defused too, and no reader
    // set to ';' or tab as its separator finds a cell that runs as a formula.
    void csvSafeInEveryLocale_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown"); // as a reader set to ',' shows it
        // The name is split where a reader set to ';' would split it, and the apostrophe goes
        // before the '=' that would start a cell.
        QTest::addRow("after ;") << u"a;=1+1;b.wav"_s << u"a;'=1+1;b.wav"_s;
        QTest::addRow("after , and a space") << u"a, =1+1.wav"_s << u"a, '=1+1.wav"_s;
        QTest::addRow("after tab") << u"a\t@SUM(1).wav"_s << u"a\t'@SUM(1).wav"_s;
        // Both the tab and the '=' after it could open a cell for some reader, so an apostrophe
        // appears before each of them.
        QTest::addRow("tab after ;") << u"a;\t=1.wav"_s << u"a;'\t'=1.wav"_s;
        QTest::addRow("after line end") << u"a\n+1.wav"_s << u"a\n'+1.wav"_s;
        // The cell's own first character and the one after ';' are both prefixed.
        QTest::addRow("starts with one") << u"-1;-2.wav"_s << u"'-1;'-2.wav"_s;
        // A formula character inside a run of text with no separator before it is left as it is.
        QTest::addRow("inside a word") << u"a=b;c-d.wav"_s << u"a=b;c-d.wav"_s;
        QTest::addRow("plain") << u"song.wav"_s << u"song.wav"_s;
    }
    void csvSafeInEveryLocale()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        FileOutcome written = done(name);
        written.output = path(name);
        // The message "could not; =2+2" is expected back as "could not; '=2+2", with the
        // apostrophe after the "; ".
        const FileOutcome entry = failed(name, u"could not; =2+2"_s);
        // Record 1 is the done file, whose output is set to the same name; record 2 is the failed
        // one.
        const QString text = QString::fromUtf8(ReportWriter::csv({QDateTime(), QString(), {written, entry}}));
        bool wellFormed = false;
        const QList<QStringList> records = Test::parseCsv(text, &wellFormed);
        QVERIFY2(wellFormed, qPrintable(text));
        QCOMPARE(records.at(1).at(0), shown);
        // The output cell, at index 2, gets the same treatment as the input cell.
        QCOMPARE(records.at(1).at(2), shown);
        QCOMPARE(records.at(2).at(0), shown);
        QCOMPARE(records.at(2).at(12), u"could not; '=2+2"_s);
        // Every text field is quoted, the empty ones too.
        QVERIFY2(text.split(u"\r\n"_s).at(1).startsWith(u'"'), qPrintable(text));
        // The status is a text field, so it is quoted too.
        QVERIFY(text.contains(u",\"failed\","_s));
        for (const QChar separator : {u';', u'\t'}) {
            // The same text is read again with ';' and then tab as the separator. Well-formedness
            // is not checked there; every cell, once trimmed, must not begin with '=', '+', '-' or
            // '@'.
            for (const QStringList &record : Test::parseCsv(text, nullptr, separator)) {
                for (const QString &cell : record) {
                    const QString trimmed = cell.trimmed();
                    QVERIFY2(trimmed.isEmpty() || !QStringView(u"=+-@").contains(trimmed.front()),
                             qPrintable(cell));
                }
            }
        }
    }

    // The CLI's and the window's reports take a file's figures the same way;
    // silenced damaged samples are noted unless the row has its own message.
    void entryTakesTheFiguresAndTheDamageNote_data()
    {
        QTest::addColumn<qint64>("nonFinite");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expected");
        // The note is looked up through L10n, so the expectation follows the translation rather
        // than a fixed string.
        const QString note = L10n::t(u"Note_NonFiniteSilenced"_s);
        QTest::addRow("clean") << qint64(0) << QString() << QString();
        // Three damaged samples with no message of its own: the message becomes the note.
        QTest::addRow("damaged") << qint64(3) << QString() << note;
        // With its own message the row keeps that message, and the note is not added.
        QTest::addRow("damaged, own message") << qint64(3) << u"Stopped."_s << u"Stopped."_s;
    }
    void entryTakesTheFiguresAndTheDamageNote()
    {
        QFETCH(qint64, nonFinite);
        QFETCH(QString, message);
        LoudnessResult loudness;
        loudness.targetLufs = -14.0;
        loudness.inputLufs = -30.5;
        loudness.outputLufs = -14.1;
        loudness.outputTruePeak = -1.2;
        loudness.gainDb = 16.4;
        // A nonzero count of non-finite samples is what brings in the note.
        loudness.nonFiniteSamples = nonFinite;
        loudness.inputCurve.shortTerm = {-31.0f, -30.0f};
        FileOutcome entry;
        entry.status = Status::done;
        // A message turns the entry into a stopped one with an error; the status is set before
        // setLoudness is called.
        if (!message.isEmpty()) {
            entry.status = Status::stopped;
            entry.error = EngineError::withMessage(EngineError::Kind::ffmpegFailed, message);
        }
        // setLoudness copies the result's figures into the outcome's values and keeps its curves;
        // the value checks below read them back.
        entry.setLoudness(loudness);
        QCOMPARE(entry.value(FigureId::inputLufs), std::optional(-30.5));
        QCOMPARE(entry.value(FigureId::outputLufs), std::optional(-14.1));
        QCOMPARE(entry.value(FigureId::outputTruePeak), std::optional(-1.2));
        QCOMPARE(entry.value(FigureId::gainDb), std::optional(16.4));
        // before() returns the result's input curve, here the two readings set above.
        QCOMPARE(entry.before().shortTerm.size(), 2);
        QTEST(entry.message(), "expected");
    }

    void csvHasARowPerInputInOrder()
    {
        // The settings line holds a comma, so it has to be quoted. The four entries cover done,
        // failed, stopped and not started.
        const ReportBatch batch{QDateTime::currentDateTime(), u"Speech, -14 LUFS"_s,
                                {done(u"1.wav"_s), failed(u"2.wav"_s, u"no audio"_s), withStatus(u"3.wav"_s, Status::stopped),
                                 withStatus(u"4.wav"_s, Status::notStarted)}};
        bool wellFormed = false;
        const QList<QStringList> records = Test::parseCsv(QString::fromUtf8(ReportWriter::csv(batch)), &wellFormed);
        QVERIFY(wellFormed);
        // One header record and one record per entry, in the batch's order.
        QCOMPARE(records.size(), 5);
        for (int i = 1; i < records.size(); ++i) {
            // Even a bare outcome writes every column, so each record is as long as the header.
            QCOMPARE(records.at(i).size(), columns.size());
            // None of these names starts with a formula character, so each input cell equals the
            // path's display form exactly.
            QCOMPARE(records.at(i).at(0), batch.entries.at(i - 1).input.display());
        }
    }

    void htmlNamesEveryInputAndPlotsEveryDoneFile_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        // The page title is localized.
        QTest::addRow("English") << u"en"_s << u"Norvane loudness report"_s;
        QTest::addRow("Chinese") << u"zh-CN"_s << u"Norvane 响度报告"_s;
    }

    void htmlNamesEveryInputAndPlotsEveryDoneFile()
    {
        QFETCH(QString, language);
        QFETCH(QString, title);
        L10n::selectLanguage({language});
        LoudnessCurve hour;
        // 3000 readings at 1.2 s make an hour-long curve. The values cycle through -18.0 to -13.1
        // in steps of 0.1 (i % 50 / 10).
        for (int i = 0; i < 3000; ++i)
            hour.shortTerm.append(-18.0f + float(i % 50) / 10.0f);
        hour.interval = 1.2;
        FileOutcome longFile = done(u"long.wav"_s);
        // The long file keeps done()'s input curve as its before curve and gets the hour as its
        // after curve.
        setCurves(longFile, longFile.before(), hour);
        FileOutcome noCurves = done(u"short.wav"_s);
        // A done file with both curves empty.
        setCurves(noCurves, {}, {});
        // Seven entries in all: three of them are done (first.wav, the long file and the file
        // without curves), and the rest are failed, skipped, stopped and not started.
        const ReportBatch batch{QDateTime(QDate(2026, 12, 13), QTime(17, 5)), u"Speech, -14 LUFS, WAV"_s,
                                {done(u"/music/first.wav"_s), failed(u"/music/broken.mp3"_s, u"no audio track"_s),
                                 longFile, withStatus(u"/music/skipped.wav"_s, Status::skipped),
                                 withStatus(u"/music/stopped.wav"_s, Status::stopped), noCurves,
                                 withStatus(u"/music/later.wav"_s, Status::notStarted)}};
        const QString html = QString::fromUtf8(ReportWriter::html(batch));

        QVERIFY(html.startsWith(u"<!DOCTYPE html>"_s));
        QVERIFY(html.contains(u"<title>"_s + title + u"</title>"_s));
        QVERIFY(html.contains(u"lang=\""_s + language + u'"'));
        for (const FileOutcome &e : batch.entries)
            QVERIFY2(html.contains(u"<h2><bdi>"_s + e.input.display() + u"</bdi></h2>"_s), qPrintable(e.input.display()));
        QVERIFY(html.contains(u"no audio track"_s));
        // One section per entry.
        QCOMPARE(html.count(u"<section"_s), batch.entries.size());

        const QStringList svgs = svgBlocks(html);
        // Counting "<svg" as well catches a block that opened but never closed, which the regex
        // would miss. Three plots means one for each done file, the file without curves included.
        QCOMPARE(html.count(u"<svg"_s), 3);
        QCOMPARE(svgs.size(), 3);
        for (const QString &svg : svgs) {
            // Each plot is parsed as XML on its own, so an unbalanced tag or a bad entity in it
            // fails the test.
            QXmlStreamReader xml(svg);
            while (!xml.atEnd())
                xml.readNext();
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
            QVERIFY(svg.contains(u"-1 dBTP"_s));
            // The target, from the entry's -14 figure, is printed with one decimal.
            QVERIFY(svg.contains(u"-14.0 LUFS"_s));
            // The ceiling is a figure beside the plot, not a line on its
            // LUFS axis.
            QVERIFY(svg.contains(u"class=\"mark ceiling\""_s));
            QVERIFY(!svg.contains(u"class=\"ceiling\""_s));
            QVERIFY(svg.contains(u"class=\"target\""_s));
        }
        // The first plot draws one path for the before curve and one for the after curve.
        QCOMPARE(svgs.at(0).count(u"<path "_s), 2);
        // The third plot belongs to the file without curves: it keeps its frame and marks but
        // draws no path.
        QCOMPARE(svgs.at(2).count(u"<path "_s), 0);

        // Self-contained: nothing that fetches.
        for (const QString &fetch : {u"http://"_s, u"https://"_s, u"src="_s, u"<link"_s, u"<script"_s, u"url("_s,
                                     u"@import"_s, u"<img"_s, u"<iframe"_s, u"<object"_s})
            QVERIFY2(!html.contains(fetch, Qt::CaseInsensitive), qPrintable(fetch));
        // A content-security policy of default-src 'none' keeps a browser from loading anything
        // for the page.
        QVERIFY(html.contains(u"default-src 'none'"_s));
    }

    // The gain's shares add up as in the window's details, and a verdict is
    // given only against a named delivery target, never the scene's own.
    void htmlSharesAndVerdicts_data()
    {
        QTest::addColumn<QString>("delivery");
        QTest::addColumn<bool>("verdictShown");
        // "speech" is the scene's own target, so no verdict is shown.
        QTest::addRow("scene's own target") << u"speech"_s << false;
        // "apple" is a named delivery target, so a verdict is shown.
        QTest::addRow("named target") << u"apple"_s << true;
    }
    void htmlSharesAndVerdicts()
    {
        QFETCH(QString, delivery);
        QFETCH(bool, verdictShown);
        L10n::selectLanguage({u"en"_s});
        FileOutcome e = done(u"talk.wav"_s);
        // The scene, limiter, leveller and encoder shares of the gain; the done() figures stay
        // set.
        e.setValue(FigureId::sceneDb, -4.9);
        e.setValue(FigureId::limiterDb, -0.8);
        e.setValue(FigureId::levellerDb, 0.01); // moved nothing: not named
        e.setValue(FigureId::encoderDb, -0.2);
        e.delivery = delivery;
        // A passing verdict with no reason, set in both rows; only the delivery decides whether it
        // is shown.
        e.verdict = DeliveryVerdict{true, QString()};
        const QString html = QString::fromUtf8(ReportWriter::html({QDateTime(QDate(2026, 12, 14), QTime(9, 0)),
                                                                   u"Speech"_s, {e}}));
        // The shares paragraph is cut out up to its first </p>, so labels found elsewhere in the
        // page do not count.
        const qsizetype start = html.indexOf(u"<p class=\"shares\">"_s);
        QVERIFY(start >= 0);
        const QString shares = html.mid(start, html.indexOf(u"</p>"_s, start) - start);
        // A no-break space joins a number to its unit.
        const QString space = QString(QChar(0x00A0));
        // The scene share is printed with one decimal and its unit, LU.
        QVERIFY2(shares.contains(L10n::t(u"Details_SceneShare"_s) + u": -4.9"_s + space + u"LU"_s), qPrintable(shares));
        QVERIFY2(shares.contains(L10n::t(u"Details_LimiterShare"_s) + u": -0.8"_s), qPrintable(shares));
        QVERIFY2(shares.contains(L10n::t(u"Details_EncoderShare"_s) + u": -0.2"_s), qPrintable(shares));
        // A share of 0.01 dB is left out of the paragraph.
        QVERIFY2(!shares.contains(L10n::t(u"Details_LevellerShare"_s)), qPrintable(shares));
        QCOMPARE(html.contains(u"class=\"verdict"_s), verdictShown);
    }

    void htmlEscapesNamesAndMessages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("escapedName");
        QTest::addRow("script") << u"<script>alert(1)</script>.wav"_s << u"&lt;script&gt;alert(1)&lt;/script&gt;.wav"_s;
        QTest::addRow("ampersand") << u"Tom & Jerry.wav"_s << u"Tom &amp; Jerry.wav"_s;
        QTest::addRow("quotes") << u"say \"hi\" 'there'.wav"_s << u"say &quot;hi&quot; &#39;there&#39;.wav"_s;
        // Text that already looks like an entity is escaped again: its '&' becomes "&amp;", so a
        // browser shows the name as it was typed.
        QTest::addRow("entity-like") << u"&amp;lt;.wav"_s << u"&amp;amp;lt;.wav"_s;
        // A control character in a name is replaced by U+FFFD.
        QTest::addRow("control") << u"bell\x07.wav"_s << u"bell\uFFFD.wav"_s;
    }

    void htmlEscapesNamesAndMessages()
    {
        QFETCH(QString, name);
        QFETCH(QString, escapedName);
        const FileOutcome e = done(name);
        FileOutcome skipped = withStatus(name, Status::skipped);
        // The skipped file's output, which its message shows, carries the name too.
        skipped.output = path(u"note: "_s + name);
        // The name also appears inside a failed file's message, next to markup.
        const FileOutcome f = failed(name, u"<b>bold</b> & "_s + name);
        // The name is used as the settings line as well, so every place a name can go is tested.
        const QString html = QString::fromUtf8(ReportWriter::html({QDateTime(), name, {e, skipped, f}}));
        QVERIFY(html.contains(escapedName));
        // When escaping changes the name, its raw form must appear nowhere in the page.
        if (name != escapedName)
            QVERIFY2(!html.contains(name), "a name went in unescaped");
        QVERIFY(!html.contains(u"<b>"_s));
        QVERIFY(!html.contains(u"<script"_s));
        // Names that reach the plots still leave each SVG block well-formed.
        for (const QString &svg : svgBlocks(html)) {
            QXmlStreamReader xml(svg);
            while (!xml.atEnd())
                xml.readNext();
            QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        }
    }

    // A right-to-left override in a name reorders nothing outside it: every
    // name, in the table and in its section, input and output, sits in a
    // <bdi> of its own.
    // A file whose voices were evened out gets its gain curve in a band
    // under the loudness plot; the shares and the curve's range are CSV columns.
    void levelledFileShowsItsGainCurve()
    {
        LoudnessResult loudness;
        loudness.targetLufs = -14.0;
        loudness.inputLufs = -24.0;
        loudness.outputLufs = -14.0;
        // chainLufs -25 against inputLufs -24 gives the scene share: -25 - (-24) = -1.00.
        loudness.chainLufs = -25.0;
        loudness.gainDb = 12.0;
        loudness.levellerDb = -1.0;
        loudness.limiterDb = -0.5;
        loudness.levelMinDb = -3.25;
        loudness.levelMaxDb = 9.5;
        loudness.speechShare = 72.5;
        loudness.levelCurve.interval = 0.1;
        // A gain curve of four readings, spanning the -3.25 minimum and the 9.5 maximum.
        loudness.levelCurve.shortTerm = {0.0f, 2.0f, 9.5f, -3.25f};
        loudness.outputCurve.shortTerm = {-14.0f, -14.0f, -14.0f, -14.0f};
        FileOutcome e = done(u"talk.wav"_s);
        e.setLoudness(loudness);
        FileOutcome plain = done(u"music.wav"_s);
        const QString html = QString::fromUtf8(ReportWriter::html({QDateTime(), QString(), {e, plain}}));
        // Only the levelled file gets the gain band; the plain done() file has no gain curve.
        QCOMPARE(html.count(u"class=\"gain\""_s), 1);
        const QList<QStringList> rows =
            Test::parseCsv(QString::fromUtf8(ReportWriter::csv({QDateTime(), QString(), {e}})), nullptr);
        QCOMPARE(rows.size(), 2);
        const QStringList header = rows.at(0);
        // Cells are looked up by header name, so the test does not depend on the column order; an
        // unknown column yields an empty string.
        const auto cell = [&](const QString &column) { return rows.at(1).value(header.indexOf(column)); };
        QCOMPARE(cell(u"sceneDb"_s), u"-1.00"_s);
        QCOMPARE(cell(u"levellerDb"_s), u"-1.00"_s);
        QCOMPARE(cell(u"limiterDb"_s), u"-0.50"_s);
        QCOMPARE(cell(u"levelMinDb"_s), u"-3.25"_s);
        QCOMPARE(cell(u"levelMaxDb"_s), u"9.50"_s);
        // The speech share is written with two decimals, like the other figures.
        QCOMPARE(cell(u"speechShare"_s), u"72.50"_s);
    }

    // A file judged on its dialogue: the dialogue's loudness and range
    // before and after are CSV columns and JSON keys, and a row of the
    // HTML report's before/after table in both languages.
    void dialogueFiguresAreReported_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("label");
        QTest::addRow("en") << u"en"_s << u"Dialogue loudness"_s;
        QTest::addRow("zh_CN") << u"zh-CN"_s << u"对白响度"_s;
    }
    void dialogueFiguresAreReported()
    {
        QFETCH(QString, language);
        QFETCH(QString, label);
        L10n::selectLanguage({language});
        LoudnessResult loudness;
        // The target is -27; the programme ends at -23.1 while the dialogue ends at -27.0.
        loudness.targetLufs = -27.0;
        loudness.inputLufs = -20.0;
        loudness.outputLufs = -23.1;
        loudness.outputTruePeak = -3.0;
        loudness.speechShare = 40.0;
        loudness.inputDialogueLufs = -24.25;
        loudness.inputDialogueLra = 7.5;
        loudness.outputDialogueLufs = -27.0;
        loudness.outputDialogueLra = 7.25;
        // With dialogueTarget set, reachedTarget judges the dialogue figure instead of the
        // programme's.
        loudness.dialogueTarget = true;
        loudness.outputCurve.shortTerm = {-23.0f, -23.0f};
        FileOutcome e = done(u"film.wav"_s);
        e.setLoudness(loudness);
        // Reached: the dialogue is on its target though the programme is not.
        QVERIFY(loudness.reachedTarget());
        const QList<QStringList> rows =
            Test::parseCsv(QString::fromUtf8(ReportWriter::csv({QDateTime(), QString(), {e}})), nullptr);
        const QStringList header = rows.at(0);
        const auto cell = [&](const QString &column) { return rows.at(1).value(header.indexOf(column)); };
        QCOMPARE(cell(u"inputDialogueLufs"_s), u"-24.25"_s);
        QCOMPARE(cell(u"inputDialogueLra"_s), u"7.50"_s);
        QCOMPARE(cell(u"outputDialogueLufs"_s), u"-27.00"_s);
        QCOMPARE(cell(u"outputDialogueLra"_s), u"7.25"_s);
        QCOMPARE(cell(u"speechShare"_s), u"40.00"_s);
        const QString html = QString::fromUtf8(ReportWriter::html({QDateTime(), QString(), {e}}));
        QVERIFY2(html.contains(label), qPrintable(html));
        // -24.25 printed with one decimal may round either way, so both results are accepted.
        QVERIFY(html.contains(u"-24.3"_s) || html.contains(u"-24.2"_s));
        // The dialogue's after figure, -27.0, appears in the table.
        QVERIFY(html.contains(u"-27.0"_s));
        // A file without the figures has empty cells, not zeros.
        FileOutcome plain = done(u"music.wav"_s);
        const QList<QStringList> plainRows =
            Test::parseCsv(QString::fromUtf8(ReportWriter::csv({QDateTime(), QString(), {plain}})), nullptr);
        // The header of the first CSV is reused to find the column, since both files are written
        // with the same columns.
        QCOMPARE(plainRows.at(1).value(header.indexOf(u"outputDialogueLufs"_s)), QString());
        // The language is reset to English after the test.
        L10n::selectLanguage({u"en"_s});
    }

    void htmlIsolatesBidirectionalNames()
    {
        // U+202E is a right-to-left override placed at the start of the file name.
        const QString name = u"/music/\u202Ecod.wav"_s;
        FileOutcome e = done(name);
        // The output name carries the override too.
        e.output = path(u"/out/\u202Ecod_[Speech].wav"_s);
        const QString html = QString::fromUtf8(ReportWriter::html({QDateTime(), QString(), {e}}));
        // Every override sits inside an isolate: a <bdi>, or in the plot's
        // title (text only) the isolate characters U+2068 ... U+2069.
        QVERIFY(html.count(u"\u202E"_s) >= 3);
        // Walks every occurrence of the override in the page.
        for (qsizetype at = html.indexOf(u'\u202E'); at >= 0; at = html.indexOf(u'\u202E', at + 1)) {
            const qsizetype open = html.lastIndexOf(u"<bdi>"_s, at);
            // The override counts as inside a <bdi> when the nearest <bdi> before it has no </bdi>
            // after it that comes before the override, and no tag opens between the <bdi> and the
            // override, so it is that element's direct text.
            const bool inBdi = open >= 0 && html.lastIndexOf(u"</bdi>"_s, at) < open && html.indexOf(u'<', open + 5) > at;
            const qsizetype first = html.lastIndexOf(u'\u2068', at);
            const qsizetype close = html.indexOf(u'\u2069', at);
            // Otherwise it must lie between U+2068 and U+2069 with no U+2069 in between, and the
            // closing U+2069 must come before the next tag.
            const bool inIsolate = first >= 0 && html.lastIndexOf(u'\u2069', at) < first && close >= 0
                && close < html.indexOf(u'<', at);
            // On failure, the 80 characters around the override are shown.
            QVERIFY2(inBdi || inIsolate, qPrintable(html.mid(at - 40, 80)));
        }
        // The table holds only the file's base name, isolated on its own.
        QVERIFY(html.contains(u"<bdi>\u202Ecod.wav</bdi>"_s));
        QVERIFY(html.contains(u"<h2><bdi>"_s + name + u"</bdi></h2>"_s));
        QVERIFY(html.contains(u"<bdi>"_s + e.output.display() + u"</bdi></p>"_s));
    }

    void otherExtensionsAreRefused_data()
    {
        // Whether write() refuses the given file name.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::addRow("html") << u"r.html"_s << false;
        // The extension is matched without regard to case; .htm counts as HTML.
        QTest::addRow("htm upper") << u"R.HTM"_s << false;
        QTest::addRow("csv") << u"r.csv"_s << false;
        QTest::addRow("txt") << u"r.txt"_s << true;
        QTest::addRow("pdf") << u"r.pdf"_s << true;
        QTest::addRow("none") << u"report"_s << true;
        // Only the last extension counts, so ".html.bak" is refused.
        QTest::addRow("html then more") << u"r.html.bak"_s << true;
        // A folder named with .csv does not make the file inside it a CSV.
        QTest::addRow("folder named csv") << u"d.csv/x"_s << true;
    }

    void otherExtensionsAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The folder is created, so "d.csv/x" is refused for its extension rather than failing for
        // a missing folder.
        QDir(dir.path()).mkpath(u"d.csv"_s);
        // write() takes the path as encoded bytes and a batch with a single done file.
        const ReportWriter::Result result =
            ReportWriter::write(QFile::encodeName(dir.filePath(name)), {QDateTime(), QString(), {done(u"a.wav"_s)}});
        // refused and written() never agree: a refused write is not written.
        QCOMPARE(result.refused, refused);
        QCOMPARE(result.written(), !refused);
        if (refused) {
            // A refusal carries an error and leaves no file behind.
            QVERIFY(!result.error.isEmpty());
            QCOMPARE(Test::filesIn(dir.path()), QStringList());
        } else {
            // An accepted name is written under exactly that name.
            QCOMPARE(Test::filesIn(dir.path()), QStringList{name});
        }
    }

    void neverReplacesAFile()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile existing(dir.filePath(u"report.csv"_s));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep me\n");
        existing.close();

        const ReportBatch batch{QDateTime(), QString(), {done(u"a.wav"_s), failed(u"b.wav"_s, u"bad"_s)}};
        // The name is taken, so the report goes to the first free name with "_1" added before the
        // extension.
        const ReportWriter::Result first = ReportWriter::write(QFile::encodeName(existing.fileName()), batch);
        QVERIFY2(first.written(), qPrintable(first.error));
        QCOMPARE(first.path, QFile::encodeName(dir.filePath(u"report_1.csv"_s)));
        // With report_1.csv now present as well, the next write moves on to "_2".
        const ReportWriter::Result second = ReportWriter::write(QFile::encodeName(existing.fileName()), batch);
        QCOMPARE(second.path, QFile::encodeName(dir.filePath(u"report_2.csv"_s)));

        QVERIFY(existing.open(QIODevice::ReadOnly));
        // The file that was already there is left byte for byte as it was.
        QCOMPARE(existing.readAll(), QByteArray("keep me\n"));
        QFile written(QFile::decodeName(first.path));
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The file holds exactly what csv() returns for the same batch; with a null date, both
        // give the same bytes.
        QCOMPARE(written.readAll(), ReportWriter::csv(batch));
        // Nothing else left in the folder: no temporary file.
        QCOMPARE(Test::filesIn(dir.path()), (QStringList{u"report.csv"_s, u"report_1.csv"_s, u"report_2.csv"_s}));
    }

    void namedTemporaryFormLeavesNothingBehind()
    {
        // Keeps named temporaries in force until the end of the test.
        NamedTemporaries named;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const ReportWriter::Result result =
            ReportWriter::write(QFile::encodeName(dir.filePath(u"r.html"_s)), {QDateTime(), QString(), {done(u"a.wav"_s)}});
        QVERIFY2(result.written(), qPrintable(result.error));
        // Only the final file is in the folder; the named temporary is gone after the write.
        QCOMPARE(Test::filesIn(dir.path()), QStringList{u"r.html"_s});
    }

    // A report of files made and metered by the real ffmpeg, in both
    // languages; with NORVANE_REPORT_SAMPLE_DIR set, the pages are also
    // written there to be looked at in a browser.
    void reportOfMeteredFiles_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addRow("en") << u"en"_s;
        // Selected as "zh_CN" here, where other tests use "zh-CN".
        QTest::addRow("zh_CN") << u"zh_CN"_s;
    }

    void reportOfMeteredFiles()
    {
        QFETCH(QString, language);
        L10n::selectLanguage({language});
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The name's '<', '>' and '&' show the escaping in a real report.
        const QString speech = dir.filePath(u"interview <part 1> & notes.wav"_s);
        // A name starting with '='. In the CSV its cell holds the whole path, which starts with
        // the folder, so it is written unchanged.
        const QString music = dir.filePath(u"=adagio.flac"_s);
        const QString broken = dir.filePath(u"broken.mp3"_s);
        bool ok = false;
        // 40 s of seeded pink noise whose volume jumps between 0.25 and 1.0 as a 9 s sine crosses
        // -0.3, giving loud and quiet stretches.
        Test::runTool(u"ffmpeg"_s,
                      {u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                       u"anoisesrc=color=pink:amplitude=0.08:duration=40:seed=3,"
                       "volume='0.25+0.75*gt(sin(2*PI*t/9),-0.3)':eval=frame"_s,
                       speech},
                      &ok);
        QVERIFY(ok);
        // 50 s of a 330 Hz tone whose amplitude grows from 0.02 to 0.52, over a faint 55 Hz tone.
        Test::runTool(u"ffmpeg"_s,
                      {u"-v"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                       u"aevalsrc=(0.02+0.5*t/50)*sin(2*PI*330*t)+0.01*sin(2*PI*55*t):s=48000:d=50"_s, music},
                      &ok);
        QVERIFY(ok);
        // A file that is not valid audio, for the failed row.
        QVERIFY(Test::makeGarbage(broken));

        ReportBatch batch{QDateTime::currentDateTime(), L10n::t(u"Scene_Speech"_s) + u" · -14 LUFS · WAV"_s, {}};
        for (const QString &path : {speech, music}) {
            const Metered before = meter(path);
            QVERIFY(before.integrated && before.truePeak && !before.curve.isEmpty());
            // The gain that moves the measured integrated loudness to -14: a file at -26.3 LUFS
            // gets 11.7 dB.
            const double gain = -14.0 - *before.integrated;
            // The gain, written with two decimals, is applied before a limiter at 0.85 with
            // level=false, so the limiter does not raise the level back up; the meter then reads
            // the result.
            const Metered after =
                meter(path, u"volume=%1dB,alimiter=limit=0.85:level=false"_s.arg(gain, 0, 'f', 2));
            QVERIFY(after.integrated);
            FileOutcome e;
            e.input = FilePath(path.toUtf8());
            e.status = Status::done;
            // section(u'.', 0, -2) drops the last extension, so "=adagio.flac" becomes
            // "=adagio_[Speech].wav".
            e.output = FilePath((path.section(u'.', 0, -2) + u"_[Speech].wav"_s).toUtf8());
            e.setValue(FigureId::targetLufs, -14.0);
            e.setValue(FigureId::inputLufs, before.integrated);
            e.setValue(FigureId::inputLra, before.range);
            e.setValue(FigureId::inputTruePeak, before.truePeak);
            e.setValue(FigureId::outputLufs, after.integrated);
            e.setValue(FigureId::outputLra, after.range);
            e.setValue(FigureId::outputTruePeak, after.truePeak);
            e.setValue(FigureId::gainDb, gain);
            // The limiter's reduction is the expected peak minus the measured one, never below
            // zero. A -3.0 dBFS peak with 11 dB of gain should reach 8.0; a measured -1.5 gives
            // 9.5.
            e.setValue(FigureId::peakReductionDb, std::max(0.0, *before.truePeak + gain - *after.truePeak));
            setCurves(e, before.curve, after.curve);
            batch.entries.append(e);
        }
        // The broken file gets a failed row, and a later file is left not started.
        batch.entries.append(failed(broken, u"FFmpeg reported an error: Invalid data found when processing input"_s));
        batch.entries.append(withStatus(dir.filePath(u"later.wav"_s), Status::notStarted));

        // The same batch is written once as HTML and once as CSV.
        for (const char *extension : {".html", ".csv"}) {
            const QString path = dir.filePath(u"report"_s + QString::fromLatin1(extension));
            const ReportWriter::Result result = ReportWriter::write(QFile::encodeName(path), batch);
            QVERIFY2(result.written(), qPrintable(result.error));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            if (qstrcmp(extension, ".csv") == 0) {
                bool wellFormed = false;
                const QList<QStringList> records = Test::parseCsv(text, &wellFormed);
                QVERIFY(wellFormed);
                // One header record plus four entries.
                QCOMPARE(records.size(), batch.entries.size() + 1);
                // Column 4 is inputLufs, written with two decimals.
                QCOMPARE(records.at(1).at(4), QString::number(*batch.entries.at(0).value(FigureId::inputLufs), 'f', 2));
                QCOMPARE(records.at(2).at(0), music);
                QCOMPARE(records.at(3).at(1), u"failed"_s);
                continue;
            }
            // Only the two metered files are done, so there are two plots.
            QCOMPARE(svgBlocks(text).size(), 2);
            // Both curves drawn, each a point per meter reading it heard.
            QCOMPARE(svgBlocks(text).at(1).count(u"<path "_s), 2);
            // The name with '<', '>' and '&' shows up escaped.
            QVERIFY(text.contains(u"interview &lt;part 1&gt; &amp; notes.wav"_s));
            const QByteArray sampleDir = qgetenv("NORVANE_REPORT_SAMPLE_DIR");
            if (!sampleDir.isEmpty()) {
                const QString sample = QFile::decodeName(sampleDir) + u"/report-"_s + language + u".html"_s;
                // QFile::copy does not replace an existing file, so an older sample is removed
                // first.
                QFile::remove(sample);
                QVERIFY(QFile::copy(path, sample));
            }
        }
    }

    // Every row of the figure table: in FigureId order, a key of its own,
    // a label that exists in both text tables where it shows with one, an
    // after figure beside every before figure, and a value from a result,
    // from other figures or, for a text column, from the outcome.
    void figureTableIsWhole()
    {
        // Keys seen so far, to catch any key used twice.
        QSet<QString> keys;
        int index = 0;
        for (const Figure &row : figureTable()) {
            const QString key = QString::fromLatin1(row.key);
            // Rows are listed in FigureId order, with no gaps, starting at 0.
            QCOMPARE(int(row.id), index++);
            // figure(id) returns a reference to the same row of the table, not a copy.
            QCOMPARE(&figure(row.id), &row);
            QVERIFY2(!keys.contains(key), row.key);
            keys.insert(key);
            // A row is a number when it comes from the result or when it is the difference of two
            // different figures; a text row is neither.
            const bool number = row.ofResult || row.difference.first != row.difference.second;
            QVERIFY2(number != row.isText(), row.key);
            // Any row shown in the before, after, line or details views needs a label key. In both
            // languages, looking the key up must give something other than the key itself.
            if (row.in(Figure::before) || row.in(Figure::after) || row.in(Figure::line) || row.in(Figure::details)) {
                QVERIFY2(row.labelKey, row.key);
                for (const QString &language : {u"en"_s, u"zh_CN"_s}) {
                    // The language is changed inside the loop; init sets it back before the next
                    // test.
                    L10n::selectLanguage({language});
                    QVERIFY2(L10n::t(QString::fromLatin1(row.labelKey)) != QString::fromLatin1(row.labelKey), row.key);
                }
            }
            // A row shown in the summary needs a CSV column key.
            if (row.in(Figure::summary))
                QVERIFY2(row.columnKey, row.key);
            if (row.in(Figure::before)) {
                // Each before row has exactly one after row with the same label.
                const auto after = std::count_if(figureTable().begin(), figureTable().end(), [&](const Figure &f) {
                    return f.in(Figure::after) && qstrcmp(f.labelKey, row.labelKey) == 0;
                });
                QVERIFY2(after == 1, row.key);
                // The window's details show the pair together.
                const auto afterInDetails = std::count_if(figureTable().begin(), figureTable().end(), [&](const Figure &f) {
                    return f.in(Figure::after) && f.in(Figure::details) && qstrcmp(f.labelKey, row.labelKey) == 0;
                });
                // In the details, the after row of a pair appears exactly when its before row
                // does.
                QVERIFY2(afterInDetails == (row.in(Figure::details) ? 1 : 0), row.key);
            }
            if (row.in(Figure::jsonTrack))
                QVERIFY2(row.ofResult, row.key);
        }
        // The table has exactly figureCount rows.
        QCOMPARE(index, figureCount);
    }

    // A figure the table adds reaches the CSV with the result's value; a PLR
    // is worked out from the figures it stands for.
    void outcomeTakesEveryFigureOfAResult()
    {
        LoudnessResult r;
        r.targetLufs = -16;
        r.inputLufs = -30;
        r.inputTruePeak = -10;
        r.outputLufs = -16.2;
        r.outputTruePeak = -1.5;
        r.chainLufs = -29;
        r.gainDb = 13.5;
        r.levellerDb = -0.5;
        r.levelMinDb = -2;
        r.levelMaxDb = 4;
        FileOutcome e;
        e.status = Status::done;
        e.setLoudness(r);
        // inputPlr is true peak minus integrated: -10 - (-30) = 20.
        QCOMPARE(e.value(FigureId::inputPlr), std::optional(20.0));
        // outputPlr: -1.5 - (-16.2) = 14.7.
        QCOMPARE(e.value(FigureId::outputPlr), std::optional(14.7));
        // sceneDb is chainLufs minus inputLufs: -29 - (-30) = 1.
        QCOMPARE(e.value(FigureId::sceneDb), std::optional(1.0));
        QCOMPARE(e.value(FigureId::chainTruePeak).has_value(), true);
        // The chain's true peak was not set on the result, yet the outcome holds a value, and that
        // value is NaN rather than an empty optional.
        QVERIFY(std::isnan(*e.value(FigureId::chainTruePeak)));
        // These two figures stay empty because the result had nothing for them.
        QCOMPARE(e.value(FigureId::limitingNeededDb), std::nullopt);
        QCOMPARE(e.value(FigureId::maxShortTermLufs), std::nullopt);
        const QList<QStringList> rows =
            Test::parseCsv(QString::fromUtf8(ReportWriter::csv({QDateTime(), QString(), {e}})), nullptr);
        // Cells are looked up by header name, as in the other tests.
        const auto cell = [&](const QString &column) { return rows.at(1).value(rows.at(0).indexOf(column)); };
        QCOMPARE(cell(u"targetLufs"_s), u"-16.00"_s);
        QCOMPARE(cell(u"outputLufs"_s), u"-16.20"_s);
        QCOMPARE(cell(u"gainDb"_s), u"13.50"_s);
        QCOMPARE(cell(u"levellerDb"_s), u"-0.50"_s);
        QCOMPARE(cell(u"levelMaxDb"_s), u"4.00"_s);
    }

    // One rule for the time axis of the report's plots and the window's
    // chart.
    void timeAxis_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<double>("step");
        QTest::addColumn<double>("end");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("minutes");
        // Below a second, the axis still runs to 1 s with a 1 s step: ticks at 0 and 1.
        QTest::addRow("tiny") << 0.4 << 1.0 << 1.0 << 2 << false;
        QTest::addRow("3 s") << 3.0 << 1.0 << 3.0 << 4 << false;
        // 37.3 s gets a 5 s step and ends at 40, the first multiple of 5 not below the length;
        // ticks = 40 / 5 + 1 = 9.
        QTest::addRow("37.3 s") << 37.3 << 5.0 << 40.0 << 9 << false;
        QTest::addRow("40 s") << 40.0 << 5.0 << 40.0 << 9 << false;
        // 125 s gets a 15 s step; 135 is the first multiple of 15 not below 125, giving 10 ticks.
        QTest::addRow("125 s") << 125.0 << 15.0 << 135.0 << 10 << false;
        QTest::addRow("4 s") << 4.0 << 1.0 << 4.0 << 5 << false;
        QTest::addRow("12 s") << 12.0 << 2.0 << 12.0 << 7 << false;
        QTest::addRow("47 s") << 47.0 << 5.0 << 50.0 << 11 << false;
        QTest::addRow("3 min") << 180.0 << 30.0 << 180.0 << 7 << false;
        // Up to ten minutes the labels stay in seconds.
        QTest::addRow("10 min") << 600.0 << 60.0 << 600.0 << 11 << false;
        // 601 s switches to minutes with a 120 s step: end 720, 720 / 120 + 1 = 7 ticks.
        QTest::addRow("just over 10 min") << 601.0 << 120.0 << 720.0 << 7 << true;
        QTest::addRow("hour") << 3600.0 << 600.0 << 3600.0 << 7 << true;
        // A day uses the largest step, 14400 s: 86400 / 14400 + 1 = 7 ticks.
        QTest::addRow("day") << 86400.0 << 14400.0 << 86400.0 << 7 << true;
    }
    void timeAxis()
    {
        QFETCH(double, seconds);
        const TimeAxis axis = TimeAxis::forLength(seconds);
        QTEST(axis.step, "step");
        QTEST(axis.end, "end");
        QTEST(axis.ticks(), "ticks");
        QTEST(axis.minutes, "minutes");
        // The axis always covers the whole length.
        QVERIFY(axis.end >= seconds);
        // No more than ten steps, except at the 14400 s step.
        QVERIFY(axis.end / axis.step <= 10 || axis.step == 14400);
    }

    // The one settings line of a report, for both front ends; a row that
    // does not know its target takes the run's.
    void reportOfSettings_data()
    {
        QTest::addColumn<QString>("delivery");
        QTest::addColumn<bool>("measuring");
        QTest::addColumn<bool>("evenOut");
        QTest::addColumn<bool>("denoise");
        QTest::addColumn<QString>("line");
        QTest::addColumn<double>("target");
        // With no delivery, the line gives the scene, its target with one decimal and the format,
        // and then each option that is on.
        QTest::addRow("scene") << QString() << false << true << true
                               << u"Speech · -14.0 LUFS · Original · Even out voices · Reduce background noise"_s
                               << -14.0;
        QTest::addRow("no denoise") << QString() << false << true << false
                                    << u"Speech · -14.0 LUFS · Original · Even out voices"_s << -14.0;
        // Without the leveller nothing is lifted, so nothing is reduced.
        QTest::addRow("no leveller") << QString() << false << false << true << u"Speech · -14.0 LUFS · Original"_s
                                     << -14.0;
        // A delivery replaces the scene's target with its own name, its target and its ceiling.
        QTest::addRow("delivery") << u"atsc-a85"_s << false << false << false
                                  << u"Speech · ATSC A/85 (US broadcast) · -24 LUFS · -2.0 dBTP · Original"_s << -24.0;
        // When measuring against a delivery, the line names only the delivery, its target and its
        // ceiling, and leaves out the format and the options, even though they are on.
        QTest::addRow("check") << u"ebu-r128-s1"_s << true << true << true
                               << u"EBU R128 s1 short-form · -23 LUFS · -1.0 dBTP"_s << -23.0;
    }
    void reportOfSettings()
    {
        QFETCH(QString, delivery);
        QFETCH(bool, measuring);
        QFETCH(double, target);
        JobSettings settings;
        settings.delivery = delivery;
        QFETCH(bool, evenOut);
        QFETCH(bool, denoise);
        settings.speechEvenOutVoices = evenOut;
        settings.speechReduceNoise = denoise;
        // of() builds the settings line and fills in the run's target for each row that has none.
        const ReportBatch batch = ReportBatch::of(settings, measuring, {withStatus(u"a.wav"_s, Status::notStarted),
                                                                        failed(u"b.wav"_s, u"bad"_s)});
        QTEST(batch.settings, "line");
        // The not-started row has no target, so it takes the run's: -14 for the scene, -24 or -23
        // for a delivery.
        QCOMPARE(batch.entries.at(0).value(FigureId::targetLufs), std::optional(target));
        // A row's own target stays.
        QCOMPARE(batch.entries.at(1).value(FigureId::targetLufs), std::optional(-14.0));
        // of() stamps the batch with a valid date.
        QVERIFY(batch.date.isValid());
    }

    void missingFolderIsAnError()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The "gone" folder does not exist, and write() does not create it.
        const ReportWriter::Result result = ReportWriter::write(QFile::encodeName(dir.filePath(u"gone/r.html"_s)),
                                                                {QDateTime(), QString(), {done(u"a.wav"_s)}});
        QVERIFY(!result.written());
        // The extension is accepted, so the failure is not a refusal.
        QVERIFY(!result.refused);
        QVERIFY(result.error.startsWith(u"The report could not be written: "_s));
        // The prefix is 33 characters long, so a length over 34 means at least two characters of
        // reason follow it.
        QVERIFY(result.error.size() > 34);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, without a GUI application.
QTEST_GUILESS_MAIN(TestReportWriter)
#include "tst_reportwriter.moc"
