// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "loudnessdetails.h"

#include "engine/base/loudnessresult.h"
#include "engine/base/timeaxis.h"
#include "engine/report/reportwriter.h"
#include "fileitem.h"
#include "runsettings.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Norvane {

namespace {

QVariant known(std::optional<double> value)
{
    return value && std::isfinite(*value) ? QVariant(*value) : QVariant();
}

// Under the absolute gate of BS.1770 (-70 LUFS) a block counts as silence.
bool heard(double lufs)
{
    return std::isfinite(lufs) && lufs >= LoudnessGoals::absoluteGateLufs;
}

QVariantList toVariantList(const QList<QPointF> &points)
{
    QVariantList list;
    list.reserve(points.size());
    for (const QPointF &point : points)
        list.append(QVariant(point));
    return list;
}

} // namespace

LoudnessDetails::LoudnessDetails(const RunSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    // A file not yet processed is shown against the target a run would take now.
    for (auto signal : {&RunSettings::sceneChanged, &RunSettings::speechDeliveryChanged,
                        &RunSettings::customDeliveryChanged})
        connect(&settings, signal, this, [this] {
            if (isOpen() && !m_processed)
                refresh();
        });
}

bool LoudnessDetails::hasDetails(const FileItem *item)
{
    if (!item)
        return false;
    if (item->isDone() && item->loudnessResult())
        return true;
    const std::optional<MediaAnalysis> analysis = item->analysis();
    return !item->isAnalyzingLufs() && !item->isUnreadable() && !item->isSilent() && analysis
        && analysis->integratedLufs() && std::isfinite(*analysis->integratedLufs());
}

void LoudnessDetails::show(FileItem *item)
{
    if (!hasDetails(item))
        return;
    if (item != m_item) {
        for (const QMetaObject::Connection &c : std::as_const(m_itemConnections))
            disconnect(c);
        m_itemConnections.clear();
        m_item = item;
        m_shown = true;
        // A run that starts again, a new measurement or the end of the
        // file's processing change what is shown; a removed item closes.
        for (auto signal : {&FileItem::statusChanged, &FileItem::loudnessResultChanged, &FileItem::analysisChanged,
                            &FileItem::isAnalyzingLufsChanged})
            m_itemConnections << connect(item, signal, this, [this] {
                if (hasDetails(m_item))
                    refresh();
            });
        m_itemConnections << connect(item, &QObject::destroyed, this, &LoudnessDetails::close);
        emit itemChanged();
    }
    refresh();
}

void LoudnessDetails::close()
{
    for (const QMetaObject::Connection &c : std::as_const(m_itemConnections))
        disconnect(c);
    m_itemConnections.clear();
    // The item may be gone already (its pointer is then null): the dialog
    // must still hear that the details closed.
    if (!m_shown)
        return;
    m_shown = false;
    m_item.clear();
    m_processed = false;
    m_beforePoints.clear();
    m_afterPoints.clear();
    emit itemChanged();
    emit changed();
}

QString LoudnessDetails::fileName() const
{
    return m_item ? m_item->fileName() : QString();
}

QVariant LoudnessDetails::value(FigureId id) const
{
    return known(m_figures.value(id));
}

int LoudnessDetails::beforeAfterRowLimit()
{
    const std::span<const Figure> table = figureTable();
    return int(std::count_if(table.begin(), table.end(), [](const Figure &row) {
        return row.in(Figure::details) && row.in(Figure::before);
    }));
}

int LoudnessDetails::runRowLimit()
{
    const std::span<const Figure> table = figureTable();
    return int(std::count_if(table.begin(), table.end(), [](const Figure &row) {
        return row.in(Figure::details) && !row.in(Figure::before) && !row.in(Figure::after);
    }));
}

void LoudnessDetails::makeRows()
{
    m_beforeAfterRows.clear();
    m_runRows.clear();
    // The changes of level first (the gain and its shares, which add up
    // to the whole change), then the other figures of the run.
    QVariantList others;
    const std::span<const Figure> table = figureTable();
    for (const Figure &row : table) {
        if (!row.in(Figure::details) || row.in(Figure::after))
            continue;
        // The window looks the label up, so that it follows the language.
        const QString label = QString::fromLatin1(row.labelKey);
        const QString unit = QString::fromLatin1(row.unit);
        if (row.in(Figure::before)) {
            const auto after = std::find_if(table.begin(), table.end(), [&row](const Figure &f) {
                return f.in(Figure::after) && f.in(Figure::details) && qstrcmp(f.labelKey, row.labelKey) == 0;
            });
            Q_ASSERT(after != table.end());
            if (row.in(Figure::whereGiven) && !value(row.id).isValid() && !value(after->id).isValid())
                continue;
            m_beforeAfterRows.append(QVariantMap{{QStringLiteral("key"), QString::fromLatin1(row.key)},
                                                 {QStringLiteral("afterKey"), QString::fromLatin1(after->key)},
                                                 {QStringLiteral("labelKey"), label},
                                                 {QStringLiteral("unit"), unit},
                                                 {QStringLiteral("before"), value(row.id)},
                                                 {QStringLiteral("after"), value(after->id)}});
            continue;
        }
        if (!m_processed)
            continue;
        const QVariant figure = value(row.id);
        if (row.detailsForm == Figure::DetailsForm::share && !(figure.isValid() && std::fabs(figure.toDouble()) >= 0.05))
            continue;
        // A figure of the run that this run did not give (the speech
        // share where no voices were evened out) has no row.
        if (row.detailsForm == Figure::DetailsForm::plain && !figure.isValid())
            continue;
        const bool change = row.detailsForm != Figure::DetailsForm::plain;
        (change ? m_runRows : others)
            .append(QVariantMap{{QStringLiteral("key"), QString::fromLatin1(row.key)},
                                {QStringLiteral("labelKey"), label},
                                {QStringLiteral("unit"), unit},
                                {QStringLiteral("value"), figure},
                                {QStringLiteral("signed"), change}});
    }
    m_runRows += others;
}

void LoudnessDetails::showTarget(const DeliveryTarget &target)
{
    m_truePeakCeiling = target.ceilingDbtp;
    m_toleranceLu = target.toleranceLu;
    m_maxShortTermLufs = target.maxShortTermLufs ? QVariant(*target.maxShortTermLufs) : QVariant();
    m_deliveryLabel = target.name.isEmpty() || target.sceneDefault ? QString() : target.label();
}

void LoudnessDetails::refresh()
{
    if (!m_item)
        return;
    const FileItem &item = *m_item;
    const std::optional<LoudnessResult> result =
        item.isDone() ? item.loudnessResult() : std::nullopt;
    m_processed = result.has_value();

    LoudnessCurve before;
    LoudnessCurve after;
    LoudnessCurve levelCurve;
    if (result) {
        // The measuring pass hears the file through the scene's filters;
        // where it kept no curve, the intake's plain one stands in.
        before = result->inputCurve.isEmpty() ? item.intakeCurve() : result->inputCurve;
        after = result->outputCurve;
        m_targetLufs = result->targetLufs;
        m_figures = FileOutcome();
        m_figures.setLoudness(*result);
        levelCurve = result->levelCurve;
        DeliveryTarget held = item.delivery().value_or(DeliveryTarget{});
        held.ceilingDbtp = result->ceilingDbtp;
        held.toleranceLu = result->toleranceLu;
        showTarget(held);
        m_deliveryPass = item.deliveryPass();
        m_deliveryReason = item.deliveryReason();
        m_settingsLine = ReportBatch::settingsLine(item.outcomeSettings(), false);
    } else {
        const std::optional<MediaAnalysis> analysis = item.analysis();
        before = item.intakeCurve();
        m_targetLufs = m_settings.value().targetLufs();
        // What the intake measured stands for the figures before.
        m_figures = FileOutcome();
        m_figures.setValue(FigureId::inputLufs, analysis ? analysis->integratedLufs() : std::nullopt);
        m_figures.setValue(FigureId::inputLra, item.intakeLra());
        m_figures.setValue(FigureId::inputTruePeak, analysis ? analysis->truePeak() : std::nullopt);
        showTarget(m_settings.value().deliveryTarget());
        m_deliveryPass = QVariant();
        m_deliveryReason.clear();
        m_settingsLine.clear();
    }

    makeRows();

    m_momentary = before.momentary || after.momentary;
    const Range range = loudnessRange({&before, &after}, m_targetLufs);
    m_loudnessMin = range.min;
    m_loudnessMax = range.max;
    const double seconds = std::max({before.seconds(), after.seconds(), 1.0});
    // The report's plots follow the same rule.
    const TimeAxis axis = TimeAxis::forLength(seconds);
    m_timeInMinutes = axis.minutes;
    const double unit = axis.unit();
    m_timeMax = axis.end / unit;
    m_timeTicks = axis.ticks();
    m_beforePoints = toVariantList(chartPoints(before, range.min, range.max, maxChartPoints, unit));
    m_afterPoints = toVariantList(chartPoints(after, range.min, range.max, maxChartPoints, unit));
    m_gainPoints = toVariantList(gainChartPoints(levelCurve, maxChartPoints, unit));
    // The gain axis: whole 10 dB steps around the curve with a margin, so
    // that a curve held at the leveller's bound does not lie on the
    // plot's edge and read as clipped; 0 dB (the plain gain) always on it.
    double low = 0.0;
    double high = 0.0;
    for (const float gain : levelCurve.shortTerm) {
        low = std::min(low, double(gain));
        high = std::max(high, double(gain));
    }
    m_gainMin = std::floor((std::min(low, -5.0) - 1.0) / 10.0) * 10.0;
    m_gainMax = std::ceil((std::max(high, 5.0) + 1.0) / 10.0) * 10.0;
    emit changed();
}

QList<QPointF> LoudnessDetails::gainChartPoints(const LoudnessCurve &curve, int maxPoints, double timeUnit)
{
    QList<QPointF> points;
    const qsizetype count = curve.shortTerm.size();
    if (count == 0 || maxPoints <= 0)
        return points;
    const qsizetype step = std::max<qsizetype>(1, (count + maxPoints - 1) / maxPoints);
    for (qsizetype n = 0; n < count; n += step)
        points.append(QPointF(curve.interval * double(n) / timeUnit, double(curve.shortTerm.at(n))));
    return points;
}

LoudnessDetails::Range LoudnessDetails::loudnessRange(const QList<const LoudnessCurve *> &curves, double target)
{
    double low = target;
    double high = target;
    for (const LoudnessCurve *curve : curves) {
        for (const float value : curve->shortTerm) {
            if (!heard(value))
                continue;
            low = std::min(low, double(value));
            high = std::max(high, double(value));
        }
    }
    // Whole tens, so that a tick every 10 LU lands on round figures.
    Range range{std::floor((low - 3.0) / 10.0) * 10.0, std::ceil((high + 3.0) / 10.0) * 10.0};
    if (range.max - range.min < 20.0)
        range.min = range.max - 20.0;
    return range;
}

QList<QPointF> LoudnessDetails::chartPoints(const LoudnessCurve &curve, double floor, double ceiling, int maxPoints,
                                            double timeUnit)
{
    QList<QPointF> points;
    const qsizetype count = curve.shortTerm.size();
    if (count == 0 || maxPoints <= 0)
        return points;
    // The meter's first seconds fill its 3 s window and read as nothing
    // heard: the curve starts where something was.
    qsizetype start = 0;
    while (start < count && !heard(curve.shortTerm.at(start)))
        ++start;
    if (start == count)
        return points;
    // Whole source points per chart point, so each stands for an equal
    // stretch of time.
    const qsizetype step = (count - start + maxPoints - 1) / maxPoints;
    points.reserve((count - start + step - 1) / step);
    for (qsizetype first = start; first < count; first += step) {
        const qsizetype last = std::min(count, first + step);
        double loudest = -std::numeric_limits<double>::infinity();
        for (qsizetype i = first; i < last; ++i) {
            const double value = curve.shortTerm.at(i);
            if (!std::isnan(value))
                loudest = std::max(loudest, value);
        }
        const double y = std::isfinite(loudest) ? std::clamp(loudest, floor, ceiling)
                                                : (loudest > 0 ? ceiling : floor);
        points.append(QPointF(double(first) * curve.interval / timeUnit, y));
    }
    return points;
}

} // namespace Norvane
