// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "runsettings.h"

#include <QSettings>

#include <cmath>

namespace Norvane {

namespace {

template <typename E> bool isCase(E value)
{
    return allCases<E>().contains(value);
}

template <typename E> void restoreCase(const QSettings &settings, const QString &key, E *target)
{
    if (const std::optional<E> stored = fromRawValue<E>(settings.value(key).toString()))
        *target = *stored;
}

void restoreBool(const QSettings &settings, const QString &key, bool *target)
{
    const QVariant stored = settings.value(key);
    if (stored.isValid())
        *target = stored.toBool();
}

// The custom target's range as the picker offers it.
bool usableTarget(double lufs)
{
    return std::isfinite(lufs) && lufs >= -70.0 && lufs <= 0.0;
}

} // namespace

RunSettings::RunSettings(SettingsOpener openSettings, QObject *parent)
    : QObject(parent), m_openSettings(std::move(openSettings))
{
    const std::unique_ptr<QSettings> settings = m_openSettings();
    restoreCase(*settings, sceneKey(), &m_value.scene);
    restoreCase(*settings, exportFormatKey(), &m_value.exportFormat);
    restoreCase(*settings, roomKey(), &m_value.classicalRoomType);
    restoreCase(*settings, amountKey(), &m_value.classicalReverbAmount);
    restoreBool(*settings, addSpaceKey(), &m_value.classicalAddSpace);
    restoreBool(*settings, evenOutVoicesKey(), &m_value.speechEvenOutVoices);
    restoreBool(*settings, compressionKey(), &m_value.custom.enableCompression);
    restoreBool(*settings, albumKey(), &m_album);
    bool ok = false;
    const double target = settings->value(targetKey()).toDouble(&ok);
    if (ok && usableTarget(target))
        m_value.custom.targetLufs = target;
}

void RunSettings::store(const QString &key, const QVariant &value) const
{
    const std::unique_ptr<QSettings> settings = m_openSettings();
    settings->setValue(key, value);
}

void RunSettings::setScene(SceneKind scene)
{
    if (m_locked || !isCase(scene) || scene == m_value.scene)
        return;
    m_value.scene = scene;
    store(sceneKey(), rawValue(scene));
    emit sceneChanged();
}

void RunSettings::setExportFormat(ExportFormat format)
{
    if (m_locked || !isCase(format) || format == m_value.exportFormat)
        return;
    m_value.exportFormat = format;
    store(exportFormatKey(), rawValue(format));
    emit exportFormatChanged();
}

void RunSettings::setAlbum(bool on)
{
    if (m_locked || on == m_album)
        return;
    m_album = on;
    store(albumKey(), on);
    emit albumChanged();
}

void RunSettings::setSpeechEvenOutVoices(bool on)
{
    if (m_locked || on == m_value.speechEvenOutVoices)
        return;
    m_value.speechEvenOutVoices = on;
    store(evenOutVoicesKey(), on);
    emit speechEvenOutVoicesChanged();
}

void RunSettings::setClassicalAddSpace(bool on)
{
    if (m_locked || on == m_value.classicalAddSpace)
        return;
    m_value.classicalAddSpace = on;
    store(addSpaceKey(), on);
    emit classicalAddSpaceChanged();
}

void RunSettings::setClassicalRoomType(ReverbRoomType room)
{
    if (m_locked || !isCase(room) || room == m_value.classicalRoomType)
        return;
    m_value.classicalRoomType = room;
    store(roomKey(), rawValue(room));
    emit classicalRoomTypeChanged();
}

void RunSettings::setClassicalReverbAmount(ReverbAmount amount)
{
    if (m_locked || !isCase(amount) || amount == m_value.classicalReverbAmount)
        return;
    m_value.classicalReverbAmount = amount;
    store(amountKey(), rawValue(amount));
    emit classicalReverbAmountChanged();
}

void RunSettings::setCustomCompression(bool on)
{
    if (m_locked || on == m_value.custom.enableCompression)
        return;
    m_value.custom.enableCompression = on;
    store(compressionKey(), on);
    emit customCompressionChanged();
}

void RunSettings::setCustomTargetLufs(double lufs)
{
    if (m_locked || !usableTarget(lufs) || lufs == m_value.custom.targetLufs)
        return;
    m_value.custom.targetLufs = lufs;
    store(targetKey(), lufs);
    emit customTargetLufsChanged();
}

void RunSettings::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    m_locked = locked;
    emit lockedChanged();
}

} // namespace Norvane
