// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/engineerror.h"
#include "engine/base/fileoutcome.h"
#include "engine/base/localpath.h"
#include "engine/ffmpeg/audiofilereader.h"
#include "engine/base/loudnessresult.h"
#include "engine/plan/albumloudness.h"
#include "measurementstore.h"

#include <QList>

#include "model/jobsettings.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Norvane {

class JobProgress;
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
        // The file's headers as the caller has read them already; read here
        // (for the length) when not given, so a file is opened once.
        std::optional<AudioFileReader::Header> header = std::nullopt;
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
        // One gain for the whole batch, so its files keep their level
        // differences: every file is measured first, the gain is decided
        // once from the files that measured (one that failed fails on its
        // own and changes nothing for the others), then each file is
        // written with that plain gain, nothing limited. A stop before the
        // gain is decided writes nothing; after it, every file written
        // carries the same gain.
        bool album = false;
        AlbumLoudness::Anchor albumAnchor = AlbumLoudness::Anchor::album;
        // Album runs: the whole album as measured before and stored, when
        // this batch writes only a part of it (an album split over several
        // calls). The gain is then decided over these measurements alone,
        // in their order; the batch's own files are measured again only to
        // be written.
        std::optional<QList<MeasurementStore::Entry>> storedAlbum;
        // Album runs with skipExisting: the files left out because their
        // output exists are measured too, so the gain is the album's as a
        // whole run decided it; when it differs from the gain recorded for
        // those outputs (AlbumGainRecord), nothing is written unless this
        // is set.
        bool albumNewGain = false;
    };

    // The gain an album run decided, before any file of it is written.
    struct AlbumDecision
    {
        AlbumLoudness::Plan plan;
        // The files the decision was made from.
        qsizetype files = 0;
        // The file whose true peak caps the gain (index into the batch's
        // files) and that peak as measured, dBTP; -1 without files.
        qsizetype peakFile = -1;
        double peakDbtp = 0.0;
        // The input of the file whose true peak caps the gain, also when it
        // is not one of this batch's files (a stored album; peakFile -1).
        FilePath peakInput;
        // A resumed album (skipExisting): the existing outputs whose
        // recorded gain differs from this gain, each with its recorded gain
        // (no value: none recorded), and whether nothing is written for it.
        QList<std::pair<FilePath, std::optional<QString>>> differingOutputs;
        bool refused = false;
        // The run's true-peak ceiling and tolerance the plan was made for.
        double ceilingDbtp = -1.0;
        double toleranceLu = 0.5;

        // One line for people: the album's loudness, the gain, what it reaches.
        QString summary() const;
        // Why the album stays under its target, naming the file whose peak
        // holds it back (as shown to people); nothing when it reaches it.
        std::optional<QString> shortfall(const QString &peakFileName, double targetLufs) const;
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
        virtual void fileFinished(qsizetype index, const FileOutcome &result) { Q_UNUSED(index); Q_UNUSED(result); }
        // Album runs: once, after every file was measured and before any is
        // written; not when the run was stopped before, or no file measured.
        virtual void albumDecided(const AlbumDecision &decision) { Q_UNUSED(decision); }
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
    void runAlbum(const std::vector<File> &files, const std::vector<qsizetype> &order, const Options &options,
                  const std::shared_ptr<RunControl> &control, Listener &listener, const std::function<bool(qsizetype)> &prepare,
                  const std::function<std::shared_ptr<JobProgress>(qsizetype)> &progressFor,
                  const std::function<void(qsizetype, const FileOutcome &)> &finish, const std::vector<FilePath> &names,
                  const std::vector<FilePath> &leftOut);
    static std::optional<double> reachedByOutputs(const AlbumDecision &decision, const std::vector<qsizetype> &toWrite,
                                                  const std::vector<std::optional<NormalizeJob::Measurement>> &measured,
                                                  const std::vector<std::optional<FileOutcome>> &written,
                                                  const std::vector<QList<float>> &writtenBlocks);
    static std::optional<QString> storedDiffers(const QList<MeasurementStore::Entry> &album, const FilePath &input,
                                                const NormalizeJob::Measurement &now);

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
    // count weights from lengths: a file whose length is unknown weighs as
    // much as the known ones on average (1 each when none is known).
    static std::vector<double> weightsOf(const std::vector<std::optional<double>> &seconds, size_t count);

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
