#include "batchrunner.h"

#include "audiofilereader.h"
#include "jobprogress.h"
#include "localpath.h"
#include "lockedfile.h"
#include "outputnaming.h"
#include "processservice.h"
#include "runcontrol.h"
#include "model/l10n.h"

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
    long nameMax = ::pathconf(folder.constData(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    const qsizetype slash = path.lastIndexOf('/');
    return path.size() - (slash + 1) <= nameMax;
}

} // namespace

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
    const JobSettings &settings = options.settings;
    const std::optional<CustomOptions> custom = settings.customOptions();
    const std::optional<double> customLufs = custom ? std::optional(custom->targetLufs) : std::nullopt;
    const auto nameWithCounter = [&](qsizetype index, qint64 n) {
        return OutputNaming::numberedOutputPath(files[size_t(index)].input, settings.scene, settings.exportFormat,
                                                customLufs, options.outputDir, n);
    };

    const QByteArray &folder = options.outputDir.bytes();
    // Claims and hidden files that killed runs left in the folder.
    LockedFile::removeAbandoned(folder);

    // Guarded by the pool's lock (prepare runs under it).
    // Paths as bytes: a name that is not UTF-8 must not read as another.
    QSet<QByteArray> reserved;
    std::vector<FilePath> names(files.size());
    // With skipExisting, each running file's claim on its name, which other
    // runs into the same folder respect; released when the file ends. Set
    // by prepare and used by the task of the same index, on one thread.
    std::vector<std::unique_ptr<LockedFile>> claims(files.size());
    // Serialises the listener's calls. Taken after the pool's lock, never
    // before it.
    std::mutex reportMutex;

    const auto finishUnstarted = [&](qsizetype index, Result result) {
        const std::lock_guard lock(reportMutex);
        listener.fileFinished(index, result);
        return false;
    };
    const auto skipped = [&](qsizetype index, const FilePath &name, bool elsewhere) {
        Result result;
        result.kind = Result::Kind::skipped;
        result.output = name;
        result.elsewhere = elsewhere;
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
            Result tooLong;
            tooLong.message = L10n::t(QStringLiteral("Error_OutputNameTooLong"));
            finishUnstarted(index, tooLong);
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

    const auto task = [&](qsizetype index) {
        const File &file = files[size_t(index)];
        auto progress = std::make_shared<JobProgress>([&, index](double fraction) {
            const std::lock_guard lock(reportMutex);
            listener.fileProgress(index, fraction);
        });
        const auto job = std::make_shared<RunControl>(control, progress);
        const Outcome<ProcessedFile> outcome = m_service.process(file.input, settings, file.inputSampleRate,
                                                        options.outputDir, job, names[size_t(index)]);
        Result result;
        if (outcome) {
            result.kind = Result::Kind::done;
            result.output = outcome.value().output;
            result.loudness = outcome.value().loudness;
            result.tracks = outcome.value().tracks;
        } else {
            result.kind = Result::Kind::failed;
            result.message = outcome.error().message;
            result.cancelled = outcome.error().kind == EngineError::Kind::cancelled;
            result.error = outcome.error();
        }
        // After the output has its name: a run that claims it next sees it.
        releaseClaim(index);
        const std::lock_guard lock(reportMutex);
        listener.fileFinished(index, result);
    };

    std::vector<std::optional<double>> seconds;
    seconds.reserve(files.size());
    for (const File &file : files)
        seconds.push_back(AudioFileReader::lengthSeconds(file.input));
    {
        const std::lock_guard lock(reportMutex);
        listener.lengthsKnown(seconds);
    }
    std::vector<qsizetype> order;
    for (const qsizetype index : startOrder(seconds))
        if (runnable[size_t(index)])
            order.push_back(index);
    runPool(order, options.jobs, *control, prepare, task);
}

BatchProgress::BatchProgress(qsizetype total)
    : m_fractions(size_t(std::max<qsizetype>(0, total)), 0.0)
    , m_weights(size_t(std::max<qsizetype>(0, total)), 1.0)
    , m_done(size_t(std::max<qsizetype>(0, total)), false)
{
}

void BatchProgress::setLengths(const std::vector<std::optional<double>> &seconds)
{
    double known = 0.0;
    qsizetype count = 0;
    for (const std::optional<double> &length : seconds) {
        if (length && *length > 0.0) {
            known += *length;
            ++count;
        }
    }
    const double mean = count > 0 ? known / double(count) : 1.0;
    for (size_t i = 0; i < m_weights.size(); ++i) {
        const std::optional<double> length = i < seconds.size() ? seconds[i] : std::nullopt;
        m_weights[i] = length && *length > 0.0 ? *length : mean;
    }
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
