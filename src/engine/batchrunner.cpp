#include "batchrunner.h"

#include "jobprogress.h"
#include "outputnaming.h"
#include "processservice.h"
#include "runcontrol.h"

#include <QSet>
#include <QThread>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

namespace Norvane {

BatchRunner::BatchRunner(ProcessService &service) : m_service(service) {}

int BatchRunner::defaultJobs()
{
    return std::max(1, QThread::idealThreadCount());
}

void BatchRunner::forEach(qsizetype count, int jobs, const RunControl &control,
                          const std::function<void(qsizetype)> &task)
{
    runPool(count, jobs, control, [](qsizetype) { return true; }, task);
}

void BatchRunner::runPool(qsizetype count, int jobs, const RunControl &control,
                          const std::function<bool(qsizetype)> &prepare, const std::function<void(qsizetype)> &task)
{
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
                index = next++;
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

    // Guarded by the pool's lock (prepare runs under it).
    // Paths as bytes: a name that is not UTF-8 must not read as another.
    QSet<QByteArray> reserved;
    std::vector<FilePath> names(files.size());
    // Serialises the listener's calls. Taken after the pool's lock, never
    // before it.
    std::mutex reportMutex;

    const auto prepare = [&](qsizetype index) {
        const FilePath plain = nameWithCounter(index, 0);
        if (options.skipExisting && (reserved.contains(plain.bytes()) || OutputNaming::pathTaken(plain))) {
            const std::lock_guard lock(reportMutex);
            Result skipped;
            skipped.kind = Result::Kind::skipped;
            skipped.output = plain;
            listener.fileFinished(index, skipped);
            return false;
        }
        for (qint64 n = 0;; ++n) {
            const FilePath name = n == 0 ? plain : nameWithCounter(index, n);
            if (!reserved.contains(name.bytes()) && !OutputNaming::pathTaken(name)) {
                reserved.insert(name.bytes());
                names[size_t(index)] = name;
                break;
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
        const std::lock_guard lock(reportMutex);
        listener.fileFinished(index, result);
    };

    runPool(qsizetype(files.size()), options.jobs, *control, prepare, task);
}

BatchProgress::BatchProgress(qsizetype total)
    : m_fractions(size_t(std::max<qsizetype>(0, total)), 0.0)
    , m_done(size_t(std::max<qsizetype>(0, total)), false)
{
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
    for (const double fraction : m_fractions)
        sum += fraction;
    const double percent = m_finished == total() ? 100.0 : sum / double(total()) * 100.0;
    m_percent = std::max(m_percent, std::min(percent, 100.0));
}

} // namespace Norvane
