// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "batchrunner.h"

#include "engine/base/enginelog.h"
#include "engine/base/jobprogress.h"
#include "engine/base/localpath.h"
#include "engine/base/runcontrol.h"
#include "engine/ffmpeg/audiofilereader.h"
#include "engine/output/albumgainrecord.h"
#include "engine/output/lockedfile.h"
#include "engine/output/temporaryoutput.h"
#include "engine/plan/outputnaming.h"
#include "model/l10n.h"
#include "processservice.h"

#include "engine/plan/gainplan.h"

#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <numeric>
#include <mutex>
#include <system_error>
#include <thread>

#include <unistd.h>

namespace Norvane {

namespace {

// Whether the system would take path as a file name: the whole path within
// PATH_MAX and its last part within the folder's NAME_MAX. Checked before
// any pass, which would otherwise run in vain.
bool nameFits(const QByteArray &folder, const QByteArray &path)
{
    if (path.size() >= PATH_MAX)
        return false;
    const qsizetype slash = path.lastIndexOf('/');
    return path.size() - (slash + 1) <= OutputNaming::nameMax(folder);
}

FileOutcome resultOf(const Outcome<ProcessedFile> &outcome)
{
    if (!outcome)
        return FileOutcome::failed({}, outcome.error());
    FileOutcome result;
    result.status = FileStatus::done;
    result.output = outcome.value().output;
    result.setLoudness(outcome.value().loudness);
    result.tracks = outcome.value().tracks;
    return result;
}

} // namespace

namespace {

QString decibels(double value)
{
    return QString::number(value, 'f', 1);
}

} // namespace

QString BatchRunner::AlbumDecision::summary() const
{
    QString text = L10n::t(QStringLiteral("Album_Summary"));
    text.replace(QStringLiteral("{album}"), plan.albumLufs ? decibels(*plan.albumLufs) : QStringLiteral("-"));
    text.replace(QStringLiteral("{gain}"), QString::number(plan.gainDb, 'f', 2));
    text.replace(QStringLiteral("{reached}"), plan.reachedLufs ? decibels(*plan.reachedLufs) : QStringLiteral("-"));
    return text;
}

std::optional<QString> BatchRunner::AlbumDecision::shortfall(const QString &peakFileName, double targetLufs) const
{
    if (!plan.limitedByCeiling || !plan.reachedLufs)
        return std::nullopt;
    // A held-back gain that still lands within the tolerance is no news.
    if (targetLufs - *plan.reachedLufs <= toleranceLu && plan.heldBackDb <= toleranceLu)
        return std::nullopt;
    QString text = L10n::t(QStringLiteral("Album_ShortOfTarget"));
    text.replace(QStringLiteral("{reached}"), decibels(*plan.reachedLufs));
    text.replace(QStringLiteral("{target}"), decibels(targetLufs));
    text.replace(QStringLiteral("{peak}"), decibels(peakDbtp));
    text.replace(QStringLiteral("{ceiling}"), decibels(ceilingDbtp));
    // Last: a name may hold anything, braces too.
    text.replace(QStringLiteral("{file}"), peakFileName);
    return text;
}

BatchRunner::BatchRunner(ProcessService &service) : m_service(service) {}

int BatchRunner::defaultJobs()
{
    return std::max(1, QThread::idealThreadCount());
}

void BatchRunner::forEach(qsizetype count, int jobs, const RunControl &control,
                          const std::function<void(qsizetype)> &task)
{
    std::vector<qsizetype> order(size_t(std::max<qsizetype>(0, count)));
    std::iota(order.begin(), order.end(), qsizetype(0));
    runPool(order, jobs, control, [](qsizetype) { return true; }, task);
}

std::vector<qsizetype> BatchRunner::startOrder(const std::vector<std::optional<double>> &seconds)
{
    std::vector<qsizetype> order(seconds.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    const auto length = [&](qsizetype i) {
        const std::optional<double> &s = seconds[size_t(i)];
        return s && std::isfinite(*s) ? *s : std::numeric_limits<double>::infinity();
    };
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return length(a) > length(b); });
    return order;
}

void BatchRunner::runPool(const std::vector<qsizetype> &order, int jobs, const RunControl &control,
                          const std::function<bool(qsizetype)> &prepare, const std::function<void(qsizetype)> &task)
{
    const qsizetype count = qsizetype(order.size());
    if (count <= 0)
        return;
    const qsizetype workers = std::min<qsizetype>(count, jobs > 0 ? jobs : defaultJobs());
    std::mutex mutex;
    qsizetype next = 0;
    const auto work = [&] {
        for (;;) {
            qsizetype index = 0;
            {
                const std::lock_guard lock(mutex);
                if (next >= count || control.isCancelled())
                    return;
                index = order[size_t(next++)];
                if (!prepare(index))
                    continue;
            }
            task(index);
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(size_t(workers - 1));
    for (qsizetype i = 1; i < workers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            // Out of threads: the ones there are (at least this one) do it all.
            break;
        }
    }
    work();
    for (std::thread &thread : threads)
        thread.join();
}

void BatchRunner::run(const std::vector<File> &files, const Options &options,
                      const std::shared_ptr<RunControl> &control, Listener &listener)
{
    // The reading workers live as long as the batch, however it ends.
    const auto closeReaders = qScopeGuard([this] { m_service.closeReaders(); });
    const JobSettings &settings = options.settings;
    const std::optional<CustomOptions> custom = settings.customOptions();
    const std::optional<double> customLufs = custom ? std::optional(settings.targetLufs()) : std::nullopt;
    const auto nameWithCounter = [&](qsizetype index, qint64 n) {
        return OutputNaming::numberedOutputPath(files[size_t(index)].input, settings.scene, settings.exportFormat,
                                                customLufs, options.outputDir, n);
    };

    const QByteArray &folder = options.outputDir.bytes();
    // Claims and hidden files that killed runs left in the folder before
    // this run began (hidden files only where this build makes them).
    LockedFile::removeAbandoned(folder, std::chrono::system_clock::now(), TemporaryOutput::makesNamedFiles(folder));

    // Guarded by the pool's lock (prepare runs under it).
    // Paths as bytes: a name that is not UTF-8 must not read as another.
    QSet<QByteArray> reserved;
    std::vector<FilePath> names(files.size());
    // The name each file left out by skipExisting was left out for.
    std::vector<FilePath> leftOut(files.size());
    // With skipExisting, each running file's claim on its name, which other
    // runs into the same folder respect; released when the file ends. Set
    // by prepare and used by the task of the same index, on one thread.
    std::vector<std::unique_ptr<LockedFile>> claims(files.size());
    // Serialises the listener's calls. Taken after the pool's lock, never
    // before it.
    std::mutex reportMutex;

    const auto finishUnstarted = [&](qsizetype index, FileOutcome result) {
        result.input = files[size_t(index)].input;
        const std::lock_guard lock(reportMutex);
        listener.fileFinished(index, result);
        return false;
    };
    const auto skipped = [&](qsizetype index, const FilePath &name, bool elsewhere) {
        FileOutcome result;
        result.status = FileStatus::skipped;
        result.output = name;
        result.elsewhere = elsewhere;
        leftOut[size_t(index)] = name;
        return finishUnstarted(index, result);
    };

    const auto releaseClaim = [&](qsizetype index) {
        if (claims[size_t(index)])
            claims[size_t(index)]->removeAndRelease();
        claims[size_t(index)].reset();
    };

    // Every name is reserved in input order before anything starts, so the
    // start order cannot change them.
    std::vector<bool> runnable(files.size(), false);
    for (qsizetype index = 0; index < qsizetype(files.size()); ++index) {
        const FilePath plain = nameWithCounter(index, 0);
        if (options.skipExisting
            && (reserved.contains(plain.bytes()) || OutputNaming::pathTaken(plain))) {
            skipped(index, plain, false);
            continue;
        }
        for (qint64 n = 0;; ++n) {
            const FilePath name = n == 0 ? plain : nameWithCounter(index, n);
            if (!reserved.contains(name.bytes()) && !OutputNaming::pathTaken(name)) {
                reserved.insert(name.bytes());
                names[size_t(index)] = name;
                break;
            }
        }
        if (!nameFits(folder, names[size_t(index)].bytes())) {
            finishUnstarted(index, FileOutcome::failed({}, EngineError::withMessage(EngineError::Kind::outputNotWritable,
                                                                                    L10n::t(QStringLiteral("Error_OutputNameTooLong")))));
            continue;
        }
        runnable[size_t(index)] = true;
    }

    const auto prepare = [&](qsizetype index) {
        if (options.skipExisting) {
            // Another run with skipExisting into this folder may be writing
            // this name now (an overlapping cron job): its claim says so.
            // Claimed before the existence check, so a run that has just
            // published the name and let go of it is seen by that check.
            const FilePath &plain = names[size_t(index)];
            LockedFile::Claim claim = LockedFile::Claim::failed;
            claims[size_t(index)] =
                LockedFile::claim(LockedFile::claimPathFor(folder, plain.bytes()), &claim);
            if (claim == LockedFile::Claim::heldElsewhere)
                return skipped(index, plain, true);
            if (OutputNaming::pathTaken(plain)) {
                releaseClaim(index);
                return skipped(index, plain, false);
            }
        }
        const std::lock_guard lock(reportMutex);
        listener.fileStarted(index);
        return true;
    };

    std::vector<std::shared_ptr<JobProgress>> progresses(files.size());
    const auto progressFor = [&](qsizetype index) {
        if (!progresses[size_t(index)]) {
            progresses[size_t(index)] = std::make_shared<JobProgress>([&, index](double fraction) {
                const std::lock_guard lock(reportMutex);
                listener.fileProgress(index, fraction);
            });
        }
        return progresses[size_t(index)];
    };
    // After the output has its name: a run that claims it next sees it.
    const auto finish = [&](qsizetype index, FileOutcome result) {
        result.input = files[size_t(index)].input;
        releaseClaim(index);
        const std::lock_guard lock(reportMutex);
        listener.fileFinished(index, result);
    };

    std::vector<std::optional<double>> seconds;
    seconds.reserve(files.size());
    for (const File &file : files)
        seconds.push_back(file.header ? file.header->seconds : AudioFileReader::lengthSeconds(file.input));
    {
        const std::lock_guard lock(reportMutex);
        listener.lengthsKnown(seconds);
    }
    std::vector<qsizetype> order;
    for (const qsizetype index : startOrder(seconds))
        if (runnable[size_t(index)])
            order.push_back(index);

    if (options.album) {
        runAlbum(files, order, options, control, listener, prepare, progressFor, finish, names, leftOut);
        return;
    }

    const auto task = [&](qsizetype index) {
        const File &file = files[size_t(index)];
        const auto job = std::make_shared<RunControl>(control, progressFor(index));
        finish(index, resultOf(m_service.process(file.input, settings, file.inputSampleRate, options.outputDir, job,
                                                 names[size_t(index)])));
    };

    runPool(order, options.jobs, *control, prepare, task);
}

void BatchRunner::runAlbum(const std::vector<File> &files, const std::vector<qsizetype> &order, const Options &options,
                           const std::shared_ptr<RunControl> &control, Listener &listener,
                           const std::function<bool(qsizetype)> &prepare,
                           const std::function<std::shared_ptr<JobProgress>(qsizetype)> &progressFor,
                           const std::function<void(qsizetype, const FileOutcome &)> &finish,
                           const std::vector<FilePath> &names, const std::vector<FilePath> &leftOut)
{
    const JobSettings &settings = options.settings;
    const qsizetype count = qsizetype(files.size());
    // Set by each file's own task, read after the pool has joined.
    std::vector<std::optional<NormalizeJob::Measurement>> measured(files.size());
    runPool(order, options.jobs, *control, prepare, [&](qsizetype index) {
        const File &file = files[size_t(index)];
        const auto job = std::make_shared<RunControl>(control, progressFor(index));
        Outcome<NormalizeJob::Measurement> outcome = m_service.measure(file.input, settings, file.inputSampleRate, job);
        if (outcome && !job->isCancelled()) {
            measured[size_t(index)] = std::move(outcome.value());
            return;
        }
        finish(index, resultOf(outcome ? Outcome<ProcessedFile>(EngineError::make(EngineError::Kind::cancelled))
                                       : Outcome<ProcessedFile>(outcome.error())));
    });

    std::vector<qsizetype> toWrite;
    for (qsizetype i = 0; i < count; ++i) {
        if (measured[size_t(i)])
            toWrite.push_back(i);
    }
    // A resumed album: the files left out for their existing outputs still
    // belong to it, so they are measured (quietly: their lines are out) and
    // the gain is the one a whole run decides. A stored album holds them.
    std::vector<std::optional<NormalizeJob::Measurement>> leftOutMeasured(files.size());
    if (options.skipExisting && !options.storedAlbum) {
        std::vector<qsizetype> existing;
        for (qsizetype i = 0; i < count; ++i) {
            if (!leftOut[size_t(i)].isEmpty())
                existing.push_back(i);
        }
        forEach(qsizetype(existing.size()), options.jobs, *control, [&](qsizetype k) {
            const qsizetype index = existing[size_t(k)];
            const File &file = files[size_t(index)];
            Outcome<NormalizeJob::Measurement> outcome =
                m_service.measure(file.input, settings, file.inputSampleRate, std::make_shared<RunControl>(control));
            if (outcome)
                leftOutMeasured[size_t(index)] = std::move(outcome.value());
        });
    }
    const auto cancelRest = [&](const std::vector<qsizetype> &indices, const std::vector<char> &done) {
        for (size_t k = 0; k < indices.size(); ++k) {
            if (!done[k])
                finish(indices[k], resultOf(EngineError::make(EngineError::Kind::cancelled)));
        }
    };
    // Nothing half-decided: a stop before the gain writes nothing.
    if (control->isCancelled()) {
        cancelRest(toWrite, std::vector<char>(toWrite.size(), 0));
        return;
    }
    if (toWrite.empty())
        return;

    // The album is decided over each file's default track; the cap takes
    // every track's peak, with the room its encoder needs.
    QList<AlbumLoudness::File> albumFiles;
    AlbumDecision decision;
    // Summed in input order, as a whole run sums them.
    std::vector<qsizetype> albumIndices;
    for (qsizetype i = 0; i < count; ++i) {
        if (measured[size_t(i)] || leftOutMeasured[size_t(i)])
            albumIndices.push_back(i);
    }
    const auto measurementOf = [&](qsizetype i) -> const NormalizeJob::Measurement & {
        return measured[size_t(i)] ? *measured[size_t(i)] : *leftOutMeasured[size_t(i)];
    };
    decision.files = qsizetype(albumIndices.size());
    for (const qsizetype i : albumIndices) {
        const NormalizeJob::Measurement &m = measurementOf(i);
        const MeasuredInput &primary = m.tracks.at(m.primaryTrack);
        AlbumLoudness::File file;
        file.blocks = primary.blockLoudness;
        file.integratedLufs = primary.integratedLufs;
        file.truePeakDbtp = -std::numeric_limits<double>::infinity();
        for (qsizetype t = 0; t < m.tracks.size(); ++t) {
            const double peak = m.tracks.at(t).truePeak;
            const double withRoom = peak + GainPlan::plainMargin(m.lossy.value(t));
            if (withRoom > file.truePeakDbtp)
                file.truePeakDbtp = withRoom;
            if (decision.peakFile < 0 || peak > decision.peakDbtp) {
                decision.peakFile = i;
                decision.peakDbtp = peak;
            }
        }
        albumFiles.append(file);
    }
    if (options.storedAlbum) {
        albumFiles.clear();
        for (const MeasurementStore::Entry &entry : *options.storedAlbum)
            albumFiles.append(entry.albumFile());
        decision.files = options.storedAlbum->size();
    }
    decision.ceilingDbtp = settings.truePeakCeiling();
    decision.toleranceLu = settings.toleranceLu();
    decision.plan = AlbumLoudness::plan(albumFiles, settings.targetLufs(), decision.ceilingDbtp, options.albumAnchor);
    if (options.storedAlbum) {
        decision.peakFile = -1;
        decision.peakDbtp = -std::numeric_limits<double>::infinity();
        if (decision.plan.peakFile >= 0) {
            const MeasurementStore::Entry &entry = options.storedAlbum->at(decision.plan.peakFile);
            decision.peakInput = FilePath(entry.input);
            for (const double peak : entry.truePeaks)
                decision.peakDbtp = std::max(decision.peakDbtp, peak);
            for (qsizetype i = 0; i < count; ++i) {
                if (LocalPath::absolute(files[size_t(i)].input.bytes()) == entry.input)
                    decision.peakFile = i;
            }
        }
    } else {
        if (decision.plan.peakFile >= 0)
            decision.peakFile = albumIndices[size_t(decision.plan.peakFile)];
        const NormalizeJob::Measurement &m = measurementOf(decision.peakFile);
        decision.peakDbtp = -std::numeric_limits<double>::infinity();
        for (const MeasuredInput &track : m.tracks)
            decision.peakDbtp = std::max(decision.peakDbtp, track.truePeak);
        decision.peakInput = files[size_t(decision.peakFile)].input;
    }
    const double gainDb = decision.plan.gainDb;
    // A resumed album keeps one gain: the outputs it leaves must have been
    // written with the gain it would write the others with. Outputs another
    // run is writing now are left to that run.
    if (options.skipExisting) {
        const QString gainText = AlbumGainRecord::gainText(gainDb);
        for (qsizetype i = 0; i < count; ++i) {
            const FilePath &output = leftOut[size_t(i)];
            if (output.isEmpty() || !OutputNaming::pathTaken(output))
                continue;
            const std::optional<QString> recorded = AlbumGainRecord::recordedGain(output);
            if (recorded != gainText)
                decision.differingOutputs.append({output, recorded});
        }
        decision.refused = !decision.differingOutputs.isEmpty() && !options.albumNewGain;
    }
    listener.albumDecided(decision);
    if (decision.refused) {
        for (const qsizetype index : toWrite) {
            QString why = L10n::t(QStringLiteral("Error_AlbumGainDiffers"));
            why.replace(QStringLiteral("{gain}"), AlbumGainRecord::gainText(gainDb));
            finish(index, FileOutcome::failed({}, EngineError::withMessage(EngineError::Kind::outputNotWritable, why)));
        }
        return;
    }

    // A stored measurement edited or made of another file would give every
    // call a wrong gain: each file written here was measured again, and its
    // stored figures must be these.
    if (options.storedAlbum) {
        for (const qsizetype index : toWrite) {
            const std::optional<QString> why =
                storedDiffers(*options.storedAlbum, files[size_t(index)].input, *measured[size_t(index)]);
            if (!why)
                continue;
            for (const qsizetype refused : toWrite)
                finish(refused, FileOutcome::failed({}, EngineError::withMessage(EngineError::Kind::measuringFailed,
                                                                                *why)));
            return;
        }
    }

    // The rows wait for the album's last output: its reached loudness is
    // that of the written outputs as read back, pooled, known only then.
    std::vector<std::optional<FileOutcome>> written(toWrite.size());
    std::vector<QList<float>> writtenBlocks(toWrite.size());
    forEach(qsizetype(toWrite.size()), options.jobs, *control, [&](qsizetype k) {
        const qsizetype index = toWrite[size_t(k)];
        const File &file = files[size_t(index)];
        const auto job = std::make_shared<RunControl>(control, progressFor(index));
        const Outcome<ProcessedFile> processed = m_service.processWithGain(
            file.input, settings, file.inputSampleRate, options.outputDir, job, names[size_t(index)], gainDb,
            *measured[size_t(index)]);
        if (processed)
            writtenBlocks[size_t(k)] = processed.value().outputBlocks;
        FileOutcome result = resultOf(processed);
        result.albumGainDb = gainDb;
        result.albumLufs = decision.plan.albumLufs;
        if (result.status == FileStatus::done) {
            if (const std::optional<QString> why = AlbumGainRecord::record(result.output, gainDb))
                qCWarning(lcEngine).noquote() << "album gain not recorded for" << result.output.display() << *why;
        }
        written[size_t(k)] = std::move(result);
    });
    const std::optional<double> reached = reachedByOutputs(decision, toWrite, measured, written, writtenBlocks);
    std::vector<char> finished(toWrite.size(), 0);
    for (size_t k = 0; k < toWrite.size(); ++k) {
        if (!written[k])
            continue;
        written[k]->albumReachedLufs = reached;
        finish(toWrite[k], *written[k]);
        finished[k] = 1;
    }
    cancelRest(toWrite, finished);
}

// The album's reached loudness from what was written: the blocks of the
// outputs written here, read back, pooled as one programme. Where this run
// wrote only part of the album (the rest left to other calls, or kept from
// an earlier run), the album's planned loudness moved by how far that part
// landed from its own plan (the same files' blocks, measured in this run,
// under the gain). No value unless every file written here is done.
std::optional<double> BatchRunner::reachedByOutputs(const AlbumDecision &decision,
                                                    const std::vector<qsizetype> &toWrite,
                                                    const std::vector<std::optional<NormalizeJob::Measurement>> &measured,
                                                    const std::vector<std::optional<FileOutcome>> &written,
                                                    const std::vector<QList<float>> &writtenBlocks)
{
    QList<QList<float>> outputs;
    QList<QList<float>> inputs;
    for (size_t k = 0; k < toWrite.size(); ++k) {
        if (!written[k] || written[k]->status != FileStatus::done || writtenBlocks[k].isEmpty())
            return std::nullopt;
        outputs.append(writtenBlocks[k]);
        const NormalizeJob::Measurement &m = *measured[size_t(toWrite[k])];
        inputs.append(m.tracks.at(m.primaryTrack).blockLoudness);
    }
    const std::optional<double> outputLufs = AlbumLoudness::gatedLoudness(outputs);
    if (!outputLufs || qsizetype(toWrite.size()) >= decision.files)
        return outputLufs;
    const std::optional<double> plannedPart = AlbumLoudness::gatedLoudness(inputs, decision.plan.gainDb);
    if (!plannedPart || !decision.plan.reachedLufs)
        return std::nullopt;
    return *decision.plan.reachedLufs + (*outputLufs - *plannedPart);
}

// Why a stored measurement of input cannot stand for it: its figures are
// not those measured now (an edited or swapped file). None when they are.
std::optional<QString> BatchRunner::storedDiffers(const QList<MeasurementStore::Entry> &album, const FilePath &input,
                                                  const NormalizeJob::Measurement &now)
{
    // The same build measuring the same file gives the same figures; this
    // leaves room for another machine's ffmpeg.
    constexpr double allowedLu = 0.1;
    constexpr qsizetype allowedBlocks = 2;
    const QByteArray absolute = LocalPath::absolute(input.bytes());
    const MeasuredInput &primary = now.tracks.at(now.primaryTrack);
    for (const MeasurementStore::Entry &entry : album) {
        if (entry.input != absolute)
            continue;
        const std::optional<double> stored = AlbumLoudness::gatedLoudness({entry.blocks});
        const std::optional<double> measuredNow = AlbumLoudness::gatedLoudness({primary.blockLoudness});
        const bool same = std::abs(entry.blocks.size() - primary.blockLoudness.size()) <= allowedBlocks
            && stored.has_value() == measuredNow.has_value()
            && (!stored || std::fabs(*stored - *measuredNow) <= allowedLu)
            && std::fabs(entry.integratedLufs - primary.integratedLufs) <= allowedLu;
        if (same)
            return std::nullopt;
        const auto lufs = [](const std::optional<double> &v) {
            return v ? QString::number(*v, 'f', 1) + QStringLiteral(" LUFS") : QStringLiteral("silent");
        };
        QString why = L10n::t(QStringLiteral("Error_StoredMeasurementDiffers"));
        why.replace(QStringLiteral("{file}"), LocalPath::display(input.bytes()));
        why.replace(QStringLiteral("{stored}"), lufs(stored));
        why.replace(QStringLiteral("{now}"), lufs(measuredNow));
        return why;
    }
    return std::nullopt;
}

BatchProgress::BatchProgress(qsizetype total)
    : m_fractions(size_t(std::max<qsizetype>(0, total)), 0.0)
    , m_weights(size_t(std::max<qsizetype>(0, total)), 1.0)
    , m_done(size_t(std::max<qsizetype>(0, total)), false)
{
}

std::vector<double> BatchProgress::weightsOf(const std::vector<std::optional<double>> &seconds, size_t count)
{
    double known = 0.0;
    qsizetype knownCount = 0;
    for (const std::optional<double> &length : seconds) {
        if (length && *length > 0.0) {
            known += *length;
            ++knownCount;
        }
    }
    const double mean = knownCount > 0 ? known / double(knownCount) : 1.0;
    std::vector<double> weights(count, mean);
    for (size_t i = 0; i < count && i < seconds.size(); ++i) {
        if (seconds[i] && *seconds[i] > 0.0)
            weights[i] = *seconds[i];
    }
    return weights;
}

void BatchProgress::setLengths(const std::vector<std::optional<double>> &seconds)
{
    m_weights = weightsOf(seconds, m_weights.size());
    update();
}

void BatchProgress::setFraction(qsizetype index, double fraction)
{
    if (index < 0 || index >= total() || m_done[size_t(index)])
        return;
    // A file counts whole only once it has ended (its output is published
    // after ffmpeg's last position), so 100 means every file has ended.
    constexpr double runningAtMost = 0.999;
    m_fractions[size_t(index)] = std::max(m_fractions[size_t(index)], std::clamp(fraction, 0.0, runningAtMost));
    update();
}

void BatchProgress::setFinished(qsizetype index)
{
    if (index < 0 || index >= total() || m_done[size_t(index)])
        return;
    m_done[size_t(index)] = true;
    m_fractions[size_t(index)] = 1.0;
    ++m_finished;
    update();
}

void BatchProgress::update()
{
    // Summed afresh each time: whole files add up exactly, so k finished of
    // n with nothing running is exactly k / n * 100.
    double sum = 0.0;
    double whole = 0.0;
    for (size_t i = 0; i < m_fractions.size(); ++i) {
        sum += m_fractions[i] * m_weights[i];
        whole += m_weights[i];
    }
    const double percent = m_finished == total() ? 100.0 : sum / whole * 100.0;
    m_percent = std::max(m_percent, std::min(percent, 100.0));
}

} // namespace Norvane
