// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "shardselection.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane {

namespace {

// More slices than this would leave most of them empty.
constexpr int maxShards = 100000;

// Digits alone: " 1" or "+1" is a typing slip that another task may not
// share, so it is refused rather than read as 1.
std::optional<int> number(const QString &text)
{
    // At most nine digits keeps toInt within int. For example, "007" gives 7, while "", "-1" and
    // "1e3" give no value.
    if (text.isEmpty() || text.size() > 9
        || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    return text.toInt();
}

// How much of a file's beginning its identity reads.
constexpr qint64 identityBytes = 64 * 1024;

} // namespace

std::optional<ShardSelection> ShardSelection::parse(const QString &text)
{
    // Exactly one slash is accepted: "2/5" splits into 2 and 5, while "2" and "2/5/1" are refused.
    const QStringList parts = text.split(u'/');
    if (parts.size() != 2)
        return std::nullopt;
    const std::optional<int> k = number(parts.at(0));
    const std::optional<int> n = number(parts.at(1));
    if (!k || !n || *n < 1 || *n > maxShards || *k < 1 || *k > *n)
        return std::nullopt;
    // K is 1-based on the command line and stored 0-based, so "2/5" becomes index 1 of 5; describe
    // adds the 1 back.
    return ShardSelection{*k - 1, *n, QStringLiteral("--shard %1/%2").arg(*k).arg(*n)};
}

std::optional<ShardSelection> ShardSelection::fromEnvironment(const QProcessEnvironment &environment,
                                                              QString *error)
{
    const auto variable = [&](const char *name) -> std::optional<QString> {
        const QString key = QString::fromLatin1(name);
        // An empty variable counts as unset throughout.
        if (!environment.contains(key) || environment.value(key).isEmpty())
            return std::nullopt;
        return environment.value(key);
    };
    // fail writes *error and returns nullopt. The function's final return gives nullopt without
    // writing it, so only a written *error tells a bad setup from no sharding.
    const auto fail = [error](const QString &why) {
        *error = why;
        return std::nullopt;
    };

    // Half a pair is a job set up wrongly; ignoring it would process every
    // file in every task.
    if (variable("SLURM_ARRAY_TASK_COUNT") && !variable("SLURM_ARRAY_TASK_ID"))
        return fail(QStringLiteral("SLURM_ARRAY_TASK_COUNT is set without SLURM_ARRAY_TASK_ID; "
                                   "pass --shard K/N, or --shard 1/1 to process every file"));
    // NORVANE_SHARDS next to a Slurm task ID is let through here, because the Slurm branch below
    // is taken first.
    if (variable("NORVANE_SHARDS") && !variable("JOB_COMPLETION_INDEX") && !variable("SLURM_ARRAY_TASK_ID"))
        return fail(QStringLiteral("NORVANE_SHARDS is set without JOB_COMPLETION_INDEX; "
                                   "pass --shard K/N, or --shard 1/1 to process every file"));
    // When both schemes are set, the Slurm variables win over JOB_COMPLETION_INDEX.
    if (const std::optional<QString> id = variable("SLURM_ARRAY_TASK_ID")) {
        const std::optional<QString> countText = variable("SLURM_ARRAY_TASK_COUNT");
        if (!countText)
            return fail(QStringLiteral("SLURM_ARRAY_TASK_ID is set without SLURM_ARRAY_TASK_COUNT; "
                                       "pass --shard K/N, or --shard 1/1 to process every file"));
        const std::optional<int> task = number(*id);
        const std::optional<int> count = number(*countText);
        // min defaults to 0 and step to 1 when they are unset.
        const std::optional<int> min = number(variable("SLURM_ARRAY_TASK_MIN").value_or(QStringLiteral("0")));
        const std::optional<int> step = number(variable("SLURM_ARRAY_TASK_STEP").value_or(QStringLiteral("1")));
        // The task's place in the array is (task - min) / step, which must divide evenly and fall
        // below count. For example, min 10, step 5 and ID 20 give index 2, which is valid when
        // count is at least 3.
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
        // JOB_COMPLETION_INDEX is already 0-based, so it is used as is, below count.
        if (!index || !count || *count < 1 || *count > maxShards || *index < 0 || *index >= *count)
            return fail(QStringLiteral("JOB_COMPLETION_INDEX=%1 is not an index below NORVANE_SHARDS=%2")
                            .arg(*id, *countText));
        return ShardSelection{*index, *count,
                              QStringLiteral("JOB_COMPLETION_INDEX=%1 of NORVANE_SHARDS=%2").arg(*id, *countText)};
    }
    return std::nullopt;
}

QByteArray ShardSelection::identityOf(const QByteArray &path)
{
    // Opened without waiting on a FIFO; anything but a plain file that can
    // be read is known by its resolved path.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat info;
    // Only a regular file is read; the open or fstat failing also leads to the path-based
    // identity.
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // The buffer holds the first 64 KiB, or the whole file when it is shorter.
        QByteArray head(qsizetype(std::min<qint64>(identityBytes, info.st_size)), '\0');
        qsizetype got = 0;
        while (got < head.size()) {
            // pread at offset got retries on EINTR. It stops at end of file or on an error,
            // leaving got short.
            const ssize_t n = ::pread(fd, head.data() + got, size_t(head.size() - got), got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += n;
        }
        ::close(fd);
        // Only a full read gives a content identity: the size plus a SHA-256 of the head. Files
        // with equal size and head therefore fall in the same shard whatever their paths; a short
        // read falls back to the path.
        if (got == head.size())
            return QByteArrayLiteral("content ") + QByteArray::number(qint64(info.st_size)) + ' '
                + QCryptographicHash::hash(head, QCryptographicHash::Sha256).toHex();
    } else if (fd >= 0) {
        ::close(fd);
    }
    char resolved[PATH_MAX];
    // realpath resolves links and relative parts; if it fails, the path as given is used.
    if (::realpath(path.constData(), resolved))
        return QByteArrayLiteral("path ") + QByteArray(resolved);
    return QByteArrayLiteral("path ") + path;
}

bool ShardSelection::contains(const QByteArray &identity) const
{
    // A digest, not qHash: the same on every machine and in every build.
    const QByteArray digest = QCryptographicHash::hash(identity, QCryptographicHash::Sha256);
    // The digest's first eight bytes, read big-endian, form the number that is split among the
    // shards.
    const quint64 value = qFromBigEndian<quint64>(digest.constData());
    // value % count picks exactly one slice per identity for a given count, so tasks sharing N
    // split the files with no overlap.
    return int(value % quint64(count)) == index;
}

QString ShardSelection::describe(qsizetype selected, qsizetype given) const
{
    // The index is shown 1-based again, as --shard takes it.
    return QStringLiteral("norvane-cli: shard %1 of %2 (%3): %4 of the %5 files given")
        .arg(index + 1)
        .arg(count)
        .arg(source)
        .arg(selected)
        .arg(given);
}

} // namespace Norvane
