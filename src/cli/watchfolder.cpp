// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "watchfolder.h"

#include "batchstatus.h"
#include "cliformatter.h"
#include "clioptions.h"
#include "engine/base/localpath.h"
#include "engine/base/runcontrol.h"
#include "engine/batch/batchrunner.h"
#include "engine/ffmpeg/audiofilereader.h"

#include <QElapsedTimer>
#include <QHash>

#include <chrono>
#include <cstdio>
#include <thread>

#include <dirent.h>
#include <sys/stat.h>

namespace Norvane {

namespace {

struct Identity
{
    qint64 size = -1;
    qint64 modifiedNs = -1;
    friend bool operator==(const Identity &, const Identity &) = default;
};

struct Seen
{
    Identity identity;
    // When the identity was last seen to change (ms of the run's clock).
    qint64 changedAt = 0;
    // The identity it was handled at (done, skipped or failed): taken again
    // only when it differs.
    std::optional<Identity> handled;
};

void printLine(const QByteArray &line)
{
    const QByteArray bytes = line + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// The regular, not hidden files of folder with their identities.
QHash<QByteArray, Identity> listFolder(const QByteArray &folder)
{
    QHash<QByteArray, Identity> files;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return files;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.'))
            continue;
        const QByteArray path = LocalPath::join(folder, name);
        struct stat info;
        if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        files.insert(path, Identity{qint64(info.st_size),
                                    qint64(info.st_mtim.tv_sec) * 1000000000 + qint64(info.st_mtim.tv_nsec)});
    }
    ::closedir(dir);
    return files;
}

} // namespace

int WatchFolder::run(const CliOptions &options, ProcessService &service, const CliFormatter &formatter,
                     const std::shared_ptr<RunControl> &control)
{
    const QByteArray folder = options.watchDir;
    QHash<QByteArray, Seen> seen;
    QElapsedTimer clock;
    clock.start();
    const qint64 settleMs = qint64(settleSeconds * 1000);

    while (!control->isCancelled()) {
        const qint64 now = clock.elapsed();
        const QHash<QByteArray, Identity> present = listFolder(folder);
        for (auto it = seen.begin(); it != seen.end();) {
            if (!present.contains(it.key()))
                it = seen.erase(it);
            else
                ++it;
        }
        std::vector<BatchRunner::File> ready;
        std::vector<Identity> readyIdentities;
        for (auto it = present.cbegin(); it != present.cend(); ++it) {
            Seen &file = seen[it.key()];
            if (file.identity != it.value()) {
                file.identity = it.value();
                file.changedAt = now;
            }
            if (file.handled == file.identity || now - file.changedAt < settleMs)
                continue;
            const FilePath input(it.key());
            const AudioFileReader::Header header = AudioFileReader::header(input);
            ready.push_back({input, header.analysis ? header.analysis->sampleRate() : std::nullopt, header});
            readyIdentities.push_back(file.identity);
        }
        if (!ready.empty()) {
            BatchRunner::Options batchOptions;
            batchOptions.settings = options.settings;
            batchOptions.outputDir = FilePath(options.outDir);
            batchOptions.jobs = options.jobs > 0 ? options.jobs : BatchRunner::defaultJobs();
            batchOptions.skipExisting = true;
            struct Listener : BatchRunner::Listener
            {
                const std::vector<BatchRunner::File> &files;
                const CliFormatter &formatter;
                const CliOptions &options;
                std::vector<std::optional<FileOutcome>> results;
                Listener(const std::vector<BatchRunner::File> &f, const CliFormatter &fm, const CliOptions &o)
                    : files(f), formatter(fm), options(o), results(f.size())
                {
                }
                void fileFinished(qsizetype index, const FileOutcome &result) override
                {
                    results[size_t(index)] = result;
                    printLine(formatter.processed(files[size_t(index)].input.bytes(), result));
                    BatchStatus::noteOutcome(options, files[size_t(index)].input.bytes(), result);
                }
            } listener(ready, formatter, options);
            BatchRunner(service).run(ready, batchOptions, control, listener);
            for (size_t i = 0; i < ready.size(); ++i) {
                const std::optional<FileOutcome> &result = listener.results[i];
                // A stopped file is taken again at the next start; one that
                // another run is writing now is looked at again later.
                if (!result || result->status == FileStatus::stopped || result->elsewhere)
                    continue;
                seen[ready[i].input.bytes()].handled = readyIdentities[i];
            }
            // Where the folder stands after the round, as --status tells it.
            const BatchStatus::Counts counts = BatchStatus::count(options, options.outDir, present.keys());
            const QByteArray line = BatchStatus::summary(counts, options.json) + '\n';
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
            std::fflush(stderr);
        }
        for (int step = 0; step < 5 && !control->isCancelled(); ++step)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

} // namespace Norvane
