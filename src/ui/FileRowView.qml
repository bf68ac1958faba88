// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import Norvane
import Norvane.Controller
import QtQuick.Controls
import QtQuick.Layouts

// One entry of the file list: state icon, file name, one secondary line
// (output name, failure message, measuring hint, "cannot be read" or
// loudness), the details button once the file is measured or done, and a
// remove button. It follows its item's own change signals. A right click
// asks for the row's context menu.
// Every row is as high as one with a second line. A click selects it.
Item {
    id: row

    required property FileItem item
    property bool selected: false
    // The file has loudness details to show.
    property bool hasDetails: false
    // The × is offered (not while a run goes on).
    property bool removable: true
    signal remove()
    signal chosen()
    signal detailsRequested()
    signal contextMenuRequested(point position)

    readonly property string fileName: item ? item.fileName : ""
    // " · -14.0 LUFS" after a done file's name: the loudness it reached.
    readonly property string reachedText: item && item.status === "done" && item.figures.outputLufs !== undefined
                                          ? " · " + InfoText.loudnessText(item.figures.outputLufs) : ""
    // Under its target because the scene keeps the dynamics: drawn as a warning.
    readonly property bool belowTarget: item !== null && item.status === "done" && item.belowTarget
    readonly property string subtitleText: {
        if (!item)
            return ""
        switch (item.status) {
        case "done":
            return "→ " + item.outputName + reachedText
        case "failed":
            return "✗ " + item.failureMessage
        case "stopped":
        case "skipped":
        case "notStarted":
            return item.failureMessage
        }
        if (item.isAnalyzingLufs)
            return L10n.t("FileInfo_Measuring")
        if (item.isUnreadable)
            return "✗ " + L10n.t(item.hasNoAudio ? "FileInfo_NoAudio" : "FileInfo_Unreadable")
        if (item.isSilent)
            return L10n.t("FileInfo_Silent")
        const analysis = item.analysis
        if (analysis !== undefined && analysis !== null && analysis.integratedLufs !== undefined)
            return InfoText.loudnessText(analysis.integratedLufs)
        return ""
    }
    // The whole failure message, or its end when it is long.
    readonly property string failureTooltip: item && item.failureMessage !== "" ? lastLines(item.failureMessage, 12) : ""
    // A named delivery target's verdict on a done file: pass, or fail with
    // the reason; empty for a scene's own target.
    readonly property string verdictText: {
        if (!item || item.status !== "done" || item.deliveryPass === undefined)
            return ""
        return item.deliveryPass ? "✓ " + L10n.t("Delivery_Pass")
                                 : "✗ " + L10n.t("Delivery_Fail") + L10n.t("Label_Colon") + " " + item.deliveryReason
    }
    // A done file's verdict, figures and how far its peaks were reduced; for
    // one below its target also why: the limiting the target would have
    // needed, the input's peak-to-loudness ratio and the true-peak ceiling.
    readonly property string loudnessTooltip: {
        if (reachedText === "")
            return ""
        const lines = []
        if (item.deliveryLabel !== "") {
            lines.push(L10n.t("FileInfo_Delivery") + " " + item.deliveryLabel)
            if (verdictText !== "")
                lines.push(verdictText)
        }
        if (belowTarget)
            lines.push(L10n.t("FileInfo_BelowTarget_Reason") + " " + InfoText.decibelText(item.figures.limitingNeededDb))
        lines.push(L10n.t("FileInfo_Target") + " " + InfoText.loudnessText(item.figures.targetLufs))
        lines.push(L10n.t("FileInfo_Reached") + " " + InfoText.loudnessText(item.figures.outputLufs) + ", "
                   + InfoText.truePeakText(item.figures.outputTruePeak))
        if (item.figures.peakReductionDb !== undefined && item.figures.peakReductionDb > 1)
            lines.push(L10n.t("FileInfo_PeaksReduced") + " " + InfoText.decibelText(item.figures.peakReductionDb))
        if (belowTarget) {
            lines.push(L10n.t("FileInfo_Input") + " " + InfoText.loudnessText(item.figures.inputLufs) + ", "
                       + InfoText.truePeakText(item.figures.inputTruePeak))
            // A ratio of true peak to loudness: in LU, as in the details and the report.
            lines.push(L10n.t("FileInfo_PeakToLoudness") + " " + item.figures.inputPlr.toFixed(1) + " LU")
            lines.push(L10n.t("FileInfo_Ceiling") + " " + InfoText.truePeakText(item.ceilingDbtp))
        }
        if (item.nonFiniteSilenced)
            lines.push(L10n.t("Note_NonFiniteSilenced"))
        return lines.join("\n")
    }
    // The part of the second line that is never cut: a loudness figure
    // (reached, or measured at intake); the rest before it is shortened
    // first.
    readonly property string figureText: {
        if (reachedText !== "")
            return reachedText
        if (!item || item.status !== "pending" || item.isAnalyzingLufs || item.isUnreadable || item.isSilent)
            return ""
        const analysis = item.analysis
        return analysis !== undefined && analysis !== null && analysis.integratedLufs !== undefined
            ? InfoText.loudnessText(analysis.integratedLufs) : ""
    }
    readonly property string tooltipText: failureTooltip !== "" ? failureTooltip : loudnessTooltip
    // How each status is drawn: its symbol (none: the spinner) and colour.
    // "unreadable" is a waiting file that the intake could not read.
    readonly property var looks: ({
        pending: { symbol: "circle", color: Theme.secondaryLabel },
        notStarted: { symbol: "circle", color: Theme.secondaryLabel },
        unreadable: { symbol: "exclamationmark.circle.fill", color: Theme.red },
        processing: { symbol: "", color: Theme.secondaryLabel },
        done: { symbol: "checkmark.circle.fill", color: Theme.green },
        failed: { symbol: "exclamationmark.circle.fill", color: Theme.red },
        stopped: { symbol: "stop.fill", color: Theme.secondaryLabel },
        skipped: { symbol: "stop.fill", color: Theme.secondaryLabel }
    })
    readonly property string iconKind: !item ? ""
        : item.status === "pending" && item.isUnreadable && !item.isAnalyzingLufs ? "unreadable" : item.status
    readonly property var look: looks[iconKind] !== undefined ? looks[iconKind] : looks.pending
    // What a screen reader announces: name, state and the second line.
    readonly property string accessibleText: {
        const parts = [fileName]
        if (item)
            parts.push(item.statusLabel)
        const second = subtitleText.replace(/^[→✗] /, "").replace(/\s*[\r\n]+\s*/g, " ").trim()
        if (second !== "")
            parts.push(second)
        return parts.join(", ")
    }
    readonly property alias removeButton: removeButton
    readonly property alias detailsButton: detailsButton
    readonly property alias statusSymbol: statusSymbol
    readonly property alias spinner: spinner
    readonly property alias subtitleLabel: subtitleLabel
    readonly property alias reachedLabel: reachedLabel
    readonly property alias secondLine: secondLine
    // The second line as shown: the text before the figure and the figure.
    readonly property string secondLineText: (subtitleLabel.visible ? subtitleLabel.text : "")
                                             + (reachedLabel.visible ? reachedLabel.text : "")
    // The list has the keyboard focus and this is its chosen row.
    property bool focusShown: false
    readonly property alias nameLabel: nameLabel
    readonly property alias progressBar: progressBar
    readonly property bool nameToolTipShown: nameLabel.ToolTip.visible
    readonly property int nameToolTipDelay: nameLabel.ToolTip.delay

    // The end of a long ffmpeg report is where it explains the failure.
    function lastLines(text, count) {
        const lines = text.trim().split("\n")
        return (lines.length > count ? "…\n" : "") + lines.slice(-count).join("\n")
    }

    implicitHeight: layout.implicitHeight + 14
    implicitWidth: layout.implicitWidth + 24

    Accessible.role: Accessible.ListItem
    Accessible.name: accessibleText
    Accessible.selectable: true
    Accessible.selected: selected

    Rectangle {
        id: selectionMark
        anchors.fill: parent
        anchors.leftMargin: 4
        anchors.rightMargin: 4
        radius: 5
        visible: row.selected
        color: Theme.withAlpha(Theme.palette.highlight, 0.16)
    }
    TapHandler {
        onTapped: row.chosen()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: eventPoint => {
            row.chosen()
            row.contextMenuRequested(eventPoint.position)
        }
    }
    Rectangle {
        objectName: "focusRing"
        anchors.fill: selectionMark
        visible: row.focusShown
        color: "transparent"
        radius: selectionMark.radius
        border.width: 2
        border.color: Theme.palette.highlight
    }

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 8

        Item {
            Layout.preferredWidth: 18
            Layout.minimumWidth: 18
            Layout.maximumWidth: 18
            Layout.preferredHeight: statusSymbol.implicitHeight
            Layout.alignment: Qt.AlignVCenter

            SymbolImage {
                id: statusSymbol
                anchors.centerIn: parent
                visible: row.look.symbol !== ""
                pointSize: Theme.caption.pixelSize
                symbol: row.look.symbol
                color: row.look.color
            }
            BusyIndicator {
                id: spinner
                anchors.centerIn: parent
                visible: row.look.symbol === ""
                running: visible
                // The style's normal size, drawn at 0.6 of it.
                padding: 0
                width: implicitWidth
                height: implicitHeight
                scale: 0.6
            }
        }

        // Room for the second line whether it is shown or not; a lone name
        // sits in the middle.
        Item {
            id: texts
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            implicitWidth: lines.implicitWidth
            implicitHeight: nameLabel.implicitHeight + lines.spacing + subtitleLabel.implicitHeight

            ColumnLayout {
                id: lines
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 1

                Text {
                    id: nameLabel
                    Layout.fillWidth: true
                    text: row.fileName
                    font: Theme.caption
                    color: Theme.label
                    elide: Text.ElideMiddle
                    maximumLineCount: 1

                    // The whole name when the middle of it is cut.
                    HoverHandler { id: nameHover }
                    ToolTip.visible: nameLabel.truncated && nameHover.hovered
                    ToolTip.delay: 600
                    ToolTip.text: row.fileName
                }
                // The second line. Laid out by hand: the figure keeps its
                // whole width and follows the text before it, which is cut
                // only when both do not fit.
                Item {
                    id: secondLine
                    Layout.fillWidth: true
                    implicitHeight: Math.max(subtitleLabel.implicitHeight, reachedLabel.implicitHeight)
                    implicitWidth: subtitleLabel.implicitWidth + reachedLabel.implicitWidth
                    visible: row.subtitleText !== ""

                    Text {
                        id: subtitleLabel
                        readonly property real figureWidth: reachedLabel.visible ? reachedLabel.implicitWidth : 0
                        width: Math.max(0, Math.min(implicitWidth, secondLine.width - figureWidth))
                        visible: text !== ""
                        // ffmpeg's reason follows a line break in the message; on one
                        // line it must still show, so breaks become blanks.
                        text: row.subtitleText.slice(0, row.subtitleText.length - row.figureText.length)
                                              .replace(/\s*[\r\n]+\s*/g, " ")
                        font: Theme.caption2
                        color: Theme.secondaryLabel
                        elide: Text.ElideMiddle
                        maximumLineCount: 1
                    }
                    Text {
                        id: reachedLabel
                        x: subtitleLabel.visible ? subtitleLabel.width : 0
                        visible: row.figureText !== ""
                        text: row.figureText
                        font: Theme.caption2
                        color: row.belowTarget ? Theme.orange : Theme.secondaryLabel
                    }

                    HoverHandler { id: subtitleHover }
                    ToolTip.visible: row.tooltipText !== "" && subtitleHover.hovered
                    ToolTip.delay: 500
                    ToolTip.text: row.tooltipText
                }
            }
        }

        SymbolButton {
            id: detailsButton
            visible: row.hasDetails
            Layout.alignment: Qt.AlignVCenter
            toolTipText: L10n.t("Details_Show")
            Accessible.description: row.fileName
            symbol: "info.circle"
            symbolSize: Theme.caption.pixelSize
            symbolColor: Theme.secondaryLabel
            // Reached with Return on the row or its context menu instead.
            focusPolicy: Qt.NoFocus
            onClicked: row.detailsRequested()
        }
        SymbolButton {
            id: removeButton
            Layout.alignment: Qt.AlignVCenter
            toolTipText: L10n.t("Button_Remove")
            Accessible.description: row.fileName
            symbol: "xmark"
            symbolSize: Theme.caption2.pixelSize * 0.8
            symbolColor: Theme.secondaryLabel
            enabled: row.removable
            // Reached with Delete on the row or its context menu instead.
            focusPolicy: Qt.NoFocus
            onClicked: row.remove()
        }
    }

    // A running file's progress: a thin bar under its name (and second
    // line), drawn in the row's bottom margin so that rows keep their height.
    Rectangle {
        id: progressBar
        readonly property real value: row.item ? Math.max(0, Math.min(1, row.item.progress)) : 0
        visible: row.iconKind === "processing"
        x: layout.x + texts.x
        // Clear of the descenders of the line above.
        y: layout.y + texts.y + texts.height + 4
        width: texts.width
        height: 2
        radius: 1
        color: Theme.withAlpha(Theme.gray, 0.25)

        Rectangle {
            width: parent.width * parent.value
            height: parent.height
            radius: 1
            color: Theme.palette.highlight
        }
    }
}
