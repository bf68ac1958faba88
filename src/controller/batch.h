// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/localpath.h"
#include "engine/report/reportwriter.h"

#include <QDate>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QThreadPool;

namespace Norvane {

class ExportFolder;
class FileIntake;
class FileItem;
class Platform;
class ProcessService;
class RunSettings;

// One run over the listed files: started and stopped on their own (there is
// no toggle, so a stop that arrives after the run ended starts nothing), its
// progress and status line, and the last file it wrote.
class Batch : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The batch belongs to the application")

    Q_PROPERTY(Norvane::Batch::Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool running READ isRunning NOTIFY statusChanged)
    // False while running and for a moment after a run ended, so that a
    // click meant for Stop that lands just after the end starts nothing.
    Q_PROPERTY(bool startReady READ isStartReady NOTIFY startReadyChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    // The last run wrote a file that showLastOutput() can reveal.
    Q_PROPERTY(bool hasLastOutput READ hasLastOutput NOTIFY lastOutputChanged)
    // The last run ended with at least one file done or failed: its report
    // can be saved.
    Q_PROPERTY(bool hasReport READ hasReport NOTIFY hasReportChanged)
    // The listed files that Start would process: those not done yet
    // (pending, failed or stopped).
    Q_PROPERTY(int remaining READ remaining NOTIFY remainingChanged)
    // Some listed file is done: Process All Again would write new copies.
    Q_PROPERTY(bool anyDone READ anyDone NOTIFY remainingChanged)

public:
    enum class Status { idle, running, finished, stopped };
    Q_ENUM(Status)

    // The parts must outlive the batch.
    Batch(std::shared_ptr<Platform> platform, ProcessService &service, FileIntake &files, RunSettings &settings,
          ExportFolder &exportFolder, QObject *parent = nullptr);
    // Stops the run and waits for its pass.
    ~Batch() override;

    Status status() const { return m_status; }
    bool isRunning() const { return m_status == Status::running; }
    bool isStartReady() const { return !isRunning() && !m_settling.isActive(); }
    double progress() const { return m_progress; }
    QString statusText() const { return m_statusText; }
    FilePath lastOutput() const { return m_lastOutput; }
    bool hasLastOutput() const { return !m_lastOutput.isEmpty(); }

    qint64 total() const { return m_total; }
    qint64 completed() const { return m_completed; }
    // Files a run processes at once, from the next start on; 0 (the
    // default): one per core.
    int jobs() const { return m_jobs; }
    void setJobs(int jobs);
    // The status line's time left: "about 2 min left", or "less than a
    // minute left".
    static QString timeLeftText(double seconds);
    // How long Start stays refused after a run ended.
    void setSettleTime(int milliseconds) { m_settling.setInterval(milliseconds); }

    // The files Start takes: those not done, and those done with other
    // settings than the ones chosen now.
    int remaining() const;
    bool anyDone() const;

    // Starts a run over the listed files not done yet; a file done in an
    // earlier run keeps its output. Refused while a run goes on or
    // settles; asks for an export folder when there is none, and checks it.
    Q_INVOKABLE void start();
    // The same over every listed file, also those done: they are written
    // again as new copies beside the earlier ones.
    Q_INVOKABLE void processAllAgain();
    // Stops the run; nothing when none runs.
    Q_INVOKABLE void stop();
    // Shows the last written file in the file manager.
    Q_INVOKABLE void showLastOutput();

    bool hasReport() const { return m_lastReport.has_value(); }
    // The report of the last run that has results, as its files stood when
    // the run ended.
    std::optional<ReportBatch> lastReport() const { return m_lastReport; }
    // Asks for a file name and writes the last run's HTML report there. An
    // existing name is refused (the alert says so); a failure to write is
    // told in the alert. Returns the path written, empty when none; a
    // written report is announced by reportSaved().
    Q_INVOKABLE QString saveReport();
    // The name the save dialog suggests in folder: norvane-report-DATE.html,
    // or with _2, _3, … the first that names nothing there.
    static QString freeReportName(const FilePath &folder, const QDate &date);
    // Shows the last saved report in the file manager.
    Q_INVOKABLE void showSavedReport();
    QString savedReport() const { return m_savedReport; }

signals:
    void statusChanged();
    void startReadyChanged();
    void progressChanged();
    void statusTextChanged();
    void lastOutputChanged();
    void hasReportChanged();
    void remainingChanged();
    // A report was written to path (shown as people read it).
    void reportSaved(const QString &path);
    void alert(const QString &message);
    // A pass has ended on its worker and its last step reached this thread,
    // also the pass of a run that was stopped.
    void passEnded();

private:
    struct Private;
    void setStatus(Status status);
    bool needsRun(const FileItem &item) const;
    void setProgress(double progress);
    void setStatusText(const QString &text);
    void setLastOutput(const FilePath &path);
    void startWith(bool everyFile);

    std::shared_ptr<Platform> m_platform;
    ProcessService &m_service;
    FileIntake &m_files;
    RunSettings &m_settings;
    ExportFolder &m_exportFolder;
    Status m_status = Status::idle;
    double m_progress = 0.0;
    QString m_statusText;
    FilePath m_lastOutput;
    std::optional<ReportBatch> m_lastReport;
    QString m_savedReport;
    QByteArray m_savedReportPath;
    qint64 m_total = 0;
    qint64 m_completed = 0;
    int m_jobs = 0;
    QTimer m_settling;
    std::unique_ptr<Private> d;
};

} // namespace Norvane
