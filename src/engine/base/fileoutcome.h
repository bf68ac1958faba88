// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engineerror.h"
#include "localpath.h"
#include "loudnessresult.h"

#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <span>

namespace Norvane {

// Where one input of a batch ended. The words (statusWord) are the ones
// JSON, the CSV report and the HTML page's classes use.
enum class FileStatus { done, failed, skipped, stopped, notStarted };

QString statusWord(FileStatus status);
// The status as people read it (the report's badge).
QString statusText(FileStatus status);

// Every figure a file's outcome can carry, in the order of the CSV report's
// columns; the text columns of that report are in the list too. The table
// (figureTable()) says for each its key, label, unit and where it shows.
enum class FigureId {
    input,
    status,
    output,
    targetLufs,
    inputLufs,
    inputLra,
    inputTruePeak,
    outputLufs,
    outputLra,
    outputTruePeak,
    gainDb,
    peakReductionDb,
    message,
    delivery,
    deliveryPass,
    deliveryReason,
    maxShortTermLufs,
    sceneDb,
    levellerDb,
    limiterDb,
    levelMinDb,
    levelMaxDb,
    speechShare,
    inputDialogueLufs,
    inputDialogueLra,
    outputDialogueLufs,
    outputDialogueLra,
    // Not in the CSV report.
    chainLufs,
    chainTruePeak,
    chainLra,
    encoderDb,
    limitingNeededDb,
    inputPlr,
    outputPlr,
};
inline constexpr int figureCount = int(FigureId::outputPlr) + 1;

struct FileOutcome;

// One row of the figure table.
struct Figure
{
    // Where a figure shows.
    enum Place : unsigned {
        json = 1 << 0,       // a key of the file's JSON line
        jsonTrack = 1 << 1,  // a key of each track's object in a JSON line
        csv = 1 << 2,        // a column of the CSV report
        text = 1 << 3,       // a field of the text line
        summary = 1 << 4,    // a column of the HTML report's summary table
        line = 1 << 5,       // the HTML report's "label: figure" line under the table
        before = 1 << 6,     // the before column of the HTML report's figures table
        after = 1 << 7,      // its after column, on the row of the before figure with the same label
        // The window's details: a before figure with the after figure of
        // the same label beside it, or a figure of the run's own (its form
        // in detailsForm); the target shows with the rules it was held to.
        details = 1 << 8,
        // A before/after row (HTML report, details) drawn only where the
        // file has either figure: measured for some files only.
        whereGiven = 1 << 9,
    };
    // How a text column is written into the CSV report.
    enum class CsvForm { number, quoted, fromOutside, bare };
    // How the window's details show a figure of the run's own: as it is,
    // with its sign (a change of level), or with its sign and only where it
    // moved the loudness (a share of the change, ±0.05 and more).
    enum class DetailsForm { plain, change, share };

    FigureId id;
    // The JSON key and CSV column.
    const char *key;
    // The text table key of its label; for a before/after pair, the row's.
    const char *labelKey;
    // The text table key of its column in the HTML summary; null elsewhere.
    const char *columnKey;
    // LUFS, LU, dB, dBTP; empty for a text column.
    const char *unit;
    unsigned places;
    // A number: its value in a LoudnessResult (no value: not shown), or,
    // without one, the difference of two figures (a PLR: true peak minus
    // loudness).
    std::optional<double> (*ofResult)(const LoudnessResult &) = nullptr;
    std::pair<FigureId, FigureId> difference = {FigureId::input, FigureId::input};
    // A text column: its text, and how the CSV writes it.
    QString (*ofOutcome)(const FileOutcome &) = nullptr;
    CsvForm csvForm = CsvForm::number;
    DetailsForm detailsForm = DetailsForm::plain;

    bool isText() const { return ofOutcome != nullptr; }
    bool in(Place place) const { return (places & place) != 0; }
};

// Every figure, in FigureId order.
std::span<const Figure> figureTable();
const Figure &figure(FigureId id);

// The one record of what became of one input, as the engine's batch returns
// it and both front ends and the report read it.
struct FileOutcome
{
    FileStatus status = FileStatus::notStarted;
    // The input as the front end names it (the CLI: as given).
    FilePath input;
    // done: the written file; skipped: the name that made it skip.
    FilePath output;
    // failed, stopped: the whole error, its kind and ffmpeg's log of the
    // failed run.
    std::optional<EngineError> error;
    // skipped: another run is writing output now, rather than it exists.
    bool elsewhere = false;
    // done: what the written file reached (its default track), and every
    // audio track in output order; failed: what a file that was written but
    // not published reached, when that is known. Set with setLoudness().
    std::optional<LoudnessResult> loudness;
    QList<LoudnessResult> tracks;
    // Album runs, once the gain is decided: the gain every file got, the
    // album's loudness before it and with it.
    std::optional<double> albumGainDb;
    std::optional<double> albumLufs;
    std::optional<double> albumReachedLufs;
    // The run's true-peak ceiling, the delivery target's name and the
    // verdict against it (none for a file kept silent or not measured).
    double ceilingDbtp = LoudnessGoals::truePeakCeiling;
    QString delivery;
    std::optional<DeliveryVerdict> verdict;

    // The numbers of the figure table, by FigureId; no value where unknown.
    std::array<std::optional<double>, figureCount> figures = {};

    static FileOutcome failed(FilePath input, EngineError error);

    // Takes what a file reached: the figures, the ceiling and the verdict.
    void setLoudness(const LoudnessResult &result);
    // A number of the figure table (a difference is worked out here).
    std::optional<double> value(FigureId id) const;
    void setValue(FigureId id, std::optional<double> value) { figures[size_t(id)] = value; }

    bool isFailure() const { return status == FileStatus::failed; }
    // The error's message; for a skipped file the name that made it skip,
    // for one not started that it was not, and a done file's note (damaged
    // samples silenced) where there is one.
    QString message() const;
    // The short-term loudness curves before (measuring pass) and after
    // (check of the written file), and the voice leveller's gain; empty
    // where unknown.
    LoudnessCurve before() const { return loudness ? loudness->inputCurve : LoudnessCurve{}; }
    LoudnessCurve after() const { return loudness ? loudness->outputCurve : LoudnessCurve{}; }
    LoudnessCurve levelCurve() const { return loudness ? loudness->levelCurve : LoudnessCurve{}; }
};

} // namespace Norvane
