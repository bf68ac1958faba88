// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cliapp.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>

#include <csignal>

int main(int argc, char *argv[])
{
    Norvane::CliApp::blockStopSignals();
    // A reader that closes our standard output (`| head -1`) stops the batch
    // like a signal, and the report is still written: the write then fails
    // with EPIPE instead of the signal ending the process. Children get
    // every disposition back to the default before they exec.
    std::signal(SIGPIPE, SIG_IGN);
    // The arguments as given: file names need not be UTF-8, and
    // QCoreApplication::arguments() would replace the bytes that are not.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QByteArray(argv[i]));
    QCoreApplication app(argc, argv);
    return Norvane::CliApp::run(arguments);
}
