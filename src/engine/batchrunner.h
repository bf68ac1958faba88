#pragma once

#include "engineerror.h"
#include "localpath.h"
#include "loudnessresult.h"

#include <QList>

#include "model/jobsettings.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Norvane {

class ProcessService;
class RunControl;

// Runs the files of a batch through ProcessService::process(), up to a
// number of them at once (each ffmpeg pass uses one core). Both front ends
// use it, so a batch gives the same outputs under the same names whatever
// the number of jobs:
// - every file's output name is reserved in input order before any file
//   starts, so two files that would get the same name get it in input
//   order, whichever starts or finishes first (see run());
// - the longest files start first (their length as the headers state it),
//   so a long file does not leave the other cores idle at the end;
// - a cancel of the batch's control stops every running file (each fails
//   with the cancel message and leaves nothing behind) and starts no more.
class BatchRunner
{
public:
    struct File
    {
        FilePath input;
        std::optional<qint64> inputSampleRate;
    };

    struct Options
    {
        JobSettings settings;
        FilePath outputDir;
        // Files at once; 0 or less: one per core.
        int jobs = 0;
        // Leave out a file whose output name without a counter
        // (<base>_[<tag>].<ext>) already exists, or is the name of an
        // earlier file of this batch: an interrupted batch can be run again
        // without writing _1 copies. Such runs into one folder also leave
        // out the files another of them is writing now: each claims the
        // name it writes with a locked hidden file in the folder (a killed
        // run's claim dies with it).
        bool skipExisting = false;
    };

    struct Result
    {
        enum class Kind { done, failed, skipped };
        Kind kind = Kind::failed;
        // done: the written file; skipped: the name that made it skip.
        FilePath output;
        // failed: the engine's message, and whether the failure was a stop.
        QString message;
        bool cancelled = false;
        // failed: the whole error, with ffmpeg's log of the failed pass.
        std::optional<EngineError> error;
        // done: what the written file reached (its default track), and
        // every audio track in output order.
        std::optional<LoudnessResult> loudness;
        QList<LoudnessResult> tracks;
        // skipped: another run is writing output now, rather than it exists.
        bool elsewhere = false;
    };

    // What the batch reports, from its threads, one call at a time (never
    // two at once). fileStarted comes in start order (longest first); a file's progress
    // comes between its start and its end; fileFinished in the order files
    // end (a skipped file, or one refused before it started, ends without
    // starting). A file that never started
    // because of a cancel reports nothing.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Once, before any file starts: each file's length as its headers
        // state it (seconds; no value where they state none), by input index.
        virtual void lengthsKnown(const std::vector<std::optional<double>> &seconds) { Q_UNUSED(seconds); }
        virtual void fileStarted(qsizetype index) { Q_UNUSED(index); }
        // Of the file alone, from 0 to 1, growing.
        virtual void fileProgress(qsizetype index, double fraction) { Q_UNUSED(index); Q_UNUSED(fraction); }
        virtual void fileFinished(qsizetype index, const Result &result) { Q_UNUSED(index); Q_UNUSED(result); }
    };

    explicit BatchRunner(ProcessService &service);

    // Processes files with the options; blocks until every file has ended or,
    // after control is cancelled, until every started file has. Each file
    // runs under a control of its own beneath control.
    //
    // Names: before any file starts, each file's name is reserved, in input
    // order, as the first <base>_[<tag>][_<n>].<ext> that neither exists in
    // the folder nor is reserved by an earlier file of this batch; a
    // reservation lasts for the whole batch, also when its file fails. So,
    // as long as nothing else writes into the output folder during the
    // batch, every file gets the same name for any number of jobs and in
    // any start order. A name
    // that someone else takes meanwhile is never overwritten: the file then
    // goes to the next free name when it is finished, and only then can the
    // names differ between runs, as they could with one job too.
    //
    // A file whose output path would be too long for the system fails
    // before it starts (fileFinished without fileStarted), like a skipped one.
    // Files start longest first; equal or unknown lengths in input order.
    // With skipExisting, a file's claim on its name is taken when it starts
    // and the name looked at once more then.
    void run(const std::vector<File> &files, const Options &options, const std::shared_ptr<RunControl> &control,
             Listener &listener);

    // One per core, at least 1.
    static int defaultJobs();

    // Runs task(i) for every i from 0 to count - 1 on up to jobs threads
    // (the calling one included), starting them in index order; once control
    // is cancelled no further task starts. Blocks until every started task
    // has returned.
    static void forEach(qsizetype count, int jobs, const RunControl &control,
                        const std::function<void(qsizetype)> &task);

    // The order in which files of these lengths start: longest first,
    // unknown lengths before all, equal ones in input order.
    static std::vector<qsizetype> startOrder(const std::vector<std::optional<double>> &seconds);

private:
    // forEach() over the indices in order, with prepare(i) called under the
    // pool's lock right before task(i); task(i) runs only when it returns
    // true.
    static void runPool(const std::vector<qsizetype> &order, int jobs, const RunControl &control,
                        const std::function<bool(qsizetype)> &prepare, const std::function<void(qsizetype)> &task);

    ProcessService &m_service;
};

// A batch's overall progress in percent: finished files (also failed or
// skipped ones) count whole, running ones by their fraction. It never goes
// down, and is 100 exactly when every file has finished. A plain value:
// use it from one thread at a time.
class BatchProgress
{
public:
    explicit BatchProgress(qsizetype total = 0);

    // Weighs each file by its length, so a long file moves the percent as
    // much as its share of the batch's audio; a file of unknown length
    // weighs as much as the mean of the known ones. Without lengths, every
    // file weighs the same.
    void setLengths(const std::vector<std::optional<double>> &seconds);

    // A running file's own progress, 0 to 1; ignored once it has finished.
    void setFraction(qsizetype index, double fraction);
    void setFinished(qsizetype index);

    qsizetype total() const { return qsizetype(m_fractions.size()); }
    qsizetype finished() const { return m_finished; }
    double percent() const { return m_percent; }

private:
    void update();

    std::vector<double> m_fractions;
    std::vector<double> m_weights;
    std::vector<bool> m_done;
    qsizetype m_finished = 0;
    double m_percent = 0.0;
};

} // namespace Norvane
