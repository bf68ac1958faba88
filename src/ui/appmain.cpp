// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "appmain.h"

#include "apparguments.h"
#include "controller/appcontroller.h"
#include "controller/fileintake.h"
#include "desktop/desktopplatform.h"
#include "engine/base/localpath.h"
#include "engine/batch/processservice.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTranslator>
#include <QUrl>

#include <cstdio>

namespace Norvane {

void prepareWindowEnvironment(QCoreApplication &app)
{
    QQuickStyle::setStyle(QStringLiteral("Fusion"));
    auto *translator = new QTranslator(&app);
    if (translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void prepareEngine(QQmlEngine &engine)
{
    engine.addImportPath(QStringLiteral("qrc:/"));
}

void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("Norvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(NORVANE_VERSION));
    // Wayland compositors find the launcher entry, and with it the icon, by
    // this name: org.norvane.Norvane.desktop.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.norvane.Norvane"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/org.norvane.Norvane.svg")));
}

int runApplication(int argc, char *argv[])
{
    // --help and --version are answered before QApplication, which needs a
    // display. Qt's own options are still in the list here; they count as
    // unknown only once QApplication has taken them out.
    const auto argumentsOf = [](int count, char **values) {
        QList<QByteArray> list;
        for (int i = 1; i < count; ++i)
            list += QByteArray(values[i]);
        return list;
    };
    const AppArguments early = AppArguments::parse(argumentsOf(argc, argv));
    if (early.help || early.version) {
        std::fputs((early.help ? AppArguments::usage() : AppArguments::versionText()).toLocal8Bit().constData(),
                   stdout);
        return 0;
    }

    QApplication app(argc, argv);
    setApplicationIdentity();
    // Taken from argv, not QCoreApplication::arguments(): file names stay
    // bytes, as they are on disk. QApplication has removed its own options.
    const AppArguments arguments = AppArguments::parse(argumentsOf(argc, argv));
    if (!arguments.unknownOptions.isEmpty()) {
        std::fprintf(stderr, "norvane: unknown option: %s\nTry 'norvane --help' for more information.\n",
                     arguments.unknownOptions.constFirst().toLocal8Bit().constData());
        return 2;
    }
    QList<QByteArray> missing;
    const QList<FilePath> startupFiles = arguments.existingFiles(LocalPath::absolute("."), &missing);
    for (const QByteArray &file : std::as_const(missing))
        std::fprintf(stderr, "norvane: no such file: %s\n", file.constData());
    prepareWindowEnvironment(app);

    ProcessService service;
    AppController controller(std::make_shared<DesktopPlatform>(), service);
    controller.files()->addPaths(startupFiles);

    QQmlApplicationEngine engine;
    prepareEngine(engine);
    controller.provideTo(engine);
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/Norvane/Main.qml")));
    return app.exec();
}

} // namespace Norvane
