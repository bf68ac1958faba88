// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "batchstatus.h"

#include "clioptions.h"
#include "engine/base/fileoutcome.h"
#include "engine/base/localpath.h"
#include "engine/batch/measurementstore.h"
#include "engine/output/lockedfile.h"
#include "engine/output/recordfile.h"
#include "engine/plan/outputnaming.h"
#include "model/l10n.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane::BatchStatus {

namespace {

const QByteArray ledgerName = QByteArrayLiteral(".norvane-failures");

// The input as a failure record names it: its size and time, so that a
// changed input no longer counts as failed.
std::optional<QByteArray> identity(const QByteArray &input)
{
    struct stat info;
    if (::stat(input.constData(), &info) != 0)
        return std::nullopt;
    return QByteArray::number(qint64(info.st_size)) + '\t'
        + QByteArray::number(qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec));
}

// The output name an input gets without a counter: the name that
// --skip-existing looks for and claims.
FilePath plainOutput(const CliOptions &options, const QByteArray &outDir, const QByteArray &input)
{
    const std::optional<CustomOptions> custom = options.settings.customOptions();
    return OutputNaming::numberedOutputPath(FilePath::fromArgument(input), options.settings.scene,
                                            options.settings.exportFormat,
                                            custom ? std::optional(options.settings.targetLufs()) : std::nullopt,
                                            FilePath(outDir), 0);
}

// Whether a live run holds the claim on output. The lock is taken shared
// and let go at once; a run that tries to claim the name in that instant
// takes it for one in progress elsewhere, as it would with a starting run
// sweeping the folder, and leaves it to the next run.
bool claimHeld(const QByteArray &outDir, const FilePath &output)
{
    const int fd = ::open(LockedFile::claimPathFor(outDir, output.bytes()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    int result;
    do {
        result = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    const bool held = result != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

// Each recorded failure as its line: the output name (percent-encoded, so
// that no tab or newline in it splits the line), the input's size and time.
QSet<QByteArray> recordedFailures(const QByteArray &outDir)
{
    QSet<QByteArray> failures;
    const QByteArray content = RecordFile::read(LocalPath::join(outDir, ledgerName));
    for (const QByteArray &line : content.split('\n')) {
        if (!line.isEmpty())
            failures.insert(line);
    }
    return failures;
}

void writeLine(FILE *stream, const QByteArray &line)
{
    const QByteArray bytes = line + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

Counts count(const CliOptions &options, const QByteArray &outDir, const QList<QByteArray> &inputs)
{
    const QSet<QByteArray> failures = recordedFailures(outDir);
    Counts counts;
    for (const QByteArray &input : inputs) {
        const FilePath output = plainOutput(options, outDir, input);
        if (OutputNaming::pathTaken(output)) {
            ++counts.done;
        } else if (claimHeld(outDir, output)) {
            ++counts.running;
        } else if (const std::optional<QByteArray> id = identity(input);
                   id && failures.contains(output.fileName().toPercentEncoding() + '\t' + *id)) {
            ++counts.failed;
        } else {
            ++counts.left;
        }
    }
    return counts;
}

QByteArray summary(const Counts &counts, bool json)
{
    if (json) {
        const QJsonObject object{{QStringLiteral("done"), counts.done},
                                 {QStringLiteral("running"), counts.running},
                                 {QStringLiteral("failed"), counts.failed},
                                 {QStringLiteral("left"), counts.left},
                                 {QStringLiteral("total"), counts.total()}};
        return QJsonDocument(object).toJson(QJsonDocument::Compact);
    }
    return L10n::tf(QStringLiteral("Cli_Status"), {counts.done, counts.running, counts.failed, counts.left, counts.total()})
        .toUtf8();
}

void noteOutcome(const CliOptions &options, const QByteArray &input, const FileOutcome &result)
{
    if (!options.skipExisting || result.status != FileStatus::failed)
        return;
    const std::optional<QByteArray> id = identity(input);
    if (!id)
        return;
    // A failure that cannot be recorded only leaves --status counting the
    // input as left; the run's own line has said what went wrong.
    RecordFile::append(LocalPath::join(options.outDir, ledgerName),
                       plainOutput(options, options.outDir, input).fileName().toPercentEncoding() + '\t' + *id + '\n');
}

int run(const CliOptions &options)
{
    QList<QByteArray> inputs;
    if (!options.blocksDir.isEmpty()) {
        QStringList problems;
        for (const MeasurementStore::Entry &entry : MeasurementStore::load(options.blocksDir, options.settings, &problems))
            inputs.append(entry.input);
        for (const QString &problem : problems)
            writeLine(stderr, QByteArrayLiteral("norvane-cli: ") + problem.toUtf8());
    } else {
        for (const QByteArray &file : options.files)
            inputs.append(LocalPath::absolute(file));
    }
    const Counts counts = count(options, options.statusDir, inputs);
    writeLine(stdout, summary(counts, options.json));
    return counts.done == counts.total() ? 0 : 1;
}

} // namespace Norvane::BatchStatus
