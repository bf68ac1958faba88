// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "vocabularyqml.h"

#include "model/options.h"

namespace Norvane {

template <typename E> static QVariantList vocabularyItems()
{
    QVariantList items;
    for (E value : allCases<E>())
        items.append(QVariantMap{{QStringLiteral("label"), displayName(value)},
                                 {QStringLiteral("value"), int(value)}});
    return items;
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
