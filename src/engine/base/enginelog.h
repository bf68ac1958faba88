// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>

namespace Norvane {

// The engine's log: the command line of every child it runs and the whole
// standard error of one that failed. Debug messages are off unless enabled
// (norvane-cli --verbose, or QT_LOGGING_RULES="norvane.engine.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcEngine)

// A command line as a shell would need it to run the same program with the
// same arguments, for people to read and paste: arguments with characters a
// shell treats specially are single-quoted; bytes that are not UTF-8 show
// as U+FFFD.
QString shellQuoted(const QList<QByteArray> &argv);

} // namespace Norvane
