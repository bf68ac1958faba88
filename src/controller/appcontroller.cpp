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
    // Each is also a QObject child, for QML; it leaves its parent when its
    // owner here deletes it.
    m_files = std::make_unique<FileIntake>(m_platform, service, this);
    m_settings = std::make_unique<RunSettings>([p = m_platform] { return p->openSettings(); }, this);
    m_exportFolder = std::make_unique<ExportFolder>(m_platform, this);
    m_preview = std::make_unique<Preview>(m_platform, *m_files, this);
    m_details = std::make_unique<LoudnessDetails>(*m_settings, this);
    m_batch = std::make_unique<Batch>(m_platform, service, *m_files, *m_settings, *m_exportFolder, this);
    // The details of a file that left the list close.
    connect(m_files.get(), &FileIntake::countChanged, m_details.get(), [this] {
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
    connect(m_batch.get(), &Batch::statusChanged, m_preview.get(), [this] {
        if (m_batch->isRunning())
            m_preview->stop();
    });
    const QSize stored = m_platform->openSettings()->value(windowSizeKey()).toSize();
    if (stored.isValid() && stored.width() < 100000 && stored.height() < 100000)
        m_windowSize = stored;
    m_windowMaximized = m_platform->openSettings()->value(windowMaximizedKey(), false).toBool();
    connect(m_preview.get(), &Preview::alert, this, &AppController::raiseAlert);
    connect(m_batch.get(), &Batch::alert, this, &AppController::raiseAlert);
}

AppController::~AppController() = default;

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
