// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Norvane {

// A loudness someone downstream asks for: the integrated target, the
// true-peak ceiling, how far from the target still counts as on it, and,
// for short-form broadcast, the loudest the short-term loudness may get.
// The scenes' own targets are rows too, so every run has one.
struct DeliveryTarget
{
    // What the command line and the settings call it.
    QString name;
    // The display name's text key.
    QString textKey;
    double targetLufs = -14.0;
    double ceilingDbtp = -1.0;
    double toleranceLu = 0.5;
    // The short-term loudness (3 s window) never above this, LUFS.
    std::optional<double> maxShortTermLufs;
    // The rule's short name in a verdict ("s1").
    QString shortTermRule;
    // A scene's own target: not offered by name as a delivery.
    bool sceneDefault = false;
    // Judged on the loudness of the dialogue alone (the speech the
    // classifier finds), not the whole programme's; the dialogue's
    // loudness range then at most maxDialogueLra, LU.
    bool dialogueGated = false;
    std::optional<double> maxDialogueLra;
    // Where speech is at most this share of the programme (0..1), the
    // programme's own loudness is held to programmeLufs instead.
    double programmeShare = 0.0;
    double programmeLufs = 0.0;

    // Whether a file with this share of speech (0..1; none where it was
    // not told) is judged on its dialogue, and the loudness it is held to.
    bool judgesDialogue(std::optional<double> speechShare) const
    {
        return dialogueGated && speechShare && *speechShare > programmeShare;
    }
    double aimLufs(std::optional<double> speechShare) const
    {
        return dialogueGated && !judgesDialogue(speechShare) ? programmeLufs : targetLufs;
    }

    // The translated display name.
    QString displayName() const;
    // "Apple Podcasts · -16 LUFS".
    QString label() const;
    // "-16 LUFS".
    QString loudnessText() const;

    friend bool operator==(const DeliveryTarget &, const DeliveryTarget &) = default;
};

// Whether a file meets a delivery target, and if not, why, in one line.
struct DeliveryVerdict
{
    bool pass = false;
    QString reason;

    friend bool operator==(const DeliveryVerdict &, const DeliveryVerdict &) = default;
};

// What a file is judged on. The dialogue's figures and the speech share
// (0..1) are there where the speech classifier ran.
struct DeliveryFigures
{
    double integratedLufs = 0.0;
    double truePeakDbtp = 0.0;
    std::optional<double> maxShortTermLufs;
    std::optional<double> dialogueLufs;
    std::optional<double> dialogueLra;
    std::optional<double> speechShare;
};

namespace DeliveryTargets {

// Every row: the scenes' defaults first, then the deliveries.
const QList<DeliveryTarget> &all();
// The rows that can be chosen by name (not the scenes' defaults), in order.
QList<DeliveryTarget> deliveries();
QStringList deliveryNames();
// The row called name, scene defaults included; no value for another name.
std::optional<DeliveryTarget> find(const QString &name);

// A file's figures against the target's rules. maxShortTermLufs: the
// loudest short-term loudness; no value where unknown (the short-term rule
// then fails, as it cannot be shown to hold).
DeliveryVerdict judge(const DeliveryTarget &target, double integratedLufs, double truePeakDbtp,
                      std::optional<double> maxShortTermLufs);
// The same with the dialogue's figures, which a dialogue-gated target is
// judged on: its loudness within the tolerance of the target and its range
// at most the limit; where speech is too small a share of the programme,
// the programme's loudness against programmeLufs instead (the reason then
// says so).
DeliveryVerdict judge(const DeliveryTarget &target, const DeliveryFigures &figures);

} // namespace DeliveryTargets

} // namespace Norvane
