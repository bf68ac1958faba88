#pragma once

#include "model/fileitemstatus.h"
#include "model/mediaanalysis.h"

#include <QObject>
#include <QUrl>
#include <QUuid>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace Norvane {

class FileItem;
// Items are shared by the list, its rows and background measurements. The
// last holder may be a worker thread; the deleter then hands the object back
// to its own (GUI) thread, so an item is always torn down there.
using FileItemPtr = std::shared_ptr<FileItem>;

// One entry of the batch list. Its id and url never change; analysis,
// isAnalyzingLufs and status announce every assignment, also of an equal
// value.
class FileItem : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("FileItem objects are made by the controller")

    Q_PROPERTY(QString id READ idString CONSTANT)
    Q_PROPERTY(QUrl url READ url CONSTANT)
    Q_PROPERTY(QString fileName READ fileName CONSTANT)
    // The keyed form of the analysis (only present fields), or undefined.
    Q_PROPERTY(QVariant analysis READ analysisVariant NOTIFY analysisChanged)
    Q_PROPERTY(bool isAnalyzingLufs READ isAnalyzingLufs WRITE setAnalyzingLufs NOTIFY isAnalyzingLufsChanged)
    // "pending", "processing", "done" or "failed".
    Q_PROPERTY(QString status READ statusName NOTIFY statusChanged)
    Q_PROPERTY(QUrl outputUrl READ outputUrl NOTIFY statusChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY statusChanged)
    // A failure caused by stopping the run.
    Q_PROPERTY(bool stopped READ isStopped NOTIFY statusChanged)
    // The intake measurement found that ffmpeg cannot read the file.
    Q_PROPERTY(bool isUnreadable READ isUnreadable WRITE setUnreadable NOTIFY isUnreadableChanged)

public:
    static FileItemPtr create(const QUrl &url, const std::optional<MediaAnalysis> &analysis);
    ~FileItem() override;

    QUuid id() const { return m_id; }
    QString idString() const { return m_id.toString(QUuid::WithoutBraces); }
    QUrl url() const { return m_url; }
    QString fileName() const;

    std::optional<MediaAnalysis> analysis() const { return m_analysis; }
    void setAnalysis(const std::optional<MediaAnalysis> &analysis);
    QVariant analysisVariant() const;

    bool isAnalyzingLufs() const { return m_isAnalyzingLufs; }
    void setAnalyzingLufs(bool analyzing);

    FileItemStatus status() const { return m_status; }
    void setStatus(const FileItemStatus &status);
    QString statusName() const { return m_status.caseName(); }
    QUrl outputUrl() const { return m_status.outputUrl(); }
    QString failureMessage() const { return m_status.message(); }
    bool isStopped() const { return m_status.isStopped(); }

    bool isUnreadable() const { return m_isUnreadable; }
    void setUnreadable(bool unreadable);

signals:
    void analysisChanged();
    void isAnalyzingLufsChanged();
    void statusChanged();
    void isUnreadableChanged();

private:
    FileItem(const QUrl &url, const std::optional<MediaAnalysis> &analysis);

    const QUuid m_id;
    bool m_isAnalyzingLufs = false;
    bool m_isUnreadable = false;
    FileItemStatus m_status = FileItemStatus::pending();
    const QUrl m_url;
    std::optional<MediaAnalysis> m_analysis;
};

} // namespace Norvane
