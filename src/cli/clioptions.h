#pragma once

#include "model/jobsettings.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace Norvane {

// The command line of norvane-cli, parsed and checked.
struct CliOptions
{
    bool help = false;
    bool version = false;
    bool measure = false;
    bool json = false;
    // Files at once; 0: one per core.
    int jobs = 0;
    bool skipExisting = false;
    QString outDir;
    // The window's defaults until options say otherwise.
    JobSettings settings;
    QStringList files;

    // The options, or no value with the reason in *error (bad use).
    // arguments excludes the program name.
    static std::optional<CliOptions> parse(const QStringList &arguments, QString *error);

    static QString usage();
    // The program's name and version, one line.
    static QString versionText();
};

} // namespace Norvane
