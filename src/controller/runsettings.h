// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "model/jobsettings.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QSettings;

namespace Norvane {

// The window's job settings: one JobSettings value behind observable
// properties. Each setter announces only a change and ignores numbers that
// name no case (QML can assign any). Every change is written to the settings
// store, so the next start shows what was chosen last. While locked (a batch
// runs with the value it took at its start) the setters change nothing.
class RunSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings belong to the application")

    Q_PROPERTY(Norvane::SceneKind scene READ scene WRITE setScene NOTIFY sceneChanged)
    Q_PROPERTY(Norvane::ExportFormat exportFormat READ exportFormat WRITE setExportFormat NOTIFY exportFormatChanged)
    Q_PROPERTY(bool speechEvenOutVoices READ speechEvenOutVoices WRITE setSpeechEvenOutVoices NOTIFY speechEvenOutVoicesChanged)
    Q_PROPERTY(bool speechReduceNoise READ speechReduceNoise WRITE setSpeechReduceNoise NOTIFY speechReduceNoiseChanged)
    Q_PROPERTY(bool classicalAddSpace READ classicalAddSpace WRITE setClassicalAddSpace NOTIFY classicalAddSpaceChanged)
    Q_PROPERTY(Norvane::ReverbRoomType classicalRoomType READ classicalRoomType WRITE setClassicalRoomType NOTIFY classicalRoomTypeChanged)
    Q_PROPERTY(Norvane::ReverbAmount classicalReverbAmount READ classicalReverbAmount WRITE setClassicalReverbAmount NOTIFY classicalReverbAmountChanged)
    Q_PROPERTY(bool customCompression READ customCompression WRITE setCustomCompression NOTIFY customCompressionChanged)
    Q_PROPERTY(double customTargetLufs READ customTargetLufs WRITE setCustomTargetLufs NOTIFY customTargetLufsChanged)
    // The target each scene aims at, by delivery name (DeliveryTargets); an
    // empty name is the scene's own target (speech -14, custom -20 LUFS).
    // Only the names the scene's list offers are taken.
    Q_PROPERTY(QString speechDelivery READ speechDelivery WRITE setSpeechDelivery NOTIFY speechDeliveryChanged)
    Q_PROPERTY(QString customDelivery READ customDelivery WRITE setCustomDelivery NOTIFY customDeliveryChanged)
    // One gain for the whole batch, so its files keep their level
    // differences (not a file's setting: it travels beside the JobSettings).
    Q_PROPERTY(bool album READ album WRITE setAlbum NOTIFY albumChanged)
    Q_PROPERTY(bool locked READ isLocked NOTIFY lockedChanged)

public:
    using SettingsOpener = std::function<std::unique_ptr<QSettings>()>;

    // Reads the stored choices; a stored value that names no case keeps the
    // default.
    explicit RunSettings(SettingsOpener openSettings, QObject *parent = nullptr);

    const JobSettings &value() const { return m_value; }

    SceneKind scene() const { return m_value.scene; }
    void setScene(SceneKind scene);
    ExportFormat exportFormat() const { return m_value.exportFormat; }
    void setExportFormat(ExportFormat format);
    bool speechEvenOutVoices() const { return m_value.speechEvenOutVoices; }
    void setSpeechEvenOutVoices(bool on);
    bool speechReduceNoise() const { return m_value.speechReduceNoise; }
    void setSpeechReduceNoise(bool on);
    bool classicalAddSpace() const { return m_value.classicalAddSpace; }
    void setClassicalAddSpace(bool on);
    ReverbRoomType classicalRoomType() const { return m_value.classicalRoomType; }
    void setClassicalRoomType(ReverbRoomType room);
    ReverbAmount classicalReverbAmount() const { return m_value.classicalReverbAmount; }
    void setClassicalReverbAmount(ReverbAmount amount);
    bool customCompression() const { return m_value.custom.enableCompression; }
    void setCustomCompression(bool on);
    double customTargetLufs() const { return m_value.custom.targetLufs; }
    // Chooses the custom scene's first target of that loudness; a loudness
    // the list does not offer changes nothing.
    void setCustomTargetLufs(double lufs);
    QString speechDelivery() const { return m_speechDelivery; }
    void setSpeechDelivery(const QString &name);
    QString customDelivery() const { return m_customDelivery; }
    void setCustomDelivery(const QString &name);

    // The targets each scene offers, in the order the window lists them;
    // the scene's own target has an empty name.
    static QList<DeliveryTarget> speechTargets();
    static QList<DeliveryTarget> customTargets();

    bool album() const { return m_album; }
    void setAlbum(bool on);

    bool isLocked() const { return m_locked; }
    void setLocked(bool locked);

    // The settings keys, for tests and for the store's readers.
    static QString sceneKey() { return QStringLiteral("Norvane_Scene"); }
    static QString exportFormatKey() { return QStringLiteral("Norvane_ExportFormat"); }
    static QString evenOutVoicesKey() { return QStringLiteral("Norvane_SpeechEvenOutVoices"); }
    static QString reduceNoiseKey() { return QStringLiteral("Norvane_SpeechReduceNoise"); }
    static QString addSpaceKey() { return QStringLiteral("Norvane_ClassicalAddSpace"); }
    static QString roomKey() { return QStringLiteral("Norvane_ClassicalRoom"); }
    static QString amountKey() { return QStringLiteral("Norvane_ClassicalReverbAmount"); }
    static QString compressionKey() { return QStringLiteral("Norvane_CustomCompression"); }
    // Read only where no custom delivery is stored yet (-14, -20 and -23
    // LUFS name the targets of the same loudness).
    static QString targetKey() { return QStringLiteral("Norvane_CustomTargetLufs"); }
    static QString speechDeliveryKey() { return QStringLiteral("Norvane_SpeechDelivery"); }
    static QString customDeliveryKey() { return QStringLiteral("Norvane_CustomDelivery"); }
    static QString albumKey() { return QStringLiteral("Norvane_AlbumMode"); }

signals:
    void sceneChanged();
    void exportFormatChanged();
    void speechEvenOutVoicesChanged();
    void speechReduceNoiseChanged();
    void classicalAddSpaceChanged();
    void classicalRoomTypeChanged();
    void classicalReverbAmountChanged();
    void customCompressionChanged();
    void customTargetLufsChanged();
    void speechDeliveryChanged();
    void customDeliveryChanged();
    void albumChanged();
    void lockedChanged();

private:
    void store(const QString &key, const QVariant &value) const;
    // The run's delivery follows the scene and its chosen target.
    void applyDelivery();

    SettingsOpener m_openSettings;
    JobSettings m_value;
    QString m_speechDelivery;
    QString m_customDelivery;
    bool m_album = false;
    bool m_locked = false;
};

} // namespace Norvane
