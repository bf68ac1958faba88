// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtCharts
import Norvane
import Norvane.Controller
import QtQuick.Controls
import QtQuick.Layouts

// The details of one file: its short-term loudness over time before and,
// once processed, after, with a line at the target, and beside the plot the
// figures before and after. It follows AppController.details: it opens when
// details are shown and closes them when it closes (Escape or Close).
Dialog {
    id: dialog

    required property LoudnessDetails details
    readonly property alias chart: chart
    readonly property alias beforeSeries: beforeSeries
    readonly property alias afterSeries: afterSeries
    readonly property alias targetSeries: targetSeries
    readonly property alias gainSeries: gainSeries
    readonly property alias levelChart: levelChart
    readonly property alias figures: figures
    readonly property alias closeButton: closeButton

    component Caption: Text {
        font: Theme.caption
        color: Theme.secondaryLabel
    }
    component Figure: Text {
        font: Theme.caption
        color: Theme.label
        Layout.alignment: Qt.AlignRight
    }
    // One cell of a figure grid: a label as a Caption, a figure as a Figure.
    // The grids' Repeaters have a fixed count, the most cells the figure
    // table can give, so that their items live as long as the dialog: a
    // Quick Layout of Qt 6.4 keeps using a Repeater's item after a change
    // of its model has destroyed it (the next relayout, a resize of the
    // window, crashed). A cell past the end of its list is hidden.
    component FigureCell: Text {
        required property int index
        required property var cells
        readonly property var cell: index < cells.length ? cells[index] : null
        objectName: cell ? cell.name : ""
        visible: cell !== null && cell.shown
        text: cell ? cell.text : ""
        font: Theme.caption
        color: cell && cell.label ? Theme.secondaryLabel : Theme.label
        Layout.alignment: cell && cell.label ? 0 : Qt.AlignRight
    }

    // "-14.0 LUFS", "+3.2 dB" (signed: a change of level); a figure that
    // was not measured says so.
    function figureText(value, unit, signed) {
        if (value === undefined)
            return L10n.t("Details_Unknown")
        const sign = signed && value > 0 ? "+" : ""
        if (unit === "LUFS")
            return sign + InfoText.loudnessText(value)
        if (unit === "dBTP")
            return sign + InfoText.truePeakText(value)
        if (unit === "dB")
            return sign + InfoText.decibelText(value)
        return sign + value.toFixed(1) + " " + unit
    }
    // The cells of a grid of figure rows, row by row: a label, then its
    // figures ({text, name, shown}; a hidden cell takes no place).
    function beforeAfterCells(rows, processed) {
        let cells = []
        for (const row of rows) {
            cells.push({ label: true, text: L10n.t(row.labelKey), name: "", shown: true })
            cells.push({ label: false, text: figureText(row.before, row.unit, false), name: row.key, shown: true })
            cells.push({ label: false, text: figureText(row.after, row.unit, false), name: row.afterKey, shown: processed })
        }
        return cells
    }
    function runCells(rows) {
        let cells = []
        for (const row of rows) {
            cells.push({ label: true, text: L10n.t(row.labelKey), name: "", shown: true })
            cells.push({ label: false, text: figureText(row.value, row.unit, row.signed), name: row.key, shown: true })
        }
        return cells
    }

    readonly property var beforeAfterCellList: beforeAfterCells(details.beforeAfterRows, details.processed)
    readonly property var runCellList: runCells(details.runRows)

    function fill(series, points) {
        series.clear()
        for (let i = 0; i < points.length; ++i)
            series.append(points[i].x, points[i].y)
    }
    function refresh() {
        fill(beforeSeries, details.beforePoints)
        fill(afterSeries, details.processed ? details.afterPoints : [])
        fill(gainSeries, details.processed ? details.gainPoints : [])
        targetSeries.clear()
        targetSeries.append(0, details.targetLufs)
        targetSeries.append(details.timeMax, details.targetLufs)
    }

    title: L10n.t("Details_Title") + " · " + details.fileName
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: parent ? Math.min(parent.width - 40, 900) : 680
    height: parent ? Math.min(parent.height - 40, levelChart.visible ? 680 : 560) : 420
    closePolicy: Popup.CloseOnEscape

    onOpened: closeButton.forceActiveFocus(Qt.TabFocusReason)
    onClosed: details.close()

    Connections {
        target: dialog.details
        function onChanged() {
            if (dialog.details.open)
                dialog.refresh()
        }
        function onItemChanged() {
            if (dialog.details.open && !dialog.visible)
                dialog.open()
            else if (!dialog.details.open && dialog.visible)
                dialog.close()
        }
    }

    footer: DialogButtonBox {
        BorderedButton {
            id: closeButton
            text: qsTranslate("QPlatformTheme", "Close")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 12

        ColumnLayout {
            id: plots
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 240
            spacing: 0

            ChartView {
                id: chart
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumWidth: 240
                antialiasing: true
                backgroundColor: "transparent"
                plotAreaColor: "transparent"
                backgroundRoundness: 0
                margins { top: 4; bottom: 4; left: 4; right: 4 }
                legend.alignment: Qt.AlignBottom
                legend.font: Theme.caption2
                legend.labelColor: Theme.label
                Accessible.role: Accessible.Chart
                Accessible.name: L10n.t(dialog.details.momentary ? "Report_Plot_LoudnessMomentary" : "Report_Plot_Loudness")

                ValueAxis {
                    id: timeAxis
                    min: 0
                    max: dialog.details.timeMax
                    tickCount: dialog.details.timeTicks
                    labelFormat: dialog.details.timeMax < 5 ? "%.1f" : "%.0f"
                    titleText: L10n.t(dialog.details.timeInMinutes ? "Report_Plot_TimeMinutes" : "Report_Plot_TimeSeconds")
                    titleFont: Theme.caption2
                    labelsFont: Theme.caption2
                    labelsColor: Theme.secondaryLabel
                    titleBrush: Theme.secondaryLabel
                    gridLineColor: Theme.withAlpha(Theme.gray, 0.25)
                    color: Theme.withAlpha(Theme.gray, 0.5)
                }
                ValueAxis {
                    id: loudnessAxis
                    min: dialog.details.loudnessMin
                    max: dialog.details.loudnessMax
                    tickCount: Math.round((max - min) / 10) + 1
                    labelFormat: "%.0f"
                    titleText: L10n.t(dialog.details.momentary ? "Report_Plot_LoudnessMomentary" : "Report_Plot_Loudness")
                    titleFont: Theme.caption2
                    labelsFont: Theme.caption2
                    labelsColor: Theme.secondaryLabel
                    titleBrush: Theme.secondaryLabel
                    gridLineColor: Theme.withAlpha(Theme.gray, 0.25)
                    color: Theme.withAlpha(Theme.gray, 0.5)
                }
                LineSeries {
                    id: beforeSeries
                    name: L10n.t("Report_Before")
                    axisX: timeAxis
                    axisY: loudnessAxis
                    color: Theme.gray
                    width: 1.5
                }
                LineSeries {
                    id: afterSeries
                    name: L10n.t("Report_After")
                    visible: dialog.details.processed
                    axisX: timeAxis
                    axisY: loudnessAxis
                    color: Theme.palette.highlight
                    width: 1.5
                }
                LineSeries {
                    id: targetSeries
                    name: L10n.t("Report_Plot_Target") + " " + InfoText.loudnessText(dialog.details.targetLufs)
                    axisX: timeAxis
                    axisY: loudnessAxis
                    color: Theme.orange
                    style: Qt.DashLine
                    width: 1
                }
            }

            // The voice leveller's gain over the same time, in a band of its
            // own: a dB scale beside the LUFS one would read as a loudness.
            ChartView {
                id: levelChart
                visible: gainSeries.visible
                Layout.fillWidth: true
                // A third of the height at most: the loudness plot stays the
                // larger one also in a small window.
                Layout.preferredHeight: Math.min(150, Math.max(124, plots.height * 0.32))
                antialiasing: true
                backgroundColor: "transparent"
                plotAreaColor: "transparent"
                backgroundRoundness: 0
                margins { top: 0; bottom: 4; left: 4; right: 4 }
                legend.alignment: Qt.AlignBottom
                legend.font: Theme.caption2
                legend.labelColor: Theme.label
                Accessible.role: Accessible.Chart
                Accessible.name: L10n.t("Details_LevelGain")

                ValueAxis {
                    id: levelTimeAxis
                    min: 0
                    max: dialog.details.timeMax
                    tickCount: dialog.details.timeTicks
                    labelsVisible: false
                    gridLineColor: Theme.withAlpha(Theme.gray, 0.25)
                    color: Theme.withAlpha(Theme.gray, 0.5)
                }
                ValueAxis {
                    id: gainAxis
                    min: dialog.details.gainMin
                    max: dialog.details.gainMax
                    tickCount: Math.round((max - min) / 10) + 1
                    labelFormat: "%+.0f"
                    // Its unit as the title: the plot lines up with the
                    // loudness plot above, whose axis has a title too.
                    titleText: "dB"
                    titleFont: Theme.caption2
                    titleBrush: Theme.secondaryLabel
                    labelsFont: Theme.caption2
                    labelsColor: Theme.secondaryLabel
                    gridLineColor: Theme.withAlpha(Theme.gray, 0.25)
                    color: Theme.withAlpha(Theme.gray, 0.5)
                }
                LineSeries {
                    id: gainSeries
                    objectName: "gainSeries"
                    name: L10n.t("Details_LevelGain")
                    visible: dialog.details.processed && dialog.details.gainPoints.length > 0
                    axisX: levelTimeAxis
                    axisY: gainAxis
                    color: Theme.green
                    width: 1.5
                }
            }
        }

        // Before and after side by side; a figure never shortens.
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: false
            spacing: 10

            GridLayout {
                id: figures
                // Hidden cells are skipped: a file not processed fills two.
                columns: dialog.details.processed ? 3 : 2
                columnSpacing: 12
                rowSpacing: 4

                Item { implicitWidth: 1; implicitHeight: 1 }
                Caption { text: L10n.t("Report_Before"); Layout.alignment: Qt.AlignRight; font.weight: Font.DemiBold }
                Caption {
                    visible: dialog.details.processed
                    text: L10n.t("Report_After")
                    Layout.alignment: Qt.AlignRight
                    font.weight: Font.DemiBold
                }

                Repeater {
                    model: dialog.details.beforeAfterRowLimit * 3
                    delegate: FigureCell { cells: dialog.beforeAfterCellList }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.preferredHeight: 1
                color: Theme.withAlpha(Theme.gray, 0.3)
            }

            GridLayout {
                columns: 2
                columnSpacing: 12
                rowSpacing: 4

                Caption { visible: dialog.details.deliveryLabel !== ""; text: L10n.t("Report_Col_Delivery") }
                Figure {
                    objectName: "delivery"
                    visible: dialog.details.deliveryLabel !== ""
                    text: dialog.details.deliveryLabel
                }
                Caption { text: L10n.t("Report_Plot_Target") }
                Figure { text: InfoText.loudnessText(dialog.details.targetLufs) }
                Caption { text: L10n.t("Details_Tolerance") }
                Figure { objectName: "tolerance"; text: "±" + dialog.details.toleranceLu.toFixed(1) + " LU" }
                Caption { visible: dialog.details.maxShortTermLufs !== undefined; text: L10n.t("Details_MaxShortTerm") }
                Figure {
                    visible: dialog.details.maxShortTermLufs !== undefined
                    text: dialog.figureText(dialog.details.maxShortTermLufs, "LUFS", false)
                }
                Caption { text: L10n.t("Details_TruePeakCeiling") }
                Figure { objectName: "ceiling"; text: InfoText.truePeakText(dialog.details.truePeakCeiling) }

                // The run's own figures, after the rules it was held to.
                Repeater {
                    model: dialog.details.runRowLimit * 2
                    delegate: FigureCell { cells: dialog.runCellList }
                }
            }

            // The named delivery target's verdict on the written file.
            Text {
                objectName: "verdict"
                visible: dialog.details.processed && dialog.details.deliveryPass !== undefined
                Layout.maximumWidth: figures.implicitWidth + 40
                text: dialog.details.deliveryPass === true ? "✓ " + L10n.t("Delivery_Pass")
                      : "✗ " + L10n.t("Delivery_Fail") + L10n.t("Label_Colon") + " " + dialog.details.deliveryReason
                font: Theme.caption
                color: dialog.details.deliveryPass === true ? Theme.green : Theme.red
                wrapMode: Text.Wrap
            }

            // What the file was processed with, as the report says it.
            Text {
                objectName: "settingsLine"
                visible: dialog.details.settingsLine !== ""
                Layout.maximumWidth: figures.implicitWidth + 40
                text: L10n.t("Report_Settings") + L10n.t("Label_Colon") + " " + dialog.details.settingsLine
                font: Theme.caption2
                color: Theme.secondaryLabel
                wrapMode: Text.Wrap
            }

            Text {
                objectName: "measuredOnlyNote"
                visible: !dialog.details.processed
                Layout.maximumWidth: figures.implicitWidth + 40
                text: L10n.t("Details_MeasuredOnly")
                font: Theme.caption2
                color: Theme.secondaryLabel
                wrapMode: Text.Wrap
            }
        }
    }
}
