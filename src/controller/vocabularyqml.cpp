// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "vocabularyqml.h"

#include "model/l10n.h"
#include "model/optiontables.h"
#include "runsettings.h"

namespace Norvane {

// A picker's entries from a table: the name, the description (the text
// under the picker) and the value, in the table's order.
template <typename Row> static QVariantList vocabularyItems(std::span<const Row> rows)
{
    QVariantList items;
    // Each row becomes one entry. The kind is cast to int so QML can compare it with its enum
    // cases, and the description is looked up by its key on every call rather than stored.
    for (const Row &row : rows)
        items.append(QVariantMap{{QStringLiteral("label"), displayName(row.kind)},
                                 {QStringLiteral("description"), L10n::t(QString::fromLatin1(row.descriptionKey))},
                                 {QStringLiteral("value"), int(row.kind)}});
    return items;
}

// Entries for a delivery picker. label is the combined text, title and figure are its parts, and
// value is the delivery name that the settings store.
static QVariantList targetItems(const QList<DeliveryTarget> &targets)
{
    QVariantList items;
    for (const DeliveryTarget &target : targets)
        items.append(QVariantMap{{QStringLiteral("label"), target.label()},
                                 {QStringLiteral("title"), target.displayName()},
                                 {QStringLiteral("figure"), target.loudnessText()},
                                 {QStringLiteral("value"), target.name}});
    return items;
}

// Uses the same list and order that RunSettings::speechTargets returns, so the picker and the
// settings agree on which names exist.
QVariantList VocabularyQml::speechTargets() const
{
    return targetItems(RunSettings::speechTargets());
}

QVariantList VocabularyQml::customTargets() const
{
    return targetItems(RunSettings::customTargets());
}

// Rows of OptionTables::scenes() in that table's order; value is the SceneKind as an int.
QVariantList VocabularyQml::sceneKinds() const
{
    return vocabularyItems(OptionTables::scenes());
}

QVariantList VocabularyQml::exportFormats() const
{
    return vocabularyItems(OptionTables::formats());
}

} // namespace Norvane
