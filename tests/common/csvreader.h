// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Reads the reports' CSV back the way a strict RFC 4180 reader would.

#include <QList>
#include <QString>
#include <QStringList>

namespace Norvane::Test {

// Records of fields: quoted fields with doubled quotes inside, CRLF after
// every record. *wellFormed, when given, turns false on a bare quote or
// line end inside an unquoted field, or a last record without its CRLF.
// separator: ',' as written; ';' or '\t' reads the file as a spreadsheet
// set to another locale's separator would (a quote opens a quoted part
// only at the start of a cell, anything else is taken as it is).
inline QList<QStringList> parseCsv(const QString &text, bool *wellFormed = nullptr, QChar separator = u',')
{
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false, atFieldStart = true, ok = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && atFieldStart) {
            quoted = true;
            atFieldStart = false;
        } else if (c == separator) {
            record << field;
            field.clear();
            atFieldStart = true;
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            record << field;
            records << record;
            record.clear();
            field.clear();
            atFieldStart = true;
            ++i;
        } else {
            if (c == u'"' || c == u'\n' || c == u'\r')
                ok = false;
            field += c;
            atFieldStart = false;
        }
    }
    if (quoted || !record.isEmpty() || !field.isEmpty())
        ok = false;
    if (wellFormed)
        *wellFormed = ok;
    return records;
}

} // namespace Norvane::Test
