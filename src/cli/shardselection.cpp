// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "shardselection.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace Norvane {

namespace {

// More slices than this would leave most of them empty.
constexpr int maxShards = 100000;

std::optional<int> number(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

std::optional<ShardSelection> ShardSelection::parse(const QString &text)
{
    const QStringList parts = text.split(u'/');
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<int> k = number(parts.at(0));
    const std::optional<int> n = number(parts.at(1));
    if (!k || !n || *n < 1 || *n > maxShards || *k < 1 || *k > *n)
        return std::nullopt;
    return ShardSelection{*k - 1, *n, QStringLiteral("--shard %1/%2").arg(*k).arg(*n)};
}

std::optional<ShardSelection> ShardSelection::fromEnvironment(const QProcessEnvironment &environment,
                                                              QString *error)
{
    const auto variable = [&](const char *name) -> std::optional<QString> {
        const QString key = QString::fromLatin1(name);
        if (!environment.contains(key) || environment.value(key).isEmpty())
            return std::nullopt;
        return environment.value(key);
    };
    const auto fail = [error](const QString &why) {
        *error = why;
        return std::nullopt;
    };

    if (const std::optional<QString> id = variable("SLURM_ARRAY_TASK_ID")) {
        const std::optional<QString> countText = variable("SLURM_ARRAY_TASK_COUNT");
        if (!countText)
            return fail(QStringLiteral("SLURM_ARRAY_TASK_ID is set without SLURM_ARRAY_TASK_COUNT; "
                                       "pass --shard K/N, or --shard 1/1 to process every file"));
        const std::optional<int> task = number(*id);
        const std::optional<int> count = number(*countText);
        const std::optional<int> min = number(variable("SLURM_ARRAY_TASK_MIN").value_or(QStringLiteral("0")));
        const std::optional<int> step = number(variable("SLURM_ARRAY_TASK_STEP").value_or(QStringLiteral("1")));
        if (!task || !count || !min || !step || *count < 1 || *count > maxShards || *step < 1 || *task < *min
            || (*task - *min) % *step != 0 || (*task - *min) / *step >= *count)
            return fail(QStringLiteral("the Slurm array variables do not make a task of the array: "
                                       "SLURM_ARRAY_TASK_ID=%1, SLURM_ARRAY_TASK_COUNT=%2")
                            .arg(*id, *countText));
        return ShardSelection{(*task - *min) / *step, *count,
                              QStringLiteral("SLURM_ARRAY_TASK_ID=%1 of SLURM_ARRAY_TASK_COUNT=%2").arg(*id, *countText)};
    }
    if (const std::optional<QString> id = variable("JOB_COMPLETION_INDEX")) {
        const std::optional<QString> countText = variable("NORVANE_SHARDS");
        if (!countText)
            return fail(QStringLiteral("JOB_COMPLETION_INDEX is set without NORVANE_SHARDS (the job's completions); "
                                       "set it, or pass --shard 1/1 to process every file"));
        const std::optional<int> index = number(*id);
        const std::optional<int> count = number(*countText);
        if (!index || !count || *count < 1 || *count > maxShards || *index < 0 || *index >= *count)
            return fail(QStringLiteral("JOB_COMPLETION_INDEX=%1 is not an index below NORVANE_SHARDS=%2")
                            .arg(*id, *countText));
        return ShardSelection{*index, *count,
                              QStringLiteral("JOB_COMPLETION_INDEX=%1 of NORVANE_SHARDS=%2").arg(*id, *countText)};
    }
    return std::nullopt;
}

bool ShardSelection::contains(const QByteArray &absolutePath) const
{
    // A digest, not qHash: the same on every machine and in every build.
    const QByteArray digest = QCryptographicHash::hash(absolutePath, QCryptographicHash::Sha256);
    const quint64 value = qFromBigEndian<quint64>(digest.constData());
    return int(value % quint64(count)) == index;
}

QString ShardSelection::describe(qsizetype selected, qsizetype given) const
{
    return QStringLiteral("norvane-cli: shard %1 of %2 (%3): %4 of the %5 files given")
        .arg(index + 1)
        .arg(count)
        .arg(source)
        .arg(selected)
        .arg(given);
}

} // namespace Norvane
