// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace Norvane {

// Every user-visible text is looked up by key. The tables are compiled into
// the library; the language follows the user's preferred languages, and any
// language without a table (and the C locale) gets English. A key without a
// text is returned unchanged.
namespace L10n {

QString t(const QString &key);

// printf-style formatting of a looked-up text with 64-bit integer arguments.
// Texts are data, so this never trusts them: integer conversions (%d, %i,
// %u, %ld, %lld, %lli, %@, with optional "n$" positions, flags and width)
// consume the arguments in order; a placeholder with no argument left, or of
// any other kind, is shown literally; %% is a percent sign.
QString format(const QString &text, const QList<qint64> &args);
// t(key), then format() with args.
QString tf(const QString &key, const QList<qint64> &args);
// How many arguments a text's placeholders consume (for the table checks).
int placeholderCount(const QString &text);

// The language the tables were chosen for ("en" or "zh_CN").
QString tableLanguage();
// The user's preferred languages, most preferred first (e.g. "zh-CN", "en-US").
QStringList preferredLanguages();

// Re-selects the table for the given preferred languages; tests use it.
void selectLanguage(const QStringList &preferredLanguages);
// Drops every table, so every lookup returns its key (tests use it).
void unloadTables();

} // namespace L10n

} // namespace Norvane
