// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace Norvane {

// The option vocabularies for QML: lists of {label, value} in declaration
// order, value being the case as QML sees it (Options.SceneKind.speech, ...).
class VocabularyQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Vocabulary)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QVariantList sceneKinds() const;
    Q_INVOKABLE QVariantList exportFormats() const;
    // The targets a scene offers: {label, title, figure, value}, value the
    // delivery's name (empty for the scene's own target), label
    // "Apple Podcasts · -16 LUFS" made of title and figure.
    Q_INVOKABLE QVariantList speechTargets() const;
    Q_INVOKABLE QVariantList customTargets() const;
};

} // namespace Norvane
