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
#include <cstdlib>
#include <thread>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    // Written by this run: a change after that is a new version of the
    // file, written again under a new name.
    bool published = false;
    // The identity a note was printed at (another run writes it; its
    // container says it is incomplete): said once, not at every look.
    std::optional<Identity> elsewhereSaid;
    std::optional<Identity> incompleteSaid;
};

quint32 le32(const QByteArray &b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 | quint32(quint8(b[at + 2])) << 16
        | quint32(quint8(b[at + 3])) << 24;
}

quint32 be32(const QByteArray &b, qsizetype at)
{
    return quint32(quint8(b[at])) << 24 | quint32(quint8(b[at + 1])) << 16 | quint32(quint8(b[at + 2])) << 8
        | quint32(quint8(b[at + 3]));
}

// Reads up to size bytes at offset; fewer at the file's end.
QByteArray readAt(int fd, qint64 offset, qsizetype size)
{
    QByteArray bytes(size, '\0');
    qsizetype got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size_t(size - got), offset + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

// WAV (RIFF) and AIFF (FORM) alike: chunks of a 4-byte id and a 4-byte
// size. Incomplete when the data chunk is missing, says it holds nothing
// (a writer that fills in the sizes at the end), or holds more than the
// file has.
std::optional<QString> chunkedIncomplete(int fd, qint64 fileSize, bool bigEndian, const QByteArray &dataId)
{
    const auto u32 = [bigEndian](const QByteArray &b, qsizetype at) { return bigEndian ? be32(b, at) : le32(b, at); };
    for (qint64 at = 12; at + 8 <= fileSize;) {
        const QByteArray head = readAt(fd, at, 8);
        if (head.size() < 8)
            break;
        const qint64 size = u32(head, 4);
        if (head.first(4) == dataId) {
            if (size == 0 || size == 0xffffffff)
                return QStringLiteral("its header gives no length for its audio yet");
            if (at + 8 + size > fileSize)
                return QStringLiteral("its header announces %1 bytes of audio, the file holds %2")
                    .arg(size)
                    .arg(fileSize - at - 8);
            return std::nullopt;
        }
        at += 8 + size + (size & 1);
    }
    return QStringLiteral("its audio chunk has not arrived");
}

// MP4, MOV, M4A: top-level boxes; incomplete when one runs past the file's
// end or the index (moov) is missing.
std::optional<QString> mp4Incomplete(int fd, qint64 fileSize)
{
    bool index = false;
    for (qint64 at = 0; at + 8 <= fileSize;) {
        const QByteArray head = readAt(fd, at, 16);
        qint64 size = be32(head, 0);
        if (size == 1 && head.size() == 16)
            size = qint64(quint64(be32(head, 8)) << 32 | be32(head, 12));
        else if (size == 0)
            size = fileSize - at;
        if (size < 8)
            return QStringLiteral("a box of its container is malformed");
        if (at + size > fileSize)
            return QStringLiteral("a box of its container runs past the file's end");
        index = index || head.mid(4, 4) == "moov";
        at += size;
    }
    return index ? std::nullopt : std::optional(QStringLiteral("its index (moov) has not been written"));
}

// What the file's container says of its own completeness, where it says
// anything: no value when it looks whole (or is of another kind).
std::optional<QString> incompleteContainer(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    struct stat info;
    std::optional<QString> why;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        const qint64 size = info.st_size;
        const QByteArray head = readAt(fd, 0, 42);
        if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WAVE")
            why = chunkedIncomplete(fd, size, false, "data");
        else if (head.size() >= 12 && head.startsWith("FORM") && (head.mid(8, 4) == "AIFF" || head.mid(8, 4) == "AIFC"))
            why = chunkedIncomplete(fd, size, true, "SSND");
        else if (head.size() >= 12 && head.mid(4, 4) == "ftyp")
            why = mp4Incomplete(fd, size);
        else if (head.size() >= 42 && head.startsWith("fLaC") && (quint8(head[4]) & 0x7f) == 0) {
            // STREAMINFO: 36 bits of total samples from byte 21 of its body;
            // a writer fills them in when it ends.
            const quint64 total = quint64(quint8(head[8 + 13]) & 0x0f) << 32 | be32(head, 8 + 14);
            if (total == 0)
                why = QStringLiteral("its header gives no length for its audio yet");
        }
    }
    ::close(fd);
    return why;
}

void printLine(const QByteArray &line)
{
    const QByteArray bytes = line + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void writeLine(FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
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

double WatchFolder::quietSeconds()
{
    bool ok = false;
    const double set = qEnvironmentVariable("NORVANE_WATCH_QUIET_SECONDS").toDouble(&ok);
    return ok && set >= 0.5 && set <= 86400.0 ? set : defaultQuietSeconds;
}

int WatchFolder::run(const CliOptions &options, ProcessService &service, const CliFormatter &formatter,
                     const std::shared_ptr<RunControl> &control)
{
    const QByteArray folder = options.watchDir;
    QHash<QByteArray, Seen> seen;
    QElapsedTimer clock;
    clock.start();
    const qint64 settleMs = qint64(quietSeconds() * 1000);

    while (!control->isCancelled()) {
        const qint64 now = clock.elapsed();
        const QHash<QByteArray, Identity> present = listFolder(folder);
        for (auto it = seen.begin(); it != seen.end();) {
            if (!present.contains(it.key()))
                it = seen.erase(it);
            else
                ++it;
        }
        // Files seen for the first time, and files written again after
        // they changed (their earlier output stays; the new one gets a
        // name of its own).
        std::vector<BatchRunner::File> ready[2];
        std::vector<Identity> readyIdentities[2];
        for (auto it = present.cbegin(); it != present.cend(); ++it) {
            Seen &file = seen[it.key()];
            if (file.identity != it.value()) {
                file.identity = it.value();
                file.changedAt = now;
            }
            if (file.handled == file.identity || now - file.changedAt < settleMs)
                continue;
            if (const std::optional<QString> why = incompleteContainer(it.key())) {
                if (file.incompleteSaid != file.identity)
                    writeLine(stderr, QStringLiteral("norvane-cli: waiting for %1: %2")
                                          .arg(LocalPath::display(it.key()), *why));
                file.incompleteSaid = file.identity;
                continue;
            }
            const FilePath input(it.key());
            const AudioFileReader::Header header = AudioFileReader::header(input);
            const int again = file.published ? 1 : 0;
            if (again)
                writeLine(stderr, QStringLiteral("norvane-cli: %1 changed after it was written; written again "
                                                 "under a new name")
                                      .arg(LocalPath::display(it.key())));
            ready[again].push_back({input, header.analysis ? header.analysis->sampleRate() : std::nullopt, header});
            readyIdentities[again].push_back(file.identity);
        }
        for (int again = 0; again < 2; ++again) {
            if (ready[again].empty())
                continue;
            BatchRunner::Options batchOptions;
            batchOptions.settings = options.settings;
            batchOptions.outputDir = FilePath(options.outDir);
            batchOptions.jobs = options.jobs > 0 ? options.jobs : BatchRunner::defaultJobs();
            batchOptions.skipExisting = again == 0;
            struct Listener : BatchRunner::Listener
            {
                const std::vector<BatchRunner::File> &files;
                const std::vector<Identity> &identities;
                const CliFormatter &formatter;
                const CliOptions &options;
                QHash<QByteArray, Seen> &seen;
                std::vector<std::optional<FileOutcome>> results;
                Listener(const std::vector<BatchRunner::File> &f, const std::vector<Identity> &i,
                         const CliFormatter &fm, const CliOptions &o, QHash<QByteArray, Seen> &s)
                    : files(f), identities(i), formatter(fm), options(o), seen(s), results(f.size())
                {
                }
                void fileFinished(qsizetype index, const FileOutcome &result) override
                {
                    results[size_t(index)] = result;
                    // Another run writing it is said once per version.
                    const QByteArray &path = files[size_t(index)].input.bytes();
                    if (result.elsewhere) {
                        Seen &file = seen[path];
                        if (file.elsewhereSaid == identities[size_t(index)])
                            return;
                        file.elsewhereSaid = identities[size_t(index)];
                    }
                    printLine(formatter.processed(path, result));
                    BatchStatus::noteOutcome(options, path, result);
                }
            } listener(ready[again], readyIdentities[again], formatter, options, seen);
            BatchRunner(service).run(ready[again], batchOptions, control, listener);
            const QHash<QByteArray, Identity> nowPresent = listFolder(folder);
            for (size_t i = 0; i < ready[again].size(); ++i) {
                const std::optional<FileOutcome> &result = listener.results[i];
                // A stopped file is taken again at the next start; one that
                // another run is writing now is looked at again later.
                if (!result || result->status == FileStatus::stopped || result->elsewhere)
                    continue;
                Seen &file = seen[ready[again][i].input.bytes()];
                file.handled = readyIdentities[again][i];
                // Changed while it was written: the output is of a version
                // that is gone; the next look takes the file again.
                if (result->status == FileStatus::done) {
                    file.published = true;
                    if (nowPresent.value(ready[again][i].input.bytes()) != file.handled)
                        file.handled.reset();
                }
            }
        }
        // Where the folder stands after a round that took files, as --status
        // tells it.
        if (!ready[0].empty() || !ready[1].empty()) {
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
