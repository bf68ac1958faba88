// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Intake benchmark: how the controller behaves with a long list.
//
//  1. GUI-thread time per added file, over 1,000 files (WAV, FLAC, MP3, M4A),
//     with the window loaded (the list view reacts to every row) unless
//     --no-window is given.
//  2. Time from Start to the launch of the batch's first ffmpeg while 200
//     intake measurements are queued.
//  3. Peak resident memory of the program with the 1,000 files listed (and,
//     unless --no-wait, measured).
//
// Prints figures; it asserts nothing.

#include "common/testplatform.h"
#include "controller/appcontroller.h"
#include "controller/filelistmodel.h"
#include "engine/batch/processservice.h"
#include "ui/appmain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include <unistd.h>

// Registers the statically linked QML modules so that the engine can resolve the imports of the
// window loaded below.
Q_IMPORT_QML_PLUGIN(NorvanePlugin)
Q_IMPORT_QML_PLUGIN(Norvane_ControllerPlugin)

using namespace Norvane;

namespace {

// The fixed leading arguments silence everything but errors and let ffmpeg overwrite outputs. The
// result is true only when the process finishes within 60 s with exit code 0, so a program that
// cannot start also gives false.
bool ffmpeg(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                        QStringLiteral("error"), QStringLiteral("-y")} + args);
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

// n copies of four short sources, named so that every URL is new.
QList<QUrl> makeInputs(const QString &dir, const QString &prefix, int count)
{
    // The order of this list sets each file's format by its index modulo 4: index 0 is WAV, 1
    // FLAC, 2 MP3, 3 M4A, then it repeats.
    static const QStringList extensions{QStringLiteral("wav"), QStringLiteral("flac"), QStringLiteral("mp3"),
                                        QStringLiteral("m4a")};
    const QString sources = dir + QStringLiteral("/sources");
    QDir().mkpath(sources);
    for (const QString &ext : extensions) {
        const QString source = sources + QStringLiteral("/source.") + ext;
        // Sources are made only when absent, so later calls with the same dir, such as the start
        // trials, reuse them. Any failure ends the whole program with exit code 1.
        if (!QFile::exists(source)
            && !ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=2"), QStringLiteral("-ac"),
                        QStringLiteral("2"), source})) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", qPrintable(source));
            std::exit(1);
        }
    }
    QList<QUrl> urls;
    for (int i = 0; i < count; ++i) {
        const QString &ext = extensions.at(i % extensions.size());
        // For example, prefix "take" and i = 7 give "take-0007.m4a", since 7 % 4 = 3. A distinct
        // prefix per call keeps paths from clashing with earlier calls.
        const QString path = QStringLiteral("%1/%2-%3.%4").arg(dir, prefix).arg(i, 4, 10, QLatin1Char('0')).arg(ext);
        QFile::copy(sources + QStringLiteral("/source.") + ext, path);
        urls << QUrl::fromLocalFile(path);
    }
    return urls;
}

// Nearest-rank percentile over a sorted copy, so the caller's vector keeps its order. With 1,000
// values and p = 0.95, the index is size_t(0.95 * 999 + 0.5) = 949. p = 1.0 gives the maximum, and
// an empty list gives 0.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

// Returns the number after the field label, in kB. For example, "VmHWM:   123456 kB" gives 123456.
// Returns -1 if the status file cannot be read or has no such field.
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Whether a child of this process runs ffmpeg with the given text in its
// arguments. The batch's passes carry the scene chain ("highpass=f=80" for
// speech); intake measurements do not.
bool childRunning(const QByteArray &needle)
{
    // Each thread's children file lists only the children that thread spawned, so every task is
    // scanned. The cmdline arguments are NUL-separated, and the needle is matched as a substring.
    // A child that has already exited simply fails to open and is skipped.
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &pid : children.readAll().split(' ')) {
            if (pid.trimmed().isEmpty())
                continue;
            QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(pid.trimmed())));
            if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle))
                return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // Defaults to the offscreen platform so the window can load without a display. A platform set
    // in the environment is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                       : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool withWindow = !args.contains(QStringLiteral("--no-window"));
    const bool waitForMeasurements = !args.contains(QStringLiteral("--no-wait"));
    const int fileCount = 1000;
    const int queuedForStart = 200;
    const int startTrials = 5;

    QTemporaryDir work;
    const QString exportDir = work.filePath(QStringLiteral("export"));
    QDir().mkpath(exportDir);
    auto platform = std::make_shared<Test::TestPlatform>(work.filePath(QStringLiteral("settings.ini")));
    platform->folderToChoose = QUrl::fromLocalFile(exportDir);
    ProcessService service;

    std::printf("Preparing %d inputs (WAV, FLAC, MP3, M4A; 2 s each)...\n", fileCount);
    std::fflush(stdout);
    const QList<QUrl> inputs = makeInputs(work.path(), QStringLiteral("take"), fileCount);
    // Taken after the inputs exist but before the controller and window are built: the baseline
    // for the memory figures.
    const qint64 rssBefore = statusKiB("VmRSS:");

    // --- 1. GUI-thread time per file
    prepareWindowEnvironment(app);
    auto controller = std::make_unique<AppController>(platform, service);
    AppController *vm = controller.get();
    QQmlApplicationEngine engine;
    bool bare = true;
    if (withWindow) {
        prepareEngine(engine);
        controller->provideTo(engine);
        engine.load(QUrl(QStringLiteral("qrc:/Norvane/Main.qml")));
        // A load that produced no root object leaves the controller measured on its own.
        bare = engine.rootObjects().isEmpty();
        if (bare)
            std::printf("The window did not load; measuring the controller alone.\n");
    }
    // Drains startup events so that they are not counted in the first file's timings.
    QCoreApplication::processEvents();

    std::vector<double> addMs;
    std::vector<double> eventsMs;
    addMs.reserve(size_t(fileCount));
    QElapsedTimer wall;
    wall.start();
    for (const QUrl &url : inputs) {
        QElapsedTimer t;
        t.start();
        // The synchronous add call and the queued reactions it triggers are timed apart.
        // processEvents then runs whatever the add posted, such as row updates in the view.
        vm->files()->add({url});
        addMs.push_back(double(t.nsecsElapsed()) / 1e6);
        t.restart();
        QCoreApplication::processEvents();
        eventsMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const double addWall = double(wall.nsecsElapsed()) / 1e9;
    std::printf("\n1. GUI thread per added file (%d files, one FileIntake::add call each, %s)\n", fileCount,
                bare ? "controller alone" : "window loaded");
    std::printf("   FileIntake::add:     median %.3f ms, p95 %.3f ms, max %.3f ms  (goal: median < 1 ms)\n",
                percentile(addMs, 0.5), percentile(addMs, 0.95), percentile(addMs, 1.0));
    std::printf("   events after it:     median %.3f ms, p95 %.3f ms, max %.3f ms  (rows, results, redraws)\n",
                percentile(eventsMs, 0.5), percentile(eventsMs, 0.95), percentile(eventsMs, 1.0));
    std::printf("   whole loop:          %.2f s\n", addWall);

    // --- 3. memory with the list (and its measurements)
    const qint64 listedPeak = statusKiB("VmHWM:");
    double measureSeconds = 0;
    if (waitForMeasurements) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            // Polls until no listed item is still measuring loudness, or 600 s pass. Each round
            // lets up to 50 ms of events deliver results.
            const auto &items = vm->files()->items();
            const bool busy = std::any_of(items.begin(), items.end(),
                                          [](const FileItemPtr &item) { return item->isAnalyzingLufs(); });
            if (!busy || t.elapsed() > 600000)
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(5);
        }
        measureSeconds = double(t.elapsed()) / 1000.0;
    }
    const qint64 peak = statusKiB("VmHWM:");

    // --- 2. Start with measurements queued
    std::printf("\n2. Start to the batch's first ffmpeg launch, %d measurements queued (%d trials)\n",
                queuedForStart, startTrials);
    std::vector<double> startMs;
    for (int trial = 0; trial < startTrials; ++trial) {
        // A fresh controller per trial shares the platform and service. choose() is answered with
        // the export folder set on the platform above, which the batch needs before it can start.
        AppController runVm(platform, service);
        runVm.exportFolder()->choose();
        // The prefix changes per trial so every URL is new. The 200 added files leave their
        // measurements queued when Start is pressed.
        runVm.files()->add(makeInputs(work.path(), QStringLiteral("start%1").arg(trial), queuedForStart));
        QCoreApplication::processEvents();

        std::atomic<bool> stopWatching{false};
        std::atomic<qint64> launchedAt{-1};
        QElapsedTimer clock;
        clock.start();
        // Polls /proc every 200 µs on its own thread, so a launch is noticed even while the GUI
        // thread is still inside start(). The shared flags are atomics because both threads touch
        // them.
        std::thread watcher([&] {
            while (!stopWatching) {
                if (childRunning(QByteArrayLiteral("highpass=f=80"))) {
                    launchedAt = clock.nsecsElapsed();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        // Both timestamps come from the same clock, so the difference is the delay from just
        // before start() to the watcher first seeing the child.
        const qint64 startedAt = clock.nsecsElapsed();
        runVm.batch()->start();
        QElapsedTimer limit;
        limit.start();
        // Keeps the event loop turning, since the batch may launch ffmpeg from queued work. Gives
        // up after 30 s.
        while (launchedAt < 0 && limit.elapsed() < 30000) {
            QCoreApplication::processEvents();
            QThread::usleep(200);
        }
        // The watcher must be joined before this iteration ends, because its lambda holds
        // references to the local clock and flags.
        stopWatching = true;
        watcher.join();
        if (launchedAt >= 0)
            startMs.push_back(double(launchedAt - startedAt) / 1e6);
        else
            std::printf("   trial %d: no launch seen within 30 s\n", trial + 1);
        // Stops the batch so its processes do not run on into the next trial.
        runVm.batch()->stop();
    }
    // Trials without a launch are left out. If none succeeded, both figures print as 0.
    std::printf("   median %.1f ms, max %.1f ms  (goal: < 100 ms; polling adds up to 0.2 ms)\n",
                percentile(startMs, 0.5), percentile(startMs, 1.0));

    std::printf("\n3. Memory of the program with %d files listed\n", fileCount);
    std::printf("   resident before the list: %.1f MB\n", double(rssBefore) / 1024.0);
    std::printf("   peak while adding:        %.1f MB  (goal: < 150 MB)\n", double(listedPeak) / 1024.0);
    if (waitForMeasurements)
        std::printf("   peak once all measured:   %.1f MB  (measurements took %.1f s)\n", double(peak) / 1024.0,
                    measureSeconds);
    std::fflush(stdout);

    return 0;
}
