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

    // "-14.0 LUFS"; a figure that was not measured says so.
    function lufs(value) { return value === undefined ? L10n.t("Details_Unknown") : InfoText.loudnessText(value) }
    function lu(value) { return value === undefined ? L10n.t("Details_Unknown") : value.toFixed(1) + " LU" }
    function dbtp(value) { return value === undefined ? L10n.t("Details_Unknown") : InfoText.truePeakText(value) }
    function db(value) { return value === undefined ? L10n.t("Details_Unknown") : InfoText.decibelText(value) }
    function signedLu(value) {
        return value === undefined ? L10n.t("Details_Unknown") : (value > 0 ? "+" : "") + value.toFixed(1) + " LU"
    }
    function signedDb(value) {
        return value === undefined ? L10n.t("Details_Unknown") : (value > 0 ? "+" : "") + InfoText.decibelText(value)
    }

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
    height: parent ? Math.min(parent.height - 40, 560) : 420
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
            // The voice leveller's gain, on an axis of its own at the right.
            ValueAxis {
                id: gainAxis
                visible: gainSeries.visible
                min: dialog.details.gainMin
                max: dialog.details.gainMax
                tickCount: Math.round((max - min) / 5) + 1
                labelFormat: "%+.0f"
                titleText: L10n.t("Details_LevelGain")
                titleFont: Theme.caption2
                labelsFont: Theme.caption2
                labelsColor: Theme.secondaryLabel
                titleBrush: Theme.secondaryLabel
                gridVisible: false
                color: Theme.withAlpha(Theme.gray, 0.5)
            }
            LineSeries {
                id: gainSeries
                objectName: "gainSeries"
                name: L10n.t("Details_LevelGain")
                visible: dialog.details.processed && dialog.details.gainPoints.length > 0
                axisX: timeAxis
                axisYRight: gainAxis
                color: Theme.green
                width: 1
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

                Caption { text: L10n.t("Report_Integrated") }
                Figure { objectName: "inputLufs"; text: dialog.lufs(dialog.details.inputLufs) }
                Figure {
                    objectName: "outputLufs"
                    visible: dialog.details.processed
                    text: dialog.lufs(dialog.details.outputLufs)
                }

                Caption { text: L10n.t("Report_Lra") }
                Figure { text: dialog.lu(dialog.details.inputLra) }
                Figure { visible: dialog.details.processed; text: dialog.lu(dialog.details.outputLra) }

                Caption { text: L10n.t("Report_TruePeak") }
                Figure { text: dialog.dbtp(dialog.details.inputTruePeak) }
                Figure { visible: dialog.details.processed; text: dialog.dbtp(dialog.details.outputTruePeak) }

                Caption { text: L10n.t("Report_Plr") }
                Figure { text: dialog.lu(dialog.details.inputPlr) }
                Figure { visible: dialog.details.processed; text: dialog.lu(dialog.details.outputPlr) }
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
                    text: dialog.lufs(dialog.details.maxShortTermLufs)
                }
                Caption { text: L10n.t("Details_TruePeakCeiling") }
                Figure { objectName: "ceiling"; text: InfoText.truePeakText(dialog.details.truePeakCeiling) }

                Caption { visible: dialog.details.processed; text: L10n.t("Report_Col_Gain") }
                Figure {
                    objectName: "gain"
                    visible: dialog.details.processed
                    text: dialog.signedDb(dialog.details.gainDb)
                }

                Caption { visible: dialog.details.sceneDb !== undefined; text: L10n.t("Details_SceneShare") }
                Figure {
                    objectName: "sceneShare"
                    visible: dialog.details.sceneDb !== undefined
                    text: dialog.signedLu(dialog.details.sceneDb)
                }
                Caption { visible: dialog.details.levellerDb !== undefined; text: L10n.t("Details_LevellerShare") }
                Figure {
                    objectName: "levellerShare"
                    visible: dialog.details.levellerDb !== undefined
                    text: dialog.signedLu(dialog.details.levellerDb)
                }
                Caption { visible: dialog.details.limiterDb !== undefined; text: L10n.t("Details_LimiterShare") }
                Figure {
                    objectName: "limiterShare"
                    visible: dialog.details.limiterDb !== undefined
                    text: dialog.signedLu(dialog.details.limiterDb)
                }

                Caption { visible: dialog.details.processed; text: L10n.t("Report_Col_PeakReduction") }
                Figure { visible: dialog.details.processed; text: dialog.db(dialog.details.peakReductionDb) }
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
