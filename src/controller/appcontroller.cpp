// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "appcontroller.h"

#include "batch.h"
#include "engine/batch/processservice.h"
#include "exportfolder.h"
#include "fileintake.h"
#include "model/l10n.h"
#include "platform.h"
#include "preview.h"
#include "runsettings.h"

#include <QQmlEngine>
#include <QSettings>

namespace Norvane {

namespace {

// The engine property that carries the provided controller: a per-engine
// slot, so two engines in one process each have their own controller.
constexpr char providedProperty[] = "norvaneAppController";

} // namespace

AppController::AppController(std::shared_ptr<Platform> platform, ProcessService &service, QObject *parent)
    : QObject(parent), m_platform(std::move(platform))
{
    m_files = new FileIntake(m_platform, service, this);
    m_settings = new RunSettings([p = m_platform] { return p->openSettings(); }, this);
    m_exportFolder = new ExportFolder(m_platform, this);
    m_preview = new Preview(m_platform, *m_files, this);
    m_batch = new Batch(m_platform, service, *m_files, *m_settings, *m_exportFolder, this);
    m_details = new LoudnessDetails(*m_settings, this);
    // The details of a file that left the list close.
    connect(m_files, &FileIntake::countChanged, m_details, [this] {
        FileItem *shown = m_details->item();
        if (!shown)
            return;
        for (const FileItemPtr &item : m_files->items()) {
            if (item.get() == shown)
                return;
        }
        m_details->close();
    });
    // A run takes the sound device's files' attention; preview stops.
    connect(m_batch, &Batch::statusChanged, m_preview, [this] {
        if (m_batch->isRunning())
            m_preview->stop();
    });
    const QSize stored = m_platform->openSettings()->value(windowSizeKey()).toSize();
    if (stored.isValid() && stored.width() < 100000 && stored.height() < 100000)
        m_windowSize = stored;
    m_windowMaximized = m_platform->openSettings()->value(windowMaximizedKey(), false).toBool();
    connect(m_preview, &Preview::alert, this, &AppController::raiseAlert);
    connect(m_batch, &Batch::alert, this, &AppController::raiseAlert);
}

AppController::~AppController()
{
    // The batch first: its pass reports into the list's items.
    delete m_batch;
    delete m_details;
    delete m_preview;
    delete m_files;
}

void AppController::provideTo(QQmlEngine &engine)
{
    engine.setProperty(providedProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

AppController *AppController::create(QQmlEngine *qmlEngine, QJSEngine *)
{
    auto *provided = qobject_cast<AppController *>(qmlEngine->property(providedProperty).value<QObject *>());
    if (provided) {
        // Made and deleted by the program, not by the engine.
        QJSEngine::setObjectOwnership(provided, QJSEngine::CppOwnership);
        return provided;
    }
    auto service = std::make_unique<ProcessService>();
    auto *made = new AppController(Platform::withoutDesktop(), *service);
    made->m_ownService = std::move(service);
    return made;
}

void AppController::setAlertVisible(bool visible)
{
    if (visible == m_alertVisible)
        return;
    m_alertVisible = visible;
    emit alertVisibleChanged();
}

void AppController::raiseAlert(const QString &message)
{
    if (message != m_alertMessage) {
        m_alertMessage = message;
        emit alertMessageChanged();
    }
    // Each alert shows, also one equal to the last that is still up.
    if (m_alertVisible)
        emit alertVisibleChanged();
    setAlertVisible(true);
}

void AppController::setWindowSize(QSize size)
{
    if (!size.isValid() || size == m_windowSize)
        return;
    m_windowSize = size;
    m_platform->openSettings()->setValue(windowSizeKey(), size);
    emit windowSizeChanged();
}

void AppController::setWindowMaximized(bool maximized)
{
    if (maximized == m_windowMaximized)
        return;
    m_windowMaximized = maximized;
    m_platform->openSettings()->setValue(windowMaximizedKey(), maximized);
    emit windowMaximizedChanged();
}

QSize AppController::fittedWindowSize(QSize stored, QSize minimum, QSize available)
{
    QSize size = stored.isValid() ? stored.expandedTo(minimum) : minimum;
    if (available.isValid() && !available.isEmpty()) {
        // Room for the title bar and the borders the window manager adds.
        const QSize frame(16, 48);
        size = size.boundedTo(available - frame).expandedTo(minimum);
    }
    return size;
}

void AppController::openWebPage(const QUrl &url)
{
    // Web pages only: the launcher would start whatever handles another scheme.
    if (url.scheme() != u"https" && url.scheme() != u"http")
        return;
    if (!m_platform->openWebPage(url))
        raiseAlert(L10n::t(QStringLiteral("Error_OpenWebPage")) + url.toString());
}

} // namespace Norvane
