// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "options.h"

#include "l10n.h"
#include "optiontables.h"

#include <QJsonValue>

namespace Norvane {

// Scene and export-format raw strings come from the OptionTables rows; the reverb ones are fixed
// in the switches below.
QString rawValue(SceneKind value)
{
    return QString::fromLatin1(OptionTables::scene(value).raw);
}

QString rawValue(ReverbRoomType value)
{
    switch (value) {
    case ReverbRoomType::small: return QStringLiteral("small");
    case ReverbRoomType::large: return QStringLiteral("large");
    }
    // Reached only for a value outside the enum's cases; the return gives the function a value on
    // this path.
    Q_UNREACHABLE();
    return {};
}

QString rawValue(ReverbAmount value)
{
    switch (value) {
    case ReverbAmount::small: return QStringLiteral("small");
    case ReverbAmount::medium: return QStringLiteral("medium");
    case ReverbAmount::large: return QStringLiteral("large");
    }
    Q_UNREACHABLE();
    return {};
}

QString rawValue(ExportFormat value)
{
    return QString::fromLatin1(OptionTables::format(value).raw);
}

namespace {

// Collects each row's kind in table order, so allCases() lists scenes and formats in their tables'
// order.
template <typename E, typename Row> QList<E> kindsOf(std::span<const Row> rows)
{
    QList<E> kinds;
    for (const Row &row : rows)
        kinds.append(row.kind);
    return kinds;
}

} // namespace

template <> QList<SceneKind> allCases<SceneKind>()
{
    return kindsOf<SceneKind>(OptionTables::scenes());
}

// The reverb enums have no table, so their cases are listed here and must be kept in step with
// rawValue().
template <> QList<ReverbRoomType> allCases<ReverbRoomType>()
{
    return {ReverbRoomType::small, ReverbRoomType::large};
}

template <> QList<ReverbAmount> allCases<ReverbAmount>()
{
    return {ReverbAmount::small, ReverbAmount::medium, ReverbAmount::large};
}

template <> QList<ExportFormat> allCases<ExportFormat>()
{
    return kindsOf<ExportFormat>(OptionTables::formats());
}

namespace {

// Linear search for an exact, case-sensitive match on the raw string; the first match wins. For
// example, "large" as ReverbRoomType gives large, and an unknown string gives no value.
template <typename E> std::optional<E> lookupRaw(const QString &raw)
{
    for (E value : allCases<E>()) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

// Two failures are told apart: a value that is not a string, and a string naming no case. The
// error is written only when a pointer is given.
template <typename E> std::optional<E> decodeRaw(const QJsonValue &json, const char *typeName, QString *error)
{
    if (!json.isString()) {
        if (error)
            *error = QStringLiteral("%1: expected a string").arg(QLatin1StringView(typeName));
        return std::nullopt;
    }
    const auto value = lookupRaw<E>(json.toString());
    if (!value && error) {
        *error = QStringLiteral("%1: data corrupted: \"%2\" names no case")
                     .arg(QLatin1StringView(typeName), json.toString());
    }
    return value;
}

} // namespace

template <> std::optional<SceneKind> fromRawValue<SceneKind>(const QString &raw) { return lookupRaw<SceneKind>(raw); }
template <> std::optional<ReverbRoomType> fromRawValue<ReverbRoomType>(const QString &raw) { return lookupRaw<ReverbRoomType>(raw); }
template <> std::optional<ReverbAmount> fromRawValue<ReverbAmount>(const QString &raw) { return lookupRaw<ReverbAmount>(raw); }
template <> std::optional<ExportFormat> fromRawValue<ExportFormat>(const QString &raw) { return lookupRaw<ExportFormat>(raw); }

// The row's name key is looked up through L10n::t(), so a key without a text shows as the key
// itself.
QString displayName(SceneKind value)
{
    return L10n::t(QString::fromLatin1(OptionTables::scene(value).nameKey));
}

QString displayName(ExportFormat value)
{
    return L10n::t(QString::fromLatin1(OptionTables::format(value).nameKey));
}

// A case is encoded as its raw string, which decode() maps back to the case through lookupRaw.
QJsonValue encode(SceneKind value) { return rawValue(value); }
QJsonValue encode(ReverbRoomType value) { return rawValue(value); }
QJsonValue encode(ReverbAmount value) { return rawValue(value); }
QJsonValue encode(ExportFormat value) { return rawValue(value); }

template <> std::optional<SceneKind> decode<SceneKind>(const QJsonValue &v, QString *e) { return decodeRaw<SceneKind>(v, "SceneKind", e); }
template <> std::optional<ReverbRoomType> decode<ReverbRoomType>(const QJsonValue &v, QString *e) { return decodeRaw<ReverbRoomType>(v, "ReverbRoomType", e); }
template <> std::optional<ReverbAmount> decode<ReverbAmount>(const QJsonValue &v, QString *e) { return decodeRaw<ReverbAmount>(v, "ReverbAmount", e); }
template <> std::optional<ExportFormat> decode<ExportFormat>(const QJsonValue &v, QString *e) { return decodeRaw<ExportFormat>(v, "ExportFormat", e); }

QJsonObject CustomOptions::toJson() const
{
    // QJsonObject keeps its keys sorted, which happens to match the field
    // order: enableCompression, targetLufs.
    return QJsonObject{{QStringLiteral("enableCompression"), enableCompression},
                       {QStringLiteral("targetLufs"), targetLufs}};
}

// Both keys are required, and compression is checked first. Any JSON number passes for the target,
// with no range check, and other keys are ignored.
std::optional<CustomOptions> CustomOptions::fromJson(const QJsonObject &object, QString *error)
{
    const QJsonValue compression = object.value(QStringLiteral("enableCompression"));
    const QJsonValue target = object.value(QStringLiteral("targetLufs"));
    if (!compression.isBool()) {
        if (error)
            *error = QStringLiteral("CustomOptions: \"enableCompression\" must be a boolean");
        return std::nullopt;
    }
    if (!target.isDouble()) {
        if (error)
            *error = QStringLiteral("CustomOptions: \"targetLufs\" must be a number");
        return std::nullopt;
    }
    return CustomOptions(compression.toBool(), target.toDouble());
}

} // namespace Norvane
