// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Run progress benchmark: an 18-file batch of very different lengths (2 s to
// 10 min, speech-like: voiced bursts and pauses over noise, in WAV, FLAC
// and MP3) goes through the engine's batch runner with the speech scene,
// and its real progress feeds the run estimate as the window feeds it.
// Prints the largest distance between the percent shown and the elapsed
// share of the run (the percent holds between reports, so each report is
// compared both before and after it), when the time left was first given,
// and how far the end it foretold was from the real end past the first
// tenth of the run. --source FILE makes the files of a real recording,
// looped to each length, instead. --trace prints the percent every twentieth of the run,
// with the fixed cost and the stage shares learned so far.
//
// Prints figures; it asserts nothing.

#include "controller/runestimate.h"
#include "engine/base/runcontrol.h"
#include "engine/batch/batchrunner.h"
#include "engine/batch/processservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <mutex>

using namespace Norvane;

namespace {

// Voice-like level: syllables at about 4 Hz in phrases of 0.9 s with
// 0.4 s pauses, over pink noise; each file has its own pace.
bool makeSpeechLike(const QString &path, double seconds, int n)
{
    const QString pace = QString::number(1.1 + 0.05 * n);
    const QString source =
        QStringLiteral("anoisesrc=c=pink:a=0.3:r=44100:d=%1:s=%2,volume='if(lt(mod(t,%3),0.9),0.1+0.9*abs(sin(2*PI*t*4)),0.03)':eval=frame")
            .arg(seconds)
            .arg(n + 1)
            .arg(pace);
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                   QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                   QStringLiteral("-ac"), QStringLiteral("2"), path});
    return process.waitForFinished(600000) && process.exitCode() == 0;
}

// A real recording looped to the length.
bool makeFromSource(const QString &path, double seconds, const QString &source)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                   QStringLiteral("-y"), QStringLiteral("-stream_loop"), QStringLiteral("-1"), QStringLiteral("-i"),
                   source, QStringLiteral("-t"), QString::number(seconds), QStringLiteral("-ac"), QStringLiteral("2"),
                   path});
    return process.waitForFinished(600000) && process.exitCode() == 0;
}

struct Sample
{
    double time;
    double before;
    double after;
    std::optional<double> left;
    double cost;
    std::array<double, RunEstimate::stageCount> shares;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString order = QStringLiteral("mixed");
    int jobs = 0;
    bool trace = false;
    QString source;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--order") && i + 1 < args.size())
            order = args[++i];
        else if (args[i] == QStringLiteral("--jobs") && i + 1 < args.size())
            jobs = args[++i].toInt();
        else if (args[i] == QStringLiteral("--source") && i + 1 < args.size())
            source = args[++i];
        else if (args[i] == QStringLiteral("--trace"))
            trace = true;
    }

    std::vector<double> lengths{30, 600, 5, 12, 240, 3, 90, 45, 2, 420, 20, 8, 150, 60, 4, 300, 15, 7};
    if (order == QStringLiteral("long-first"))
        std::sort(lengths.begin(), lengths.end(), std::greater<>());
    else if (order == QStringLiteral("long-last"))
        std::sort(lengths.begin(), lengths.end());

    QTemporaryDir dir;
    static const char *const extensions[] = {"wav", "flac", "mp3"};
    std::vector<BatchRunner::File> files;
    double audio = 0.0;
    for (size_t i = 0; i < lengths.size(); ++i) {
        const QString path = dir.filePath(QStringLiteral("take%1.%2").arg(i, 2, 10, QLatin1Char('0')).arg(QLatin1String(extensions[i % 3])));
        if (!(source.isEmpty() ? makeSpeechLike(path, lengths[i], int(i)) : makeFromSource(path, lengths[i], source))) {
            std::fprintf(stderr, "could not make %s\n", qPrintable(path));
            return 1;
        }
        files.push_back({FilePath(path.toLocal8Bit()), std::nullopt});
        audio += lengths[i];
    }
    const QString out = dir.filePath(QStringLiteral("out"));
    QDir().mkpath(out);

    RunEstimate estimate(qsizetype(files.size()), 0.0);
    std::vector<Sample> samples;
    std::mutex mutex;
    QElapsedTimer clock;

    struct Listener : BatchRunner::Listener
    {
        RunEstimate &estimate;
        std::vector<Sample> &samples;
        std::mutex &mutex;
        QElapsedTimer &clock;
        Listener(RunEstimate &e, std::vector<Sample> &s, std::mutex &m, QElapsedTimer &c)
            : estimate(e), samples(s), mutex(m), clock(c)
        {
        }
        double now() const { return double(clock.nsecsElapsed()) / 1e9; }
        void step(const std::function<void(double)> &f)
        {
            const std::lock_guard lock(mutex);
            const double t = now();
            const double before = estimate.percent();
            f(t);
            samples.push_back({t, before, estimate.percent(), estimate.secondsLeft(t), estimate.fileCost(), estimate.stageShares()});
        }
        void lengthsKnown(const std::vector<std::optional<double>> &seconds) override
        {
            step([&](double) { estimate.setLengths(seconds); });
        }
        void fileStarted(qsizetype index) override
        {
            step([&](double t) { estimate.setStarted(index, t); });
        }
        void fileProgress(qsizetype index, double fraction) override
        {
            step([&](double t) { estimate.setFraction(index, fraction, t); });
        }
        void fileFinished(qsizetype index, const FileOutcome &result) override
        {
            if (result.status != FileStatus::done)
                std::fprintf(stderr, "file %lld did not succeed\n", qlonglong(index));
            step([&](double t) { estimate.setFinished(index, t); });
        }
    } listener(estimate, samples, mutex, clock);

    ProcessService service;
    BatchRunner::Options options;
    options.outputDir = FilePath(out.toLocal8Bit());
    options.jobs = jobs;
    auto control = std::make_shared<RunControl>();
    clock.start();
    BatchRunner(service).run(files, options, control, listener);
    const double total = double(clock.nsecsElapsed()) / 1e9;

    double worst = 0.0;
    double worstAt = 0.0;
    double worstEnd = 0.0;
    std::optional<double> firstLeft;
    double nextTrace = 0.0;
    for (const Sample &s : samples) {
        const double share = s.time / total * 100.0;
        for (const double shown : {s.before, s.after}) {
            if (std::abs(shown - share) > worst) {
                worst = std::abs(shown - share);
                worstAt = share;
            }
        }
        if (s.left && !firstLeft)
            firstLeft = s.time;
        if (s.left && s.after < 100.0 && s.time > 0.1 * total)
            worstEnd = std::max(worstEnd, std::abs(s.time + *s.left - total) / total);
        if (trace && (share >= nextTrace || (s.left && *firstLeft == s.time))) {
            std::printf("  %5.1f s (%5.1f %% of the run): %5.1f %% shown%s (cost %.0f, shares %.2f %.2f %.2f)\n",
                        s.time, share, s.after,
                        s.left ? qPrintable(QStringLiteral(", %1 s left").arg(*s.left, 0, 'f', 0)) : "", s.cost,
                        s.shares[0], s.shares[1], s.shares[2]);
            nextTrace = share + 5.0;
        }
    }
    const double lastShown = samples.empty() ? 0.0 : samples.back().after;
    std::printf("%s, ", source.isEmpty() ? "speech-like noise" : qPrintable(QFileInfo(source).fileName()));
    std::printf("order %s, %zu files, %.0f s of audio, jobs %d: run %.1f s\n", qPrintable(order), files.size(),
                audio, jobs, total);
    std::printf("largest distance between percent and elapsed share: %.1f points (at %.0f %% of the run)\n", worst,
                worstAt);
    std::printf("time left first given at %.1f s (%.1f %% of the run)\n", firstLeft.value_or(-1.0),
                firstLeft ? *firstLeft / total * 100.0 : -1.0);
    std::printf("foretold end past the first tenth: at most %.0f %% off\n", worstEnd * 100.0);
    std::printf("percent at the end: %.1f\n", lastShown);
    const auto shares = estimate.stageShares();
    std::printf("stage shares learned (measuring, writing, checking): %.2f %.2f %.2f; fixed cost %.1f s of audio\n",
                shares[0], shares[1], shares[2], estimate.fileCost());
    return 0;
}
