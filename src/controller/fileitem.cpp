// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileitem.h"

#include "model/l10n.h"

#include <QThread>

namespace Norvane {

FileItemPtr FileItem::create(const FilePath &path, const AudioFileReader::Header &header)
{
    // The last release can come from a pool thread, the measurement task, and a QObject must not
    // be deleted there. deleteLater needs the item's thread to run an event loop.
    return FileItemPtr(new FileItem(path, header), [](FileItem *item) {
        // Torn down at once on its own thread, else queued to it.
        if (QThread::currentThread() == item->thread())
            delete item;
        else
            item->deleteLater();
    });
}

// A fresh random id per item, so two items made for the same path still differ by id.
FileItem::FileItem(const FilePath &path, const AudioFileReader::Header &header)
    : m_id(QUuid::createUuid()), m_path(path), m_headerSeconds(header.seconds), m_analysis(header.analysis)
{
}

FileItem::~FileItem() = default;

QString FileItem::fileName() const
{
    return LocalPath::display(m_path.fileName());
}

QString FileItem::outputName() const
{
    const FilePath output = outputPath();
    return output.isEmpty() ? QString() : LocalPath::display(output.fileName());
}

QString FileItem::statusName() const
{
    // Processing wins over any outcome. setProcessing() also drops the outcome.
    if (m_processing)
        return QStringLiteral("processing");
    return m_outcome ? statusWord(m_outcome->status) : QStringLiteral("pending");
}

QString FileItem::statusLabel() const
{
    if (m_processing)
        return L10n::t(QStringLiteral("Row_Status_Processing"));
    return m_outcome ? statusText(m_outcome->status) : L10n::t(QStringLiteral("Row_Status_Pending"));
}

QString FileItem::failureMessage() const
{
    // A done outcome has no failure message; every other status gives the outcome's own message.
    return m_outcome && m_outcome->status != FileStatus::done ? m_outcome->message() : QString();
}

QString FileItem::failureLog() const
{
    return m_outcome && m_outcome->error ? m_outcome->error->log : QString();
}

void FileItem::setAnalysis(const std::optional<MediaAnalysis> &analysis)
{
    m_analysis = analysis;
    emit analysisChanged();
}

bool FileItem::isSilent() const
{
    // ebur128 reports -70 LUFS (or -inf) when every block is under the gate.
    constexpr double absoluteGate = LoudnessGoals::absoluteGateLufs;
    const std::optional<double> lufs = m_analysis ? m_analysis->integratedLufs() : std::nullopt;
    // NaN and -inf also count as silent, because !(x > gate + 0.05) holds for them. With a gate of
    // -70, -69.96 is silent and -69.9 is not.
    return lufs && !(*lufs > absoluteGate + 0.05);
}

QVariant FileItem::analysisVariant() const
{
    return m_analysis ? QVariant(m_analysis->toVariantMap()) : QVariant();
}

void FileItem::setAnalyzingLufs(bool analyzing)
{
    m_isAnalyzingLufs = analyzing;
    emit isAnalyzingLufsChanged();
}

void FileItem::setNoAudio()
{
    // The flag is set before setUnreadable emits, so listeners of isUnreadableChanged see both
    // values.
    m_hasNoAudio = true;
    setUnreadable(true);
}

void FileItem::setUnreadable(bool unreadable)
{
    m_isUnreadable = unreadable;
    emit isUnreadableChanged();
}

void FileItem::setPending()
{
    m_processing = false;
    m_outcome.reset();
    // This clears the figures and emits loudnessResultChanged before statusChanged.
    setLoudnessResult(std::nullopt);
    emit statusChanged();
}

void FileItem::setProcessing()
{
    m_processing = true;
    // The loudness result and figures of an earlier export are kept while processing, until
    // setPending or setOutcome replaces them.
    m_outcome.reset();
    emit statusChanged();
}

void FileItem::setOutcome(const FileOutcome &outcome, const JobSettings &settings)
{
    setLoudnessResult(outcome.loudness);
    m_processing = false;
    m_outcome = outcome;
    m_outcomeSettings = settings;
    emit statusChanged();
}

void FileItem::setLoudnessResult(const std::optional<LoudnessResult> &result)
{
    m_loudnessResult = result;
    // Rebuilt from an empty outcome, so figures of an earlier result never mix with the new one.
    // With no result, the figures stay empty.
    m_figures = FileOutcome();
    if (result)
        m_figures.setLoudness(*result);
    emit loudnessResultChanged();
}

QVariant FileItem::figure(FigureId id) const
{
    const std::optional<double> value = m_figures.value(id);
    return value ? QVariant(*value) : QVariant();
}

QVariantMap FileItem::figures() const
{
    QVariantMap map;
    for (const Figure &row : figureTable()) {
        // Only known numeric figures go into the map; text figures and unknown values are left
        // out.
        if (const std::optional<double> value = m_figures.value(row.id); value && !row.isText())
            map.insert(QString::fromLatin1(row.key), *value);
    }
    return map;
}

QVariant FileItem::ceilingDbtp() const
{
    return m_loudnessResult ? QVariant(m_loudnessResult->ceilingDbtp) : QVariant();
}

std::optional<DeliveryTarget> FileItem::delivery() const
{
    if (!m_loudnessResult)
        return std::nullopt;
    const std::optional<DeliveryTarget> target = DeliveryTargets::find(m_loudnessResult->delivery);
    // A scene's own default target is reported as none, so the label, pass and reason all stay
    // empty for it.
    return target && !target->sceneDefault ? target : std::nullopt;
}

QString FileItem::deliveryLabel() const
{
    const std::optional<DeliveryTarget> target = delivery();
    return target ? target->label() : QString();
}

QVariant FileItem::deliveryPass() const
{
    // delivery() has a value only when m_loudnessResult holds one. A missing verdict gives
    // undefined rather than false.
    return delivery() && m_loudnessResult->verdict ? QVariant(m_loudnessResult->verdict->pass) : QVariant();
}

QString FileItem::deliveryReason() const
{
    return delivery() && m_loudnessResult->verdict ? m_loudnessResult->verdict->reason : QString();
}

void FileItem::setProgress(double progress)
{
    // The value is not clamped or compared, and every call emits progressChanged.
    m_progress = progress;
    emit progressChanged();
}

} // namespace Norvane
