// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "enginelog.h"

namespace Norvane {

// QtInfoMsg is the lowest level enabled by default, so info, warning and critical messages show
// without any logging rule.
Q_LOGGING_CATEGORY(lcEngine, "norvane.engine", QtInfoMsg)

namespace {

// True only for a non-empty argument made entirely of ASCII letters, digits and the listed
// punctuation; an empty argument goes on to be quoted, since it would otherwise vanish as a word.
bool plainWord(const QByteArray &argument)
{
    if (argument.isEmpty())
        return false;
    for (const char c : argument) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || QByteArrayView("_-./:=,+@%").contains(c);
        if (!plain)
            return false;
    }
    return true;
}

} // namespace

QString shellQuoted(const QList<QByteArray> &argv)
{
    QStringList words;
    words.reserve(argv.size());
    for (const QByteArray &argument : argv) {
        if (plainWord(argument)) {
            words.append(QString::fromUtf8(argument));
            continue;
        }
        QByteArray quoted = argument;
        // Each embedded quote ends the quoted run, adds an escaped quote and reopens: it's becomes
        // 'it'\''s'.
        quoted.replace('\'', "'\\''");
        words.append(QString::fromUtf8("'" + quoted + "'"));
    }
    return words.join(u' ');
}

} // namespace Norvane
