// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <cstddef>
#include <optional>

// The closed vocabularies that describe a processing job. Each case has a
// stable raw string (its external form); display names are looked up through
// L10n every time they are asked for. The enumerations are in the namespace's
// meta-object, so properties of these types reach QML as enumerations.
namespace Norvane {
Q_NAMESPACE
// QML reaches the cases only through their type (cases of different types
// share names: small, large).
Q_CLASSINFO("RegisterEnumClassesUnscoped", "false")

enum class SceneKind { speech, classical, custom };
Q_ENUM_NS(SceneKind)

// Everything the model knows of one scene: the raw value, texts, output
// tag, its own target and the command line's note. What it does to the
// sound (its filters, channels, rule for limiting and the options a stored
// measurement depends on) is the engine's row of the same scene
// (FilterChains::sceneBehaviours(), checked against this table when the
// engine compiles). A scene is its case above and its row here.
struct SceneInfo
{
    SceneKind kind;
    // The stable external form (settings, --scene, JSON).
    const char *raw;
    // Text table keys: its name, and the picker panel's description.
    const char *nameKey;
    const char *descriptionKey;
    // The tag in output names: <name>_[<tag>].<ext>.
    const char *tag;
    // Its own target (LUFS; -1 dBTP, 0.5 LU around it), a row of the
    // delivery table under its raw name; none where the scene's own
    // settings give the target (custom).
    std::optional<double> targetLufs;
    // What --help says of it after its name; empty: nothing.
    const char *cliNote;
};

// One row per SceneKind, in its order (tst_options walks the enum's
// meta-object against it).
// clang-format off
inline constexpr SceneInfo sceneTable[] = {
    {SceneKind::speech, "speech", "Scene_Speech", "Scene_Speech_Description", "Speech", -14.0, "-14 LUFS, mono"},
    {SceneKind::classical, "classical", "Scene_Classical", "Scene_Classical_Description", "Classical", -20.0,
     "-20 LUFS"},
    {SceneKind::custom, "custom", "Scene_Custom", "Scene_Custom_Description", "Custom", std::nullopt, ""},
};
// clang-format on
enum class ReverbRoomType { small, large };
Q_ENUM_NS(ReverbRoomType)
enum class ReverbAmount { small, medium, large };
Q_ENUM_NS(ReverbAmount)
enum class ExportFormat { keepOriginal, wav24_48, mp3_192 };
Q_ENUM_NS(ExportFormat)

QString rawValue(SceneKind value);
QString rawValue(ReverbRoomType value);
QString rawValue(ReverbAmount value);
QString rawValue(ExportFormat value);

// Exact, case-sensitive match of the raw value; no value for anything else.
template <typename E> std::optional<E> fromRawValue(const QString &raw);
template <> std::optional<SceneKind> fromRawValue<SceneKind>(const QString &raw);
template <> std::optional<ReverbRoomType> fromRawValue<ReverbRoomType>(const QString &raw);
template <> std::optional<ReverbAmount> fromRawValue<ReverbAmount>(const QString &raw);
template <> std::optional<ExportFormat> fromRawValue<ExportFormat>(const QString &raw);

// Every case in declaration order.
template <typename E> QList<E> allCases();
template <> QList<SceneKind> allCases<SceneKind>();
template <> QList<ReverbRoomType> allCases<ReverbRoomType>();
template <> QList<ReverbAmount> allCases<ReverbAmount>();
template <> QList<ExportFormat> allCases<ExportFormat>();

QString displayName(SceneKind value);
QString displayName(ExportFormat value);

// Single-value coding: the raw string. Decoding a string that names no case,
// or a value that is not a string, fails with a message in *error.
QJsonValue encode(SceneKind value);
QJsonValue encode(ReverbRoomType value);
QJsonValue encode(ReverbAmount value);
QJsonValue encode(ExportFormat value);
template <typename E> std::optional<E> decode(const QJsonValue &value, QString *error = nullptr);

// The custom scene's own settings.
struct CustomOptions
{
    CustomOptions(bool enableCompression, double targetLufs)
        : enableCompression(enableCompression), targetLufs(targetLufs) {}

    bool enableCompression;
    double targetLufs;

    friend bool operator==(const CustomOptions &, const CustomOptions &) = default;

    QJsonObject toJson() const;
    // Both keys are required with the right types; other keys are ignored.
    static std::optional<CustomOptions> fromJson(const QJsonObject &object, QString *error = nullptr);
};

} // namespace Norvane
