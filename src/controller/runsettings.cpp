// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "runsettings.h"

#include <QSettings>

namespace Norvane {

namespace {

// True only for values listed by allCases<E>(). Setters use it to reject any other value of the
// enum type, so such a value is neither applied nor stored.
template <typename E> bool isCase(E value)
{
    return allCases<E>().contains(value);
}

// A missing key reads as an empty string. When fromRawValue yields nothing, because the key is
// missing or the text is unknown, *target keeps its default.
template <typename E> void restoreCase(const QSettings &settings, const QString &key, E *target)
{
    if (const std::optional<E> stored = fromRawValue<E>(settings.value(key).toString()))
        *target = *stored;
}

// Checks validity first, so an absent key leaves the default instead of turning it into false.
void restoreBool(const QSettings &settings, const QString &key, bool *target)
{
    const QVariant stored = settings.value(key);
    if (stored.isValid())
        *target = stored.toBool();
}

// The scene's own target: an unnamed row of the scene's loudness.
DeliveryTarget ownTarget(const QString &textKey, double lufs)
{
    // Only textKey, targetLufs and sceneDefault are set. Every other field keeps DeliveryTarget's
    // defaults.
    DeliveryTarget own;
    own.textKey = textKey;
    own.targetLufs = lufs;
    own.sceneDefault = true;
    return own;
}

// Linear search by name that returns the first match by value, or nothing when no target carries
// that name.
std::optional<DeliveryTarget> offered(const QList<DeliveryTarget> &targets, const QString &name)
{
    for (const DeliveryTarget &target : targets) {
        if (target.name == name)
            return target;
    }
    return std::nullopt;
}

// Compares loudness by exact equality and returns the name of the first match in list order.
std::optional<QString> firstOfLoudness(const QList<DeliveryTarget> &targets, double lufs)
{
    for (const DeliveryTarget &target : targets) {
        if (target.targetLufs == lufs)
            return target.name;
    }
    return std::nullopt;
}

// Takes a stored name only if the given targets still offer it. An unknown name leaves *name
// unchanged.
void restoreDelivery(const QSettings &settings, const QString &key, const QList<DeliveryTarget> &targets,
                     QString *name)
{
    const QVariant stored = settings.value(key);
    if (stored.isValid() && offered(targets, stored.toString()))
        *name = stored.toString();
}

} // namespace

RunSettings::RunSettings(SettingsOpener openSettings, QObject *parent)
    : QObject(parent), m_openSettings(std::move(openSettings))
{
    // m_openSettings must return a non-null object, since it is dereferenced immediately.
    const std::unique_ptr<QSettings> settings = m_openSettings();
    restoreCase(*settings, sceneKey(), &m_value.scene);
    restoreCase(*settings, exportFormatKey(), &m_value.exportFormat);
    restoreCase(*settings, roomKey(), &m_value.classicalRoomType);
    restoreCase(*settings, amountKey(), &m_value.classicalReverbAmount);
    restoreBool(*settings, addSpaceKey(), &m_value.classicalAddSpace);
    restoreBool(*settings, evenOutVoicesKey(), &m_value.speechEvenOutVoices);
    restoreBool(*settings, reduceNoiseKey(), &m_value.speechReduceNoise);
    restoreBool(*settings, compressionKey(), &m_value.custom.enableCompression);
    restoreBool(*settings, albumKey(), &m_album);
    restoreDelivery(*settings, speechDeliveryKey(), speechTargets(), &m_speechDelivery);
    // The presence of the newer key decides the path, even when its name is no longer offered.
    // Only an absent key falls back to the stored loudness.
    if (settings->contains(customDeliveryKey())) {
        restoreDelivery(*settings, customDeliveryKey(), customTargets(), &m_customDelivery);
    } else {
        // Stored before the targets had names: the loudness names one.
        bool ok = false;
        // ok is false when the key is missing or not numeric, and then the choice is left alone. A
        // number that matches no target sets an empty name.
        const double target = settings->value(targetKey()).toDouble(&ok);
        if (ok)
            m_customDelivery = firstOfLoudness(customTargets(), target).value_or(QString());
    }
    // Runs last because it reads the restored scene and both delivery names.
    applyDelivery();
}

QList<DeliveryTarget> RunSettings::speechTargets()
{
    // The scene's own target always comes first. Either named target that DeliveryTargets::find
    // does not know is skipped.
    QList<DeliveryTarget> targets{ownTarget(QStringLiteral("Speech_Target_Standard"), JobSettings::speechTargetLufs)};
    for (const char *name : {"apple", "aes-speech"}) {
        if (const std::optional<DeliveryTarget> target = DeliveryTargets::find(QString::fromLatin1(name)))
            targets.append(*target);
    }
    return targets;
}

// Inserts the own row before the first delivery quieter than it. For example, deliveries at -14,
// -16 and -23 with the own row at -20 give -14, -16, own, -23. If none is quieter, the own row
// goes last.
QList<DeliveryTarget> RunSettings::customTargets()
{
    // From loud to quiet, the scene's own -20 among them.
    const DeliveryTarget own = ownTarget(QStringLiteral("Custom_Loudness_Option_Music"), JobSettings().custom.targetLufs);
    QList<DeliveryTarget> targets;
    for (const DeliveryTarget &target : DeliveryTargets::deliveries()) {
        if (target.targetLufs < own.targetLufs && !targets.contains(own))
            targets.append(own);
        targets.append(target);
    }
    if (!targets.contains(own))
        targets.append(own);
    return targets;
}

// The delivery stays empty unless the current scene has a picker. The custom loudness follows the
// custom choice whatever the scene is. An empty or unoffered custom name keeps the previous
// loudness.
void RunSettings::applyDelivery()
{
    // The scenes whose panel has a target picker, with the choice each
    // keeps; every other scene runs with its own target.
    const std::pair<SceneKind, QString RunSettings::*> pickers[] = {
        {SceneKind::speech, &RunSettings::m_speechDelivery},
        {SceneKind::custom, &RunSettings::m_customDelivery},
    };
    m_value.delivery.clear();
    for (const auto &[scene, choice] : pickers) {
        if (scene == m_value.scene)
            m_value.delivery = this->*choice;
    }
    // The custom chain's compression and the output's name follow the
    // target's loudness.
    if (const std::optional<DeliveryTarget> target = offered(customTargets(), m_customDelivery))
        m_value.custom.targetLufs = target->targetLufs;
}

// Opens a fresh store for each write, and the store is released when this function returns.
void RunSettings::store(const QString &key, const QVariant &value) const
{
    const std::unique_ptr<QSettings> settings = m_openSettings();
    settings->setValue(key, value);
}

void RunSettings::setScene(SceneKind scene)
{
    // Like the other setters: ignored while locked, for an unlisted value or for no change.
    // Otherwise it applies the value, stores it, then notifies. applyDelivery re-runs so the
    // delivery follows the new scene.
    if (m_locked || !isCase(scene) || scene == m_value.scene)
        return;
    m_value.scene = scene;
    applyDelivery();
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

void RunSettings::setSpeechReduceNoise(bool on)
{
    if (m_locked || on == m_value.speechReduceNoise)
        return;
    m_value.speechReduceNoise = on;
    store(reduceNoiseKey(), on);
    emit speechReduceNoiseChanged();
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
    // Has no lock check of its own: setCustomDelivery applies it. A loudness that no target offers
    // changes nothing and emits nothing.
    if (lufs == m_value.custom.targetLufs)
        return;
    if (const std::optional<QString> name = firstOfLoudness(customTargets(), lufs))
        setCustomDelivery(*name);
}

void RunSettings::setSpeechDelivery(const QString &name)
{
    if (m_locked || name == m_speechDelivery || !offered(speechTargets(), name))
        return;
    m_speechDelivery = name;
    applyDelivery();
    store(speechDeliveryKey(), name);
    emit speechDeliveryChanged();
}

void RunSettings::setCustomDelivery(const QString &name)
{
    if (m_locked || name == m_customDelivery || !offered(customTargets(), name))
        return;
    // Captured before applyDelivery, so customTargetLufsChanged fires only when the loudness
    // really moves. Switching between two names of equal loudness emits only
    // customDeliveryChanged.
    const double before = m_value.custom.targetLufs;
    m_customDelivery = name;
    applyDelivery();
    store(customDeliveryKey(), name);
    emit customDeliveryChanged();
    if (m_value.custom.targetLufs != before)
        emit customTargetLufsChanged();
}

void RunSettings::setLocked(bool locked)
{
    if (locked == m_locked)
        return;
    // The lock is not written to the settings store, so every launch starts unlocked.
    m_locked = locked;
    emit lockedChanged();
}

} // namespace Norvane
