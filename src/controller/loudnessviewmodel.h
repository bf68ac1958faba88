#pragma once

#include "controller/fileitem.h"
#include "model/jobsettings.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace Norvane {

class FileListModel;
class ProcessService;
class Platform; // dialogs, reveal, preview player, export-folder store

// The one state object behind the window. Every observable property
// announces each assignment (also of an equal value). The enumerated settings
// reach QML as the enumerations of Options (Options.SceneKind.speech, ...).
class LoudnessViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(Norvane::FileListModel *fileItems READ fileItems CONSTANT)
    Q_PROPERTY(QUrl exportDir READ exportDir NOTIFY exportDirChanged)
    // Local path of exportDir, percent-decoded; empty when there is none.
    Q_PROPERTY(QString exportDirPath READ exportDirPath NOTIFY exportDirChanged)
    Q_PROPERTY(Norvane::SceneKind scene READ scene WRITE setScene NOTIFY sceneChanged)
    Q_PROPERTY(Norvane::ExportFormat exportFormat READ exportFormat WRITE setExportFormat NOTIFY exportFormatChanged)
    Q_PROPERTY(bool classicalAddSpace READ classicalAddSpace WRITE setClassicalAddSpace NOTIFY classicalAddSpaceChanged)
    Q_PROPERTY(Norvane::ReverbRoomType classicalRoomType READ classicalRoomType WRITE setClassicalRoomType NOTIFY classicalRoomTypeChanged)
    Q_PROPERTY(Norvane::ReverbAmount classicalReverbAmount READ classicalReverbAmount WRITE setClassicalReverbAmount NOTIFY classicalReverbAmountChanged)
    Q_PROPERTY(bool customCompression READ customCompression WRITE setCustomCompression NOTIFY customCompressionChanged)
    Q_PROPERTY(double customTargetLufs READ customTargetLufs WRITE setCustomTargetLufs NOTIFY customTargetLufsChanged)
    Q_PROPERTY(bool isProcessing READ isProcessing NOTIFY isProcessingChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
    Q_PROPERTY(bool showError READ showError WRITE setShowError NOTIFY showErrorChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isPreviewing READ isPreviewing NOTIFY isPreviewingChanged)
    Q_PROPERTY(QUrl lastOutputURL READ lastOutputURL NOTIFY lastOutputURLChanged)

public:
    // QML creates it with the real platform and ProcessService::shared().
    explicit LoudnessViewModel(QObject *parent = nullptr);
    // Tests inject a platform (dialogs, player, store) and a service; a null
    // platform means Platform::createDefault(), a null service the shared one.
    // The service must outlive the controller.
    LoudnessViewModel(std::shared_ptr<Platform> platform, ProcessService *service, QObject *parent = nullptr);
    // Stops the run, drops queued measurements and waits for the workers.
    ~LoudnessViewModel() override;

    // Files to list at start (the program's command line): the next
    // controller created adds them, as if they had been dropped on it, and
    // later ones start empty.
    static void setStartupFiles(const QList<QUrl> &urls);

    Platform &platform() const;

    FileListModel *fileItems() const;
    QUrl exportDir() const;
    QString exportDirPath() const;

    // The setters ignore numbers that name no case (QML can assign any).
    SceneKind scene() const;
    void setScene(SceneKind scene);
    ExportFormat exportFormat() const;
    void setExportFormat(ExportFormat format);
    bool classicalAddSpace() const;
    void setClassicalAddSpace(bool on);
    ReverbRoomType classicalRoomType() const;
    void setClassicalRoomType(ReverbRoomType room);
    ReverbAmount classicalReverbAmount() const;
    void setClassicalReverbAmount(ReverbAmount amount);
    bool customCompression() const;
    void setCustomCompression(bool on);
    double customTargetLufs() const;
    void setCustomTargetLufs(double lufs);

    bool isProcessing() const;
    double progress() const;
    QString statusText() const;
    bool showError() const;
    void setShowError(bool show);
    QString errorMessage() const;
    bool isPreviewing() const;
    QUrl lastOutputURL() const;

    // The settings a run started now would use.
    const JobSettings &jobSettings() const;

    qint64 batchTotal() const;
    qint64 batchCompleted() const;
    // Files a run processes at once, from the next start on; 0 (the
    // default): one per core.
    int batchJobs() const;
    void setBatchJobs(int jobs);
    // Whether a preview player is held (it is released when a preview stops).
    bool hasPreviewPlayer() const;

    Q_INVOKABLE void chooseFile();
    Q_INVOKABLE void addFiles(const QList<QUrl> &urls);
    Q_INVOKABLE void removeFile(Norvane::FileItem *item);
    Q_INVOKABLE void clearAll();
    Q_INVOKABLE void startOrStop();
    Q_INVOKABLE void revealLastOutputInFinder();
    Q_INVOKABLE void chooseExportDir();
    Q_INVOKABLE void togglePreview();
    // Opens an http(s) page in the browser; says so in the alert when it
    // cannot. Other URLs are ignored.
    Q_INVOKABLE void openWebPage(const QUrl &url);

signals:
    void exportDirChanged();
    void sceneChanged();
    void exportFormatChanged();
    void classicalAddSpaceChanged();
    void classicalRoomTypeChanged();
    void classicalReverbAmountChanged();
    void customCompressionChanged();
    void customTargetLufsChanged();
    void isProcessingChanged();
    void progressChanged();
    void statusTextChanged();
    void showErrorChanged();
    void errorMessageChanged();
    void isPreviewingChanged();
    void lastOutputURLChanged();

    // A batch pass has ended on its worker and its last step reached this
    // thread, also the pass of a run that was stopped.
    void batchPassEnded();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace Norvane
