// Shows the real window in a given state for scripts/screenshot: the export
// folder chosen, the files given on the command line listed and measured,
// and with --run a finished batch. Dialogs are answered by Norvane::Test::TestPlatform.
// When the state is reached it writes the --ready file and keeps the window
// open until it is killed.
//
//   norvane-screenshot-driver --ready FILE --export DIR [--scene S] [--run]
//                             [--open about|alert] FILE...

#include "controller/filelistmodel.h"
#include "controller/loudnessviewmodel.h"
#include "ui/appmain.h"
#include "common/testplatform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(NorvanePlugin)
Q_IMPORT_QML_PLUGIN(Norvane_ControllerPlugin)

using namespace Norvane;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Norvane"));
    prepareWindowEnvironment(app);

    QCommandLineParser parser;
    const QCommandLineOption readyOption(QStringLiteral("ready"), QStringLiteral("File written when ready."),
                                         QStringLiteral("file"));
    const QCommandLineOption exportOption(QStringLiteral("export"), QStringLiteral("Export folder."),
                                          QStringLiteral("dir"));
    const QCommandLineOption runOption(QStringLiteral("run"), QStringLiteral("Run the batch first."));
    const QCommandLineOption sceneOption(QStringLiteral("scene"), QStringLiteral("Scene to select."),
                                         QStringLiteral("scene"));
    const QCommandLineOption openOption(QStringLiteral("open"), QStringLiteral("Dialog to open at the end."),
                                        QStringLiteral("about|alert"));
    parser.addOptions({readyOption, exportOption, runOption, sceneOption, openOption});
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Files to list."));
    parser.process(app);

    QTemporaryDir settingsDir;
    const QString settings = settingsDir.filePath(QStringLiteral("settings.ini"));
    const QUrl exportDir = QUrl::fromLocalFile(parser.value(exportOption));
    Platform::setDefaultFactory([settings, exportDir] {
        auto platform = std::make_shared<Norvane::Test::TestPlatform>();
        platform->setSettingsFile(settings);
        platform->folderToChoose = exportDir;
        return std::shared_ptr<Platform>(platform);
    });

    QQmlApplicationEngine engine;
    prepareEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Norvane/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    auto *view = window->property("contentView").value<QQuickItem *>();
    auto *vm = view->property("vm").value<LoudnessViewModel *>();

    vm->chooseExportDir();
    if (parser.isSet(sceneOption))
        vm->setSceneRaw(parser.value(sceneOption));
    QList<QUrl> files;
    for (const QString &path : parser.positionalArguments())
        files << QUrl::fromLocalFile(path);
    vm->addFiles(files);

    const bool run = parser.isSet(runOption);
    const QString readyFile = parser.value(readyOption);
    const QString dialog = parser.value(openOption);
    bool started = false;
    auto *poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [&app, window, vm, poll, run, readyFile, dialog, started]() mutable {
        for (const FileItemPtr &item : vm->fileItems()->items()) {
            if (item->isAnalyzingLufs())
                return;
        }
        if (run && !started) {
            started = true;
            vm->startOrStop();
            return;
        }
        if (vm->isProcessing())
            return;
        poll->stop();
        if (dialog == u"about")
            QMetaObject::invokeMethod(window->property("aboutDialog").value<QObject *>(), "open");
        else if (dialog == u"alert")
            vm->startOrStop(); // with an empty list: the alert
        // Let the last change reach the screen before saying so.
        QTimer::singleShot(700, &app, [readyFile] {
            QFile ready(readyFile);
            if (ready.open(QIODevice::WriteOnly))
                ready.write("ready\n");
        });
    });
    poll->start(100);
    return app.exec();
}
