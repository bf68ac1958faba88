// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cliapp.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

int main(int argc, char *argv[])
{
    Norvane::CliApp::blockStopSignals();
    // The arguments as given: file names need not be UTF-8, and
    // QCoreApplication::arguments() would replace the bytes that are not.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    QCoreApplication app(argc, argv);
    return Norvane::CliApp::run(arguments);
}
