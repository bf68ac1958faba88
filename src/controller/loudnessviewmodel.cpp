#include "loudnessviewmodel.h"

#include "engine/audiofilereader.h"
#include "engine/processservice.h"
#include "engine/runcontrol.h"
#include "exportdirstore.h"
#include "filelistmodel.h"
#include "model/l10n.h"
#include "platform.h"
#include "previewplayer.h"

#include <QSettings>
#include <QThread>
#include <QThreadPool>

namespace Norvane {

namespace {

const QString previewFailurePrefix = QStringLiteral("无法预览音频：");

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
    QUrl url;
    std::optional<qint64> sampleRate;
};

struct Snapshot
{
    JobSettings settings;
    QUrl outputDir;
    std::vector<WorkEntry> work;
};

} // namespace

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

    qint64 batchTotal = 0;
    qint64 batchCompleted = 0;
    std::unique_ptr<PreviewPlayer> player;
    quint64 previewSerial = 0;

    QThreadPool measurePool;
    // Shared by every measurement; cancelled only when the controller goes.
    const std::shared_ptr<RunControl> measureControl = std::make_shared<RunControl>();
    // One thread: two passes never run ffmpeg at the same time, and a pass
    // never waits behind queued measurements.
    QThreadPool batchPool;
    // The run whose steps may still change the run's fields; null when idle
    // or after a stop.
    std::shared_ptr<RunState> activeRun;
    // Id of the newest run; item statuses of older passes are dropped.
    quint64 latestRunId = 0;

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

    void raiseError(const QString &message)
    {
        setErrorMessage(message);
        q->setShowError(true);
    }

    void startMeasurement(const FileItemPtr &item);
    void startPreview();
    void stopPreview();
    void onPreviewError(quint64 serial, const QString &description);

    void startRun();
    void stopRun();
    static void runPass(LoudnessViewModel *q, ProcessService *service, std::shared_ptr<RunState> run,
                        Snapshot snapshot);
    void onFileStarted(const RunState &run, const FileItemPtr &item);
    void onFileFinished(const RunState &run, const FileItemPtr &item, const FileItemStatus &status,
                        const std::optional<LoudnessResult> &loudness);
    void onPassEnded(const RunState &run, const QUrl &lastOutput, const std::vector<FileItemPtr> &items);
};

LoudnessViewModel::LoudnessViewModel(QObject *parent) : LoudnessViewModel(nullptr, nullptr, parent) {}

LoudnessViewModel::LoudnessViewModel(std::shared_ptr<Platform> platform, ProcessService *service, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->platform = platform ? std::move(platform) : Platform::createDefault();
    d->service = service ? service : &ProcessService::shared();
    d->list = new FileListModel(this);
    d->statusText = L10n::t(QStringLiteral("Status_Ready"));
    d->measurePool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    d->batchPool.setMaxThreadCount(1);

    if (const std::optional<QUrl> folder = d->exportDirStore().restore())
        d->setExportDir(*folder);
}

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

QString LoudnessViewModel::exportDirPath() const
{
    return d->exportDir.isLocalFile() ? d->exportDir.toLocalFile() : QString();
}

SceneKind LoudnessViewModel::scene() const { return d->settings.scene; }
void LoudnessViewModel::setScene(SceneKind scene)
{
    d->settings.scene = scene;
    emit sceneChanged();
}
QString LoudnessViewModel::sceneRaw() const { return rawValue(d->settings.scene); }
void LoudnessViewModel::setSceneRaw(const QString &raw)
{
    if (const auto value = fromRawValue<SceneKind>(raw))
        setScene(*value);
}

ExportFormat LoudnessViewModel::exportFormat() const { return d->settings.exportFormat; }
void LoudnessViewModel::setExportFormat(ExportFormat format)
{
    d->settings.exportFormat = format;
    emit exportFormatChanged();
}
QString LoudnessViewModel::exportFormatRaw() const { return rawValue(d->settings.exportFormat); }
void LoudnessViewModel::setExportFormatRaw(const QString &raw)
{
    if (const auto value = fromRawValue<ExportFormat>(raw))
        setExportFormat(*value);
}

bool LoudnessViewModel::classicalAddSpace() const { return d->settings.classicalAddSpace; }
void LoudnessViewModel::setClassicalAddSpace(bool on)
{
    d->settings.classicalAddSpace = on;
    emit classicalAddSpaceChanged();
}

ReverbRoomType LoudnessViewModel::classicalRoomType() const { return d->settings.classicalRoomType; }
void LoudnessViewModel::setClassicalRoomType(ReverbRoomType room)
{
    d->settings.classicalRoomType = room;
    emit classicalRoomTypeChanged();
}
QString LoudnessViewModel::classicalRoomTypeRaw() const { return rawValue(d->settings.classicalRoomType); }
void LoudnessViewModel::setClassicalRoomTypeRaw(const QString &raw)
{
    if (const auto value = fromRawValue<ReverbRoomType>(raw))
        setClassicalRoomType(*value);
}

ReverbAmount LoudnessViewModel::classicalReverbAmount() const { return d->settings.classicalReverbAmount; }
void LoudnessViewModel::setClassicalReverbAmount(ReverbAmount amount)
{
    d->settings.classicalReverbAmount = amount;
    emit classicalReverbAmountChanged();
}
QString LoudnessViewModel::classicalReverbAmountRaw() const { return rawValue(d->settings.classicalReverbAmount); }
void LoudnessViewModel::setClassicalReverbAmountRaw(const QString &raw)
{
    if (const auto value = fromRawValue<ReverbAmount>(raw))
        setClassicalReverbAmount(*value);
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
bool LoudnessViewModel::hasPreviewPlayer() const { return d->player != nullptr; }

// ---- File intake

void LoudnessViewModel::chooseFile()
{
    const QList<QUrl> urls = d->platform->chooseFiles();
    if (!urls.isEmpty())
        addFiles(urls);
}

void LoudnessViewModel::addFiles(const QList<QUrl> &urls)
{
    d->stopPreview();
    for (const QUrl &url : urls) {
        const auto &items = d->list->items();
        const bool listed =
            std::any_of(items.begin(), items.end(), [&url](const FileItemPtr &item) { return item->url() == url; });
        if (listed)
            continue;
        FileItemPtr item = FileItem::create(url, AudioFileReader::basicAnalysis(url));
        d->list->append(item);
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
        const std::optional<double> lufs = service->measureIntegratedLufs(url, RunPriority::utility, control);
        FileItem *target = item.get();
        QMetaObject::invokeMethod(
            target,
            [item = std::move(item), lufs] {
                item->setAnalyzingLufs(false);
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
    if (d->isPreviewing && d->list->count() > 0 && d->list->items().front()->id() == id)
        d->stopPreview();
    d->list->removeById(id);
    if (d->list->count() == 0) {
        d->setProgress(0.0);
        d->setStatusText(L10n::t(QStringLiteral("Status_Ready")));
        d->setLastOutputURL(QUrl());
    }
}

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
    if (list->count() == 0) {
        raiseError(L10n::t(QStringLiteral("Alert_NoFile_Message")));
        return;
    }
    if (exportDir.isEmpty())
        q->chooseExportDir();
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
    for (const FileItemPtr &item : list->items()) {
        item->setStatus(FileItemStatus::pending());
        item->setLoudnessResult(std::nullopt);
    }
    if (batchTotal == 1)
        setStatusText(L10n::t(QStringLiteral("Status_Processing")));
    else
        setStatusText(L10n::tf(QStringLiteral("Status_ProcessingBatch"), {0, batchTotal}));

    Snapshot snapshot{settings, exportDir, {}};
    snapshot.work.reserve(list->items().size());
    for (const FileItemPtr &item : list->items()) {
        const std::optional<MediaAnalysis> analysis = item->analysis();
        snapshot.work.push_back({item, item->url(), analysis ? analysis->sampleRate() : std::nullopt});
    }

    auto run = std::make_shared<RunState>(++latestRunId);
    activeRun = run;
    batchPool.start([q = q, service = service, run, snapshot = std::move(snapshot)]() mutable {
        runPass(q, service, std::move(run), std::move(snapshot));
    });
}

void LoudnessViewModel::Private::runPass(LoudnessViewModel *q, ProcessService *service,
                                         std::shared_ptr<RunState> run, Snapshot snapshot)
{
    // q outlives the pass: its destructor waits for this pool.
    QUrl lastOutput;
    for (const WorkEntry &entry : snapshot.work) {
        if (run->stopped())
            break;
        QMetaObject::invokeMethod(
            q, [q, run, item = entry.item] { q->d->onFileStarted(*run, item); }, Qt::QueuedConnection);

        const Outcome<ProcessedFile> outcome =
            service->process(entry.url, snapshot.settings, entry.sampleRate, snapshot.outputDir, run->control);
        FileItemStatus status = FileItemStatus::pending();
        std::optional<LoudnessResult> loudness;
        if (outcome.ok()) {
            lastOutput = outcome.value().output;
            status = FileItemStatus::done(outcome.value().output);
            loudness = outcome.value().loudness;
        } else {
            status = FileItemStatus::failed(outcome.error().message);
        }
        QMetaObject::invokeMethod(
            q, [q, run, item = entry.item, status, loudness] { q->d->onFileFinished(*run, item, status, loudness); },
            Qt::QueuedConnection);
    }

    std::vector<FileItemPtr> items;
    items.reserve(snapshot.work.size());
    for (const WorkEntry &entry : snapshot.work)
        items.push_back(entry.item);
    snapshot.work.clear();
    QMetaObject::invokeMethod(
        q, [q, run, lastOutput, items = std::move(items)] { q->d->onPassEnded(*run, lastOutput, items); },
        Qt::QueuedConnection);
}

void LoudnessViewModel::Private::onFileStarted(const RunState &run, const FileItemPtr &item)
{
    if (run.id == latestRunId)
        item->setStatus(FileItemStatus::processing());
}

void LoudnessViewModel::Private::onFileFinished(const RunState &run, const FileItemPtr &item,
                                                const FileItemStatus &status,
                                                const std::optional<LoudnessResult> &loudness)
{
    // A stopped run still settles the file it was working on, unless a newer
    // run has already reset the items. The figures come before the status,
    // so a row drawn for "done" already has them.
    if (run.id == latestRunId) {
        item->setLoudnessResult(loudness);
        item->setStatus(status);
    }
    if (run.stopped())
        return;
    ++batchCompleted;
    setProgress(double(batchCompleted) / double(batchTotal) * 100.0);
    if (status.kind() == FileItemStatus::Case::done && batchTotal > 1)
        setStatusText(L10n::tf(QStringLiteral("Status_ProcessingBatch"), {batchCompleted, batchTotal}));
}

void LoudnessViewModel::Private::onPassEnded(const RunState &run, const QUrl &lastOutput,
                                             const std::vector<FileItemPtr> &items)
{
    if (!run.stopped()) {
        activeRun.reset();
        setIsProcessing(false);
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
    emit q->batchPassEnded();
}

void LoudnessViewModel::revealLastOutputInFinder()
{
    if (d->lastOutputURL.isEmpty())
        return;
    d->platform->revealFile(d->lastOutputURL);
}

// ---- Export folder

void LoudnessViewModel::chooseExportDir()
{
    const std::optional<QUrl> folder = d->platform->chooseFolder();
    if (!folder || folder->isEmpty())
        return;
    d->setExportDir(*folder);
    d->exportDirStore().save(*folder);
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
    if (list->count() == 0)
        return;
    stopPreview();
    const QUrl url = list->items().front()->url();
    std::unique_ptr<PreviewPlayer> created = platform->createPreviewPlayer();
    const quint64 serial = ++previewSerial;
    // Queued: an error reported inside play() is handled after the start.
    QObject::connect(
        created.get(), &PreviewPlayer::errorOccurred, q,
        [this, serial](const QString &description) { onPreviewError(serial, description); }, Qt::QueuedConnection);
    QString error;
    if (!created->play(url, &error)) {
        created.reset();
        raiseError(previewFailurePrefix + error);
        setIsPreviewing(false);
        return;
    }
    player = std::move(created);
    setIsPreviewing(true);
}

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
    raiseError(previewFailurePrefix + description);
    stopPreview();
}

} // namespace Norvane
