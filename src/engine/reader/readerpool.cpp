// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "readerpool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace Norvane {

namespace {

const QString programName = QStringLiteral("norvane-reader");

} // namespace

QString ReaderPool::defaultExecutable(const QString &resourceDir)
{
    const QString set = qEnvironmentVariable("NORVANE_READER");
    if (!set.isEmpty())
        return set;
    if (!resourceDir.isEmpty() && QFileInfo::exists(QDir(resourceDir).filePath(programName)))
        return QDir(resourceDir).filePath(programName);
    const QString beside =
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).dir().filePath(programName);
    if (QFileInfo(beside).isExecutable())
        return beside;
    const QString found = QStandardPaths::findExecutable(programName);
    return found.isEmpty() ? programName : found;
}

ReaderPool::ReaderPool(QString executable)
    : m_executable(std::move(executable))
{
}

ReaderPool::~ReaderPool() = default;

Outcome<QList<ReadTrack>> ReaderPool::read(const QByteArray &path, const RunControl *control)
{
    std::unique_ptr<ReaderWorker> worker;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            worker = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    if (!worker)
        worker = std::make_unique<ReaderWorker>(m_executable);
    Outcome<QList<ReadTrack>> result = worker->read(path, control);
    if (worker->isRunning()) {
        const std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(worker));
    }
    return result;
}

void ReaderPool::closeIdle()
{
    std::vector<std::unique_ptr<ReaderWorker>> closing;
    {
        const std::lock_guard lock(m_mutex);
        closing.swap(m_idle);
    }
    // Each worker's destructor ends its input and waits for it.
}

} // namespace Norvane
