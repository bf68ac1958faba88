// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "l10nqml.h"

namespace Norvane {

QString L10nQml::tf(const QString &key, const QVariantList &args) const
{
    QList<qint64> numbers;
    numbers.reserve(args.size());
    for (const QVariant &arg : args)
        numbers.append(arg.toLongLong());
    return L10n::tf(key, numbers);
}

} // namespace Norvane
