// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/fileoutcome.h"
#include "engine/base/localpath.h"
#include "engine/base/loudnessresult.h"
#include "engine/ffmpeg/audiofilereader.h"
#include "model/jobsettings.h"
#include "model/mediaanalysis.h"

#include <QObject>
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

// One entry of the batch list. Its id and path never change; analysis,
// isAnalyzingLufs, status and progress announce every assignment, also of an
// equal value. Where it stands in a run is one of three: waiting (listed,
// or queued), being processed, or finished with the engine's own outcome,
// which the window shows and its report is made of.
class FileItem : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("FileItem objects are made by the controller")

    Q_PROPERTY(QString id READ idString CONSTANT)
    Q_PROPERTY(QString fileName READ fileName CONSTANT)
    // The keyed form of the analysis (only present fields), or undefined.
    Q_PROPERTY(QVariant analysis READ analysisVariant NOTIFY analysisChanged)
    Q_PROPERTY(bool isAnalyzingLufs READ isAnalyzingLufs WRITE setAnalyzingLufs NOTIFY isAnalyzingLufsChanged)
    // One word: "pending" or "processing", or the outcome's word ("done",
    // "failed", "stopped", "skipped", "notStarted"), the one the reports use.
    Q_PROPERTY(QString status READ statusName NOTIFY statusChanged)
    // The status as people read it, from the same table as the reports'.
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY statusChanged)
    // The written file's name as people read it (bytes that are not UTF-8
    // shown as U+FFFD); empty until the file is done.
    Q_PROPERTY(QString outputName READ outputName NOTIFY statusChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY statusChanged)
    // What the last export of this file reached, measured on the written
    // file, and what its input measured through the scene's filters: the
    // figure table's numbers by key (outputLufs, inputTruePeak, …), those
    // known; empty until a run has exported it, and again when a run
    // restarts.
    Q_PROPERTY(QVariantMap figures READ figures NOTIFY loudnessResultChanged)
    // The run's true-peak ceiling, dBTP; undefined until then.
    Q_PROPERTY(QVariant ceilingDbtp READ ceilingDbtp NOTIFY loudnessResultChanged)
    // Where the run had a named delivery target: "Apple Podcasts · -16 LUFS",
    // and whether the written file meets its rules (undefined without a
    // verdict), with the reason when not. Empty for a scene's own target.
    Q_PROPERTY(QString deliveryLabel READ deliveryLabel NOTIFY loudnessResultChanged)
    Q_PROPERTY(QVariant deliveryPass READ deliveryPass NOTIFY loudnessResultChanged)
    Q_PROPERTY(QString deliveryReason READ deliveryReason NOTIFY loudnessResultChanged)
    // More than the warning margin under the target.
    Q_PROPERTY(bool belowTarget READ belowTarget NOTIFY loudnessResultChanged)
    // The input held NaN or infinite samples, written as silence.
    Q_PROPERTY(bool nonFiniteSilenced READ nonFiniteSilenced NOTIFY loudnessResultChanged)
    // How far the item's processing in the current run is, 0 to 1.
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    // The intake measurement found that ffmpeg cannot read the file.
    Q_PROPERTY(bool isUnreadable READ isUnreadable WRITE setUnreadable NOTIFY isUnreadableChanged)
    // Unreadable because it holds no audio track (a silent video): the
    // reason the row gives.
    Q_PROPERTY(bool hasNoAudio READ hasNoAudio NOTIFY isUnreadableChanged)
    // The intake heard nothing over the absolute gate (-70 LUFS): there is
    // nothing to normalise.
    Q_PROPERTY(bool isSilent READ isSilent NOTIFY analysisChanged)

public:
    // header: the file's headers as the intake read them (the analysis
    // starts from them; the batch orders files by their length).
    static FileItemPtr create(const FilePath &path, const AudioFileReader::Header &header);
    ~FileItem() override;

    QUuid id() const { return m_id; }
    QString idString() const { return m_id.toString(QUuid::WithoutBraces); }
    const FilePath &path() const { return m_path; }
    QString fileName() const;
    // The audio's length as the headers state it; none when they do not.
    std::optional<double> headerSeconds() const { return m_headerSeconds; }

    std::optional<MediaAnalysis> analysis() const { return m_analysis; }
    void setAnalysis(const std::optional<MediaAnalysis> &analysis);
    QVariant analysisVariant() const;

    bool isAnalyzingLufs() const { return m_isAnalyzingLufs; }
    void setAnalyzingLufs(bool analyzing);

    // Waiting again: a run takes it (its outcome and figures forgotten).
    void setPending();
    void setProcessing();
    // Finished, by a run with these settings: the outcome's figures come
    // before its status, so that a row drawn for "done" already has them.
    void setOutcome(const FileOutcome &outcome, const JobSettings &settings = {});
    // The settings of the run that gave the outcome.
    const JobSettings &outcomeSettings() const { return m_outcomeSettings; }
    bool isProcessing() const { return m_processing; }
    // The outcome of the run that last finished it; none while it waits or
    // is processed.
    const std::optional<FileOutcome> &outcome() const { return m_outcome; }
    bool isDone() const { return m_outcome && m_outcome->status == FileStatus::done; }
    QString statusName() const;
    QString statusLabel() const;
    FilePath outputPath() const { return isDone() ? m_outcome->output : FilePath(); }
    QString outputName() const;
    // Why a run did not write it (failed, stopped, skipped); empty otherwise.
    QString failureMessage() const;
    // ffmpeg's log of the failed run; empty when none ran or it said nothing.
    QString failureLog() const;

    bool isUnreadable() const { return m_isUnreadable; }
    void setUnreadable(bool unreadable);
    bool hasNoAudio() const { return m_hasNoAudio; }
    // Marks it unreadable for that reason.
    void setNoAudio();

    std::optional<LoudnessResult> loudnessResult() const { return m_loudnessResult; }
    void setLoudnessResult(const std::optional<LoudnessResult> &result);
    // Short-term loudness of the input as the intake measured it; empty
    // until then. A processed file's own curves are in loudnessResult().
    LoudnessCurve intakeCurve() const { return m_intakeCurve; }
    void setIntakeCurve(const LoudnessCurve &curve) { m_intakeCurve = curve; }
    // The loudness range the intake measured, LU; none until then.
    std::optional<double> intakeLra() const { return m_intakeLra; }
    void setIntakeLra(std::optional<double> lra) { m_intakeLra = lra; }
    bool isSilent() const;
    // A figure of the last export; undefined where unknown.
    QVariant figure(FigureId id) const;
    QVariantMap figures() const;
    QVariant ceilingDbtp() const;
    // The named delivery target of the last export; none for a scene's own.
    std::optional<DeliveryTarget> delivery() const;
    QString deliveryLabel() const;
    QVariant deliveryPass() const;
    QString deliveryReason() const;
    bool belowTarget() const { return m_loudnessResult && m_loudnessResult->belowTarget(); }
    bool nonFiniteSilenced() const { return m_loudnessResult && m_loudnessResult->nonFiniteSamples > 0; }
    double progress() const { return m_progress; }
    void setProgress(double progress);

signals:
    void analysisChanged();
    void isAnalyzingLufsChanged();
    void statusChanged();
    void loudnessResultChanged();
    void progressChanged();
    void isUnreadableChanged();

private:
    FileItem(const FilePath &path, const AudioFileReader::Header &header);

    const QUuid m_id;
    bool m_isAnalyzingLufs = false;
    bool m_isUnreadable = false;
    bool m_hasNoAudio = false;
    bool m_processing = false;
    std::optional<FileOutcome> m_outcome;
    JobSettings m_outcomeSettings;
    const FilePath m_path;
    const std::optional<double> m_headerSeconds;
    std::optional<MediaAnalysis> m_analysis;
    std::optional<LoudnessResult> m_loudnessResult;
    // Its figures, as the figure table reads them from the result.
    FileOutcome m_figures;
    LoudnessCurve m_intakeCurve;
    std::optional<double> m_intakeLra;
    double m_progress = 0.0;
};

} // namespace Norvane
