// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "vocabularyqml.h"

#include "model/options.h"
#include "runsettings.h"

namespace Norvane {

template <typename E> static QVariantList vocabularyItems()
{
    QVariantList items;
    for (E value : allCases<E>())
        items.append(QVariantMap{{QStringLiteral("label"), displayName(value)},
                                 {QStringLiteral("value"), int(value)}});
    return items;
}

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

QVariantList VocabularyQml::speechTargets() const
{
    return targetItems(RunSettings::speechTargets());
}

QVariantList VocabularyQml::customTargets() const
{
    return targetItems(RunSettings::customTargets());
}

QVariantList VocabularyQml::sceneKinds() const
{
    return vocabularyItems<SceneKind>();
}

QVariantList VocabularyQml::exportFormats() const
{
    return vocabularyItems<ExportFormat>();
}

} // namespace Norvane
