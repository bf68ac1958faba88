// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "apparguments.h"

#include <QDir>
#include <QFileInfo>

namespace Norvane {

AppArguments AppArguments::parse(const QStringList &arguments)
{
    AppArguments parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--") {
            parsed.files += arguments.mid(i + 1);
            break;
        }
        if (!argument.startsWith(u'-') || argument.size() == 1) {
            parsed.files += argument;
        } else if (argument == u"-h" || argument == u"--help") {
            parsed.help = true;
        } else if (argument == u"-v" || argument == u"--version") {
            parsed.version = true;
        } else {
            parsed.unknownOptions += argument;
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

QList<QUrl> AppArguments::existingFileUrls(const QString &currentDir, QStringList *missing) const
{
    QList<QUrl> urls;
    const QDir base(currentDir);
    for (const QString &file : files) {
        const QFileInfo info(base, file);
        if (info.exists())
            urls += QUrl::fromLocalFile(QDir::cleanPath(info.absoluteFilePath()));
        else if (missing)
            *missing += file;
    }
    return urls;
}

} // namespace Norvane
