// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/fileoutcome.h"
#include "engine/base/loudnesscurve.h"
#include "model/deliverytarget.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace Norvane {

class FileItem;
class RunSettings;

// The details of one file as the window shows them: its short-term loudness
// over time before and, once processed, after, with the target, and its
// figures. At most one file's details are open; they follow the item's
// changes and close when the item goes away.
class LoudnessDetails : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The details belong to the application")

    Q_PROPERTY(Norvane::FileItem *item READ item NOTIFY itemChanged)
    Q_PROPERTY(bool open READ isOpen NOTIFY itemChanged)
    Q_PROPERTY(QString fileName READ fileName NOTIFY itemChanged)
    // Processed: the after curve and the figures after are known.
    Q_PROPERTY(bool processed READ isProcessed NOTIFY changed)
    // Curves as points (x in seconds, or minutes for long files; y in LUFS,
    // -inf drawn at loudnessMin).
    Q_PROPERTY(QVariantList beforePoints READ beforePoints NOTIFY changed)
    Q_PROPERTY(QVariantList afterPoints READ afterPoints NOTIFY changed)
    Q_PROPERTY(bool timeInMinutes READ timeInMinutes NOTIFY changed)
    // The curves are momentary loudness: the clip is too short for the 3 s
    // short-term window.
    Q_PROPERTY(bool momentary READ isMomentary NOTIFY changed)
    // The time axis ends on a round figure, with a tick every 1, 2 or 5
    // times a power of ten.
    Q_PROPERTY(double timeMax READ timeMax NOTIFY changed)
    Q_PROPERTY(int timeTicks READ timeTicks NOTIFY changed)
    Q_PROPERTY(double loudnessMin READ loudnessMin NOTIFY changed)
    Q_PROPERTY(double loudnessMax READ loudnessMax NOTIFY changed)
    Q_PROPERTY(double targetLufs READ targetLufs NOTIFY changed)
    // The figures, as the figure table marks them for the details, in its
    // order. Before and after: one row per before figure, with the after
    // figure of its label, {key, afterKey, labelKey, unit, before, after}
    // (undefined where unknown). The run's own figures, once processed:
    // {key, labelKey, unit, value, signed}, only those to show (a share of
    // the change where it moved the loudness); the changes of level (signed)
    // come first.
    Q_PROPERTY(QVariantList beforeAfterRows READ beforeAfterRows NOTIFY changed)
    Q_PROPERTY(QVariantList runRows READ runRows NOTIFY changed)
    // The most rows each list can hold (what the figure table marks for
    // the details): the window keeps that many cells, so that its grids
    // never destroy an item.
    Q_PROPERTY(int beforeAfterRowLimit READ beforeAfterRowLimit CONSTANT)
    Q_PROPERTY(int runRowLimit READ runRowLimit CONSTANT)
    // The voice leveller's gain over time, relative to the plain gain, dB;
    // empty where the voices were not evened out.
    Q_PROPERTY(QVariantList gainPoints READ gainPoints NOTIFY changed)
    Q_PROPERTY(double gainMin READ gainMin NOTIFY changed)
    Q_PROPERTY(double gainMax READ gainMax NOTIFY changed)
    // The target the file is held to: the run's for a processed file, the
    // chosen one otherwise. Its ceiling, dBTP, and how near the target
    // counts as on it, LU; the short-term limit, LUFS, where it has one.
    Q_PROPERTY(double truePeakCeiling READ truePeakCeiling NOTIFY changed)
    Q_PROPERTY(double toleranceLu READ toleranceLu NOTIFY changed)
    Q_PROPERTY(QVariant maxShortTermLufs READ maxShortTermLufs NOTIFY changed)
    // A named delivery target's "Apple Podcasts · -16 LUFS", empty for a
    // scene's own; for a processed file its verdict (undefined before) and
    // the reason of a failure.
    Q_PROPERTY(QString deliveryLabel READ deliveryLabel NOTIFY changed)
    // The settings the file was processed with, in the report's words
    // (scene, target, format and the speech options that were on); empty
    // for a file not processed.
    Q_PROPERTY(QString settingsLine READ settingsLine NOTIFY changed)
    Q_PROPERTY(QVariant deliveryPass READ deliveryPass NOTIFY changed)
    Q_PROPERTY(QString deliveryReason READ deliveryReason NOTIFY changed)

public:
    // A plot never draws more points than this per curve; a chart wider
    // than this in pixels gains nothing from more.
    static constexpr int maxChartPoints = 1000;

    // The settings give the target of a file not yet processed; they must
    // outlive the details.
    explicit LoudnessDetails(const RunSettings &settings, QObject *parent = nullptr);

    // A file has details once measured (at intake) or processed.
    static bool hasDetails(const FileItem *item);
    Q_INVOKABLE bool available(Norvane::FileItem *item) const { return hasDetails(item); }
    // Opens the details of the item; nothing when it has none.
    Q_INVOKABLE void show(Norvane::FileItem *item);
    Q_INVOKABLE void close();

    FileItem *item() const { return m_item; }
    bool isOpen() const { return m_shown && !m_item.isNull(); }
    QString fileName() const;
    bool isProcessed() const { return m_processed; }
    QVariantList beforePoints() const { return m_beforePoints; }
    QVariantList afterPoints() const { return m_afterPoints; }
    bool timeInMinutes() const { return m_timeInMinutes; }
    bool isMomentary() const { return m_momentary; }
    double timeMax() const { return m_timeMax; }
    int timeTicks() const { return m_timeTicks; }
    double loudnessMin() const { return m_loudnessMin; }
    double loudnessMax() const { return m_loudnessMax; }
    double targetLufs() const { return m_targetLufs; }
    // A figure of the file shown; undefined where unknown (or not finite).
    QVariant value(FigureId id) const;
    QVariantList beforeAfterRows() const { return m_beforeAfterRows; }
    QVariantList runRows() const { return m_runRows; }
    static int beforeAfterRowLimit();
    static int runRowLimit();
    QVariantList gainPoints() const { return m_gainPoints; }
    double gainMin() const { return m_gainMin; }
    double gainMax() const { return m_gainMax; }
    // A gain curve as chart points (at most maxPoints, every nth kept), x in
    // seconds divided by timeUnit.
    static QList<QPointF> gainChartPoints(const LoudnessCurve &curve, int maxPoints = maxChartPoints,
                                          double timeUnit = 1.0);
    double truePeakCeiling() const { return m_truePeakCeiling; }
    double toleranceLu() const { return m_toleranceLu; }
    QVariant maxShortTermLufs() const { return m_maxShortTermLufs; }
    QString deliveryLabel() const { return m_deliveryLabel; }
    QString settingsLine() const { return m_settingsLine; }
    QVariant deliveryPass() const { return m_deliveryPass; }
    QString deliveryReason() const { return m_deliveryReason; }

    // The loudness axis for these curves and this target: whole multiples
    // of 10 LU, a margin around the heard points (at or over -70 LUFS) and
    // the target, and at least 20 LU tall.
    struct Range
    {
        double min = 0.0;
        double max = 0.0;
    };
    static Range loudnessRange(const QList<const LoudnessCurve *> &curves, double target);
    // A curve as chart points from its first heard point on: at most
    // maxPoints (each kept point the loudest of the ones it stands for), x in
    // seconds divided by timeUnit, y clamped into [floor, ceiling]; silence
    // (-inf) and NaN at floor.
    static QList<QPointF> chartPoints(const LoudnessCurve &curve, double floor, double ceiling,
                                      int maxPoints = maxChartPoints, double timeUnit = 1.0);

signals:
    void itemChanged();
    void changed();

private:
    void refresh();
    void makeRows();
    void showTarget(const DeliveryTarget &target);

    const RunSettings &m_settings;
    QPointer<FileItem> m_item;
    bool m_shown = false;
    QList<QMetaObject::Connection> m_itemConnections;
    bool m_processed = false;
    QVariantList m_beforePoints;
    QVariantList m_afterPoints;
    bool m_timeInMinutes = false;
    bool m_momentary = false;
    double m_timeMax = 1.0;
    int m_timeTicks = 2;
    double m_loudnessMin = -40.0;
    double m_loudnessMax = 0.0;
    double m_targetLufs = 0.0;
    double m_truePeakCeiling = 0.0;
    double m_toleranceLu = 0.0;
    QVariant m_maxShortTermLufs;
    QString m_deliveryLabel;
    QString m_settingsLine;
    QVariant m_deliveryPass;
    QString m_deliveryReason;
    // The file's figures: a processed file's result, or what the intake
    // measured.
    FileOutcome m_figures;
    QVariantList m_beforeAfterRows;
    QVariantList m_runRows;
    QVariantList m_gainPoints;
    double m_gainMin = -10.0;
    double m_gainMax = 15.0;
};

} // namespace Norvane
