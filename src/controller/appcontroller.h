// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "controller/batch.h"
#include "controller/exportfolder.h"
#include "controller/fileintake.h"
#include "controller/loudnessdetails.h"
#include "controller/preview.h"
#include "controller/runsettings.h"

#include <QObject>
#include <QSize>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QJSEngine;
class QQmlEngine;

namespace Norvane {

class Platform;
class ProcessService;

// The application's state behind the window, made by the program (or a
// test) with the platform and the engine service it is to use, and handed to
// QML as the singleton AppController. Its parts are fixed for its life; their alerts
// end up in the one alert the window shows.
class AppController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(Norvane::FileIntake *files READ files CONSTANT)
    Q_PROPERTY(Norvane::RunSettings *settings READ settings CONSTANT)
    Q_PROPERTY(Norvane::Batch *batch READ batch CONSTANT)
    Q_PROPERTY(Norvane::ExportFolder *exportFolder READ exportFolder CONSTANT)
    Q_PROPERTY(Norvane::Preview *preview READ preview CONSTANT)
    Q_PROPERTY(Norvane::LoudnessDetails *details READ details CONSTANT)
    Q_PROPERTY(bool alertVisible READ isAlertVisible WRITE setAlertVisible NOTIFY alertVisibleChanged)
    Q_PROPERTY(QString alertMessage READ alertMessage NOTIFY alertMessageChanged)
    // The window's size when it was last closed; empty before that. Stored
    // at once.
    // In Qt's device-independent pixels, so a scale factor changes nothing.
    Q_PROPERTY(QSize windowSize READ windowSize WRITE setWindowSize NOTIFY windowSizeChanged)
    // The window was maximised when it was last closed. Stored at once.
    Q_PROPERTY(bool windowMaximized READ isWindowMaximized WRITE setWindowMaximized NOTIFY windowMaximizedChanged)

public:
    // The service must outlive the controller.
    AppController(std::shared_ptr<Platform> platform, ProcessService &service, QObject *parent = nullptr);
    // Stops the run and the preview and waits for the workers.
    ~AppController() override;

    // Makes this the engine's AppController singleton. Call before loading QML.
    void provideTo(QQmlEngine &engine);
    // The engine's singleton: the one provided to it, or, where the program
    // provided none (QML tests), one made for the engine with a platform
    // that has no desktop.
    static AppController *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    Platform &platform() const { return *m_platform; }
    FileIntake *files() const { return m_files.get(); }
    RunSettings *settings() const { return m_settings.get(); }
    Batch *batch() const { return m_batch.get(); }
    ExportFolder *exportFolder() const { return m_exportFolder.get(); }
    Preview *preview() const { return m_preview.get(); }
    LoudnessDetails *details() const { return m_details.get(); }

    bool isAlertVisible() const { return m_alertVisible; }
    void setAlertVisible(bool visible);
    QString alertMessage() const { return m_alertMessage; }
    // Shows the alert with the message.
    void raiseAlert(const QString &message);

    QSize windowSize() const { return m_windowSize; }
    void setWindowSize(QSize size);
    static QString windowSizeKey() { return QStringLiteral("Norvane_WindowSize"); }
    bool isWindowMaximized() const { return m_windowMaximized; }
    void setWindowMaximized(bool maximized);
    static QString windowMaximizedKey() { return QStringLiteral("Norvane_WindowMaximized"); }
    // The size the window opens with: the remembered one (or the minimum
    // when none), at least the minimum, and, where the minimum leaves room,
    // no larger than the screen's available area less the window frame.
    static QSize fittedWindowSize(QSize stored, QSize minimum, QSize available);
    Q_INVOKABLE QSize startWindowSize(QSize minimum, QSize available) const
    {
        return fittedWindowSize(m_windowSize, minimum, available);
    }

    // Opens an http(s) page in the browser; says so in the alert when it
    // cannot. Other URLs are ignored.
    Q_INVOKABLE void openWebPage(const QUrl &url);

signals:
    void alertVisibleChanged();
    void alertMessageChanged();
    void windowSizeChanged();
    void windowMaximizedChanged();

private:
    std::shared_ptr<Platform> m_platform;
    std::unique_ptr<ProcessService> m_ownService;
    // The parts, in the order they are made; they go in the reverse order,
    // the batch first (its pass reports into the list's items), the list
    // last.
    std::unique_ptr<FileIntake> m_files;
    std::unique_ptr<RunSettings> m_settings;
    std::unique_ptr<ExportFolder> m_exportFolder;
    std::unique_ptr<Preview> m_preview;
    std::unique_ptr<LoudnessDetails> m_details;
    std::unique_ptr<Batch> m_batch;
    bool m_alertVisible = false;
    QString m_alertMessage;
    QSize m_windowSize;
    bool m_windowMaximized = false;
};

} // namespace Norvane
