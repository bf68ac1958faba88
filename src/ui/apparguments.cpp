// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "apparguments.h"


#include <sys/stat.h>

namespace Norvane {

namespace {

// The path with "." and ".." components and repeated slashes taken out, as
// QDir::cleanPath does, on bytes.
QByteArray cleanPath(const QByteArray &absolute)
{
    // The parts are kept as a stack: "." and empty parts are skipped, and ".." drops the last kept
    // part, or nothing at the root. "/x/./y//../z" splits into "", "x", ".", "y", "", "..", "z"
    // and keeps "x" and "z".
    QList<QByteArray> kept;
    for (const QByteArray &part : absolute.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    // The leading slash is added here because the empty first part of the split was skipped; when
    // nothing is kept the result is "/".
    return '/' + kept.join('/');
}

} // namespace

AppArguments AppArguments::parse(const QList<QByteArray> &arguments)
{
    AppArguments parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QByteArray &argument = arguments.at(i);
        // The "--" itself is not listed; every argument after it is a file, even one that starts
        // with '-'.
        if (argument == "--") {
            parsed.files += arguments.mid(i + 1);
            break;
        }
        // A lone "-" counts as a file name, not as an option.
        if (!argument.startsWith('-') || argument.size() == 1) {
            parsed.files += argument;
        } else if (argument == "-h" || argument == "--help") {
            parsed.help = true;
        } else if (argument == "-v" || argument == "--version") {
            parsed.version = true;
        } else {
            // Unknown options are only collected; whether they end the program is up to the
            // caller.
            parsed.unknownOptions += QString::fromLocal8Bit(argument);
        }
    }
    return parsed;
}

QString AppArguments::usage()
{
    return QStringLiteral(
        "Usage: norvane [OPTION...] [FILE...]\n"
        "\n"
        "Opens the Norvane window with each FILE in its list, as if the files had been\n"
        "dropped on it.\n"
        "\n"
        "  -h, --help        show this help\n"
        "  -v, --version     show the program's name and version\n"
        "  --                every later argument is a FILE\n"
        "\n"
        "Qt's standard options (-platform NAME, -style NAME, -reverse, ...) are accepted too.\n"
        "For scripted batches without a window, see norvane-cli --help.\n");
}

QString AppArguments::versionText()
{
    return QStringLiteral("norvane " NORVANE_VERSION "\n");
}

QList<FilePath> AppArguments::existingFiles(const QByteArray &currentDir, QList<QByteArray> *missing) const
{
    QList<FilePath> paths;
    for (const QByteArray &file : files) {
        // A relative name is joined to currentDir before cleaning, so "../a" from "/home/u" gives
        // "/home/a"; ".." is taken out by text alone, without following links.
        const QByteArray path = cleanPath(file.startsWith('/') ? file : currentDir + '/' + file);
        struct stat info;
        // Any entry that stat finds counts, directories included; a missing one is reported by its
        // name as given, not by the cleaned path.
        if (::stat(path.constData(), &info) == 0)
            paths += FilePath(path);
        else if (missing)
            *missing += file;
    }
    return paths;
}

} // namespace Norvane
