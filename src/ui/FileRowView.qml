import QtQuick
import Norvane
import Norvane.Controller
import QtQuick.Controls
import QtQuick.Layouts

// One entry of the file list: state icon, file name, one secondary line
// (output name, failure message, measuring hint or loudness) and a remove
// button. It follows its item's own change signals.
Item {
    id: row

    required property FileItem item
    signal remove()

    readonly property string fileName: item ? item.fileName : ""
    // " · -14.0 LUFS" after a done file's name: the loudness it reached.
    readonly property string reachedText: item && item.status === "done" && item.outputLufs !== undefined
                                          ? " · " + InfoText.loudnessText(item.outputLufs) : ""
    // More than 1 LU under its target: the figure is drawn as a warning.
    readonly property bool belowTarget: item !== null && item.status === "done" && item.belowTarget
    readonly property string subtitleText: {
        if (!item)
            return ""
        switch (item.status) {
        case "done":
            return "→ " + lastPathComponent(item.outputUrl) + reachedText
        case "failed":
            return "✗ " + item.failureMessage
        }
        if (item.isAnalyzingLufs)
            return L10n.t("FileInfo_Measuring")
        const analysis = item.analysis
        if (analysis !== undefined && analysis !== null && analysis.integratedLufs !== undefined)
            return InfoText.loudnessText(analysis.integratedLufs)
        return ""
    }
    // The whole failure message, or its end when it is long.
    readonly property string failureTooltip: item && item.status === "failed" ? lastLines(item.failureMessage, 12) : ""
    // A done file's figures; for one below its target also why: the input's
    // peak-to-loudness ratio and the true-peak ceiling that held the gain.
    readonly property string loudnessTooltip: {
        if (reachedText === "")
            return ""
        const lines = []
        if (belowTarget)
            lines.push(L10n.t("FileInfo_BelowTarget_Reason"))
        lines.push(L10n.t("FileInfo_Target") + " " + InfoText.loudnessText(item.targetLufs))
        lines.push(L10n.t("FileInfo_Reached") + " " + InfoText.loudnessText(item.outputLufs) + ", "
                   + InfoText.truePeakText(item.outputTruePeak))
        if (belowTarget) {
            lines.push(L10n.t("FileInfo_Input") + " " + InfoText.loudnessText(item.inputLufs) + ", "
                       + InfoText.truePeakText(item.inputTruePeak))
            lines.push(L10n.t("FileInfo_PeakToLoudness") + " "
                       + InfoText.decibelText(item.inputTruePeak - item.inputLufs))
            lines.push(L10n.t("FileInfo_Ceiling") + " " + InfoText.truePeakText(InfoText.truePeakCeiling))
        }
        return lines.join("\n")
    }
    readonly property string tooltipText: failureTooltip !== "" ? failureTooltip : loudnessTooltip
    // "done", "failed", "pending" or "processing" as drawn.
    readonly property string iconKind: item ? item.status : ""
    readonly property alias removeButton: removeButton
    readonly property alias statusSymbol: statusSymbol
    readonly property alias spinner: spinner
    readonly property alias subtitleLabel: subtitleLabel
    readonly property alias reachedLabel: reachedLabel
    readonly property alias nameLabel: nameLabel

    // The end of a long ffmpeg report is where it explains the failure.
    function lastLines(text, count) {
        const lines = text.trim().split("\n")
        return (lines.length > count ? "…\n" : "") + lines.slice(-count).join("\n")
    }

    function lastPathComponent(url) {
        const path = decodeURIComponent(url.toString())
        return path.substring(path.lastIndexOf("/") + 1)
    }

    implicitHeight: layout.implicitHeight + 12
    implicitWidth: layout.implicitWidth + 24

    RowLayout {
        id: layout
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 6
        anchors.bottomMargin: 6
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
                visible: row.iconKind !== "processing"
                pointSize: Theme.caption.pixelSize
                symbol: row.iconKind === "done" ? "checkmark.circle.fill"
                      : row.iconKind === "failed" ? "exclamationmark.circle.fill" : "circle"
                color: row.iconKind === "done" ? Theme.green
                     : row.iconKind === "failed" ? Theme.red : Theme.secondaryLabel
            }
            BusyIndicator {
                id: spinner
                anchors.centerIn: parent
                visible: row.iconKind === "processing"
                running: visible
                scale: 0.6
                width: 24
                height: 24
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 1

            Text {
                id: nameLabel
                Layout.fillWidth: true
                text: row.fileName
                font: Theme.caption
                color: Theme.label
                elide: Text.ElideMiddle
                maximumLineCount: 1
            }
            // The second line; a done file's loudness stays whole beside its
            // output name, which is shortened first.
            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                visible: row.subtitleText !== ""

                Text {
                    id: subtitleLabel
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    visible: row.subtitleText !== ""
                    // ffmpeg's reason follows a line break in the message; on one
                    // line it must still show, so breaks become blanks.
                    text: row.subtitleText.slice(0, row.subtitleText.length - row.reachedText.length)
                                          .replace(/\s*[\r\n]+\s*/g, " ")
                    font: Theme.caption2
                    color: Theme.secondaryLabel
                    elide: Text.ElideMiddle
                    maximumLineCount: 1
                }
                Text {
                    id: reachedLabel
                    Layout.minimumWidth: implicitWidth
                    visible: row.reachedText !== ""
                    text: row.reachedText
                    font: Theme.caption2
                    color: row.belowTarget ? Theme.orange : Theme.secondaryLabel
                }
                Item { Layout.fillWidth: true }

                HoverHandler { id: subtitleHover }
                ToolTip.visible: row.tooltipText !== "" && subtitleHover.hovered
                ToolTip.delay: 500
                ToolTip.text: row.tooltipText
            }
        }

        SymbolButton {
            id: removeButton
            Layout.alignment: Qt.AlignVCenter
            Accessible.name: row.fileName
            symbol: "xmark"
            symbolSize: Theme.caption2.pixelSize * 0.8
            symbolColor: Theme.secondaryLabel
            onClicked: row.remove()
        }
    }
}
