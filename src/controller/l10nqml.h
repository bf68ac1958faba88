// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "model/l10n.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace Norvane {

// L10n for QML: L10n.t("Status_Ready"), L10n.tf("FileSection_Title_Batch", [3]).
class L10nQml : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(L10n)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString t(const QString &key) const { return L10n::t(key); }
    Q_INVOKABLE QString tf(const QString &key, const QVariantList &args) const;
    Q_INVOKABLE QStringList preferredLanguages() const { return L10n::preferredLanguages(); }
};

} // namespace Norvane
