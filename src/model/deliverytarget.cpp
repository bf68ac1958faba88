// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "deliverytarget.h"

#include "l10n.h"
#include "options.h"

#include <cmath>

namespace Norvane {

namespace {

// One decimal, as every figure in a verdict is shown. A value such as -0.04 would print as -0.0;
// it loses its sign and shows as 0.0.
QString figure(double value)
{
    const QString text = QString::number(value, 'f', 1);
    return text == u"-0.0" ? text.mid(1) : text;
}

// A target's figure as people write it: -16, not -16.0.
QString shortFigure(double value)
{
    return value == std::round(value) ? QString::number(value, 'f', 0) : figure(value);
}

// Scene rows come first, in sceneTable order, followed by the fixed delivery rows; scenes without
// a target are left out.
QList<DeliveryTarget> makeTable()
{
    // Where a published figure is missing (a ceiling, a tolerance) the
    // default of every run stands in: -1 dBTP, 0.5 LU.
    auto row = [](const char *name, const char *key, double target, double ceiling, double tolerance) {
        DeliveryTarget t;
        t.name = QString::fromLatin1(name);
        t.textKey = QString::fromLatin1(key);
        t.targetLufs = target;
        t.ceilingDbtp = ceiling;
        t.toleranceLu = tolerance;
        return t;
    };
    QList<DeliveryTarget> table;
    // The scenes' own targets, from the scene table.
    for (const SceneInfo &scene : sceneTable) {
        if (!scene.targetLufs)
            continue;
        DeliveryTarget own = row(scene.raw, scene.nameKey, *scene.targetLufs, -1.0, 0.5);
        own.sceneDefault = true;
        table << own;
    }
    table << row("spotify", "Delivery_Spotify", -14.0, -1.0, 0.5);
    table << row("apple", "Delivery_Apple", -16.0, -1.0, 1.0);
    table << row("aes-speech", "Delivery_AesSpeech", -18.0, -1.0, 0.5);
    table << row("ebu-r128", "Delivery_EbuR128", -23.0, -1.0, 0.5);
    // EBU R128 S1 adds a short-term maximum of -18 LUFS, which judge checks. shortTermRule names
    // the rule in the failure message.
    DeliveryTarget s1 = row("ebu-r128-s1", "Delivery_EbuR128S1", -23.0, -1.0, 0.5);
    s1.maxShortTermLufs = -18.0;
    s1.shortTermRule = QStringLiteral("s1");
    table << s1;
    table << row("atsc-a85", "Delivery_AtscA85", -24.0, -2.0, 2.0);
    // Netflix is judged on dialogue: -27 LKFS, dialogue-gated, with at most 10 LU of dialogue
    // range. programmeShare and programmeLufs feed judgesDialogue and aimLufs and also appear in
    // judge's fallback message.
    DeliveryTarget netflix = row("netflix", "Delivery_Netflix", -27.0, -2.0, 2.0);
    netflix.dialogueGated = true;
    netflix.maxDialogueLra = 10.0;
    netflix.programmeShare = 0.15;
    netflix.programmeLufs = -24.0;
    table << netflix;
    return table;
}

} // namespace

QString DeliveryTarget::displayName() const
{
    return L10n::t(textKey);
}

QString DeliveryTarget::label() const
{
    return displayName() + QStringLiteral(" · ") + loudnessText();
}

QString DeliveryTarget::loudnessText() const
{
    if (dialogueGated)
        return shortFigure(targetLufs) + QStringLiteral(" LKFS ") + L10n::t(QStringLiteral("Delivery_DialogueGated"));
    return shortFigure(targetLufs) + QStringLiteral(" LUFS");
}

namespace DeliveryTargets {

const QList<DeliveryTarget> &all()
{
    // Built once, on the first call, and shared by every later call.
    static const QList<DeliveryTarget> table = makeTable();
    return table;
}

QList<DeliveryTarget> deliveries()
{
    QList<DeliveryTarget> rows;
    for (const DeliveryTarget &target : all()) {
        if (!target.sceneDefault)
            rows.append(target);
    }
    return rows;
}

QStringList deliveryNames()
{
    QStringList names;
    for (const DeliveryTarget &target : deliveries())
        names.append(target.name);
    return names;
}

// Returns the first row with that name, scene rows included; unknown names give nullopt.
std::optional<DeliveryTarget> find(const QString &name)
{
    for (const DeliveryTarget &target : all()) {
        if (target.name == name)
            return target;
    }
    return std::nullopt;
}

DeliveryVerdict judge(const DeliveryTarget &target, double integratedLufs, double truePeakDbtp,
                      std::optional<double> maxShortTermLufs)
{
    // The dialogue figures and the speech share are left empty.
    return judge(target, DeliveryFigures{integratedLufs, truePeakDbtp, maxShortTermLufs, {}, {}, {}});
}

DeliveryVerdict judge(const DeliveryTarget &target, const DeliveryFigures &figures)
{
    // The figures are compared as they are printed (one decimal), so a
    // verdict never contradicts the numbers shown next to it.
    const auto printed = [](double value) { return std::round(value * 10.0) / 10.0; };
    QStringList reasons;
    const bool onDialogue = target.judgesDialogue(figures.speechShare);
    const double aim = target.aimLufs(figures.speechShare);
    if (onDialogue) {
        const std::optional<double> lufs = figures.dialogueLufs;
        // off is NaN when the dialogue loudness is missing; the next branch catches that before
        // off is used.
        const double off = lufs ? printed(*lufs) - aim : qQNaN();
        if (!lufs || !std::isfinite(*lufs)) {
            reasons.append(L10n::t(QStringLiteral("Delivery_FailDialogueUnknown")));
        } else if (std::fabs(off) > target.toleranceLu + 1e-9) {
            // The sign of off picks the loud or the quiet message.
            QString text = L10n::t(off > 0 ? QStringLiteral("Delivery_FailDialogueLoud")
                                           : QStringLiteral("Delivery_FailDialogueQuiet"));
            text.replace(QStringLiteral("{lufs}"), figure(*lufs))
                .replace(QStringLiteral("{target}"), shortFigure(aim))
                .replace(QStringLiteral("{tolerance}"), shortFigure(target.toleranceLu));
            reasons.append(text);
        }
        if (target.maxDialogueLra && figures.dialogueLra
            && printed(*figures.dialogueLra) > *target.maxDialogueLra + 1e-9) {
            QString text = L10n::t(QStringLiteral("Delivery_FailDialogueRange"));
            text.replace(QStringLiteral("{lra}"), figure(*figures.dialogueLra))
                .replace(QStringLiteral("{limit}"), shortFigure(*target.maxDialogueLra));
            reasons.append(text);
        }
    } else {
        const double off = printed(figures.integratedLufs) - aim;
        // A non-finite reading fails. Since NaN > 0 is false and -inf minus the aim is -inf, a NaN
        // or silent -inf reading gets the quiet message.
        if (!std::isfinite(figures.integratedLufs) || std::fabs(off) > target.toleranceLu + 1e-9) {
            QString text =
                L10n::t(off > 0 ? QStringLiteral("Delivery_FailLoud") : QStringLiteral("Delivery_FailQuiet"));
            text.replace(QStringLiteral("{lufs}"), figure(figures.integratedLufs))
                .replace(QStringLiteral("{target}"), shortFigure(aim))
                .replace(QStringLiteral("{tolerance}"), figure(target.toleranceLu));
            // For a dialogue-gated target judged on the whole programme, the message adds the
            // speech share against programmeShare, or says that the share is unknown.
            if (target.dialogueGated) {
                QString why = L10n::t(figures.speechShare ? QStringLiteral("Delivery_ProgrammeFallback")
                                                          : QStringLiteral("Delivery_SpeechUnknown"));
                why.replace(QStringLiteral("{share}"),
                            QString::number(100.0 * figures.speechShare.value_or(0.0), 'f', 0) + QStringLiteral(" %"))
                    .replace(QStringLiteral("{limit}"),
                             QString::number(100.0 * target.programmeShare, 'f', 0) + QStringLiteral(" %"));
                text += QStringLiteral(" (") + why + u')';
            }
            reasons.append(text);
        }
    }
    // The true peak must be finite and, after rounding, at most the ceiling. -0.96 prints as -1.0
    // and passes a -1 dBTP ceiling; -0.94 prints as -0.9 and fails.
    if (!std::isfinite(figures.truePeakDbtp) || printed(figures.truePeakDbtp) > target.ceilingDbtp + 1e-9) {
        QString text = L10n::t(QStringLiteral("Delivery_FailPeak"));
        text.replace(QStringLiteral("{peak}"), figure(figures.truePeakDbtp))
            .replace(QStringLiteral("{ceiling}"), figure(target.ceilingDbtp));
        reasons.append(text);
    }
    if (target.maxShortTermLufs) {
        // A target with a short-term limit fails when no short-term figure was measured.
        if (!figures.maxShortTermLufs) {
            reasons.append(L10n::t(QStringLiteral("Delivery_FailShortTermUnknown")));
        } else if (printed(*figures.maxShortTermLufs) > *target.maxShortTermLufs + 1e-9) {
            QString text = L10n::t(QStringLiteral("Delivery_FailShortTerm"));
            text.replace(QStringLiteral("{max}"), figure(*figures.maxShortTermLufs))
                .replace(QStringLiteral("{rule}"), target.shortTermRule)
                .replace(QStringLiteral("{limit}"), shortFigure(*target.maxShortTermLufs));
            reasons.append(text);
        }
    }
    // Passes only when there are no reasons. The reasons are joined with semicolons, and the text
    // is empty on a pass.
    return DeliveryVerdict{reasons.isEmpty(), reasons.join(QStringLiteral("; "))};
}

} // namespace DeliveryTargets

} // namespace Norvane
