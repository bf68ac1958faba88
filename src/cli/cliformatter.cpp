// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cliformatter.h"

#include "engine/localpath.h"
#include "model/l10n.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace Norvane {

namespace {

QByteArray compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonValue jsonNumber(double value)
{
    return std::isfinite(value) ? QJsonValue(value) : QJsonValue();
}

// A gain or reduction worked out by the engine, to the hundredth of a dB.
QJsonValue jsonDecibels(double value)
{
    return jsonNumber(std::round(value * 100.0) / 100.0);
}

QString statusName(BatchRunner::Result::Kind kind)
{
    switch (kind) {
    case BatchRunner::Result::Kind::done:
        return QStringLiteral("done");
    case BatchRunner::Result::Kind::failed:
        return QStringLiteral("failed");
    case BatchRunner::Result::Kind::skipped:
        return QStringLiteral("skipped");
    }
    return QString();
}

bool allTracksReached(const BatchRunner::Result &result)
{
    return std::all_of(result.tracks.begin(), result.tracks.end(),
                       [](const LoudnessResult &track) { return track.silentKept || track.reachedTarget(); });
}

// A file written with an album's gain reaches the target with the album:
// the album's loudness within the tolerance, no track over the ceiling.
bool albumReached(const BatchRunner::Result &result)
{
    if (!result.loudness || !result.albumReachedLufs
        || std::fabs(*result.albumReachedLufs - result.loudness->targetLufs) > result.loudness->toleranceLu)
        return false;
    return std::none_of(result.tracks.begin(), result.tracks.end(),
                        [](const LoudnessResult &track) { return !track.silentKept && track.overCeiling(); });
}

} // namespace

// "apple: pass", "atsc-a85: fail: true peak -1.6 dBTP over the -2.0 ceiling".
QString verdictText(const QString &delivery, const DeliveryVerdict &verdict)
{
    QString text = delivery + QStringLiteral(": ")
        + L10n::t(verdict.pass ? QStringLiteral("Delivery_Pass") : QStringLiteral("Delivery_Fail"));
    if (!verdict.reason.isEmpty())
        text += QStringLiteral(": ") + verdict.reason;
    return TextFormatter::oneLine(text);
}

namespace {

QByteArray outputPath(const BatchRunner::Result &result)
{
    return result.output.bytes();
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
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\n', QStringLiteral("\\n"));
}

QByteArray TextFormatter::processed(const QByteArray &input, const BatchRunner::Result &result) const
{
    switch (result.kind) {
    case BatchRunner::Result::Kind::failed:
        return input + '\t' + oneLine(result.message).toUtf8();
    case BatchRunner::Result::Kind::skipped:
        return input + '\t'
            + (result.elsewhere ? QByteArrayLiteral("skipped, in progress elsewhere: ")
                                : QByteArrayLiteral("skipped, exists: "))
            + outputPath(result);
    case BatchRunner::Result::Kind::done:
        break;
    }
    QByteArray line = input + '\t' + outputPath(result) + '\t';
    if (result.loudness)
        line += QByteArray::number(result.loudness->outputLufs, 'f', 1) + " LUFS";
    if (result.loudness && result.albumGainDb) {
        // The file's own loudness is not the target in an album: the
        // album's is.
        line += "\talbum ";
        line += result.albumReachedLufs ? QByteArray::number(*result.albumReachedLufs, 'f', 1) + " LUFS" : "-";
        line += albumReached(result) ? " (target reached)" : " (target missed)";
    }
    if (result.loudness && result.loudness->nonFiniteSamples > 0)
        line += '\t' + L10n::t(QStringLiteral("Note_NonFiniteSilenced")).toUtf8();
    if (result.loudness && result.loudness->verdict
        && DeliveryTargets::deliveryNames().contains(result.loudness->delivery))
        line += '\t' + verdictText(result.loudness->delivery, *result.loudness->verdict).toUtf8();
    return line;
}

QByteArray TextFormatter::measured(const QByteArray &input, const Outcome<double> &loudness) const
{
    if (!loudness)
        return input + "\tn/a\t" + oneLine(loudness.error().message).toUtf8();
    return input + '\t' + QByteArray::number(loudness.value());
}

QByteArray TextFormatter::refused(const QByteArray &input, const QString &message, bool measuring) const
{
    return input + (measuring ? "\tn/a\t" : "\t") + oneLine(message).toUtf8();
}

QByteArray TextFormatter::notStarted(const QByteArray &input) const
{
    return input + "\tnot started";
}

QByteArray JsonFormatter::processed(const QByteArray &input, const BatchRunner::Result &result) const
{
    QJsonObject object{{QStringLiteral("input"), LocalPath::display(input)},
                       {QStringLiteral("status"), statusName(result.kind)}};
    if (result.kind == BatchRunner::Result::Kind::failed)
        object.insert(QStringLiteral("message"), result.message);
    else
        object.insert(QStringLiteral("output"), LocalPath::display(outputPath(result)));
    if (result.kind == BatchRunner::Result::Kind::skipped)
        object.insert(QStringLiteral("reason"), result.elsewhere ? QStringLiteral("inProgressElsewhere")
                                                                 : QStringLiteral("exists"));
    if (const std::optional<LoudnessResult> &loudness = result.loudness) {
        object.insert(QStringLiteral("targetLufs"), jsonNumber(loudness->targetLufs));
        object.insert(QStringLiteral("outputLufs"), jsonNumber(loudness->outputLufs));
        object.insert(QStringLiteral("outputTruePeak"), jsonNumber(loudness->outputTruePeak));
        object.insert(QStringLiteral("outputLra"), jsonNumber(loudness->outputLra));
        object.insert(QStringLiteral("inputLufs"), jsonNumber(loudness->inputLufs));
        object.insert(QStringLiteral("inputTruePeak"), jsonNumber(loudness->inputTruePeak));
        object.insert(QStringLiteral("inputLra"), jsonNumber(loudness->inputLra));
        // The track after the scene's filters, where they change its level.
        if (loudness->chainLufs) {
            object.insert(QStringLiteral("chainLufs"), jsonNumber(*loudness->chainLufs));
            object.insert(QStringLiteral("chainTruePeak"), jsonNumber(loudness->chainTruePeak.value_or(NAN)));
            object.insert(QStringLiteral("chainLra"), jsonNumber(loudness->chainLra.value_or(NAN)));
        }
        // input + sceneDb + gainDb + levellerDb + limiterDb + encoderDb = output.
        object.insert(QStringLiteral("sceneDb"), jsonDecibels(loudness->sceneDb()));
        object.insert(QStringLiteral("gainDb"), jsonDecibels(loudness->gainDb));
        object.insert(QStringLiteral("levellerDb"), jsonDecibels(loudness->levellerDb));
        object.insert(QStringLiteral("limiterDb"), jsonDecibels(loudness->limiterDb));
        object.insert(QStringLiteral("encoderDb"), jsonDecibels(loudness->encoderDb));
        object.insert(QStringLiteral("peakReductionDb"), jsonDecibels(loudness->peakReductionDb));
        // The voice curve's range around the plain gain, where the voices
        // were evened out.
        if (loudness->levelMinDb && loudness->levelMaxDb) {
            object.insert(QStringLiteral("levelMinDb"), jsonDecibels(*loudness->levelMinDb));
            object.insert(QStringLiteral("levelMaxDb"), jsonDecibels(*loudness->levelMaxDb));
        }
        if (loudness->belowTarget())
            object.insert(QStringLiteral("limitingNeededDb"), jsonDecibels(loudness->limitingNeededDb));
        const bool done = result.kind == BatchRunner::Result::Kind::done;
        const bool fileReached = done && loudness->reachedTarget() && allTracksReached(result);
        // An album's files reach the target together: reachedTarget is the
        // album's, fileReachedTarget the file's own.
        if (result.albumGainDb) {
            object.insert(QStringLiteral("reachedTarget"), done && albumReached(result));
            object.insert(QStringLiteral("fileReachedTarget"), fileReached);
        } else {
            object.insert(QStringLiteral("reachedTarget"), fileReached);
        }
        if (loudness->verdict) {
            object.insert(QStringLiteral("delivery"), loudness->delivery);
            object.insert(QStringLiteral("deliveryPass"), loudness->verdict->pass);
            object.insert(QStringLiteral("deliveryReason"), loudness->verdict->reason);
        }
        if (loudness->nonFiniteSamples > 0) {
            object.insert(QStringLiteral("nonFiniteSamples"), double(loudness->nonFiniteSamples));
            object.insert(QStringLiteral("note"), L10n::t(QStringLiteral("Note_NonFiniteSilenced")));
        }
    }
    if (result.albumGainDb) {
        object.insert(QStringLiteral("albumGainDb"), jsonDecibels(*result.albumGainDb));
        object.insert(QStringLiteral("albumLufs"), result.albumLufs ? jsonDecibels(*result.albumLufs) : QJsonValue());
        object.insert(QStringLiteral("albumReachedLufs"),
                      result.albumReachedLufs ? jsonDecibels(*result.albumReachedLufs) : QJsonValue());
    }
    if (result.loudness) {
        // The figures above are the default track's; a file with several
        // audio tracks lists each.
        if (result.tracks.size() > 1) {
            QJsonArray tracks;
            for (const LoudnessResult &track : result.tracks) {
                QJsonObject figures{{QStringLiteral("outputLufs"), jsonNumber(track.outputLufs)},
                                    {QStringLiteral("outputTruePeak"), jsonNumber(track.outputTruePeak)},
                                    {QStringLiteral("inputLufs"), jsonNumber(track.inputLufs)},
                                    {QStringLiteral("gainDb"), jsonDecibels(track.gainDb)},
                                    {QStringLiteral("levellerDb"), jsonDecibels(track.levellerDb)},
                                    {QStringLiteral("limiterDb"), jsonDecibels(track.limiterDb)},
                                    {QStringLiteral("peakReductionDb"), jsonDecibels(track.peakReductionDb)},
                                    {QStringLiteral("reachedTarget"), track.reachedTarget()}};
                // Written as it was: silent, no gain, no target.
                if (track.silentKept)
                    figures.insert(QStringLiteral("silent"), true);
                tracks.append(figures);
            }
            object.insert(QStringLiteral("tracks"), tracks);
        }
    }
    return compact(object);
}

QByteArray JsonFormatter::measured(const QByteArray &input, const Outcome<double> &loudness) const
{
    QJsonObject object{{QStringLiteral("input"), LocalPath::display(input)}};
    object.insert(QStringLiteral("integratedLufs"), loudness ? jsonNumber(loudness.value()) : QJsonValue());
    if (!loudness)
        object.insert(QStringLiteral("message"), loudness.error().message);
    return compact(object);
}

QByteArray JsonFormatter::refused(const QByteArray &input, const QString &message, bool measuring) const
{
    QJsonObject object{{QStringLiteral("input"), LocalPath::display(input)},
                       {QStringLiteral("message"), message}};
    if (measuring)
        object.insert(QStringLiteral("integratedLufs"), QJsonValue());
    else
        object.insert(QStringLiteral("status"), QStringLiteral("failed"));
    return compact(object);
}

QByteArray JsonFormatter::notStarted(const QByteArray &input) const
{
    return compact(QJsonObject{{QStringLiteral("input"), LocalPath::display(input)},
                               {QStringLiteral("status"), QStringLiteral("notStarted")}});
}

QByteArray TextFormatter::checked(const QByteArray &input, const QString &delivery,
                                  const Outcome<DeliveryCheck> &check) const
{
    if (!check)
        return input + "\tn/a\t" + oneLine(check.error().message).toUtf8();
    const DeliveryCheck &c = check.value();
    const QByteArray shortTerm =
        c.maxShortTermLufs ? QByteArray::number(*c.maxShortTermLufs, 'f', 1) + " LUFS" : QByteArrayLiteral("-");
    return input + '\t' + QByteArray::number(c.integratedLufs, 'f', 1) + " LUFS\t"
        + QByteArray::number(c.truePeak, 'f', 1) + " dBTP\tshort-term max " + shortTerm + '\t'
        + verdictText(delivery, c.verdict).toUtf8();
}

QByteArray JsonFormatter::checked(const QByteArray &input, const QString &delivery,
                                  const Outcome<DeliveryCheck> &check) const
{
    QJsonObject object{{QStringLiteral("input"), LocalPath::display(input)},
                       {QStringLiteral("delivery"), delivery}};
    if (!check) {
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
    object.insert(QStringLiteral("deliveryPass"), c.verdict.pass);
    object.insert(QStringLiteral("deliveryReason"), c.verdict.reason);
    return compact(object);
}

} // namespace Norvane
