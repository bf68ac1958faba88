// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cliapp.h"

#include "cliformatter.h"
#include "clioptions.h"
#include "engine/base/jobprogress.h"
#include "engine/base/localpath.h"
#include "engine/base/runcontrol.h"
#include "engine/batch/batchrunner.h"
#include "engine/batch/measurementstore.h"
#include "engine/batch/processservice.h"
#include "engine/ffmpeg/audiofilereader.h"
#include "engine/output/albumgainrecord.h"
#include "engine/report/reportwriter.h"
#include "model/l10n.h"
#include "watchfolder.h"
#include "batchstatus.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane {

Q_LOGGING_CATEGORY(lcCli, "norvane.cli", QtInfoMsg)

namespace {

// False when the line could not be written (a reader that closed the pipe).
bool writeLine(std::FILE *stream, const QByteArray &line)
{
    const QByteArray bytes = line + '\n';
    const bool written = std::fwrite(bytes.constData(), 1, bytes.size(), stream) == size_t(bytes.size());
    return std::fflush(stream) == 0 && written;
}

bool writeLine(std::FILE *stream, const QString &line)
{
    return writeLine(stream, line.toUtf8());
}

// Why input cannot be processed before anything runs, or nothing: a FIFO
// would block its ffmpeg (and its slot) until some writer came, a folder or
// a device is no audio file. What does not exist is left to the probe,
// which says so in its own words.
std::optional<QString> refusal(const QByteArray &input)
{
    struct stat info;
    if (::stat(input.constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return L10n::t(QStringLiteral("Error_InputNotAFile"));
    return std::nullopt;
}

// Turns SIGINT/SIGTERM/SIGHUP into a cancel of the job, on a thread of its
// own: the first asks the running child to finish (the control kills it if
// it has not a few seconds later), any further one kills it at once.
class SignalWatcher
{
public:
    explicit SignalWatcher(std::shared_ptr<RunControl> control)
    {
        const sigset_t set = CliApp::stopSignals();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::thread([set, control, this] {
            for (;;) {
                int received = 0;
                if (sigwait(&set, &received) != 0)
                    continue;
                if (m_signal.load() == 0) {
                    m_signal.store(received);
                    control->cancel();
                } else {
                    control->kill();
                }
            }
        }).detach();
    }

    int signal() const { return m_signal.load(); }

private:
    std::atomic<int> m_signal{0};
};

// Prints each file's line on standard output in input order, whichever file
// ends first, and, on a terminal, keeps one progress line for the batch on
// standard error. Thread-safe.
class Reporter
{
public:
    // outputClosed runs once, when standard output can take no more lines.
    Reporter(qsizetype total, bool showProgress, std::function<void()> outputClosed)
        : m_lines(size_t(total))
        , m_resolved(size_t(total), false)
        , m_progress(total)
        , m_showProgress(showProgress)
        , m_outputClosed(std::move(outputClosed))
    {
    }

    bool outputClosed() const
    {
        const std::lock_guard lock(m_mutex);
        return m_closed;
    }

    void lengthsKnown(const std::vector<std::optional<double>> &seconds)
    {
        const std::lock_guard lock(m_mutex);
        m_progress.setLengths(seconds);
    }

    void started(qsizetype index)
    {
        const std::lock_guard lock(m_mutex);
        m_progress.setFraction(index, 0.0);
        drawProgress();
    }

    void progress(qsizetype index, double fraction)
    {
        const std::lock_guard lock(m_mutex);
        m_progress.setFraction(index, fraction);
        drawProgress();
    }

    // line: what to print for the file, or nothing.
    void finished(qsizetype index, const std::optional<QByteArray> &line, bool failed)
    {
        const std::lock_guard lock(m_mutex);
        m_anyFailed = m_anyFailed || failed;
        m_lines[size_t(index)] = line;
        m_resolved[size_t(index)] = true;
        if (line)
            m_progress.setFinished(index);
        flushLines();
        drawProgress();
    }

    // After the batch: what is left (files that ended after a gap left by a
    // file that never started, each of those given notStarted) and the
    // progress line's end.
    void end(const std::function<QByteArray(qsizetype)> &notStarted)
    {
        const std::lock_guard lock(m_mutex);
        for (; m_next < m_lines.size(); ++m_next) {
            if (m_lines[m_next])
                printLine(*m_lines[m_next]);
            else if (!m_resolved[m_next])
                printLine(notStarted(qsizetype(m_next)));
        }
        if (m_drawn.isEmpty())
            return;
        const QByteArray bytes = "\r\033[K" + m_drawn.toUtf8() + '\n';
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }

    // A line of the batch's own, out of the files' order: on standard
    // output, or on standard error.
    void note(const QString &line, bool error)
    {
        const std::lock_guard lock(m_mutex);
        if (!m_drawn.isEmpty()) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            m_drawn.clear();
        }
        if (error)
            writeLine(stderr, line);
        else
            writeOut(line.toUtf8());
        drawProgress();
    }

    bool anyFailed() const
    {
        const std::lock_guard lock(m_mutex);
        return m_anyFailed;
    }

private:
    void flushLines()
    {
        for (; m_next < m_lines.size() && m_resolved[m_next]; ++m_next) {
            if (m_lines[m_next])
                printLine(*m_lines[m_next]);
        }
    }

    void printLine(const QByteArray &line)
    {
        // The progress line goes first and comes back below the new line.
        if (!m_drawn.isEmpty()) {
            std::fputs("\r\033[K", stderr);
            std::fflush(stderr);
            m_drawn.clear();
        }
        writeOut(line);
    }

    // A closed standard output stops the batch, as a signal would; what is
    // left is not written there, and the report still is.
    void writeOut(const QByteArray &line)
    {
        if (m_closed || writeLine(stdout, line))
            return;
        m_closed = true;
        if (m_outputClosed)
            m_outputClosed();
    }

    void drawProgress()
    {
        if (!m_showProgress)
            return;
        const QString text = QStringLiteral("%1 of %2 done · %3 %")
                                 .arg(m_progress.finished())
                                 .arg(m_progress.total())
                                 .arg(qint64(m_progress.percent()));
        if (text == m_drawn)
            return;
        m_drawn = text;
        const QByteArray bytes = "\r\033[K" + text.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
    }

    mutable std::mutex m_mutex;
    std::vector<std::optional<QByteArray>> m_lines;
    std::vector<bool> m_resolved;
    size_t m_next = 0;
    BatchProgress m_progress;
    const bool m_showProgress;
    QString m_drawn;
    bool m_anyFailed = false;
    bool m_closed = false;
    std::function<void()> m_outputClosed;
};

// What --report tells of each input, filled from the batch's threads; the
// inputs that never reach it stay not started.
class ReportCollector
{
public:
    explicit ReportCollector(const QList<QByteArray> &inputs)
    {
        m_outcomes.reserve(inputs.size());
        for (const QByteArray &input : inputs) {
            FileOutcome outcome;
            outcome.input = FilePath(input);
            m_outcomes.append(outcome);
        }
    }

    // The input as given stays the row's name.
    void set(qsizetype index, FileOutcome outcome)
    {
        const std::lock_guard lock(m_mutex);
        outcome.input = m_outcomes.at(index).input;
        m_outcomes[index] = std::move(outcome);
    }

    ReportBatch batch(const JobSettings &settings, bool measuring) const
    {
        const std::lock_guard lock(m_mutex);
        return ReportBatch::of(settings, measuring, m_outcomes);
    }

private:
    mutable std::mutex m_mutex;
    QList<FileOutcome> m_outcomes;
};

// A file checked as it is, as the report shows it: its own figures and the
// verdict.
FileOutcome checkOutcome(const DeliveryTarget &target, const Outcome<DeliveryCheck> &check)
{
    FileOutcome outcome = check ? FileOutcome() : FileOutcome::failed({}, check.error());
    outcome.ceilingDbtp = target.ceilingDbtp;
    outcome.delivery = target.name;
    if (!check)
        return outcome;
    const DeliveryCheck &c = check.value();
    outcome.status = FileStatus::done;
    outcome.setValue(FigureId::inputLufs, c.integratedLufs);
    outcome.setValue(FigureId::inputTruePeak, c.truePeak);
    outcome.setValue(FigureId::maxShortTermLufs, c.maxShortTermLufs);
    if (c.dialogue) {
        outcome.setValue(FigureId::inputDialogueLufs, c.dialogue->lufs);
        outcome.setValue(FigureId::inputDialogueLra, c.dialogue->lra);
        outcome.setValue(FigureId::speechShare, 100.0 * c.dialogue->speechShare);
    }
    outcome.verdict = c.verdict;
    return outcome;
}

// A check on the dialogue: the speech classifier's reading of the file,
// and the verdict on the dialogue's figures.
Outcome<DeliveryCheck> withDialogue(ProcessService &service, const FilePath &input, const QList<float> &blocks,
                                    const std::shared_ptr<RunControl> &job, DeliveryCheck check)
{
    const Outcome<DialogueLoudness::Figures> dialogue =
        service.measureDialogue(input, blocks, RunPriority::batch, job);
    if (!dialogue)
        return dialogue.error();
    check.dialogue = dialogue.value();
    check.verdict = DeliveryTargets::judge(
        check.target, DeliveryFigures{check.integratedLufs, check.truePeak, check.maxShortTermLufs,
                                      dialogue.value().lufs, dialogue.value().lra, dialogue.value().speechShare});
    return check;
}

} // namespace

std::optional<int> CliApp::selectShard(CliOptions &options)
{
    std::optional<ShardSelection> shard = options.shard;
    if (!shard) {
        QString why;
        shard = ShardSelection::fromEnvironment(QProcessEnvironment::systemEnvironment(), &why);
        if (!why.isEmpty()) {
            writeLine(stderr, QStringLiteral("norvane-cli: ") + why);
            return exitUsage;
        }
    }
    if (!shard)
        return std::nullopt;
    // Each slice would decide a gain of its own.
    if (shard->count > 1 && options.album && !options.measure && options.blocksDir.isEmpty()) {
        writeLine(stderr, QStringLiteral("norvane-cli: an album over several slices (%1) needs --blocks: measure "
                                         "it with --measure --blocks first, so every slice gets the album's gain")
                              .arg(shard->source));
        return exitUsage;
    }
    const qsizetype given = options.files.size();
    QList<QByteArray> selected;
    for (const QByteArray &file : std::as_const(options.files)) {
        if (shard->contains(ShardSelection::identityOf(file)))
            selected.append(file);
    }
    options.files = selected;
    writeLine(stderr, shard->describe(selected.size(), given));
    return std::nullopt;
}

sigset_t CliApp::stopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

void CliApp::blockStopSignals()
{
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int CliApp::run(const QList<QByteArray> &arguments)
{
    QString error;
    std::optional<CliOptions> options = CliOptions::parse(arguments, &error);
    if (!options) {
        writeLine(stderr, QStringLiteral("norvane-cli: ") + error
                              + QStringLiteral("\nTry 'norvane-cli --help' for more information."));
        return exitUsage;
    }
    if (options->help) {
        std::fputs(CliOptions::usage().toUtf8().constData(), stdout);
        return exitOk;
    }
    if (options->version) {
        std::fputs(CliOptions::versionText().toUtf8().constData(), stdout);
        return exitOk;
    }
    if (!options->statusDir.isEmpty())
        return BatchStatus::run(*options);

    if (options->watchDir.isEmpty()) {
        if (const std::optional<int> refused = selectShard(*options))
            return *refused;
    }

    if (options->verbose) {
        QLoggingCategory::setFilterRules(QStringLiteral("norvane.*.debug=true"));
        qSetMessagePattern(QStringLiteral("%{category}: %{message}"));
    }

    // Lives until exit; the watcher's thread keeps a reference.
    static SignalWatcher *watcher = nullptr;
    const auto control = std::make_shared<RunControl>();
    watcher = new SignalWatcher(control);

    // Made here and passed on, as the window does: its children are reaped
    // when it goes out of scope, after the batch.
    ProcessService service;
    const std::unique_ptr<CliFormatter> formatter = CliFormatter::create(options->json);
    if (!options->watchDir.isEmpty()) {
        WatchFolder::run(*options, service, *formatter, control);
        const int sig = watcher->signal();
        return 128 + (sig ? sig : SIGTERM);
    }
    const qsizetype total = options->files.size();
    const int jobs = options->jobs > 0 ? options->jobs : BatchRunner::defaultJobs();
    // The progress line would tear the log lines of --verbose apart.
    Reporter reporter(total, !options->json && !options->verbose && ::isatty(STDERR_FILENO), [control] {
        control->cancel();
    });
    qCDebug(lcCli) << total << "files," << jobs << "at once";
    // Paths stay the bytes given down to ffmpeg and back.
    std::vector<FilePath> inputs;
    inputs.reserve(size_t(total));
    for (const QByteArray &input : options->files)
        inputs.push_back(FilePath::fromArgument(input));
    ReportCollector collector(options->files);
    // Files refused before anything runs; the others go to the engine.
    std::vector<qsizetype> accepted;
    for (qsizetype i = 0; i < total; ++i) {
        if (const std::optional<QString> why = refusal(options->files.at(i))) {
            qCDebug(lcCli).noquote() << "refused:" << LocalPath::display(options->files.at(i));
            reporter.finished(i, formatter->refused(options->files.at(i), *why, options->measure), true);
            collector.set(i, FileOutcome::failed({}, EngineError::withMessage(EngineError::Kind::inputUnreadable, *why)));
        } else {
            accepted.push_back(i);
        }
    }
    const qsizetype acceptedCount = qsizetype(accepted.size());

    if (options->measure && !options->blocksDir.isEmpty()) {
        // Measured as an album run measures, and stored for the calls that
        // write the album.
        BatchRunner::forEach(acceptedCount, jobs, *control, [&](qsizetype k) {
            const qsizetype i = accepted[size_t(k)];
            const FilePath &input = inputs[size_t(i)];
            reporter.started(i);
            auto progress = std::make_shared<JobProgress>([&reporter, i](double f) { reporter.progress(i, f); });
            const auto job = std::make_shared<RunControl>(control, progress);
            const std::optional<MediaAnalysis> analysis = AudioFileReader::basicAnalysis(input);
            const Outcome<NormalizeJob::Measurement> measured = service.measure(
                input, options->settings, analysis ? analysis->sampleRate() : std::nullopt, job);
            Outcome<double> lufs = EngineError::make(EngineError::Kind::cancelled);
            if (job->isCancelled()) {
            } else if (!measured) {
                lufs = measured.error();
            } else {
                const std::optional<MeasurementStore::Entry> entry =
                    MeasurementStore::entryFor(input, options->settings, measured.value());
                const std::optional<QString> why = entry
                    ? MeasurementStore::store(options->blocksDir, *entry)
                    : std::optional(QStringLiteral("the input can no longer be read"));
                if (why) {
                    EngineError notStored = EngineError::make(EngineError::Kind::measuringFailed);
                    notStored.message = QStringLiteral("measurement not stored: ") + *why;
                    lufs = notStored;
                } else {
                    lufs = entry->integratedLufs;
                }
            }
            reporter.finished(i, formatter->measured(options->files.at(i), lufs), !lufs);
        });
    } else if (options->measure && !options->settings.delivery.isEmpty()) {
        // Each file as it is against the delivery target; nothing written.
        const DeliveryTarget target = options->settings.deliveryTarget();
        BatchRunner::forEach(acceptedCount, jobs, *control, [&](qsizetype k) {
            const qsizetype i = accepted[size_t(k)];
            const QByteArray &inputBytes = options->files.at(i);
            reporter.started(i);
            auto progress = std::make_shared<JobProgress>([&reporter, i](double f) { reporter.progress(i, f); });
            const auto job = std::make_shared<RunControl>(control, progress);
            const Outcome<std::optional<ProcessService::IntakeLoudness>> measured =
                service.measureIntake(inputs[size_t(i)], RunPriority::batch, job);
            Outcome<DeliveryCheck> check = EngineError::make(EngineError::Kind::cancelled);
            if (job->isCancelled()) {
            } else if (!measured) {
                check = measured.error();
            } else if (!measured.value()) {
                EngineError noReport = EngineError::make(EngineError::Kind::measuringFailed);
                noReport.message = L10n::t(QStringLiteral("Error_NoLoudnessReport"));
                check = noReport;
            } else {
                const ProcessService::IntakeLoudness &figures = *measured.value();
                DeliveryCheck c;
                c.target = target;
                c.integratedLufs = figures.integratedLufs;
                c.truePeak = figures.truePeak;
                c.maxShortTermLufs = LoudnessResult::maxShortTerm(figures.shortTerm);
                c.verdict = DeliveryTargets::judge(target, c.integratedLufs, c.truePeak, c.maxShortTermLufs);
                check = c;
                if (target.dialogueGated) // judged on the dialogue: the classifier reads the file too
                    check = withDialogue(service, inputs[size_t(i)], figures.blocks, job, c);
            }
            collector.set(i, checkOutcome(target, check));
            reporter.finished(i, formatter->checked(inputBytes, target.name, check), !check || !check.value().verdict.pass);
        });
    } else if (options->measure) {
        BatchRunner::forEach(acceptedCount, jobs, *control, [&](qsizetype k) {
            const qsizetype i = accepted[size_t(k)];
            const QByteArray &inputBytes = options->files.at(i);
            reporter.started(i);
            auto progress = std::make_shared<JobProgress>([&reporter, i](double f) { reporter.progress(i, f); });
            const auto job = std::make_shared<RunControl>(control, progress);
            const Outcome<std::optional<double>> measured =
                service.measureIntegratedLufs(inputs[size_t(i)], RunPriority::batch, job);
            // A stopped measurement says nothing but that.
            Outcome<double> lufs = EngineError::make(EngineError::Kind::cancelled);
            if (job->isCancelled()) {
            } else if (!measured) {
                lufs = measured.error();
            } else if (!measured.value()) {
                EngineError noReport = EngineError::make(EngineError::Kind::measuringFailed);
                noReport.message = L10n::t(QStringLiteral("Error_NoLoudnessReport"));
                lufs = noReport;
            } else {
                lufs = *measured.value();
            }
            reporter.finished(i, formatter->measured(inputBytes, lufs), !lufs);
        });
    } else {
        std::vector<BatchRunner::File> files;
        files.reserve(accepted.size());
        for (const qsizetype i : accepted) {
            const FilePath &input = inputs[size_t(i)];
            const AudioFileReader::Header header = AudioFileReader::header(input);
            files.push_back({input, header.analysis ? header.analysis->sampleRate() : std::nullopt, header});
        }
        BatchRunner::Options batchOptions;
        batchOptions.settings = options->settings;
        batchOptions.outputDir = FilePath(options->outDir);
        batchOptions.jobs = jobs;
        batchOptions.skipExisting = options->skipExisting;
        batchOptions.album = options->album;
        batchOptions.albumAnchor = options->albumLoudest ? AlbumLoudness::Anchor::loudest : AlbumLoudness::Anchor::album;
        batchOptions.albumNewGain = options->albumNewGain;
        if (options->album && !options->blocksDir.isEmpty()) {
            // The album as stored; a measurement that no longer holds, or a
            // file of this call missing from it, would make the gain differ
            // from the other calls': nothing is written then.
            QStringList problems;
            QList<MeasurementStore::Entry> album =
                MeasurementStore::load(options->blocksDir, options->settings, &problems);
            QSet<QByteArray> stored;
            for (const MeasurementStore::Entry &entry : album)
                stored.insert(entry.input);
            for (const qsizetype i : accepted) {
                if (!stored.contains(inputs[size_t(i)].bytes()))
                    problems.append(QStringLiteral("not measured into the --blocks folder (run norvane-cli --measure "
                                                   "--blocks with the same settings first): ")
                                    + LocalPath::display(options->files.at(i)));
            }
            if (!problems.isEmpty()) {
                for (const QString &problem : problems)
                    reporter.note(QStringLiteral("norvane-cli: ") + problem, true);
                reporter.note(QStringLiteral("norvane-cli: the album in %1 cannot be used; nothing written")
                                  .arg(LocalPath::display(options->blocksDir)),
                              true);
                return exitFailed;
            }
            batchOptions.storedAlbum = std::move(album);
        }

        // The batch counts the accepted files alone; lines go by input index.
        struct Listener : BatchRunner::Listener
        {
            const CliOptions &options;
            const CliFormatter &formatter;
            Reporter &reporter;
            ReportCollector &collector;
            const std::vector<qsizetype> &accepted;
            Listener(const CliOptions &o, const CliFormatter &f, Reporter &r, ReportCollector &c,
                     const std::vector<qsizetype> &a)
                : options(o), formatter(f), reporter(r), collector(c), accepted(a)
            {
            }

            void lengthsKnown(const std::vector<std::optional<double>> &seconds) override
            {
                // By input index; a refused file weighs as an unknown one.
                std::vector<std::optional<double>> all(options.files.size());
                for (size_t k = 0; k < seconds.size() && k < accepted.size(); ++k)
                    all[size_t(accepted[k])] = seconds[k];
                reporter.lengthsKnown(all);
            }
            void fileStarted(qsizetype k) override
            {
                qCDebug(lcCli).noquote() << "started:" << LocalPath::display(options.files.at(accepted[size_t(k)]));
                reporter.started(accepted[size_t(k)]);
            }
            void fileProgress(qsizetype k, double fraction) override { reporter.progress(accepted[size_t(k)], fraction); }
            void fileFinished(qsizetype k, const FileOutcome &result) override
            {
                const qsizetype index = accepted[size_t(k)];
                collector.set(index, result);
                BatchStatus::noteOutcome(options, options.files.at(index), result);
                reporter.finished(index, formatter.processed(options.files.at(index), result),
                                  result.status == FileStatus::failed || result.status == FileStatus::stopped);
            }
            void albumDecided(const BatchRunner::AlbumDecision &decision) override
            {
                // JSON rows carry the album's figures; text says them once.
                if (!options.json)
                    reporter.note(decision.summary(), false);
                const QByteArray peakFile = decision.peakFile >= 0
                    ? options.files.at(accepted[size_t(decision.peakFile)])
                    : decision.peakInput.bytes();
                if (const std::optional<QString> why =
                        decision.shortfall(LocalPath::display(peakFile), options.settings.targetLufs()))
                    reporter.note(QStringLiteral("norvane-cli: ") + *why, true);
                if (!decision.differingOutputs.isEmpty()) {
                    QStringList outputs;
                    for (const auto &[output, gain] : decision.differingOutputs)
                        outputs.append(QStringLiteral("%1 (%2)").arg(
                            output.display(), gain ? *gain + QStringLiteral(" dB") : QStringLiteral("gain unknown")));
                    const QString gain = AlbumGainRecord::gainText(decision.plan.gainDb);
                    reporter.note(
                        QStringLiteral("norvane-cli: the album's gain is %1 dB, but existing outputs of it were written "
                                       "with another: %2; %3")
                            .arg(gain, outputs.join(QStringLiteral(", ")),
                                 decision.refused ? QStringLiteral("nothing written (--album-new-gain writes the "
                                                                   "rest with %1 dB)").arg(gain)
                                                  : QStringLiteral("the rest is written with %1 dB as asked").arg(gain)),
                        true);
                }
            }
        } listener(*options, *formatter, reporter, collector, accepted);

        BatchRunner(service).run(files, batchOptions, control, listener);
    }
    reporter.end([&](qsizetype i) { return formatter->notStarted(options->files.at(i)); });

    // Written also after a stop, as far as the batch got.
    bool reportFailed = false;
    if (!options->report.isEmpty()) {
        const ReportWriter::Result written =
            ReportWriter::write(options->report, collector.batch(options->settings, options->measure));
        if (!written.written()) {
            writeLine(stderr, QStringLiteral("norvane-cli: ") + written.error);
            reportFailed = true;
        } else if (written.path != LocalPath::absolute(options->report)) {
            // Someone took the name while the batch ran.
            writeLine(stderr, QStringLiteral("norvane-cli: report written as ") + LocalPath::display(written.path));
        }
    }

    // The CLI's own memory, not its children's (bench/cli-memory reads it).
    if (rusage usage = {}; lcCli().isDebugEnabled() && ::getrusage(RUSAGE_SELF, &usage) == 0)
        qCDebug(lcCli) << "max resident set:" << usage.ru_maxrss << "kB";

    if (control->isCancelled()) {
        // The watcher sets the signal just before it cancels.
        const int sig = watcher->signal();
        if (sig == 0 && reporter.outputClosed()) {
            writeLine(stderr, L10n::t(QStringLiteral("Cli_OutputClosed")));
            return 128 + SIGPIPE;
        }
        return 128 + (sig ? sig : SIGTERM);
    }
    return reporter.anyFailed() || reportFailed ? exitFailed : exitOk;
}

} // namespace Norvane
