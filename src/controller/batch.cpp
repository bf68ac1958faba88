// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "batch.h"

#include "fileurl.h"

#include "engine/base/localpath.h"
#include "engine/base/runcontrol.h"
#include "engine/batch/batchrunner.h"
#include "engine/batch/processservice.h"
#include "exportfolder.h"
#include "fileintake.h"
#include "model/l10n.h"
#include "model/options.h"
#include "platform.h"
#include "runestimate.h"
#include "runsettings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QThreadPool>

#include <cmath>

#include <sys/stat.h>

namespace Norvane {

namespace {

// One started run. A stop cancels its control: the child running then ends,
// a file about to start fails at once, and the pass starts no further file.
struct RunState
{
    explicit RunState(quint64 id) : id(id) {}
    bool stopped() const { return control->isCancelled(); }

    const quint64 id;
    const std::shared_ptr<RunControl> control = std::make_shared<RunControl>();
};

struct WorkEntry
{
    FileItemPtr item;
    BatchRunner::File file;
};

struct Snapshot
{
    JobSettings settings;
    bool album = false;
    FilePath outputDir;
    int jobs = 0;
    std::vector<WorkEntry> work;
};

double secondsSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

} // namespace

struct Batch::Private
{
    Batch *q;
    // The run's percent: finished files and the running ones' fractions,
    // and the time left, on the run's own clock.
    RunEstimate runProgress;
    QElapsedTimer clock;
    // Every listed file at the latest start, in list order: its report
    // tells also of files done by earlier runs.
    std::vector<FileItemPtr> listed;
    // One thread: two passes never run ffmpeg at the same time (a pass runs
    // its files on a BatchRunner of its own).
    QThreadPool pool;
    // The run whose steps may still change the run's fields; null when idle
    // or after a stop.
    std::shared_ptr<RunState> activeRun;
    // Id of the newest run; item statuses of older passes are dropped.
    quint64 latestRunId = 0;

    static void runPass(Batch *q, ProcessService *service, std::shared_ptr<RunState> run, Snapshot snapshot);
    void onFileStarted(const RunState &run, qsizetype index, const FileItemPtr &item);
    void onFileProgress(const RunState &run, qsizetype index, const FileItemPtr &item, double fraction);
    void onFileFinished(const RunState &run, qsizetype index, const FileItemPtr &item, const FileOutcome &outcome);
    void showRunProgress();
    void onPassEnded(const RunState &run, const FilePath &lastOutput, const std::vector<FileItemPtr> &items);
    void onAlbumDecided(const RunState &run, const QString &text);
    QString finalText(const FilePath &lastOutput, const std::vector<FileItemPtr> &items, bool album = false) const;
    // The album's figures of the latest run, once decided; empty otherwise.
    QString albumText;
    // The latest run's settings as its report names them.
    JobSettings reportSettings;
    std::optional<ReportBatch> report(const std::vector<FileItemPtr> &items) const;
};

Batch::Batch(std::shared_ptr<Platform> platform, ProcessService &service, FileIntake &files, RunSettings &settings,
             ExportFolder &exportFolder, QObject *parent)
    : QObject(parent),
      m_platform(std::move(platform)),
      m_service(service),
      m_files(files),
      m_settings(settings),
      m_exportFolder(exportFolder),
      m_statusText(L10n::t(QStringLiteral("Status_Ready"))),
      d(std::make_unique<Private>())
{
    d->q = this;
    d->pool.setMaxThreadCount(1);
    m_settling.setSingleShot(true);
    m_settling.setInterval(800);
    connect(&m_settling, &QTimer::timeout, this, &Batch::startReadyChanged);
    connect(&files, &FileIntake::added, this, [this] {
        if (!isRunning())
            setStatusText(L10n::t(QStringLiteral("Status_Ready")));
    });
    connect(&files, &FileIntake::countChanged, this, &Batch::remainingChanged);
    for (auto signal : {&RunSettings::sceneChanged, &RunSettings::exportFormatChanged,
                        &RunSettings::speechEvenOutVoicesChanged, &RunSettings::speechReduceNoiseChanged,
                        &RunSettings::classicalAddSpaceChanged,
                        &RunSettings::classicalRoomTypeChanged, &RunSettings::classicalReverbAmountChanged,
                        &RunSettings::customCompressionChanged, &RunSettings::customTargetLufsChanged,
                        &RunSettings::speechDeliveryChanged, &RunSettings::customDeliveryChanged})
        connect(&settings, signal, this, &Batch::remainingChanged);
    connect(&files, &FileIntake::emptied, this, [this] {
        if (isRunning())
            return;
        setProgress(0.0);
        setStatusText(L10n::t(QStringLiteral("Status_Ready")));
        setLastOutput({});
    });
}

Batch::~Batch()
{
    if (d->activeRun)
        d->activeRun->control->cancel();
    d->pool.clear();
    d->pool.waitForDone();
}

void Batch::setJobs(int jobs)
{
    m_jobs = std::max(0, jobs);
}

void Batch::setStatus(Status status)
{
    if (status == m_status)
        return;
    const bool wasReady = isStartReady();
    m_status = status;
    m_settings.setLocked(isRunning());
    m_exportFolder.setLocked(isRunning());
    m_files.setLocked(isRunning());
    emit statusChanged();
    emit remainingChanged();
    if (wasReady != isStartReady())
        emit startReadyChanged();
}

void Batch::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    m_progress = progress;
    emit progressChanged();
}

void Batch::setStatusText(const QString &text)
{
    if (text == m_statusText)
        return;
    m_statusText = text;
    emit statusTextChanged();
}

void Batch::setLastOutput(const FilePath &path)
{
    if (path == m_lastOutput)
        return;
    m_lastOutput = path;
    emit lastOutputChanged();
}

void Batch::stop()
{
    if (!isRunning())
        return;
    // The run's own control: it also catches a file whose child has not
    // been launched yet.
    if (d->activeRun) {
        d->activeRun->control->cancel();
        d->activeRun.reset();
    }
    setProgress(0.0);
    setStatusText(L10n::t(QStringLiteral("Status_Cancelled")));
    m_settling.start();
    setStatus(Status::stopped);
}

bool Batch::needsRun(const FileItem &item) const
{
    // A file done with other settings than the ones chosen now is to be
    // written again with these.
    return !item.isDone() || item.outcomeSettings() != m_settings.value();
}

int Batch::remaining() const
{
    return int(std::count_if(m_files.items().begin(), m_files.items().end(),
                             [this](const FileItemPtr &item) { return needsRun(*item); }));
}

bool Batch::anyDone() const
{
    return std::any_of(m_files.items().begin(), m_files.items().end(),
                       [](const FileItemPtr &item) { return item->isDone(); });
}

void Batch::start()
{
    startWith(false);
}

void Batch::processAllAgain()
{
    startWith(true);
}

void Batch::startWith(bool everyFile)
{
    if (!isStartReady())
        return;
    if (m_files.count() == 0) {
        emit alert(L10n::t(QStringLiteral("Alert_NoFile_Message")));
        return;
    }
    // Done files are written again only when asked for in so many words.
    if (!everyFile && remaining() == 0)
        return;
    if (m_exportFolder.folder().isEmpty()
        && !m_exportFolder.chooseWithTitle(L10n::t(QStringLiteral("Dialog_ExportFolderForRun_Title"))))
        return;
    // The folder dialog runs its own event loop; a run may have begun there.
    if (!isStartReady())
        return;
    if (const QString problem = m_exportFolder.problem(); !problem.isEmpty()) {
        emit alert(problem);
        return;
    }

    std::vector<FileItemPtr> chosen;
    for (const FileItemPtr &item : m_files.items()) {
        if (everyFile || needsRun(*item))
            chosen.push_back(item);
    }
    d->listed = m_files.items();
    m_total = qint64(chosen.size());
    m_completed = 0;
    d->clock.start();
    d->runProgress = RunEstimate(m_total, 0.0);
    for (const FileItemPtr &item : chosen) {
        item->setPending();
        // Only where a former run left some: with a long list, every
        // announcement here delays the run's first file.
        if (item->progress() != 0.0)
            item->setProgress(0.0);
    }
    Snapshot snapshot{m_settings.value(), m_settings.album(), m_exportFolder.folder(), m_jobs, {}};
    d->albumText.clear();
    d->reportSettings = snapshot.settings;
    snapshot.work.reserve(chosen.size());
    for (const FileItemPtr &item : chosen) {
        const std::optional<MediaAnalysis> analysis = item->analysis();
        // The headers as the intake read them: the runner need not open
        // the file again for its length.
        snapshot.work.push_back({item,
                                 {item->path(), analysis ? analysis->sampleRate() : std::nullopt,
                                  AudioFileReader::Header{analysis, item->headerSeconds()}}});
    }
    setProgress(0.0);
    if (m_total == 1)
        setStatusText(L10n::t(QStringLiteral("Status_Processing")));
    else
        setStatusText(L10n::tf(QStringLiteral("Status_ProcessingBatch"), {0, m_total}));
    setStatus(Status::running);

    auto run = std::make_shared<RunState>(++d->latestRunId);
    d->activeRun = run;
    d->pool.start([q = this, service = &m_service, run, snapshot = std::move(snapshot)]() mutable {
        Private::runPass(q, service, std::move(run), std::move(snapshot));
    });
}

void Batch::Private::runPass(Batch *q, ProcessService *service, std::shared_ptr<RunState> run, Snapshot snapshot)
{
    // q outlives the pass: its destructor waits for this pool. Every step
    // is posted to q's thread, in the order the batch reports it.
    struct Listener : BatchRunner::Listener
    {
        Batch *q;
        std::shared_ptr<RunState> run;
        const std::vector<WorkEntry> &work;
        // The output of the last file, in list order, that succeeded: the
        // same for any number of jobs.
        qsizetype lastDone = -1;
        FilePath lastOutput;

        Listener(Batch *q, std::shared_ptr<RunState> run, const std::vector<WorkEntry> &work)
            : q(q), run(std::move(run)), work(work)
        {
        }

        void lengthsKnown(const std::vector<std::optional<double>> &seconds) override
        {
            QMetaObject::invokeMethod(
                q,
                [q = q, run = run, seconds] {
                    if (run->id == q->d->latestRunId && !run->stopped())
                        q->d->runProgress.setLengths(seconds);
                },
                Qt::QueuedConnection);
        }
        void fileStarted(qsizetype index) override
        {
            QMetaObject::invokeMethod(
                q,
                [q = q, run = run, index, item = work[size_t(index)].item] {
                    q->d->onFileStarted(*run, index, item);
                },
                Qt::QueuedConnection);
        }
        void fileProgress(qsizetype index, double fraction) override
        {
            QMetaObject::invokeMethod(
                q,
                [q = q, run = run, index, item = work[size_t(index)].item, fraction] {
                    q->d->onFileProgress(*run, index, item, fraction);
                },
                Qt::QueuedConnection);
        }
        void fileFinished(qsizetype index, const FileOutcome &result) override
        {
            if (result.status == FileStatus::done) {
                if (index > lastDone) {
                    lastDone = index;
                    lastOutput = result.output;
                }
            }
            QMetaObject::invokeMethod(
                q,
                [q = q, run = run, index, item = work[size_t(index)].item, result] {
                    q->d->onFileFinished(*run, index, item, result);
                },
                Qt::QueuedConnection);
        }
        void albumDecided(const BatchRunner::AlbumDecision &decision) override
        {
            QString text = decision.summary();
            if (const std::optional<QString> why = decision.shortfall(
                    LocalPath::display(work[size_t(decision.peakFile)].file.input.fileName()), targetLufs))
                text += u' ' + *why;
            QMetaObject::invokeMethod(
                q, [q = q, run = run, text] { q->d->onAlbumDecided(*run, text); }, Qt::QueuedConnection);
        }
        double targetLufs = 0.0;
    } listener(q, run, snapshot.work);
    listener.targetLufs = snapshot.settings.targetLufs();

    std::vector<BatchRunner::File> files;
    files.reserve(snapshot.work.size());
    for (const WorkEntry &entry : snapshot.work)
        files.push_back(entry.file);
    BatchRunner::Options options;
    options.settings = snapshot.settings;
    options.outputDir = snapshot.outputDir;
    options.jobs = snapshot.jobs;
    options.album = snapshot.album;
    BatchRunner(*service).run(files, options, run->control, listener);

    std::vector<FileItemPtr> items;
    items.reserve(snapshot.work.size());
    for (const WorkEntry &entry : snapshot.work)
        items.push_back(entry.item);
    snapshot.work.clear();
    QMetaObject::invokeMethod(
        q,
        [q, run, lastOutput = listener.lastOutput, items = std::move(items)] {
            q->d->onPassEnded(*run, lastOutput, items);
        },
        Qt::QueuedConnection);
}

void Batch::Private::onAlbumDecided(const RunState &run, const QString &text)
{
    if (run.id == latestRunId)
        albumText = text;
}

void Batch::Private::onFileStarted(const RunState &run, qsizetype index, const FileItemPtr &item)
{
    if (run.id != latestRunId)
        return;
    item->setProcessing();
    if (!run.stopped())
        runProgress.setStarted(index, secondsSince(clock));
}

void Batch::Private::onFileProgress(const RunState &run, qsizetype index, const FileItemPtr &item, double fraction)
{
    if (run.id != latestRunId || run.stopped())
        return;
    item->setProgress(fraction);
    runProgress.setFraction(index, fraction, secondsSince(clock));
    showRunProgress();
}

void Batch::Private::onFileFinished(const RunState &run, qsizetype index, const FileItemPtr &item,
                                    const FileOutcome &outcome)
{
    // A stopped run still settles the files it was working on, unless a
    // newer run has already reset the items.
    if (run.id == latestRunId) {
        if (outcome.status == FileStatus::done)
            item->setProgress(1.0);
        // The row names the file as the list does.
        FileOutcome held = outcome;
        held.input = item->path();
        item->setOutcome(held, reportSettings);
        emit q->remainingChanged();
    }
    if (run.stopped())
        return;
    ++q->m_completed;
    runProgress.setFinished(index, secondsSince(clock));
    showRunProgress();
}

// "about 2 min left": whole minutes, less than a minute under 45 s.
QString Batch::timeLeftText(double seconds)
{
    if (seconds < 45.0)
        return L10n::t(QStringLiteral("Status_TimeLeft_UnderMinute"));
    return L10n::tf(QStringLiteral("Status_TimeLeft_Minutes"), {qint64(std::max(1.0, std::round(seconds / 60.0)))});
}

// Progress and status text while a run goes on; the text shows whole
// percents.
void Batch::Private::showRunProgress()
{
    q->setProgress(runProgress.percent());
    const qint64 percent = qint64(std::floor(q->m_progress));
    QString text = q->m_total == 1 ? L10n::tf(QStringLiteral("Status_ProcessingPercent"), {percent})
                                   : L10n::tf(QStringLiteral("Status_ProcessingBatchPercent"),
                                              {q->m_completed, q->m_total, percent});
    if (const std::optional<double> left = runProgress.secondsLeft(secondsSince(clock)); left && *left > 0.0)
        text += QStringLiteral(" · ") + timeLeftText(*left);
    q->setStatusText(text);
}

QString Batch::Private::finalText(const FilePath &lastOutput, const std::vector<FileItemPtr> &items, bool album) const
{
    qint64 done = 0;
    qint64 failed = 0;
    qint64 belowTarget = 0;
    for (const FileItemPtr &item : items) {
        if (item->isDone()) {
            ++done;
            if (item->belowTarget() && !album)
                ++belowTarget;
        } else if (item->outcome() && item->outcome()->isFailure()) {
            ++failed;
        }
    }
    if (q->m_total == 1) {
        if (lastOutput.isEmpty())
            return L10n::t(QStringLiteral("Status_Error"));
        if (belowTarget > 0)
            return L10n::t(QStringLiteral("Status_DoneBelowTarget")) + u' ' + LocalPath::display(lastOutput.fileName());
        return L10n::t(QStringLiteral("Status_Done")) + u' ' + LocalPath::display(lastOutput.fileName());
    }
    if (failed == 0 && belowTarget == 0)
        return L10n::tf(QStringLiteral("Status_DoneBatch"), {done});
    if (failed == 0)
        return L10n::tf(QStringLiteral("Status_DoneBatchBelowTarget"), {done, belowTarget});
    if (belowTarget == 0)
        return L10n::tf(QStringLiteral("Status_DoneBatchWithErrors"), {done, failed});
    return L10n::tf(QStringLiteral("Status_DoneBatchWithErrorsBelowTarget"), {done, failed, belowTarget});
}

void Batch::Private::onPassEnded(const RunState &run, const FilePath &lastOutput, const std::vector<FileItemPtr> &items)
{
    // Also after a stop: the files that got through have their figures.
    if (run.id == latestRunId) {
        // The files of this run and those an earlier run had done.
        std::vector<FileItemPtr> reported = listed;
        for (const FileItemPtr &item : items) {
            if (std::find(reported.begin(), reported.end(), item) == reported.end())
                reported.push_back(item);
        }
        std::optional<ReportBatch> made = report(reported);
        if (made || q->m_lastReport) {
            const bool had = q->m_lastReport.has_value();
            q->m_lastReport = std::move(made);
            if (had != q->m_lastReport.has_value())
                emit q->hasReportChanged();
        }
    }
    if (!run.stopped()) {
        activeRun.reset();
        q->setProgress(100.0);
        q->setLastOutput(lastOutput);
        // An album's files are meant to differ from the target: the album's
        // own figures say how it went.
        q->setStatusText(albumText.isEmpty() ? finalText(lastOutput, items)
                                             : finalText(lastOutput, items, true) + QStringLiteral(" · ") + albumText);
        q->m_settling.start();
        q->setStatus(Status::finished);
    }
    emit q->passEnded();
}

void Batch::showLastOutput()
{
    if (m_lastOutput.isEmpty())
        return;
    // The platform may answer after the batch has gone.
    m_platform->revealFile(FileUrl::fromPath(m_lastOutput), [self = QPointer<Batch>(this), shown = m_lastOutput.display()] {
        if (self)
            emit self->alert(L10n::t(QStringLiteral("Error_Reveal")) + shown);
    });
}

// What the report tells of each file of the run, as the CLI's --report does:
// the outcomes the engine gave, a file the run did not reach as not
// started; none when no file was done or failed.
std::optional<ReportBatch> Batch::Private::report(const std::vector<FileItemPtr> &items) const
{
    QList<FileOutcome> outcomes;
    bool anyResult = false;
    outcomes.reserve(qsizetype(items.size()));
    for (const FileItemPtr &item : items) {
        if (const std::optional<FileOutcome> &outcome = item->outcome()) {
            anyResult = anyResult || outcome->status == FileStatus::done || outcome->isFailure();
            outcomes.append(*outcome);
        } else {
            FileOutcome waiting;
            waiting.input = item->path();
            outcomes.append(waiting);
        }
    }
    if (!anyResult)
        return std::nullopt;
    return ReportBatch::of(reportSettings, false, std::move(outcomes));
}

QString Batch::saveReport()
{
    if (!m_lastReport)
        return {};
    const FilePath folder = m_exportFolder.folder().isEmpty() ? FilePath(QFile::encodeName(QDir::homePath()))
                                                              : m_exportFolder.folder();
    const std::optional<QUrl> chosen = m_platform->chooseReportFile(
        L10n::t(QStringLiteral("Dialog_SaveReport_Title")),
        FileUrl::fromPath(folder.child(freeReportName(folder, QDate::currentDate()).toUtf8())));
    // The dialog runs its own event loop; a new run may have begun there.
    if (!chosen || !m_lastReport)
        return {};
    QByteArray path = LocalPath::absolute(FileUrl::toPath(*chosen).bytes());
    if (path.isEmpty())
        return {};
    // A name typed without an extension gets the HTML one, as the dialog's
    // filter suggests; .csv is written as CSV.
    if (!ReportWriter::formatOf(path))
        path += ".html";
    // Any entry under that name, also a dangling link, is left as it is.
    struct stat existing;
    if (::lstat(path.constData(), &existing) == 0) {
        emit alert(L10n::t(QStringLiteral("Report_Error_Exists")) + LocalPath::display(path));
        return {};
    }
    const ReportWriter::Result written = ReportWriter::write(path, *m_lastReport);
    if (!written.written()) {
        emit alert(written.error);
        return {};
    }
    // The name was taken between the check and the write.
    if (written.path != path)
        emit alert(L10n::t(QStringLiteral("Report_SavedAs")) + LocalPath::display(written.path));
    m_savedReportPath = written.path;
    m_savedReport = LocalPath::display(written.path);
    emit reportSaved(m_savedReport);
    return m_savedReport;
}

QString Batch::freeReportName(const FilePath &folder, const QDate &date)
{
    const QString stem = QStringLiteral("norvane-report-") + date.toString(Qt::ISODate);
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? stem + QStringLiteral(".html") : QStringLiteral("%1_%2.html").arg(stem).arg(n);
        // Also a dangling link takes the name.
        struct stat existing;
        if (n >= 10000 || ::lstat(folder.child(name.toUtf8()).constData(), &existing) != 0)
            return name;
    }
}

void Batch::showSavedReport()
{
    if (m_savedReportPath.isEmpty())
        return;
    const QUrl file = FileUrl::fromPath(FilePath(m_savedReportPath));
    m_platform->revealFile(file, [self = QPointer<Batch>(this), shown = m_savedReport] {
        if (self)
            emit self->alert(L10n::t(QStringLiteral("Error_Reveal")) + shown);
    });
}

} // namespace Norvane
