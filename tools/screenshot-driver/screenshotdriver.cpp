// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Shows the real window in a given state for scripts/screenshot: the export
// folder chosen, the files given on the command line listed and measured,
// and then, as asked, a finished or a stopped batch, a control with the
// keyboard focus or an open dialog. Dialogs are answered by
// Norvane::Test::TestPlatform. When the state is reached it writes the
// --ready file and keeps the window open until it is killed.
//
//   norvane-screenshot-driver --ready FILE --export DIR [--scene S]
//                             [--run | --stop NAME | --hold NAME] [--focus CONTROL]
//                             [--target NAME] [--open about|alert|preview-alert|details|targets]
//                             [--size WxH] FILE...
//
// --hold NAME starts the batch and shows it running: NAME being processed,
// every other file finished. --stop NAME starts the batch and stops it while the file NAME is being
// processed. --focus gives the keyboard focus to a control of the settings
// column (scenePicker, exportPicker, targetPicker, addSpaceToggle, ...) as
// Tab would. --open preview-alert asks for a preview on a system without
// sound output; --open details shows the details of the first file that has
// them; --open targets opens the list of the selected scene's targets.
// --target chooses the selected scene's delivery target by name. --size
// resizes the window first.

#include "common/testplatform.h"
#include "controller/appcontroller.h"
#include "controller/batch.h"
#include "controller/exportfolder.h"
#include "controller/fileintake.h"
#include "controller/filelistmodel.h"
#include "controller/loudnessdetails.h"
#include "controller/preview.h"
#include "controller/runsettings.h"
#include "engine/batch/processservice.h"
#include "ui/appmain.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>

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
    const QCommandLineOption stopOption(QStringLiteral("stop"),
                                        QStringLiteral("Run the batch and stop it while this file is processed."),
                                        QStringLiteral("name"));
    const QCommandLineOption holdOption(
        QStringLiteral("hold"), QStringLiteral("Run the batch and show it while this file is processed, the others done."),
        QStringLiteral("name"));
    const QCommandLineOption sceneOption(QStringLiteral("scene"), QStringLiteral("Scene to select."),
                                         QStringLiteral("scene"));
    const QCommandLineOption focusOption(QStringLiteral("focus"),
                                         QStringLiteral("Settings control to give the keyboard focus."),
                                         QStringLiteral("control"));
    const QCommandLineOption openOption(QStringLiteral("open"), QStringLiteral("Dialog to open at the end."),
                                        QStringLiteral("about|alert|preview-alert|details|targets"));
    const QCommandLineOption sizeOption(QStringLiteral("size"), QStringLiteral("Window size."), QStringLiteral("WxH"));
    const QCommandLineOption targetOption(QStringLiteral("target"),
                                          QStringLiteral("Delivery target of the selected scene."),
                                          QStringLiteral("name"));
    parser.addOptions({readyOption, exportOption, runOption, stopOption, holdOption, sceneOption, focusOption, openOption,
                       sizeOption, targetOption});
    parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("Files to list."));
    parser.process(app);

    QTemporaryDir settingsDir;
    const QString settings = settingsDir.filePath(QStringLiteral("settings.ini"));
    const QUrl exportDir = QUrl::fromLocalFile(parser.value(exportOption));
    const QString dialog = parser.value(openOption);
    auto platform = std::make_shared<Norvane::Test::TestPlatform>(settings);
    platform->folderToChoose = exportDir;
    if (dialog == u"preview-alert")
        platform->simulateNoSoundOutput();
    ProcessService service;
    AppController controller(platform, service);
    AppController *vm = &controller;

    QQmlApplicationEngine engine;
    prepareEngine(engine);
    controller.provideTo(engine);
    engine.load(QUrl(QStringLiteral("qrc:/Norvane/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    auto *view = window->property("contentView").value<QQuickItem *>();
    if (parser.isSet(sizeOption)) {
        const QStringList parts = parser.value(sizeOption).split(u'x');
        if (parts.size() == 2)
            window->resize(parts.at(0).toInt(), parts.at(1).toInt());
    }

    vm->exportFolder()->choose();
    if (parser.isSet(sceneOption))
        vm->settings()->setScene(fromRawValue<SceneKind>(parser.value(sceneOption)).value_or(SceneKind::speech));
    if (parser.isSet(targetOption)) {
        if (vm->settings()->scene() == SceneKind::speech)
            vm->settings()->setSpeechDelivery(parser.value(targetOption));
        else
            vm->settings()->setCustomDelivery(parser.value(targetOption));
    }
    QList<QUrl> files;
    for (const QString &path : parser.positionalArguments())
        files << QUrl::fromLocalFile(path);
    vm->files()->add(files);

    enum class Step { measure, run, stopping, settle, done };
    const bool run = parser.isSet(runOption) || parser.isSet(stopOption) || parser.isSet(holdOption);
    const QString holdAt = parser.value(holdOption);
    const QString stopAt = holdAt.isEmpty() ? parser.value(stopOption) : holdAt;
    const QString readyFile = parser.value(readyOption);
    const QString focus = parser.value(focusOption);
    Step step = Step::measure;
    QElapsedTimer processing;

    const auto finish = [&app, window, view, vm, readyFile, dialog, focus] {
        if (!focus.isEmpty()) {
            QQuickItem *settingsColumn = view->property("settingsColumn").value<QQuickItem *>();
            if (auto *item = settingsColumn->property(focus.toUtf8().constData()).value<QQuickItem *>())
                item->forceActiveFocus(Qt::TabFocusReason);
        }
        if (dialog == u"about")
            QMetaObject::invokeMethod(window->property("aboutDialog").value<QObject *>(), "open");
        else if (dialog == u"alert")
            vm->batch()->start(); // with an empty list: the alert
        else if (dialog == u"preview-alert")
            vm->preview()->toggle();
        else if (dialog == u"targets") {
            QQuickItem *settingsColumn = view->property("settingsColumn").value<QQuickItem *>();
            const char *picker = vm->settings()->scene() == SceneKind::speech ? "speechTargetPicker" : "targetPicker";
            if (auto *item = settingsColumn->property(picker).value<QQuickItem *>())
                QMetaObject::invokeMethod(item->property("popup").value<QObject *>(), "open");
        } else if (dialog == u"details") {
            // The first file that has details, its row chosen.
            const auto &items = vm->files()->model()->items();
            for (size_t i = 0; i < items.size(); ++i) {
                if (LoudnessDetails::hasDetails(items[i].get())) {
                    vm->files()->setCurrentIndex(int(i));
                    vm->details()->show(items[i].get());
                    break;
                }
            }
        }
        // Let the last change reach the screen before saying so.
        QTimer::singleShot(700, &app, [readyFile] {
            QFile ready(readyFile);
            if (ready.open(QIODevice::WriteOnly))
                ready.write("ready\n");
        });
    };

    auto *poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [&]() {
        const auto &items = vm->files()->model()->items();
        switch (step) {
        case Step::measure:
            for (const FileItemPtr &item : items) {
                if (item->isAnalyzingLufs())
                    return;
            }
            if (!run) {
                step = Step::done;
                break;
            }
            vm->batch()->start();
            step = stopAt.isEmpty() ? Step::settle : Step::run;
            return;
        case Step::run:
            for (const FileItemPtr &item : items) {
                if (item->fileName() == stopAt && item->isProcessing()) {
                    // Stop once its ffmpeg has surely started.
                    if (!processing.isValid())
                        processing.start();
                    const bool othersDone = std::all_of(items.begin(), items.end(), [&](const FileItemPtr &other) {
                        return other.get() == item.get() || (other->outcome() && !other->isProcessing());
                    });
                    if (!holdAt.isEmpty()) {
                        if (othersDone && processing.elapsed() > 1500) {
                            step = Step::done;
                            poll->stop();
                            finish();
                        }
                        return;
                    }
                    if (processing.elapsed() > 500) {
                        vm->batch()->stop();
                        step = Step::stopping;
                    }
                }
            }
            return;
        case Step::stopping:
            // The stopped file settles when the pass has ended.
            for (const FileItemPtr &item : items) {
                if (item->isProcessing())
                    return;
            }
            step = Step::done;
            break;
        case Step::settle:
            if (vm->batch()->isRunning())
                return;
            step = Step::done;
            break;
        case Step::done:
            return;
        }
        poll->stop();
        finish();
    });
    poll->start(100);
    return app.exec();
}
