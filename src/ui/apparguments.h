// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/localpath.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace Norvane {

// The command line of the window program, after Qt has taken its own options
// (-platform, -style, ...): --help, --version and the files to list at start.
struct AppArguments
{
    bool help = false;
    bool version = false;
    QStringList unknownOptions;
    // As given, byte for byte: a name need not be valid UTF-8.
    QList<QByteArray> files;

    // arguments excludes the program name. "--" ends the options.
    static AppArguments parse(const QList<QByteArray> &arguments);

    static QString usage();
    // The program's name and version, one line.
    static QString versionText();

    // The files that exist (relative paths resolved against currentDir, "."
    // and ".." taken out), in the given order; the others go to *missing.
    QList<FilePath> existingFiles(const QByteArray &currentDir, QList<QByteArray> *missing) const;
};

} // namespace Norvane
