#include "vocabularyqml.h"

#include "model/options.h"

namespace Norvane {

static QVariantList vocabularyItems(const QStringList &labels, const QStringList &values)
{
    QVariantList items;
    for (qsizetype i = 0; i < labels.size(); ++i)
        items.append(QVariantMap{{QStringLiteral("label"), labels.at(i)}, {QStringLiteral("value"), values.at(i)}});
    return items;
}

QVariantList VocabularyQml::sceneKinds() const
{
    QStringList labels, values;
    for (SceneKind kind : allCases<SceneKind>()) {
        labels.append(displayName(kind));
        values.append(rawValue(kind));
    }
    return vocabularyItems(labels, values);
}

QVariantList VocabularyQml::exportFormats() const
{
    QStringList labels, values;
    for (ExportFormat format : allCases<ExportFormat>()) {
        labels.append(displayName(format));
        values.append(rawValue(format));
    }
    return vocabularyItems(labels, values);
}

} // namespace Norvane
