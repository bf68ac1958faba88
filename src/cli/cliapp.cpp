// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "cliapp.h"

#include "batchstatus.h"
#include "clibatch.h"
#include "cliformatter.h"
#include "clioptions.h"
#include "engine/base/localpath.h"
#include "engine/base/runcontrol.h"
#include "engine/batch/batchrunner.h"
#include "engine/batch/processservice.h"
#include "model/l10n.h"
#include "shardselection.h"
#include "watchfolder.h"

#include <QLoggingCategory>
#include <QProcessEnvironment>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane {

namespace {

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

// Lives until exit; the watcher's thread keeps a reference.
SignalWatcher *watcher = nullptr;

// The exit status once a batch ended: a stop says its signal (or a closed
// standard output), else whether any file or the report failed.
int exitStatus(const RunControl &control, const Reporter &reporter, bool reportFailed)
{
    if (control.isCancelled()) {
        // The watcher sets the signal just before it cancels.
        const int sig = watcher->signal();
        if (sig == 0 && reporter.outputClosed()) {
            writeLine(stderr, L10n::t(QStringLiteral("Cli_OutputClosed")));
            return 128 + SIGPIPE;
        }
        return 128 + (sig ? sig : SIGTERM);
    }
    return reporter.anyFailed() || reportFailed ? CliApp::exitFailed : CliApp::exitOk;
}

// The given FILEs through the mode the options ask for, each printed in
// input order, then the report.
int runFiles(const CliOptions &options, ProcessService &service, const CliFormatter &formatter,
             const std::shared_ptr<RunControl> &control)
{
    const qsizetype total = options.files.size();
    const int jobs = options.jobs > 0 ? options.jobs : BatchRunner::defaultJobs();
    // The progress line would tear the log lines of --verbose apart.
    Reporter reporter(total, !options.json && !options.verbose && ::isatty(STDERR_FILENO), [control] {
        control->cancel();
    });
    qCDebug(lcCli) << total << "files," << jobs << "at once";
    ReportCollector collector(options.files);
    CliBatch batch{options, service, formatter, control, reporter, collector, {}, {}, jobs};
    // Paths stay the bytes given down to ffmpeg and back.
    batch.inputs.reserve(size_t(total));
    for (const QByteArray &input : options.files)
        batch.inputs.push_back(FilePath::fromArgument(input));
    // Files refused before anything runs; the others go to the engine.
    for (qsizetype i = 0; i < total; ++i) {
        if (const std::optional<QString> why = refusal(options.files.at(i))) {
            qCDebug(lcCli).noquote() << "refused:" << LocalPath::display(options.files.at(i));
            reporter.finished(i, formatter.refused(options.files.at(i), *why, options.measure), true);
            collector.set(i, FileOutcome::failed({}, EngineError::withMessage(EngineError::Kind::inputUnreadable, *why)));
        } else {
            batch.accepted.push_back(i);
        }
    }

    if (options.measure && !options.blocksDir.isEmpty())
        CliModes::storeMeasurements(batch);
    else if (options.measure && !options.settings.delivery.isEmpty())
        CliModes::check(batch);
    else if (options.measure)
        CliModes::measure(batch);
    else if (const std::optional<int> refused = CliModes::normalize(batch))
        return *refused;
    reporter.end([&](qsizetype i) { return formatter.notStarted(options.files.at(i)); });

    // Written also after a stop, as far as the batch got.
    bool reportFailed = false;
    if (!options.report.isEmpty()) {
        const ReportWriter::Result written =
            ReportWriter::write(options.report, collector.batch(options.settings, options.measure));
        if (!written.written()) {
            writeLine(stderr, QStringLiteral("norvane-cli: ") + written.error);
            reportFailed = true;
        } else if (written.path != LocalPath::absolute(options.report)) {
            // Someone took the name while the batch ran.
            writeLine(stderr, QStringLiteral("norvane-cli: report written as ") + LocalPath::display(written.path));
        }
    }

    // The CLI's own memory, not its children's (bench/cli-memory reads it).
    if (rusage usage = {}; lcCli().isDebugEnabled() && ::getrusage(RUSAGE_SELF, &usage) == 0)
        qCDebug(lcCli) << "max resident set:" << usage.ru_maxrss << "kB";
    return exitStatus(*control, reporter, reportFailed);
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
    return runFiles(*options, service, *formatter, control);
}

} // namespace Norvane
