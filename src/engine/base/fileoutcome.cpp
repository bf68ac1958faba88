// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileoutcome.h"

#include "model/l10n.h"

namespace Norvane {

// Each enumerator has a case here, so the empty string after the switch comes back only for a
// value outside the enum.
QString statusWord(FileStatus status)
{
    switch (status) {
    case FileStatus::done: return QStringLiteral("done");
    case FileStatus::failed: return QStringLiteral("failed");
    case FileStatus::skipped: return QStringLiteral("skipped");
    case FileStatus::stopped: return QStringLiteral("stopped");
    case FileStatus::notStarted: return QStringLiteral("notStarted");
    }
    return {};
}

// The same cases as statusWord, but each label is looked up through L10n::t by its key instead of
// being a fixed word.
QString statusText(FileStatus status)
{
    switch (status) {
    case FileStatus::done: return L10n::t(QStringLiteral("Report_Status_Done"));
    case FileStatus::failed: return L10n::t(QStringLiteral("Report_Status_Failed"));
    case FileStatus::skipped: return L10n::t(QStringLiteral("Report_Status_Skipped"));
    case FileStatus::stopped: return L10n::t(QStringLiteral("Report_Status_Stopped"));
    case FileStatus::notStarted: return L10n::t(QStringLiteral("Report_Status_NotStarted"));
    }
    return {};
}

namespace {

using F = Figure;
using R = LoudnessResult;
using O = FileOutcome;
using Value = std::optional<double>;

// The figures the voice leveller's range stands for come as a pair.
Value levelRange(const R &r, const std::optional<double> &end)
{
    // Both ends must be known for either to show: with levelMinDb set and levelMaxDb unset, both
    // rows get no value.
    return r.levelMinDb && r.levelMaxDb ? end : std::nullopt;
}

// The scene's filters' figures exist where they stand before the gain.
Value chain(const R &r, const std::optional<double> &value)
{
    // Once chainLufs is known, a missing true peak or LRA becomes NaN rather than no value, so all
    // three rows still appear; without chainLufs none of them does.
    return r.chainLufs ? Value(value.value_or(qQNaN())) : std::nullopt;
}

// Empty text rather than "fail" when no verdict was reached, so the CSV column stays blank for a
// file that was never judged.
QString passWord(const O &o)
{
    if (!o.verdict)
        return {};
    return o.verdict->pass ? QStringLiteral("pass") : QStringLiteral("fail");
}

// clang-format off
const Figure table[] = {
    {FigureId::input, "input", "Report_Col_File", nullptr, "", F::csv, nullptr, {},
     [](const O &o) { return o.input.display(); }, F::CsvForm::fromOutside},
    {FigureId::status, "status", "Report_Col_Status", nullptr, "", F::csv, nullptr, {},
     [](const O &o) { return statusWord(o.status); }, F::CsvForm::quoted},
    {FigureId::output, "output", "Report_Col_OutputFile", nullptr, "", F::csv, nullptr, {},
     [](const O &o) { return o.status == FileStatus::done ? o.output.display() : QString(); }, F::CsvForm::fromOutside},
    {FigureId::targetLufs, "targetLufs", "Report_Col_Target", "Report_Col_Target", "LUFS",
     F::json | F::csv | F::summary | F::line, [](const R &r) { return Value(r.targetLufs); }},
    {FigureId::inputLufs, "inputLufs", "Report_Integrated", "Report_Col_Input", "LUFS",
     F::json | F::jsonTrack | F::csv | F::summary | F::before | F::details, [](const R &r) { return Value(r.inputLufs); }},
    {FigureId::inputLra, "inputLra", "Report_Lra", nullptr, "LU",
     F::json | F::csv | F::before | F::details, [](const R &r) { return Value(r.inputLra); }},
    {FigureId::inputTruePeak, "inputTruePeak", "Report_TruePeak", nullptr, "dBTP",
     F::json | F::csv | F::before | F::details, [](const R &r) { return Value(r.inputTruePeak); }},
    {FigureId::outputLufs, "outputLufs", "Report_Integrated", "Report_Col_Output", "LUFS",
     F::json | F::jsonTrack | F::csv | F::text | F::summary | F::after | F::details,
     [](const R &r) { return Value(r.outputLufs); }},
    {FigureId::outputLra, "outputLra", "Report_Lra", nullptr, "LU",
     F::json | F::csv | F::after | F::details, [](const R &r) { return Value(r.outputLra); }},
    {FigureId::outputTruePeak, "outputTruePeak", "Report_TruePeak", nullptr, "dBTP",
     F::json | F::jsonTrack | F::csv | F::after | F::details, [](const R &r) { return Value(r.outputTruePeak); }},
    {FigureId::gainDb, "gainDb", "Report_Col_Gain", "Report_Col_Gain", "dB",
     F::json | F::jsonTrack | F::csv | F::summary | F::line | F::details, [](const R &r) { return Value(r.gainDb); },
     {}, nullptr, F::CsvForm::number, F::DetailsForm::change},
    {FigureId::peakReductionDb, "peakReductionDb", "Report_Col_PeakReduction", "Report_Col_PeakReduction", "dB",
     F::json | F::jsonTrack | F::csv | F::summary | F::line | F::details,
     [](const R &r) { return Value(r.peakReductionDb); }},
    {FigureId::message, "message", nullptr, nullptr, "", F::csv, nullptr, {},
     [](const O &o) { return o.message(); }, F::CsvForm::fromOutside},
    {FigureId::delivery, "delivery", "Report_Col_Delivery", nullptr, "", F::csv, nullptr, {},
     [](const O &o) { return o.delivery; }, F::CsvForm::fromOutside},
    {FigureId::deliveryPass, "deliveryPass", nullptr, nullptr, "", F::csv, nullptr, {}, passWord, F::CsvForm::bare},
    {FigureId::deliveryReason, "deliveryReason", nullptr, nullptr, "", F::csv, nullptr, {},
     [](const O &o) { return o.verdict ? o.verdict->reason : QString(); }, F::CsvForm::fromOutside},
    // Judged on the written file's loudest short-term loudness.
    {FigureId::maxShortTermLufs, "maxShortTermLufs", nullptr, nullptr, "LUFS", F::csv,
     [](const R &r) { return r.verdict ? r.outputMaxShortTerm() : std::nullopt; }},
    // input + sceneDb + gainDb + levellerDb + limiterDb + encoderDb = output.
    {FigureId::sceneDb, "sceneDb", "Details_SceneShare", nullptr, "LU", F::json | F::csv | F::details,
     [](const R &r) { return Value(r.sceneDb()); }, {}, nullptr, F::CsvForm::number, F::DetailsForm::share},
    {FigureId::levellerDb, "levellerDb", "Details_LevellerShare", nullptr, "LU",
     F::json | F::jsonTrack | F::csv | F::details, [](const R &r) { return Value(r.levellerDb); },
     {}, nullptr, F::CsvForm::number, F::DetailsForm::share},
    {FigureId::limiterDb, "limiterDb", "Details_LimiterShare", nullptr, "LU",
     F::json | F::jsonTrack | F::csv | F::details, [](const R &r) { return Value(r.limiterDb); },
     {}, nullptr, F::CsvForm::number, F::DetailsForm::share},
    // The voice curve's range around the plain gain, where the voices were
    // evened out.
    {FigureId::levelMinDb, "levelMinDb", nullptr, nullptr, "dB", F::json | F::csv,
     [](const R &r) { return levelRange(r, r.levelMinDb); }},
    {FigureId::levelMaxDb, "levelMaxDb", nullptr, nullptr, "dB", F::json | F::csv,
     [](const R &r) { return levelRange(r, r.levelMaxDb); }},
    // Where the voices were evened out, how much of the track was speech.
    {FigureId::speechShare, "speechShare", "Details_SpeechShare", nullptr, "%",
     F::json | F::jsonTrack | F::csv | F::details, [](const R &r) { return r.speechShare; }},
    // The loudness of the dialogue alone, before and after, where speech
    // was told.
    {FigureId::inputDialogueLufs, "inputDialogueLufs", "Report_DialogueLoudness", nullptr, "LUFS",
     F::json | F::jsonTrack | F::csv | F::before | F::details | F::whereGiven, [](const R &r) { return r.inputDialogueLufs; }},
    {FigureId::inputDialogueLra, "inputDialogueLra", "Report_DialogueLra", nullptr, "LU",
     F::json | F::csv | F::before | F::details | F::whereGiven, [](const R &r) { return r.inputDialogueLra; }},
    {FigureId::outputDialogueLufs, "outputDialogueLufs", "Report_DialogueLoudness", nullptr, "LUFS",
     F::json | F::jsonTrack | F::csv | F::after | F::details, [](const R &r) { return r.outputDialogueLufs; }},
    {FigureId::outputDialogueLra, "outputDialogueLra", "Report_DialogueLra", nullptr, "LU",
     F::json | F::csv | F::after | F::details, [](const R &r) { return r.outputDialogueLra; }},
    // The track after the scene's filters, where they change its level.
    {FigureId::chainLufs, "chainLufs", nullptr, nullptr, "LUFS", F::json,
     [](const R &r) { return chain(r, r.chainLufs); }},
    {FigureId::chainTruePeak, "chainTruePeak", nullptr, nullptr, "dBTP", F::json,
     [](const R &r) { return chain(r, r.chainTruePeak); }},
    {FigureId::chainLra, "chainLra", nullptr, nullptr, "LU", F::json,
     [](const R &r) { return chain(r, r.chainLra); }},
    {FigureId::encoderDb, "encoderDb", "Details_EncoderShare", nullptr, "LU", F::json | F::details,
     [](const R &r) { return Value(r.encoderDb); }, {}, nullptr, F::CsvForm::number, F::DetailsForm::share},
    // What a scene that keeps the dynamics would have had to limit.
    {FigureId::limitingNeededDb, "limitingNeededDb", nullptr, nullptr, "dB", F::json,
     [](const R &r) { return r.belowTarget() ? Value(r.limitingNeededDb) : std::nullopt; }},
    {FigureId::inputPlr, "inputPlr", "Report_Plr", nullptr, "LU", F::before | F::details, nullptr,
     {FigureId::inputTruePeak, FigureId::inputLufs}},
    {FigureId::outputPlr, "outputPlr", "Report_Plr", nullptr, "LU", F::after | F::details, nullptr,
     {FigureId::outputTruePeak, FigureId::outputLufs}},
};
// clang-format on

static_assert(std::size(table) == size_t(figureCount), "one row per FigureId");

} // namespace

// The whole table, in FigureId order; the static_assert above ties its length to figureCount.
std::span<const Figure> figureTable()
{
    return table;
}

// Indexes by the enum's value, so each row must sit at its own FigureId's position; the
// static_assert checks only the count, not the order.
const Figure &figure(FigureId id)
{
    return table[size_t(id)];
}

// A cancelled job counts as stopped and every other error kind as failed; the figures reached
// before the error are still taken so the report can show them.
FileOutcome FileOutcome::failed(FilePath input, EngineError error)
{
    FileOutcome outcome;
    outcome.status = error.kind == EngineError::Kind::cancelled ? FileStatus::stopped : FileStatus::failed;
    outcome.input = std::move(input);
    // error.reached is read here, before the move below leaves error as a moved-from value.
    if (error.reached)
        outcome.setLoudness(*error.reached);
    outcome.error = std::move(error);
    return outcome;
}

// Stores the value of every row that has an ofResult, so value() can answer without the result;
// text rows and the PLR difference rows are left untouched here.
void FileOutcome::setLoudness(const LoudnessResult &result)
{
    loudness = result;
    for (const Figure &row : table) {
        if (row.ofResult)
            setValue(row.id, row.ofResult(result));
    }
    ceilingDbtp = result.ceilingDbtp;
    delivery = result.delivery;
    verdict = result.verdict;
}

// Stored rows come straight from figures; a number row without ofResult is a difference, worked
// out by calling value() on its two ids.
std::optional<double> FileOutcome::value(FigureId id) const
{
    const Figure &row = figure(id);
    // A row whose pair is still the default (input, input) is not a difference, so its stored slot
    // is returned; for a text row that slot holds something only if setValue put it there.
    if (row.ofResult || row.isText() || row.difference.first == row.difference.second)
        return figures[size_t(id)];
    // If either side is unknown, the difference is unknown too.
    const std::optional<double> a = value(row.difference.first);
    const std::optional<double> b = value(row.difference.second);
    if (!a || !b)
        return std::nullopt;
    // Example: inputTruePeak -1.0 and inputLufs -23.0 give an inputPlr of -1.0 - (-23.0) = 22.0
    // LU.
    return *a - *b;
}

QString FileOutcome::message() const
{
    QString text;
    switch (status) {
    case FileStatus::failed:
    case FileStatus::stopped:
        // A failed or stopped outcome that carries no error gives empty text here, which lets the
        // note below apply.
        text = error ? error->message : QString();
        break;
    case FileStatus::skipped:
        text = output.display();
        break;
    case FileStatus::notStarted:
        text = statusText(status);
        break;
    case FileStatus::done:
        break;
    }
    // The note about silenced non-finite samples appears only where no other text was chosen: a
    // done file with such samples gets it, but a failed one with an error message does not.
    if (text.isEmpty() && loudness && loudness->nonFiniteSamples > 0)
        text = L10n::t(QStringLiteral("Note_NonFiniteSilenced"));
    return text;
}

} // namespace Norvane
