// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The batch pool and live progress: reading ffmpeg's lines, a job's progress
// over its passes, the batch's percent, jobs beneath a batch's control, the
// pool's order and width, and BatchRunner with the real ffmpeg (names of
// colliding inputs, a stop with two files running, progress that only
// grows).
#include "common/enginetest.h"
#include "common/testmedia.h"
#include "engine/base/jobprogress.h"
#include "engine/base/runcontrol.h"
#include "engine/batch/batchrunner.h"
#include "engine/batch/processservice.h"
#include "model/l10n.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Norvane;
using namespace Norvane::Test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Everything a batch reported, in order; thread-safe.
class Recorder : public BatchRunner::Listener
{
public:
    struct Event
    {
        QString kind; // "started", "progress", "finished"
        qsizetype index = 0;
        double fraction = 0.0;
        FileOutcome result;
    };

    void fileStarted(qsizetype index) override { add({QStringLiteral("started"), index, 0.0, {}}); }
    void fileProgress(qsizetype index, double fraction) override
    {
        add({QStringLiteral("progress"), index, fraction, {}});
    }
    void fileFinished(qsizetype index, const FileOutcome &result) override
    {
        add({QStringLiteral("finished"), index, 0.0, result});
    }

    std::vector<Event> events() const
    {
        const std::lock_guard lock(m_mutex);
        return m_events;
    }
    // The last fraction reported for index, or -1.
    double lastFraction(qsizetype index) const
    {
        const std::lock_guard lock(m_mutex);
        double last = -1.0;
        for (const Event &e : m_events) {
            if (e.index == index && e.kind == u"progress")
                last = e.fraction;
        }
        return last;
    }
    std::optional<FileOutcome> result(qsizetype index) const
    {
        const std::lock_guard lock(m_mutex);
        for (const Event &e : m_events) {
            if (e.index == index && e.kind == u"finished")
                return e.result;
        }
        return std::nullopt;
    }

private:
    void add(Event event)
    {
        if (m_inside.exchange(true))
            m_overlapped = true;
        {
            const std::lock_guard lock(m_mutex);
            m_events.push_back(std::move(event));
        }
        m_inside = false;
    }

    mutable std::mutex m_mutex;
    std::vector<Event> m_events;
    std::atomic<bool> m_inside{false};
    std::atomic<bool> m_overlapped{false};

public:
    // Whether two calls ever ran at the same time (the runner promises not).
    bool overlapped() const { return m_overlapped; }
};

} // namespace

class TestBatchRunner : public QObject
{
    Q_OBJECT

    QTemporaryDir m_media;
    QString m_tone1;   // 1 s
    QString m_tone20;  // 20 s
    QString m_tone60;  // 60 s

    static double durationOf(const QString &path)
    {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"),
                                                QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
                                                QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
        if (!probe.waitForFinished(60000))
            return -1;
        return probe.readAllStandardOutput().trimmed().toDouble();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_media.isValid());
        m_tone1 = m_media.filePath(QStringLiteral("tone1.wav"));
        m_tone20 = m_media.filePath(QStringLiteral("tone20.wav"));
        m_tone60 = m_media.filePath(QStringLiteral("tone60.wav"));
        QVERIFY(makeTone(m_tone1, 1));
        QVERIFY(makeTone(m_tone20, 20));
        QVERIFY(makeTone(m_tone60, 60));
    }

    // ---- Reading ffmpeg's lines

    void parsesDurations_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<double>("seconds"); // -1: none
        QTest::addRow("banner") << QByteArray("  Duration: 00:01:02.50, start: 0.000000, bitrate: 1411 kb/s") << 62.5;
        QTest::addRow("hours") << QByteArray("  Duration: 10:00:00.00, start: 0.0") << 36000.0;
        QTest::addRow("no fraction") << QByteArray("Duration: 00:00:07, bitrate") << 7.0;
        QTest::addRow("unknown") << QByteArray("  Duration: N/A, bitrate: N/A") << -1.0;
        QTest::addRow("other line") << QByteArray("  Stream #0:0: Audio: pcm_s16le, 48000 Hz") << -1.0;
        QTest::addRow("inside a word") << QByteArray("xDuration: 00:00:07.00") << -1.0;
        QTest::addRow("malformed") << QByteArray("  Duration: 00:07") << -1.0;
    }
    void parsesDurations()
    {
        QFETCH(QByteArray, line);
        QFETCH(double, seconds);
        const std::optional<double> parsed = JobProgress::parseDuration(line);
        QCOMPARE(parsed.has_value(), seconds >= 0);
        if (parsed)
            QCOMPARE(*parsed, seconds);
    }

    void parsesPositions_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<double>("seconds"); // -1: none
        QTest::addRow("statistics") << QByteArray("size=N/A time=00:00:05.12 bitrate=N/A speed=10.1x    ") << 5.12;
        QTest::addRow("statistics, hours")
            << QByteArray("size=     256kB time=01:02:03.04 bitrate= 1.2kbits/s speed=  14x") << 3723.04;
        QTest::addRow("progress output") << QByteArray("out_time_us=5120000") << 5.12;
        QTest::addRow("before the start") << QByteArray("size=N/A time=-00:00:00.02 bitrate=N/A") << -1.0;
        QTest::addRow("no time yet") << QByteArray("size=N/A time=N/A bitrate=N/A speed=N/A") << -1.0;
        QTest::addRow("progress, unknown") << QByteArray("out_time_us=N/A") << -1.0;
        QTest::addRow("loudnorm report") << QByteArray("\t\"input_i\" : \"-23.01\",") << -1.0;
    }
    void parsesPositions()
    {
        QFETCH(QByteArray, line);
        QFETCH(double, seconds);
        const std::optional<double> parsed = JobProgress::parsePosition(line);
        QCOMPARE(parsed.has_value(), seconds >= 0);
        if (parsed)
            QCOMPARE(*parsed, seconds);
    }

    // Pass k of n covers k/n to (k+1)/n; a position behind an earlier one, or
    // one without a duration, moves nothing; each pass reads its own banner
    // unless a duration is given.
    void jobProgressRunsOverItsPasses_data()
    {
        QTest::addColumn<QStringList>("steps"); // "pass k n", "duration s", or a line
        QTest::addColumn<QList<double>>("reported");
        QTest::addRow("two passes")
            << QStringList{u"pass 0 2"_s, u"  Duration: 00:00:10.00, start: 0"_s, u"size=N/A time=00:00:05.00 bitrate=N/A"_s,
                           u"size=N/A time=00:00:04.00 bitrate=N/A"_s, u"size=N/A time=00:00:10.00 bitrate=N/A"_s,
                           u"pass 1 2"_s, u"  Duration: 00:00:20.00, start: 0"_s,
                           u"size=N/A time=00:00:05.00 bitrate=N/A"_s, u"size=N/A time=00:00:30.00 bitrate=N/A"_s}
            << QList<double>{0.25, 0.5, 0.625, 1.0};
        QTest::addRow("a failed first pass jumps to the second")
            << QStringList{u"pass 0 2"_s, u"pass 1 2"_s, u"  Duration: 00:00:08.00,"_s, u"size=N/A time=00:00:02.00"_s}
            << QList<double>{0.5, 0.625};
        QTest::addRow("no duration") << QStringList{u"pass 0 1"_s, u"  Duration: N/A, bitrate: N/A"_s,
                                                    u"size=N/A time=00:00:05.00 bitrate=N/A"_s}
                                     << QList<double>{};
        QTest::addRow("a given duration wins over the banner")
            << QStringList{u"duration 40"_s, u"pass 0 1"_s, u"  Duration: 00:00:10.00,"_s, u"out_time_us=10000000"_s}
            << QList<double>{0.25};
        QTest::addRow("three passes") << QStringList{u"pass 0 3"_s, u"pass 1 3"_s, u"pass 2 3"_s}
                                      << QList<double>{1.0 / 3.0, 2.0 / 3.0};
    }
    void jobProgressRunsOverItsPasses()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<double>, reported);
        QList<double> seen;
        JobProgress progress([&seen](double v) { seen << v; });
        for (const QString &step : steps) {
            const QStringList words = step.split(u' ');
            if (words.first() == u"pass")
                progress.beginPass(words.at(1).toInt(), words.at(2).toInt());
            else if (words.first() == u"duration")
                progress.setDuration(words.at(1).toDouble());
            else
                progress.addLine(step.toUtf8());
        }
        QCOMPARE(seen, reported);
        QCOMPARE(progress.value(), reported.isEmpty() ? 0.0 : reported.last());
    }

    // ---- The batch's percent

    void batchProgressNeverGoesDown()
    {
        BatchProgress progress(3);
        QCOMPARE(progress.percent(), 0.0);
        progress.setFraction(0, 0.5);
        QCOMPARE(progress.percent(), 0.5 / 3.0 * 100.0);
        progress.setFinished(1);
        QCOMPARE(progress.finished(), 1);
        const double one = progress.percent();
        QCOMPARE(one, 1.5 / 3.0 * 100.0);
        progress.setFraction(0, 0.2); // lower: ignored
        QCOMPARE(progress.percent(), one);
        progress.setFinished(0);
        progress.setFraction(0, 0.1); // after its end: ignored
        QCOMPARE(progress.percent(), 2.0 / 3.0 * 100.0);
        progress.setFinished(0); // twice: counted once
        QCOMPARE(progress.finished(), 2);
        progress.setFinished(2);
        QCOMPARE(progress.percent(), 100.0);

        // k whole files of n, nothing running: exactly k / n * 100.
        BatchProgress exact(7);
        exact.setFinished(4);
        exact.setFinished(2);
        QCOMPARE(exact.percent(), double(2) / double(7) * 100.0);
    }

    void batchProgressWeighsFilesByLength_data()
    {
        QTest::addColumn<QList<double>>("lengths"); // <= 0: unknown
        QTest::addColumn<int>("finished");          // this file has ended, nothing else ran
        QTest::addColumn<double>("percent");
        // A 3-minute file next to a 3-second one is most of the batch.
        QTest::addRow("long one done") << QList<double>{180.0, 3.0} << 0 << 180.0 / 183.0 * 100.0;
        QTest::addRow("short one done") << QList<double>{180.0, 3.0} << 1 << 3.0 / 183.0 * 100.0;
        // An unknown length weighs as the mean of the known ones.
        QTest::addRow("unknown weighs the mean") << QList<double>{10.0, 30.0, 0.0} << 2 << 20.0 / 60.0 * 100.0;
        // No length known at all: every file the same.
        QTest::addRow("none known") << QList<double>{0.0, 0.0, 0.0, 0.0} << 3 << 25.0;
    }
    void batchProgressWeighsFilesByLength()
    {
        QFETCH(QList<double>, lengths);
        QFETCH(int, finished);
        QFETCH(double, percent);
        std::vector<std::optional<double>> seconds;
        for (const double length : lengths)
            seconds.push_back(length > 0.0 ? std::optional(length) : std::nullopt);
        BatchProgress progress(lengths.size());
        progress.setLengths(seconds);
        progress.setFinished(finished);
        QCOMPARE(progress.percent(), percent);
        // Half of the other files' audio: the percent grows by their share.
        for (qsizetype i = 0; i < lengths.size(); ++i)
            if (i != finished)
                progress.setFraction(i, 0.5);
        QCOMPARE(progress.percent(), percent + (100.0 - percent) / 2.0);
    }

    // ---- Jobs beneath a batch's control

    void cancelOfTheBatchReachesEveryJob()
    {
        auto batch = std::make_shared<RunControl>();
        auto before = std::make_shared<RunControl>(batch);
        auto sibling = std::make_shared<RunControl>(batch);
        sibling->cancel();
        QVERIFY(!batch->isCancelled());
        QVERIFY(!before->isCancelled());
        batch->cancel();
        QVERIFY(before->isCancelled());
        // A job made after the cancel starts cancelled.
        auto after = std::make_shared<RunControl>(batch);
        QVERIFY(after->isCancelled());
        // A job going away before its batch leaves nothing behind in it.
        before.reset();
        batch->cancel();
    }

    // ---- The pool

    // Tasks start in index order, up to `jobs` of them at once (the first
    // ones wait until all of them run), and none starts after a cancel.
    void poolStartsInOrderAndKeepsItsWidth_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("cancelAfter"); // -1: never
        QTest::addColumn<int>("started");
        QTest::addRow("one job") << 1 << 5 << -1 << 5;
        QTest::addRow("three jobs") << 3 << 10 << -1 << 10;
        QTest::addRow("more jobs than tasks") << 8 << 2 << -1 << 2;
        QTest::addRow("cancelled in the fourth task") << 2 << 10 << 3 << 4;
    }
    void poolStartsInOrderAndKeepsItsWidth()
    {
        QFETCH(int, jobs);
        QFETCH(int, count);
        QFETCH(int, cancelAfter);
        QFETCH(int, started);
        RunControl control;
        std::mutex mutex;
        std::condition_variable changed;
        QList<qsizetype> order;
        int running = 0;
        int widest = 0;
        const int width = std::min(jobs, count);
        BatchRunner::forEach(count, jobs, control, [&](qsizetype i) {
            std::unique_lock lock(mutex);
            order << i;
            widest = std::max(widest, ++running);
            changed.notify_all();
            if (i < width)
                changed.wait_for(lock, 30s, [&] { return widest >= width; });
            if (i == cancelAfter)
                control.cancel();
            --running;
        });
        QCOMPARE(widest, width);
        QCOMPARE(order.size(), started);
        QList<qsizetype> sorted = order;
        std::sort(sorted.begin(), sorted.end());
        for (qsizetype i = 0; i < sorted.size(); ++i)
            QCOMPARE(sorted.at(i), i);
        // Started in order: each task began no later than the width allows.
        for (qsizetype k = 0; k < order.size(); ++k)
            QVERIFY(order.at(k) < k + width);
    }

    // Longest first; unknown lengths (a header TagLib cannot read) before
    // all; equal lengths keep input order.
    void startOrderIsLongestFirst_data()
    {
        QTest::addColumn<QList<double>>("seconds"); // negative: unknown
        QTest::addColumn<QList<qsizetype>>("order");
        QTest::addRow("none") << QList<double>{} << QList<qsizetype>{};
        QTest::addRow("already longest first") << QList<double>{60, 20, 1} << QList<qsizetype>{0, 1, 2};
        QTest::addRow("shortest first") << QList<double>{1, 20, 60} << QList<qsizetype>{2, 1, 0};
        QTest::addRow("ties keep input order") << QList<double>{5, 9, 5, 9} << QList<qsizetype>{1, 3, 0, 2};
        QTest::addRow("unknown first") << QList<double>{5, -1, 600, -1} << QList<qsizetype>{1, 3, 2, 0};
    }
    void startOrderIsLongestFirst()
    {
        QFETCH(QList<double>, seconds);
        QFETCH(QList<qsizetype>, order);
        std::vector<std::optional<double>> lengths;
        for (double s : seconds)
            lengths.push_back(s < 0 ? std::nullopt : std::optional(s));
        const std::vector<qsizetype> started = BatchRunner::startOrder(lengths);
        QCOMPARE(QList<qsizetype>(started.begin(), started.end()), order);
    }

    // ---- BatchRunner with the real ffmpeg

    // Two inputs named alike, the first one slower: the first in input order
    // gets the plain name for any number of jobs; a name already on disk is
    // skipped and kept; the name of a file that fails stays reserved.
    void collidingNamesFollowInputOrder_data()
    {
        QTest::addColumn<int>("jobs");
        QTest::addColumn<bool>("taken");      // x_[Speech].wav exists before
        QTest::addColumn<bool>("firstFails"); // the first input is garbage
        QTest::addColumn<bool>("secondLonger"); // so it starts first
        for (int jobs : {1, 2}) {
            QTest::addRow("%d jobs", jobs) << jobs << false << false << false;
            QTest::addRow("%d jobs, name taken", jobs) << jobs << true << false << false;
            QTest::addRow("%d jobs, first fails", jobs) << jobs << false << true << false;
            QTest::addRow("%d jobs, second longer", jobs) << jobs << false << false << true;
            QTest::addRow("%d jobs, second longer, name taken", jobs) << jobs << true << false << true;
        }
    }
    void collidingNamesFollowInputOrder()
    {
        QFETCH(int, jobs);
        QFETCH(bool, taken);
        QFETCH(bool, firstFails);
        QFETCH(bool, secondLonger);
        const QString &shortTone = m_tone1;
        const QString &longTone = m_tone20;
        const double firstSeconds = secondLonger ? 1.0 : 20.0;
        QTemporaryDir inputs;
        QTemporaryDir out;
        QDir(inputs.path()).mkpath(QStringLiteral("a"));
        QDir(inputs.path()).mkpath(QStringLiteral("b"));
        const QString first = inputs.filePath(QStringLiteral("a/x.wav"));
        const QString second = inputs.filePath(QStringLiteral("b/x.wav"));
        QVERIFY(firstFails ? makeGarbage(first) : QFile::copy(secondLonger ? shortTone : longTone, first));
        QVERIFY(QFile::copy(secondLonger ? longTone : shortTone, second));
        const QString plain = out.filePath(QStringLiteral("x_[Speech].wav"));
        if (taken) {
            QFile existing(plain);
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write("keep me");
        }

        ProcessService service;
        Recorder recorder;
        BatchRunner::Options options;
        options.outputDir = pathOf(out.path());
        options.jobs = jobs;
        BatchRunner(service).run({{pathOf(first), 48000}, {pathOf(second), 48000}},
                                 options, std::make_shared<RunControl>(), recorder);

        const auto one = recorder.result(0);
        const auto two = recorder.result(1);
        QVERIFY(one && two);
        const int offset = taken ? 1 : 0;
        auto numbered = [&](int n) {
            return n == 0 ? plain : out.filePath(QStringLiteral("x_[Speech]_%1.wav").arg(n));
        };
        if (firstFails) {
            QCOMPARE(one->status, FileStatus::failed);
            // The whole error reaches the outcome: its kind, and the log of
            // the ffmpeg run that failed, for the window's "Show Log…".
            QVERIFY(one->error);
            QCOMPARE(one->error->kind, EngineError::Kind::inputUnreadable);
            QVERIFY(!one->error->log.isEmpty());
            QCOMPARE(one->input, pathOf(first));
        } else {
            QCOMPARE(one->status, FileStatus::done);
            QCOMPARE(one->output, pathOf(numbered(offset)));
            QVERIFY(qAbs(durationOf(numbered(offset)) - firstSeconds) < 0.1);
        }
        QCOMPARE(two->status, FileStatus::done);
        QCOMPARE(two->output, pathOf(numbered(offset + 1)));
        QVERIFY(qAbs(durationOf(numbered(offset + 1)) - (21.0 - firstSeconds)) < 0.1);
        // The longer file started first (garbage has no length: it starts
        // first too).
        qsizetype firstStarted = -1;
        for (const Recorder::Event &e : recorder.events()) {
            if (e.kind == u"started") {
                firstStarted = e.index;
                break;
            }
        }
        QCOMPARE(firstStarted, secondLonger && !firstFails ? 1 : 0);
        if (taken) {
            QFile existing(plain);
            QVERIFY(existing.open(QIODevice::ReadOnly));
            QCOMPARE(existing.readAll(), QByteArray("keep me"));
        }
        QCOMPARE(filesIn(out.path()).size(), 1 + (firstFails ? 0 : 1) + (taken ? 1 : 0));
    }

    void skipExistingKnowsNamesThatAreNotUtf8_data()
    {
        QTest::addColumn<QByteArray>("base");
        QTest::addRow("Latin-1") << QByteArray("caf\xe9");
        QTest::addRow("byte 0xFF") << QByteArray("a\xff\xfe");
        QTest::addRow("UTF-8") << QByteArray("\xe4\xb8\xad");
    }
    void skipExistingKnowsNamesThatAreNotUtf8()
    {
        // The second run finds the first run's output by its bytes and skips
        // the file instead of writing a _1 copy.
        QFETCH(QByteArray, base);
        QTemporaryDir dir;
        const QByteArray folder = QFile::encodeName(dir.path());
        QVERIFY(::mkdir((folder + "/in").constData(), 0755) == 0);
        QVERIFY(::mkdir((folder + "/out").constData(), 0755) == 0);
        const QByteArray input = folder + "/in/" + base + ".wav";
        QVERIFY(QFile::copy(m_tone1, QString::fromUtf8(folder + "/in/plain.wav")));
        QVERIFY(::rename((folder + "/in/plain.wav").constData(), input.constData()) == 0);
        const QByteArray output = folder + "/out/" + base + "_[Speech].wav";

        ProcessService service;
        BatchRunner::Options options;
        options.outputDir = FilePath(folder + "/out");
        options.skipExisting = true;
        const auto entries = [&] {
            QList<QByteArray> names;
            DIR *d = ::opendir((folder + "/out").constData());
            while (const dirent *entry = d ? ::readdir(d) : nullptr) {
                if (entry->d_name[0] != '.')
                    names.append(QByteArray(entry->d_name));
            }
            if (d)
                ::closedir(d);
            return names;
        };
        for (int run = 0; run < 2; ++run) {
            Recorder recorder;
            BatchRunner(service).run({{FilePath(input), 48000}}, options, std::make_shared<RunControl>(), recorder);
            const auto result = recorder.result(0);
            QVERIFY(result);
            QCOMPARE(result->status, run == 0 ? FileStatus::done : FileStatus::skipped);
            QCOMPARE(result->output.bytes(), output);
            QCOMPARE(entries(), QList<QByteArray>{base + "_[Speech].wav"});
        }
        // QTemporaryDir cannot remove names that are not UTF-8.
        QVERIFY(::unlink(output.constData()) == 0);
        QVERIFY(::unlink(input.constData()) == 0);
    }

    // A stop while two files run: both fail with the cancel message, the
    // third never starts, and neither a temporary file nor an ffmpeg child is
    // left.
    void stopWithTwoFilesRunning()
    {
        QTemporaryDir out;
        ProcessService service;
        Recorder recorder;
        BatchRunner::Options options;
        options.outputDir = pathOf(out.path());
        options.jobs = 2;
        const auto control = std::make_shared<RunControl>();
        const std::vector<BatchRunner::File> files{
            {pathOf(m_tone60), 48000}, {pathOf(m_tone60), 48000},
            {pathOf(m_tone1), 48000}};
        auto running = std::async(std::launch::async, [&] { BatchRunner(service).run(files, options, control, recorder); });
        // Both are in ffmpeg's hands once each has reported some progress of
        // its own (its banner was read).
        QTRY_VERIFY_WITH_TIMEOUT(recorder.lastFraction(0) >= 0 && recorder.lastFraction(1) >= 0
                                     && childProcessesRunning(u"ffmpeg"_s).size() == 2,
                                 60000);
        control->cancel();
        QVERIFY(running.wait_for(30s) == std::future_status::ready);

        for (qsizetype i : {0, 1}) {
            const auto result = recorder.result(i);
            QVERIFY(result);
            QCOMPARE(result->status, FileStatus::stopped);
            QCOMPARE(result->error->kind, EngineError::Kind::cancelled);
            QCOMPARE(result->message(), L10n::t(QStringLiteral("Error_Cancelled")));
        }
        for (const Recorder::Event &event : recorder.events())
            QVERIFY(event.index != 2);
        QCOMPARE(filesIn(out.path()), QStringList());
        QCOMPARE(childProcesses(), QStringList());
    }

    // Each file's progress lies between its start and its end and only
    // grows, with values from inside ffmpeg's passes; the batch's percent,
    // fed as the front ends feed it, only grows and ends at exactly 100.
    void progressOnlyGrowsAndEndsAt100()
    {
        QTemporaryDir out;
        ProcessService service;
        Recorder recorder;
        BatchRunner::Options options;
        options.outputDir = pathOf(out.path());
        options.jobs = 2;
        const std::vector<BatchRunner::File> files{
            {pathOf(m_tone60), 48000}, {pathOf(m_tone20), 48000},
            {pathOf(m_media.filePath(QStringLiteral("missing.wav"))), std::nullopt},
            {pathOf(m_tone1), 48000}};
        BatchRunner(service).run(files, options, std::make_shared<RunControl>(), recorder);

        BatchProgress batch(qsizetype(files.size()));
        QList<double> percents{batch.percent()};
        std::vector<double> last(files.size(), -1.0);
        std::vector<int> stage(files.size(), 0); // 0 not started, 1 running, 2 finished
        bool insideAPass = false;
        for (const Recorder::Event &e : recorder.events()) {
            const size_t i = size_t(e.index);
            if (e.kind == u"started") {
                QCOMPARE(stage[i], 0);
                stage[i] = 1;
                batch.setFraction(e.index, 0.0);
            } else if (e.kind == u"progress") {
                QCOMPARE(stage[i], 1);
                QVERIFY2(e.fraction > last[i] && e.fraction <= 1.0, qPrintable(QString::number(e.fraction)));
                last[i] = e.fraction;
                insideAPass = insideAPass || (e.fraction != 0.5 && e.fraction != 1.0);
                batch.setFraction(e.index, e.fraction);
            } else {
                QCOMPARE(stage[i], 1);
                stage[i] = 2;
                batch.setFinished(e.index);
            }
            QVERIFY(batch.percent() >= percents.last());
            percents << batch.percent();
        }
        for (int s : stage)
            QCOMPARE(s, 2);
        QVERIFY2(insideAPass, "no value from inside a pass");
        QCOMPARE(percents.last(), 100.0);
        QCOMPARE(std::count(percents.begin(), percents.end(), 100.0), 1);
        QCOMPARE(recorder.result(2)->status, FileStatus::failed);
        QVERIFY(!recorder.overlapped());
    }
};

QTEST_GUILESS_MAIN(TestBatchRunner)
#include "tst_batchrunner.moc"
