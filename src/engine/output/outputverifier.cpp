// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "outputverifier.h"

#include "engine/base/loudnessresult.h"
#include "engine/ffmpeg/ebur128report.h"
#include "engine/ffmpeg/loudnormmeasurement.h"
#include "engine/plan/decodedduration.h"
#include "engine/plan/filterchains.h"
#include "engine/reader/readerpool.h"
#include "model/l10n.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace Norvane {

namespace {

// ebur128 prints -70 LUFS when no block passes its absolute gate.
constexpr double silentLufs = LoudnessGoals::absoluteGateLufs;
// errorLines keeps at most this many matching lines, the last ones. With five matching lines,
// lines three to five survive.
constexpr qsizetype reasonLines = 3;

// Builds an outputRejected error. The cause that EngineError::causeOf finds in reason is appended
// to message in parentheses, and the full reason stays in log. An empty cause leaves the message
// bare.
EngineError rejected(const QString &message, const QString &reason = {})
{
    EngineError error;
    error.kind = EngineError::Kind::outputRejected;
    const QString cause = EngineError::causeOf(reason);
    error.message = cause.isEmpty() ? message : message + QStringLiteral(" (") + cause + u')';
    error.log = reason;
    return error;
}

// Rounds to the nearest millisecond for the truncation message: 12.3456 s gives 12346.
qint64 milliseconds(double seconds)
{
    return qint64(std::llround(seconds * 1000.0));
}

std::optional<double> summaryValue(const QString &summary, const QString &label, const QString &unit)
{
    const QRegularExpression line(QStringLiteral(R"(^\s*%1:\s*(\S+)\s+%2\s*$)").arg(label, unit),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(summary);
    if (!match.hasMatch())
        return std::nullopt;
    return LoudnormMeasurement::parseLufs(match.captured(1));
}

// Gives the reason when no line names an error. Splitting on CR as well as LF turns ffmpeg's
// carriage-return progress updates into separate lines. Empty or blank text gives an empty string.
QString lastNonEmptyLine(const QString &text)
{
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = it->trimmed();
        if (!line.isEmpty())
            return line;
    }
    return {};
}

} // namespace

// Only a reference is kept, so runner must outlive the verifier.
OutputVerifier::OutputVerifier(FFmpegRunner &runner)
    : m_runner(runner)
{
}

// Gives: -hide_banner -i path -map 0:a:track -af chain, the meter's output options, then -f null
// /dev/null. The chain is the zero-start filter, then astats, then the meter. When measureDc is
// false, an empty string takes astats's place. Track 2 maps 0:a:2, the third audio stream.
QList<QByteArray> OutputVerifier::arguments(const QByteArray &path, int track, bool measureDc)
{
    const QString dc = measureDc ? QStringLiteral("astats=measure_perchannel=none:measure_overall=DC_offset")
                                 : QString();
    return QList<QByteArray>{"-hide_banner", "-i", path, "-map", "0:a:" + QByteArray::number(track), "-af",
                             FilterChains::join({DecodedDuration::zeroStartFilter(), dc, FilterChains::meter()})
                                 .toUtf8()}
        + FilterChains::meterOutputOptions() + QList<QByteArray>{"-f", "null", "/dev/null"};
}

// Scans every astats "DC offset:" line and keeps the largest magnitude. Readings of -0.002 and
// 0.001 give 0.002. No matching line gives no value, which check treats as a rejection when a
// limit is set.
std::optional<double> OutputVerifier::dcOffset(const QString &errorText)
{
    static const QRegularExpression line(QStringLiteral(R"(\] DC offset: (-?[0-9.]+|-?nan|-?inf)\s*$)"),
                                         QRegularExpression::MultilineOption);
    std::optional<double> largest;
    for (auto it = line.globalMatch(errorText); it.hasNext();) {
        const QString text = it.next().captured(1);
        bool ok = false;
        double value = text.toDouble(&ok);
        if (!ok)
            value = INFINITY; // nan or inf: nothing a sound track holds
        // value_or(0.0) seeds the first match. Magnitudes are never below 0, so the seed does not
        // change the result.
        largest = std::max(largest.value_or(0.0), std::fabs(value));
    }
    return largest;
}

// Encodes the path as UTF-8 and measures audio stream 0.
Outcome<OutputMeasurement> OutputVerifier::verify(const QString &path, double expectedSeconds,
                                                  const FFmpegRunner::RunOptions &options) const
{
    return verify(path.toUtf8(), 0, expectedSeconds, options);
}

Outcome<OutputMeasurement> OutputVerifier::verify(const QByteArray &path, int track, double expectedSeconds,
                                                  const FFmpegRunner::RunOptions &options) const
{
    // No DC limit and no silence allowance: the track must match expectedSeconds and be audible.
    return verify(path, track, Expectation{.seconds = expectedSeconds, .mayBeSilent = false, .largestDcOffset = std::nullopt}, options);
}

// Runs ffmpeg once and hands a clean exit's standard error to check. Failures are sorted below.
Outcome<OutputMeasurement> OutputVerifier::verify(const QByteArray &path, int track, const Expectation &expected,
                                                  const FFmpegRunner::RunOptions &options) const
{
    const Outcome<QString> run =
        m_runner.runFFmpegBytes(arguments(path, track, expected.largestDcOffset.has_value()), options);
    if (run)
        return check(run.value(), expected);
    const EngineError &error = run.error();
    // Another error kind, or a child ended by a signal (a cancel among them), is passed through
    // unchanged. Only an ordinary non-zero exit is judged as a bad output.
    if (error.kind != EngineError::Kind::ffmpegFailed || error.signal)
        return error;
    const QString &ffmpegText = error.log;
    if (ffmpegText.contains(QStringLiteral("matches no streams")))
        return rejected(L10n::t(QStringLiteral("Error_OutputNoAudio")));
    // Prefers the error lines. Without any, the last non-empty line of ffmpeg's output becomes the
    // reason.
    const QString reason = errorLines(ffmpegText);
    return rejected(L10n::t(QStringLiteral("Error_OutputUnreadable")),
                    reason.isEmpty() ? lastNonEmptyLine(ffmpegText) : reason);
}

// Reads every track in one worker pass, then judges tracks 0 to expected.size()-1 in order and
// stops at the first rejection. Tracks beyond the expected count are not checked. Cancellation and
// a missing ffmpeg pass through. Any other read failure becomes outputRejected, carrying the
// worker's signal and exit status.
Outcome<QList<OutputMeasurement>> OutputVerifier::readBack(ReaderPool &readers, const QByteArray &path,
                                                           const QList<Expectation> &expected,
                                                           const RunControl *control)
{
    // The check needs the written file's true peak, not each 100 ms's.
    const Outcome<QList<ReadTrack>> read = readers.read(path, control, ReaderWorker::FramePeaks::left);
    if (!read) {
        const EngineError &error = read.error();
        if (error.kind == EngineError::Kind::cancelled || error.kind == EngineError::Kind::ffmpegMissing)
            return error;
        // The worker's "no audio stream" message maps to the same no-audio rejection that verify
        // uses.
        if (error.kind == EngineError::Kind::inputUnreadable && error.message == u"no audio stream")
            return rejected(L10n::t(QStringLiteral("Error_OutputNoAudio")));
        EngineError unreadable = rejected(L10n::t(QStringLiteral("Error_OutputUnreadable")), error.message);
        unreadable.signal = error.signal;
        unreadable.exitStatus = error.exitStatus;
        return unreadable;
    }
    // One track read against two expected is rejected as no audio.
    if (read.value().size() < expected.size())
        return rejected(L10n::t(QStringLiteral("Error_OutputNoAudio")));
    QList<OutputMeasurement> measured;
    for (qsizetype n = 0; n < expected.size(); ++n) {
        const Outcome<OutputMeasurement> track = judge(read.value().at(n), expected.at(n));
        if (!track)
            return track.error();
        measured.append(track.value());
    }
    return measured;
}

// Fills the measurement first, then checks length, DC offset and silence, in the same order as
// check. Non-finite or lower loudness becomes -70, so -inf and -85 both read as -70. A non-finite
// loudness range becomes 0.
Outcome<OutputMeasurement> OutputVerifier::judge(const ReadTrack &track, const Expectation &expected)
{
    const double seconds = track.seconds();
    OutputMeasurement measured;
    // As ffmpeg's meter prints it: -70 when no block passes the gate.
    measured.integratedLufs = std::isfinite(track.integratedLufs) ? std::max(track.integratedLufs, silentLufs)
                                                                  : silentLufs;
    measured.truePeak = track.truePeak;
    measured.loudnessRange = std::isfinite(track.loudnessRange) ? track.loudnessRange : 0.0;
    measured.seconds = seconds;
    Ebur128Report report;
    report.momentary = track.momentary;
    report.shortTerm = track.shortTerm;
    measured.curve = report.shortTermCurve();
    measured.blocks = track.momentary;
    if (!DecodedDuration::matches(expected.seconds, seconds))
        return rejected(L10n::tf(QStringLiteral("Error_OutputTruncated"),
                                 {milliseconds(seconds), milliseconds(expected.seconds)}));
    // The negated <= also rejects a NaN reading, which fails every comparison.
    if (expected.largestDcOffset && !(track.dcOffset <= *expected.largestDcOffset))
        return rejected(L10n::t(QStringLiteral("Error_OutputDcOffset")));
    // A silent input written as it was passes whatever its loudness.
    if (expected.mayBeSilent)
        return measured;
    // Exactly -70 counts as silent, since the clamp above puts every fully gated track there.
    if (measured.integratedLufs <= silentLufs || !std::isfinite(measured.truePeak))
        return rejected(L10n::t(QStringLiteral("Error_OutputSilent")));
    return measured;
}

Outcome<OutputMeasurement> OutputVerifier::check(const QString &errorText, double expectedSeconds)
{
    return check(errorText, Expectation{.seconds = expectedSeconds, .mayBeSilent = false, .largestDcOffset = std::nullopt});
}

// Needs both the ebur128 summary and the decoded duration. If either is missing, a missing or zero
// duration means nothing decoded, reported as truncated to 0 ms; otherwise the output is
// unreadable, with its error lines as the reason.
Outcome<OutputMeasurement> OutputVerifier::check(const QString &errorText, const Expectation &expected)
{
    const double expectedSeconds = expected.seconds;
    std::optional<OutputMeasurement> measured = parseSummary(errorText);
    const std::optional<double> seconds = DecodedDuration::fromStats(errorText);
    if (!measured || !seconds) {
        // Nothing decoded: ffmpeg never set up the filter that prints the
        // summary, or wrote no progress time.
        if (!seconds || *seconds <= 0.0)
            return rejected(L10n::tf(QStringLiteral("Error_OutputTruncated"), {0, milliseconds(expectedSeconds)}));
        return rejected(L10n::t(QStringLiteral("Error_OutputUnreadable")), errorLines(errorText));
    }
    measured->seconds = *seconds;
    // The curve is added only when the 100 ms lines parse; its absence rejects nothing.
    if (const std::optional<Ebur128Report> report = Ebur128Report::parse(errorText))
        measured->curve = report->shortTermCurve();
    // The message carries both lengths in milliseconds, for example 59900 and 60000 for 59.9 s
    // against 60 s.
    if (!DecodedDuration::matches(expectedSeconds, *seconds))
        return rejected(L10n::tf(QStringLiteral("Error_OutputTruncated"),
                                 {milliseconds(*seconds), milliseconds(expectedSeconds)}));
    // A limit needs a reading: no DC line at all is a rejection, and the negated test also rejects
    // NaN.
    if (expected.largestDcOffset) {
        const std::optional<double> dc = dcOffset(errorText);
        if (!dc || !(*dc <= *expected.largestDcOffset))
            return rejected(L10n::t(QStringLiteral("Error_OutputDcOffset")));
    }
    if (expected.mayBeSilent)
        return *measured;
    // Unlike judge, the summary value is not clamped, so a non-finite loudness is tested here too.
    if (!std::isfinite(measured->integratedLufs) || measured->integratedLufs <= silentLufs
        || !std::isfinite(measured->truePeak))
        return rejected(L10n::t(QStringLiteral("Error_OutputSilent")));
    return *measured;
}

// Only the text from the last "Summary:" on is searched, so an earlier summary in the same output
// is ignored. All three values must parse, or the result is no value.
std::optional<OutputMeasurement> OutputVerifier::parseSummary(const QString &errorText)
{
    const qsizetype start = errorText.lastIndexOf(QStringLiteral("Summary:"));
    if (start < 0)
        return std::nullopt;
    const QString summary = errorText.sliced(start);
    const std::optional<double> integrated = summaryValue(summary, QStringLiteral("I"), QStringLiteral("LUFS"));
    const std::optional<double> range = summaryValue(summary, QStringLiteral("LRA"), QStringLiteral("LU"));
    const std::optional<double> peak = summaryValue(summary, QStringLiteral("Peak"), QStringLiteral("dBFS"));
    if (!integrated || !range || !peak)
        return std::nullopt;
    OutputMeasurement measurement;
    measurement.integratedLufs = *integrated;
    measurement.loudnessRange = *range;
    measurement.truePeak = *peak;
    return measurement;
}

// Keeps trimmed lines holding the whole word "error" in any case, or "No space left on device".
// "Error while decoding" matches. "errors" does not, because \b needs the word to end there.
QString OutputVerifier::errorLines(const QString &errorText)
{
    static const QRegularExpression errorWord(QStringLiteral(R"(\berror\b|No space left on device)"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (const QString &line : errorText.split(QRegularExpression(QStringLiteral("[\r\n]")), Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty() && errorWord.match(trimmed).hasMatch())
            found << trimmed;
    }
    // With five matches, mid(2) keeps the last three in their order.
    if (found.size() > reasonLines)
        found = found.mid(found.size() - reasonLines);
    return found.join(u'\n');
}

} // namespace Norvane
