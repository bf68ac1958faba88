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
};

} // namespace Norvane
