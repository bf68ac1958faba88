/*
 * Controller behind the window: it holds the job settings and observable fields, lists files and
 * measures each one's integrated loudness on a pool sized to the cores, and runs batch passes on a
 * one-thread pool. A start copies settings, folder and files into a Snapshot, then a worker drives
 * a BatchRunner whose listener posts each file's start, progress and finish to the GUI thread,
 * tagged with the pass's RunState. Handlers compare the run's id with latestRunId and read its
 * cancel flag, so a stopped or superseded pass can still settle item rows but leaves the run's
 * progress and status alone. A preview plays the first listed file, and a serial discards errors
 * from players already let go. The destructor cancels and waits for both pools before the members
 * go.
 */
#include "loudnessviewmodel.h"

#include "engine/audiofilereader.h"
#include "engine/batchrunner.h"
#include "engine/processservice.h"
#include "engine/runcontrol.h"
#include "exportdirstore.h"
#include "fileurl.h"
#include "filelistmodel.h"
#include "model/l10n.h"
#include "platform.h"
#include "previewplayer.h"

#include <QSettings>
#include <QThread>
#include <QThreadPool>

#include <utility>
#include <cmath>

namespace Norvane {

namespace {

// True only for a value listed by allCases<E>(); the enum setters use it to drop integers from QML
// that name no enumerator, without emitting.
template <typename E> bool isCase(E value)
{
    return allCases<E>().contains(value);
}

// One started run. A stop cancels its control: the child running then ends,
// a file about to start fails at once, and the pass starts no further file.
struct RunState
{
    // Ids come from ++latestRunId, so the first run gets 1 and each later run a larger id.
    explicit RunState(quint64 id) : id(id) {}
    // Reads the shared control, so the worker's BatchRunner and the GUI-thread handlers see the
    // same flag.
    bool stopped() const { return control->isCancelled(); }

    const quint64 id;
    // Shared because the worker and the queued lambdas keep the RunState alive after activeRun is
    // reset by a stop.
    const std::shared_ptr<RunControl> control = std::make_shared<RunControl>();
};

// One file of a pass, copied on the GUI thread at start: the worker reads url and sampleRate only,
// and item is just carried back to GUI-thread handlers.
struct WorkEntry
{
    FileItemPtr item;
    QUrl url;
    // Taken from the item's analysis when it has one, nullopt otherwise, and handed to BatchRunner
    // as is.
    std::optional<qint64> sampleRate;
};

// Everything a pass needs, copied when it starts, so later edits of settings, folder, job count or
// list do not reach a running pass.
struct Snapshot
{
    JobSettings settings;
    QUrl outputDir;
    // Copied from batchJobs as set by setBatchJobs; 0 is passed through unchanged.
    int jobs = 0;
    std::vector<WorkEntry> work;
};

// Files named on the program's command line, waiting for the controller that
// QML creates with the window (GUI thread only).
QList<QUrl> &startupFiles()
{
    static QList<QUrl> files;
    return files;
}

} // namespace

// All state lives here and is touched on the GUI thread only; workers reach it solely through
// lambdas queued to q.
struct LoudnessViewModel::Private
{
    LoudnessViewModel *q;
    std::shared_ptr<Platform> platform;
    ProcessService *service;
    FileListModel *list;

    QUrl exportDir;
    JobSettings settings;
    bool isProcessing = false;
    double progress = 0.0;
    QString statusText;
    bool showError = false;
    QString errorMessage;
    bool isPreviewing = false;
    QUrl lastOutputURL;

    // Files in the current run, and finishes counted while it was not stopped; both feed the
    // status text.
    qint64 batchTotal = 0;
    qint64 batchCompleted = 0;
    int batchJobs = 0;
    // The run's percent: finished files and the running ones' fractions.
    BatchProgress runProgress;
    // Null whenever no preview plays; stopPreview releases it.
    std::unique_ptr<PreviewPlayer> player;
    // Raised by each startPreview; an error carries the serial of the player that reported it.
    quint64 previewSerial = 0;

    QThreadPool measurePool;
    // Shared by every measurement; cancelled only when the controller goes.
    const std::shared_ptr<RunControl> measureControl = std::make_shared<RunControl>();
    // One thread: two passes never run ffmpeg at the same time (a pass
    // runs its files on a BatchRunner of its own), and a pass never waits
    // behind queued measurements.
    QThreadPool batchPool;
    // The run whose steps may still change the run's fields; null when idle
    // or after a stop.
    std::shared_ptr<RunState> activeRun;
    // Id of the newest run; item statuses of older passes are dropped.
    quint64 latestRunId = 0;

    // A new store per call; the lambda holds its own copy of the platform pointer and opens the
    // settings only when the store asks.
    ExportDirStore exportDirStore() const
    {
        return ExportDirStore([p = platform] { return p->openSettings(); });
    }

    // Setters of the observable fields: each assignment announces.
    void setExportDir(const QUrl &v) { exportDir = v; emit q->exportDirChanged(); }
    void setIsProcessing(bool v) { isProcessing = v; emit q->isProcessingChanged(); }
    void setProgress(double v) { progress = v; emit q->progressChanged(); }
    void setStatusText(const QString &v) { statusText = v; emit q->statusTextChanged(); }
    void setErrorMessage(const QString &v) { errorMessage = v; emit q->errorMessageChanged(); }
    void setIsPreviewing(bool v) { isPreviewing = v; emit q->isPreviewingChanged(); }
    void setLastOutputURL(const QUrl &v) { lastOutputURL = v; emit q->lastOutputURLChanged(); }

    // The message is set before showError, so a handler of showErrorChanged already reads the new
    // text.
    void raiseError(const QString &message)
    {
        setErrorMessage(message);
        q->setShowError(true);
    }

    void startMeasurement(const FileItemPtr &item);
    void chooseExportDir(const QString &title);
    void startPreview();
    void stopPreview();
    void onPreviewError(quint64 serial, const QString &description);

    void startRun();
    void stopRun();
    static void runPass(LoudnessViewModel *q, ProcessService *service, std::shared_ptr<RunState> run,
                        Snapshot snapshot);
    void onFileStarted(const RunState &run, const FileItemPtr &item);
    void onFileProgress(const RunState &run, qsizetype index, const FileItemPtr &item, double fraction);
    void onFileFinished(const RunState &run, qsizetype index, const FileItemPtr &item, const FileItemStatus &status,
                        const std::optional<LoudnessResult> &loudness);
    void showRunProgress();
    void onPassEnded(const RunState &run, const QUrl &lastOutput, const std::vector<FileItemPtr> &items);
};

// Null platform and service: the second constructor falls back to the default platform and the
// shared service.
LoudnessViewModel::LoudnessViewModel(QObject *parent) : LoudnessViewModel(nullptr, nullptr, parent) {}

LoudnessViewModel::LoudnessViewModel(std::shared_ptr<Platform> platform, ProcessService *service, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->platform = platform ? std::move(platform) : Platform::createDefault();
    d->service = service ? service : &ProcessService::shared();
    // Parented to this controller, so QObject deletes it with the controller.
    d->list = new FileListModel(this);
    d->statusText = L10n::t(QStringLiteral("Status_Ready"));
    // std::max keeps at least one thread whatever idealThreadCount reports.
    d->measurePool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    d->batchPool.setMaxThreadCount(1);

    // The saved folder is restored before startup files are added; a missing one leaves exportDir
    // empty.
    if (const std::optional<QUrl> folder = d->exportDirStore().restore())
        d->setExportDir(*folder);
    // std::exchange empties the static list, so only the first controller lists them: given two
    // files, it adds both and the next controller starts empty.
    if (!startupFiles().isEmpty())
        addFiles(std::exchange(startupFiles(), {}));
}

void LoudnessViewModel::setStartupFiles(const QList<QUrl> &urls)
{
    startupFiles() = urls;
}

// Order matters: cancelling the run ends its child, clear() drops tasks not yet started,
// cancelling measureControl ends running measurements, and only then is waiting bounded; the
// player goes last.
LoudnessViewModel::~LoudnessViewModel()
{
    if (d->activeRun)
        d->activeRun->control->cancel();
    d->batchPool.clear();
    d->measurePool.clear();
    d->measureControl->cancel();
    d->batchPool.waitForDone();
    d->measurePool.waitForDone();
    d->player.reset();
}

Platform &LoudnessViewModel::platform() const
{
    return *d->platform;
}

FileListModel *LoudnessViewModel::fileItems() const
{
    return d->list;
}

QUrl LoudnessViewModel::exportDir() const
{
    return d->exportDir;
}

// Empty for a URL that is not a local file, e.g. an http URL.
QString LoudnessViewModel::exportDirPath() const
{
    return d->exportDir.isLocalFile() ? d->exportDir.toLocalFile() : QString();
}

SceneKind LoudnessViewModel::scene() const { return d->settings.scene; }
void LoudnessViewModel::setScene(SceneKind scene)
{
    if (!isCase(scene))
        return;
    d->settings.scene = scene;
    emit sceneChanged();
}

ExportFormat LoudnessViewModel::exportFormat() const { return d->settings.exportFormat; }
void LoudnessViewModel::setExportFormat(ExportFormat format)
{
    if (!isCase(format))
        return;
    d->settings.exportFormat = format;
    emit exportFormatChanged();
}

bool LoudnessViewModel::classicalAddSpace() const { return d->settings.classicalAddSpace; }
void LoudnessViewModel::setClassicalAddSpace(bool on)
{
    // Booleans need no check; the signal fires even when the value is unchanged.
    d->settings.classicalAddSpace = on;
    emit classicalAddSpaceChanged();
}

ReverbRoomType LoudnessViewModel::classicalRoomType() const { return d->settings.classicalRoomType; }
void LoudnessViewModel::setClassicalRoomType(ReverbRoomType room)
{
    if (!isCase(room))
        return;
    d->settings.classicalRoomType = room;
    emit classicalRoomTypeChanged();
}

ReverbAmount LoudnessViewModel::classicalReverbAmount() const { return d->settings.classicalReverbAmount; }
void LoudnessViewModel::setClassicalReverbAmount(ReverbAmount amount)
{
    if (!isCase(amount))
        return;
    d->settings.classicalReverbAmount = amount;
    emit classicalReverbAmountChanged();
}

bool LoudnessViewModel::customCompression() const { return d->settings.custom.enableCompression; }
void LoudnessViewModel::setCustomCompression(bool on)
{
    d->settings.custom.enableCompression = on;
    emit customCompressionChanged();
}

double LoudnessViewModel::customTargetLufs() const { return d->settings.custom.targetLufs; }
void LoudnessViewModel::setCustomTargetLufs(double lufs)
{
    d->settings.custom.targetLufs = lufs;
    emit customTargetLufsChanged();
}

bool LoudnessViewModel::isProcessing() const { return d->isProcessing; }
double LoudnessViewModel::progress() const { return d->progress; }
QString LoudnessViewModel::statusText() const { return d->statusText; }
bool LoudnessViewModel::showError() const { return d->showError; }
void LoudnessViewModel::setShowError(bool show)
{
    d->showError = show;
    emit showErrorChanged();
}
QString LoudnessViewModel::errorMessage() const { return d->errorMessage; }
bool LoudnessViewModel::isPreviewing() const { return d->isPreviewing; }
QUrl LoudnessViewModel::lastOutputURL() const { return d->lastOutputURL; }
const JobSettings &LoudnessViewModel::jobSettings() const { return d->settings; }
qint64 LoudnessViewModel::batchTotal() const { return d->batchTotal; }
qint64 LoudnessViewModel::batchCompleted() const { return d->batchCompleted; }
int LoudnessViewModel::batchJobs() const { return d->batchJobs; }
// Negative counts clamp to 0, e.g. -3 becomes 0; read only by the next startRun, and no signal is
// emitted.
void LoudnessViewModel::setBatchJobs(int jobs) { d->batchJobs = std::max(0, jobs); }
bool LoudnessViewModel::hasPreviewPlayer() const { return d->player != nullptr; }

// ---- File intake

void LoudnessViewModel::chooseFile()
{
    const QList<QUrl> urls = d->platform->chooseFiles();
    // An empty list, as from a cancelled dialog, adds nothing and leaves the status alone.
    if (!urls.isEmpty())
        addFiles(urls);
}

// Any preview stops first; a URL already listed is skipped, also one added earlier in the same
// call, so [a, a] lists a once. The status returns to Ready even when every URL was a duplicate.
void LoudnessViewModel::addFiles(const QList<QUrl> &urls)
{
    d->stopPreview();
    for (const QUrl &url : urls) {
        // Re-read each turn because append grows the list inside this loop.
        const auto &items = d->list->items();
        const bool listed =
            std::any_of(items.begin(), items.end(), [&url](const FileItemPtr &item) { return item->url() == url; });
        if (listed)
            continue;
        // The basic analysis runs here on the GUI thread; only the loudness is measured later on
        // the pool.
        FileItemPtr item = FileItem::create(url, AudioFileReader::basicAnalysis(FileUrl::toPath(url)));
        d->list->append(item);
        // Set before the task is queued; only the task's posted result clears it.
        item->setAnalyzingLufs(true);
        d->startMeasurement(item);
    }
    d->setStatusText(L10n::t(QStringLiteral("Status_Ready")));
}

void LoudnessViewModel::Private::startMeasurement(const FileItemPtr &item)
{
    // The task holds the item, not the controller: its result is applied to
    // the item even after the item has left the list.
    measurePool.start([service = service, control = measureControl, url = item->url(), item]() mutable {
        // Background priority under measureControl, which only the destructor cancels, so removing
        // or clearing items does not stop a measurement.
        const Outcome<std::optional<double>> measured =
            service->measureIntegratedLufs(FileUrl::toPath(url), RunPriority::background, control);
        // No value on any error; the item keeps its analysis without a loudness figure.
        const std::optional<double> lufs = measured ? measured.value() : std::nullopt;
        // ffmpeg ran to its end and gave up on the file; a launch failure, a
        // signal or a cancel says nothing about the file itself.
        const bool unreadable = !measured && measured.error().kind == EngineError::Kind::inputUnreadable;
        // Taken before item is moved into the lambda; queued to target's thread, where the item's
        // setters run.
        FileItem *target = item.get();
        QMetaObject::invokeMethod(
            target,
            [item = std::move(item), lufs, unreadable] {
                if (unreadable)
                    item->setUnreadable(true);
                item->setAnalyzingLufs(false);
                // Applied only when the item still has an analysis; withIntegratedLufs builds the
                // updated analysis from it.
                if (lufs && item->analysis())
                    item->setAnalysis(item->analysis()->withIntegratedLufs(lufs));
            },
            Qt::QueuedConnection);
    });
}

void LoudnessViewModel::removeFile(FileItem *item)
{
    if (!item)
        return;
    const QUuid id = item->id();
    // The preview plays the front item, so only removing that one stops it.
    if (d->isPreviewing && d->list->count() > 0 && d->list->items().front()->id() == id)
        d->stopPreview();
    d->list->removeById(id);
    // Once the list is empty, progress, status and last output return to their start values.
    if (d->list->count() == 0) {
        d->setProgress(0.0);
        d->setStatusText(L10n::t(QStringLiteral("Status_Ready")));
        d->setLastOutputURL(QUrl());
    }
}

// A running pass is not stopped: it keeps its own references to the items in its snapshot and goes
// on.
void LoudnessViewModel::clearAll()
{
    d->stopPreview();
    d->list->clear();
    d->setProgress(0.0);
    d->setStatusText(L10n::t(QStringLiteral("Status_Ready")));
    d->setLastOutputURL(QUrl());
}

// ---- Batch run

void LoudnessViewModel::startOrStop()
{
    if (d->isProcessing)
        d->stopRun();
    else
        d->startRun();
}

// Progress and status reset at once, though the worker may still be ending its files; their posted
// steps then see stopped() and change no run field.
void LoudnessViewModel::Private::stopRun()
{
    // The run's own control rather than cancelCurrent(): it also catches a
    // file whose child has not been launched yet.
    if (activeRun) {
        activeRun->control->cancel();
        activeRun.reset();
    }
    setIsProcessing(false);
    setProgress(0.0);
    setStatusText(L10n::t(QStringLiteral("Status_Cancelled")));
}

void LoudnessViewModel::Private::startRun()
{
    // An empty list raises the alert and starts nothing.
    if (list->count() == 0) {
        raiseError(L10n::t(QStringLiteral("Alert_NoFile_Message")));
        return;
    }
    // The folder dialog opens once; if it is cancelled, exportDir stays empty and the start ends
    // silently.
    if (exportDir.isEmpty())
        chooseExportDir(L10n::t(QStringLiteral("Alert_NoExportDir_Title")));
    if (exportDir.isEmpty())
        return;
    // The folder dialog runs its own event loop; a run may have begun there.
    if (isProcessing)
        return;

    stopPreview();
    setIsProcessing(true);
    setProgress(0.0);
    batchTotal = qint64(list->count());
    batchCompleted = 0;
    runProgress = BatchProgress(batchTotal);
    // Rows are reset before the snapshot, so the pass's first posted step finds them pending and
    // clear.
    for (const FileItemPtr &item : list->items()) {
        item->setStatus(FileItemStatus::pending());
        item->setLoudnessResult(std::nullopt);
        // Only where a former run left some: with a long list, every
        // announcement here delays the run's first file.
        if (item->progress() != 0.0)
            item->setProgress(0.0);
    }
    // One file gets the plain text; more get the batch text with 0 of batchTotal done.
    if (batchTotal == 1)
        setStatusText(L10n::t(QStringLiteral("Status_Processing")));
    else
        setStatusText(L10n::tf(QStringLiteral("Status_ProcessingBatch"), {0, batchTotal}));

    Snapshot snapshot{settings, exportDir, batchJobs, {}};
    snapshot.work.reserve(list->items().size());
    for (const FileItemPtr &item : list->items()) {
        const std::optional<MediaAnalysis> analysis = item->analysis();
        snapshot.work.push_back({item, item->url(), analysis ? analysis->sampleRate() : std::nullopt});
    }

    // Raising latestRunId makes every older pass's handlers leave item rows alone from here on.
    auto run = std::make_shared<RunState>(++latestRunId);
    activeRun = run;
    // A stopped pass still finishing on the one batch thread delays this one until it returns.
    batchPool.start([q = q, service = service, run, snapshot = std::move(snapshot)]() mutable {
        runPass(q, service, std::move(run), std::move(snapshot));
    });
}

// Runs on the batch worker and blocks it for the whole pass; it touches no Private field, only
// posts to q.
void LoudnessViewModel::Private::runPass(LoudnessViewModel *q, ProcessService *service,
                                         std::shared_ptr<RunState> run, Snapshot snapshot)
{
    // q outlives the pass: its destructor waits for this pool. Every step
    // is posted to q's thread, in the order the batch reports it.
    struct Listener : BatchRunner::Listener
    {
        LoudnessViewModel *q;
        std::shared_ptr<RunState> run;
        // Refers to snapshot.work, a parameter of runPass, which outlives every callback
        // BatchRunner::run makes.
        const std::vector<WorkEntry> &work;
        // The output of the last file, in list order, that succeeded: the
        // same for any number of jobs.
        qsizetype lastDone = -1;
        QUrl lastOutput;

        Listener(LoudnessViewModel *q, std::shared_ptr<RunState> run, const std::vector<WorkEntry> &work)
            : q(q), run(std::move(run)), work(work)
        {
        }

        void fileStarted(qsizetype index) override
        {
            QMetaObject::invokeMethod(
                q, [q = q, run = run, item = work[size_t(index)].item] { q->d->onFileStarted(*run, item); },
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
        void fileFinished(qsizetype index, const BatchRunner::Result &result) override
        {
            // Failed unless the runner reports a cancel; replaced below when the file succeeded.
            FileItemStatus status = result.cancelled ? FileItemStatus::stopped(result.message)
                                                     : FileItemStatus::failed(result.message);
            if (result.kind == BatchRunner::Result::Kind::done) {
                status = FileItemStatus::done(FileUrl::fromPath(result.output));
                if (index > lastDone) {
                    lastDone = index;
                    lastOutput = FileUrl::fromPath(result.output);
                }
            }
            QMetaObject::invokeMethod(
                q,
                [q = q, run = run, index, item = work[size_t(index)].item, status, loudness = result.loudness] {
                    q->d->onFileFinished(*run, index, item, status, loudness);
                },
                Qt::QueuedConnection);
        }
    } listener(q, run, snapshot.work);

    std::vector<BatchRunner::File> files;
    files.reserve(snapshot.work.size());
    for (const WorkEntry &entry : snapshot.work)
        files.push_back({FileUrl::toPath(entry.url), entry.sampleRate});
    BatchRunner::Options options;
    options.settings = snapshot.settings;
    options.outputDir = FileUrl::toPath(snapshot.outputDir);
    options.jobs = snapshot.jobs;
    // Returns once every file has ended or the control has stopped the pass.
    BatchRunner(*service).run(files, options, run->control, listener);

    // Item pointers are copied for the final step, which counts their statuses.
    std::vector<FileItemPtr> items;
    items.reserve(snapshot.work.size());
    for (const WorkEntry &entry : snapshot.work)
        items.push_back(entry.item);
    snapshot.work.clear();
    // Posted after every per-file step of this pass, so onPassEnded reads statuses already settled
    // by them.
    QMetaObject::invokeMethod(
        q, [q, run, lastOutput = listener.lastOutput, items = std::move(items)] { q->d->onPassEnded(*run, lastOutput, items); },
        Qt::QueuedConnection);
}

void LoudnessViewModel::Private::onFileStarted(const RunState &run, const FileItemPtr &item)
{
    // A stopped run that is still the newest may still mark a row as processing.
    if (run.id == latestRunId)
        item->setStatus(FileItemStatus::processing());
}

void LoudnessViewModel::Private::onFileProgress(const RunState &run, qsizetype index, const FileItemPtr &item,
                                                double fraction)
{
    // Progress of a stopped or superseded pass is dropped so it cannot move the bar after a stop
    // or a new start.
    if (run.id != latestRunId || run.stopped())
        return;
    item->setProgress(fraction);
    runProgress.setFraction(index, fraction);
    showRunProgress();
}

void LoudnessViewModel::Private::onFileFinished(const RunState &run, qsizetype index, const FileItemPtr &item,
                                                const FileItemStatus &status,
                                                const std::optional<LoudnessResult> &loudness)
{
    // A stopped run still settles the files it was working on, unless a
    // newer run has already reset the items. The figures come before the
    // status, so a row drawn for "done" already has them.
    if (run.id == latestRunId) {
        // Loudness and progress are set before the status, so a row drawn for done already shows
        // its figures.
        item->setLoudnessResult(loudness);
        if (status.kind() == FileItemStatus::Case::done)
            item->setProgress(1.0);
        item->setStatus(status);
    }
    // A stopped run settles rows but no longer counts finishes or moves the run's progress.
    if (run.stopped())
        return;
    ++batchCompleted;
    runProgress.setFinished(index);
    showRunProgress();
}

// Progress and status text while a run goes on; each changes only when its
// value does (the text shows whole percents).
void LoudnessViewModel::Private::showRunProgress()
{
    // E.g. 42.7 percent sets progress to 42.7 and the text shows 42; an unchanged value announces
    // nothing.
    if (runProgress.percent() != progress)
        setProgress(runProgress.percent());
    const qint64 percent = qint64(std::floor(progress));
    const QString text = batchTotal == 1
        ? L10n::tf(QStringLiteral("Status_ProcessingPercent"), {percent})
        : L10n::tf(QStringLiteral("Status_ProcessingBatchPercent"), {batchCompleted, batchTotal, percent});
    if (text != statusText)
        setStatusText(text);
}

void LoudnessViewModel::Private::onPassEnded(const RunState &run, const QUrl &lastOutput,
                                             const std::vector<FileItemPtr> &items)
{
    // A pass not stopped is still the newest: startRun refuses while isProcessing, and only
    // stopRun or this method clears it. A stopped pass only emits the signal, since stopRun
    // already reset the fields.
    if (!run.stopped()) {
        activeRun.reset();
        setIsProcessing(false);
        // Set to 100 whether or not some files failed.
        setProgress(100.0);
        setLastOutputURL(lastOutput);
        qint64 done = 0;
        qint64 failed = 0;
        qint64 belowTarget = 0;
        for (const FileItemPtr &item : items) {
            switch (item->status().kind()) {
            case FileItemStatus::Case::done:
                ++done;
                if (item->belowTarget())
                    ++belowTarget;
                break;
            case FileItemStatus::Case::failed:
                ++failed;
                break;
            case FileItemStatus::Case::pending:
            case FileItemStatus::Case::processing:
                break;
            }
        }
        // For one file an empty lastOutput means it did not succeed, which shows the error text.
        if (batchTotal == 1) {
            if (lastOutput.isEmpty())
                setStatusText(L10n::t(QStringLiteral("Status_Error")));
            else if (belowTarget > 0)
                setStatusText(L10n::t(QStringLiteral("Status_DoneBelowTarget")) + u' ' + lastOutput.fileName());
            else
                setStatusText(L10n::t(QStringLiteral("Status_Done")) + u' ' + lastOutput.fileName());
        } else if (failed == 0 && belowTarget == 0) {
            setStatusText(L10n::tf(QStringLiteral("Status_DoneBatch"), {done}));
        } else if (failed == 0) {
            setStatusText(L10n::tf(QStringLiteral("Status_DoneBatchBelowTarget"), {done, belowTarget}));
        } else if (belowTarget == 0) {
            setStatusText(L10n::tf(QStringLiteral("Status_DoneBatchWithErrors"), {done, failed}));
        } else {
            setStatusText(
                L10n::tf(QStringLiteral("Status_DoneBatchWithErrorsBelowTarget"), {done, failed, belowTarget}));
        }
    }
    // Emitted for every pass, stopped or not, after its last step.
    emit q->batchPassEnded();
}

void LoudnessViewModel::revealLastOutputInFinder()
{
    if (d->lastOutputURL.isEmpty())
        return;
    // Copied so the callback names the file asked for, even if lastOutputURL changes first.
    const QUrl file = d->lastOutputURL;
    // The platform may answer after the controller has gone.
    d->platform->revealFile(file, [self = QPointer<LoudnessViewModel>(this), file] {
        // The QPointer is null once the controller is gone, and the error is then dropped.
        if (self)
            self->d->raiseError(L10n::t(QStringLiteral("Error_Reveal")) + file.toLocalFile());
    });
}

void LoudnessViewModel::openWebPage(const QUrl &url)
{
    // Web pages only: the launcher would start whatever handles another scheme.
    if (url.scheme() != u"https" && url.scheme() != u"http")
        return;
    // A refusal from the platform shows the alert with the URL.
    if (!d->platform->openWebPage(url))
        d->raiseError(L10n::t(QStringLiteral("Error_OpenWebPage")) + url.toString());
}

// ---- Export folder

void LoudnessViewModel::chooseExportDir()
{
    d->chooseExportDir(L10n::t(QStringLiteral("Dialog_ExportFolder_Title")));
}

void LoudnessViewModel::Private::chooseExportDir(const QString &title)
{
    const std::optional<QUrl> folder = platform->chooseFolder(title);
    // Nullopt or an empty URL means no choice: the folder and the store stay unchanged.
    if (!folder || folder->isEmpty())
        return;
    setExportDir(*folder);
    exportDirStore().save(*folder);
}

// ---- Preview

void LoudnessViewModel::togglePreview()
{
    if (d->isPreviewing)
        d->stopPreview();
    else
        d->startPreview();
}

void LoudnessViewModel::Private::startPreview()
{
    // An empty list plays nothing and leaves isPreviewing as it was.
    if (list->count() == 0)
        return;
    // Any earlier player is stopped and released, so at most one is held.
    stopPreview();
    const QUrl url = list->items().front()->url();
    std::unique_ptr<PreviewPlayer> created = platform->createPreviewPlayer();
    const quint64 serial = ++previewSerial;
    // Queued: an error reported inside play() is handled after the start.
    QObject::connect(
        created.get(), &PreviewPlayer::errorOccurred, q,
        [this, serial](const QString &description) { onPreviewError(serial, description); }, Qt::QueuedConnection);
    QString error;
    // On failure the new player is released and the alert shows play()'s text; its queued errors
    // then find no player and are ignored.
    if (!created->play(url, &error)) {
        created.reset();
        raiseError(L10n::t(QStringLiteral("Error_Preview")) + error);
        setIsPreviewing(false);
        return;
    }
    player = std::move(created);
    setIsPreviewing(true);
}

// Announces isPreviewing false even when nothing played.
void LoudnessViewModel::Private::stopPreview()
{
    if (player) {
        player->stop();
        player.reset();
    }
    setIsPreviewing(false);
}

void LoudnessViewModel::Private::onPreviewError(quint64 serial, const QString &description)
{
    // Only the first error of the preview that is still held counts.
    if (serial != previewSerial || !player)
        return;
    raiseError(L10n::t(QStringLiteral("Error_Preview")) + description);
    // The alert is raised before the player is released, and the release makes any further queued
    // error of that player return early.
    stopPreview();
}

} // namespace Norvane
