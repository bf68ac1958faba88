// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cliformatter.h"

#include "engine/base/localpath.h"
#include "model/l10n.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUtf8StringView>

#include <algorithm>
#include <functional>
#include <cmath>

namespace Norvane {

namespace {

QByteArray compact(const QJsonObject &object)
{
    // Compact output keeps each JSON object on one line, with no newline inside it.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Figures to the hundredth, as the reports give them: a figure worked out
// from others must not show its floating-point tail.
double rounded(double value)
{
    // For example -23.456 becomes -2345.6, rounds to -2346 and is divided back to -23.46.
    return std::round(value * 100.0) / 100.0;
}

QJsonValue jsonNumber(double value)
{
    // NaN and infinities have no JSON form, so they become null.
    return std::isfinite(value) ? QJsonValue(rounded(value)) : QJsonValue();
}

// A gain or reduction worked out by the engine, to the hundredth of a dB.
QJsonValue jsonDecibels(double value)
{
    return jsonNumber(value);
}

// JSON is text: a name that is not UTF-8 reads with U+FFFD in key, and two
// such names may read alike. Its exact bytes go beside it, in base64.
void insertName(QJsonObject &object, const QString &key, const QByteArray &path)
{
    // The readable form is always written; the base64 copy of the bytes is added only when the
    // name is not valid UTF-8.
    object.insert(key, LocalPath::display(path));
    if (!QUtf8StringView(path).isValidUtf8())
        object.insert(key + QStringLiteral("Bytes"), QString::fromLatin1(path.toBase64()));
}

bool allTracksReached(const FileOutcome &result)
{
    // A silent track kept as it was counts as reached; an empty track list counts as reached too.
    return std::all_of(result.tracks.begin(), result.tracks.end(),
                       [](const LoudnessResult &track) { return track.silentKept || track.reachedTarget(); });
}

// A file written with an album's gain reaches the target with the album:
// the album's loudness within the tolerance, no track over the ceiling.
bool albumReached(const FileOutcome &result)
{
    // Without loudness or the album's reached figure the album is missed. With a target of -23 and
    // a tolerance of 1 LU, an album reached at -23.8 is off by 0.8 and passes this step, while one
    // at -24.2 is off by 1.2 and fails.
    if (!result.loudness || !result.albumReachedLufs
        || std::fabs(*result.albumReachedLufs - result.loudness->targetLufs) > result.loudness->toleranceLu)
        return false;
    // Silent tracks kept as they were are left out of the ceiling test.
    return std::none_of(result.tracks.begin(), result.tracks.end(),
                        [](const LoudnessResult &track) { return !track.silentKept && track.overCeiling(); });
}

} // namespace

// "apple: pass", "atsc-a85: fail: true peak -1.6 dBTP over the -2.0 ceiling".
QString verdictText(const QString &delivery, const DeliveryVerdict &verdict)
{
    QString text = delivery + QStringLiteral(": ")
        + L10n::t(verdict.pass ? QStringLiteral("Delivery_Pass") : QStringLiteral("Delivery_Fail"));
    // The reason is appended only when there is one; a pass usually reads as the bare word.
    if (!verdict.reason.isEmpty())
        text += QStringLiteral(": ") + verdict.reason;
    // oneLine trims trailing whitespace and escapes control bytes, so a reason with a newline
    // cannot break the one-line form.
    return TextFormatter::oneLine(text);
}

namespace {

QByteArray outputPath(const FileOutcome &result)
{
    return result.output.bytes();
}

// The figures of the table that show in a place, as JSON numbers.
void insertFigures(QJsonObject &object, Figure::Place place, const std::function<std::optional<double>(const Figure &)> &value)
{
    for (const Figure &row : figureTable()) {
        if (!row.in(place))
            continue;
        // Rows whose value is absent get no key at all rather than null.
        if (const std::optional<double> v = value(row))
            object.insert(QString::fromLatin1(row.key), jsonNumber(*v));
    }
}

} // namespace

std::unique_ptr<CliFormatter> CliFormatter::create(bool json)
{
    if (json)
        return std::make_unique<JsonFormatter>();
    return std::make_unique<TextFormatter>();
}

QString TextFormatter::oneLine(QString text)
{
    // Trailing whitespace goes first, so a message that ends with a newline does not show a
    // trailing \n.
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    // The escapes are plain ASCII, so valid UTF-8 stays valid through the round trip.
    return QString::fromUtf8(escaped(text.toUtf8()));
}

QByteArray TextFormatter::escaped(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    // Three octal digits of the byte: ESC (27) gives 0, 3 and 3, written \033.
    const auto octal = [&out](unsigned char c) {
        out += '\\';
        out += char('0' + (c >> 6));
        out += char('0' + ((c >> 3) & 7));
        out += char('0' + (c & 7));
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes.at(i));
        switch (c) {
        // The backslash itself is doubled, so an escape in the output cannot be mistaken for a
        // backslash in the name.
        case '\\': out += "\\\\"; continue;
        case '\a': out += "\\a"; continue;
        case '\b': out += "\\b"; continue;
        case '\t': out += "\\t"; continue;
        case '\n': out += "\\n"; continue;
        case '\v': out += "\\v"; continue;
        case '\f': out += "\\f"; continue;
        case '\r': out += "\\r"; continue;
        default: break;
        }
        // Other C0 controls and DEL are written in octal; bytes of 0x80 and above otherwise pass
        // unchanged, so UTF-8 names stay readable.
        if (c < 0x20 || c == 0x7f) {
            octal(c);
        } else if (c == 0xc2 && i + 1 < bytes.size() && static_cast<unsigned char>(bytes.at(i + 1)) >= 0x80
                   && static_cast<unsigned char>(bytes.at(i + 1)) <= 0x9f) {
            // A C1 control (U+0080 to U+009F), which some terminals obey.
            octal(c);
            // In UTF-8 a C1 control is 0xC2 followed by 0x80 to 0x9F; both bytes are escaped and
            // ++i consumes the second, so U+009B becomes \302\233.
            octal(static_cast<unsigned char>(bytes.at(++i)));
        } else {
            out += char(c);
        }
    }
    return out;
}

QByteArray TextFormatter::processed(const QByteArray &input, const FileOutcome &result) const
{
    switch (result.status) {
    case FileStatus::failed:
    case FileStatus::stopped:
        // A failed or stopped file has no output: its line is the input and the message,
        // tab-separated.
        return escaped(input) + '\t' + oneLine(result.message()).toUtf8();
    case FileStatus::notStarted:
        return notStarted(input);
    case FileStatus::skipped:
        // The elsewhere flag tells a name held by another run from an output that already exists;
        // the output path follows in both cases.
        return escaped(input) + '\t'
            + (result.elsewhere ? QByteArrayLiteral("skipped, in progress elsewhere: ")
                                : QByteArrayLiteral("skipped, exists: "))
            + escaped(outputPath(result));
    case FileStatus::done:
        break;
    }
    // A done file's line: input, output, then its figures, all separated by tabs.
    QByteArray line = escaped(input) + '\t' + escaped(outputPath(result)) + '\t';
    QByteArrayList figures;
    for (const Figure &row : figureTable()) {
        // A figure is printed only when it has a value, its row belongs in text and the file has
        // loudness, to one decimal: -23.04 prints as -23.0 followed by the row's unit.
        if (const std::optional<double> v = result.value(row.id); v && row.in(Figure::text) && result.loudness)
            figures.append(QByteArray::number(*v, 'f', 1) + ' ' + row.unit);
    }
    line += figures.join('\t');
    if (result.loudness && result.albumGainDb) {
        // The file's own loudness is not the target in an album: the
        // album's is.
        line += "\talbum ";
        // A missing album figure prints as "-"; albumReached then reports the target as missed.
        line += result.albumReachedLufs ? QByteArray::number(*result.albumReachedLufs, 'f', 1) + " LUFS" : "-";
        line += albumReached(result) ? " (target reached)" : " (target missed)";
    }
    if (result.loudness && result.loudness->nonFiniteSamples > 0)
        line += '\t' + L10n::t(QStringLiteral("Note_NonFiniteSilenced")).toUtf8();
    // The verdict is printed only for a delivery among the known delivery names.
    if (result.loudness && result.loudness->verdict
        && DeliveryTargets::deliveryNames().contains(result.loudness->delivery))
        line += '\t' + verdictText(result.loudness->delivery, *result.loudness->verdict).toUtf8();
    return line;
}

QByteArray TextFormatter::measured(const QByteArray &input, const Outcome<double> &loudness) const
{
    // On failure "n/a" takes the loudness column and the message follows it.
    if (!loudness)
        return escaped(input) + "\tn/a\t" + oneLine(loudness.error().message).toUtf8();
    // The loudness is rounded to the hundredth: -23.456 prints as -23.46.
    return escaped(input) + '\t' + QByteArray::number(rounded(loudness.value()));
}

QByteArray TextFormatter::refused(const QByteArray &input, const QString &message, bool measuring) const
{
    // When measuring, the "n/a" column matches the line measured() prints for a failure.
    return escaped(input) + (measuring ? "\tn/a\t" : "\t") + oneLine(message).toUtf8();
}

QByteArray TextFormatter::notStarted(const QByteArray &input) const
{
    return escaped(input) + "\tnot started";
}

QByteArray JsonFormatter::processed(const QByteArray &input, const FileOutcome &result) const
{
    QJsonObject object{{QStringLiteral("status"), statusWord(result.status)}};
    insertName(object, QStringLiteral("input"), input);
    // Failed and stopped files carry a message and no output; a file not started carries neither.
    const bool failed = result.status == FileStatus::failed || result.status == FileStatus::stopped;
    if (failed)
        object.insert(QStringLiteral("message"), result.message());
    else if (result.status != FileStatus::notStarted)
        insertName(object, QStringLiteral("output"), outputPath(result));
    if (result.status == FileStatus::skipped)
        object.insert(QStringLiteral("reason"), result.elsewhere ? QStringLiteral("inProgressElsewhere")
                                                                 : QStringLiteral("exists"));
    if (const std::optional<LoudnessResult> &loudness = result.loudness) {
        insertFigures(object, Figure::json, [&](const Figure &row) { return result.value(row.id); });
        const bool done = result.status == FileStatus::done;
        // The file reaches its target only when it is done, its default track reached the target
        // and every track reached it or was kept silent.
        const bool fileReached = done && loudness->reachedTarget() && allTracksReached(result);
        // An album's files reach the target together: reachedTarget is the
        // album's, fileReachedTarget the file's own.
        if (result.albumGainDb) {
            object.insert(QStringLiteral("reachedTarget"), done && albumReached(result));
            object.insert(QStringLiteral("fileReachedTarget"), fileReached);
        } else {
            object.insert(QStringLiteral("reachedTarget"), fileReached);
        }
        // result.verdict is the one checkOutcome sets; the text line instead reads the verdict
        // kept in the loudness.
        if (result.verdict) {
            object.insert(QStringLiteral("delivery"), result.delivery);
            object.insert(QStringLiteral("deliveryPass"), result.verdict->pass);
            object.insert(QStringLiteral("deliveryReason"), result.verdict->reason);
        }
        if (loudness->nonFiniteSamples > 0) {
            // The count is written as a JSON number, hence the conversion to double.
            object.insert(QStringLiteral("nonFiniteSamples"), double(loudness->nonFiniteSamples));
            object.insert(QStringLiteral("note"), L10n::t(QStringLiteral("Note_NonFiniteSilenced")));
        }
    }
    if (result.albumGainDb) {
        object.insert(QStringLiteral("albumGainDb"), jsonDecibels(*result.albumGainDb));
        // Album figures that are absent are written as null, so the keys are always present for an
        // album.
        object.insert(QStringLiteral("albumLufs"), result.albumLufs ? jsonDecibels(*result.albumLufs) : QJsonValue());
        object.insert(QStringLiteral("albumReachedLufs"),
                      result.albumReachedLufs ? jsonDecibels(*result.albumReachedLufs) : QJsonValue());
    }
    // The figures above are the default track's; a file with several audio
    // tracks lists each.
    if (result.loudness && result.tracks.size() > 1) {
        QJsonArray tracks;
        for (const LoudnessResult &track : result.tracks) {
            // Each track's own reachedTarget, without the silent-track allowance that
            // allTracksReached makes.
            QJsonObject figures{{QStringLiteral("reachedTarget"), track.reachedTarget()}};
            insertFigures(figures, Figure::jsonTrack, [&](const Figure &row) { return row.ofResult(track); });
            // Written as it was: silent, no gain, no target.
            if (track.silentKept)
                figures.insert(QStringLiteral("silent"), true);
            tracks.append(figures);
        }
        object.insert(QStringLiteral("tracks"), tracks);
    }
    return compact(object);
}

QByteArray JsonFormatter::measured(const QByteArray &input, const Outcome<double> &loudness) const
{
    QJsonObject object;
    insertName(object, QStringLiteral("input"), input);
    // A failed measurement still has the key, as null, next to the error's message.
    object.insert(QStringLiteral("integratedLufs"), loudness ? jsonNumber(loudness.value()) : QJsonValue());
    if (!loudness)
        object.insert(QStringLiteral("message"), loudness.error().message);
    return compact(object);
}

QByteArray JsonFormatter::refused(const QByteArray &input, const QString &message, bool measuring) const
{
    QJsonObject object{{QStringLiteral("message"), message}};
    insertName(object, QStringLiteral("input"), input);
    // A refused file looks like the mode's other lines: a null integratedLufs when measuring, and
    // status "failed" when processing.
    if (measuring)
        object.insert(QStringLiteral("integratedLufs"), QJsonValue());
    else
        object.insert(QStringLiteral("status"), QStringLiteral("failed"));
    return compact(object);
}

QByteArray JsonFormatter::notStarted(const QByteArray &input) const
{
    QJsonObject object{{QStringLiteral("status"), QStringLiteral("notStarted")}};
    insertName(object, QStringLiteral("input"), input);
    return compact(object);
}

QByteArray TextFormatter::checked(const QByteArray &input, const QString &delivery,
                                  const Outcome<DeliveryCheck> &check) const
{
    if (!check)
        return input + "\tn/a\t" + oneLine(check.error().message).toUtf8();
    const DeliveryCheck &c = check.value();
    const QByteArray shortTerm =
        c.maxShortTermLufs ? QByteArray::number(*c.maxShortTermLufs, 'f', 1) + " LUFS" : QByteArrayLiteral("-");
    QByteArray dialogue;
    if (c.dialogue) {
        const auto number = [](const std::optional<double> &value, const char *unit) {
            return value ? QByteArray::number(*value, 'f', 1) + unit : QByteArrayLiteral("-");
        };
        // The dialogue part ends with its own tab so it slots in before the verdict; without
        // dialogue figures it is empty. The speech share prints as a whole percentage: 0.42 gives
        // 42 %.
        dialogue = "dialogue " + number(c.dialogue->lufs, " LUFS") + ", range " + number(c.dialogue->lra, " LU")
            + ", speech " + QByteArray::number(100.0 * c.dialogue->speechShare, 'f', 0) + " %\t";
    }
    return input + '\t' + QByteArray::number(c.integratedLufs, 'f', 1) + " LUFS\t"
        + QByteArray::number(c.truePeak, 'f', 1) + " dBTP\tshort-term max " + shortTerm + '\t' + dialogue
        + verdictText(delivery, c.verdict).toUtf8();
}

QByteArray JsonFormatter::checked(const QByteArray &input, const QString &delivery,
                                  const Outcome<DeliveryCheck> &check) const
{
    QJsonObject object{{QStringLiteral("input"), LocalPath::display(input)},
                       {QStringLiteral("delivery"), delivery}};
    if (!check) {
        // A file that could not be checked gets a null loudness and deliveryPass false, so readers
        // treat it as not passing.
        object.insert(QStringLiteral("integratedLufs"), QJsonValue());
        object.insert(QStringLiteral("deliveryPass"), false);
        object.insert(QStringLiteral("message"), check.error().message);
        return compact(object);
    }
    const DeliveryCheck &c = check.value();
    object.insert(QStringLiteral("targetLufs"), jsonNumber(c.target.targetLufs));
    object.insert(QStringLiteral("ceilingDbtp"), jsonNumber(c.target.ceilingDbtp));
    object.insert(QStringLiteral("integratedLufs"), jsonNumber(c.integratedLufs));
    object.insert(QStringLiteral("truePeak"), jsonNumber(c.truePeak));
    object.insert(QStringLiteral("maxShortTermLufs"),
                  c.maxShortTermLufs ? jsonNumber(std::round(*c.maxShortTermLufs * 10.0) / 10.0) : QJsonValue());
    if (c.dialogue) {
        const auto number = [](const std::optional<double> &value) {
            return value ? jsonNumber(*value) : QJsonValue();
        };
        object.insert(QStringLiteral("dialogueLufs"), number(c.dialogue->lufs));
        object.insert(QStringLiteral("dialogueLra"), number(c.dialogue->lra));
        // The share is given as a percentage, as in the report's figure.
        object.insert(QStringLiteral("speechShare"), jsonNumber(100.0 * c.dialogue->speechShare));
    }
    object.insert(QStringLiteral("deliveryPass"), c.verdict.pass);
    object.insert(QStringLiteral("deliveryReason"), c.verdict.reason);
    return compact(object);
}

} // namespace Norvane
