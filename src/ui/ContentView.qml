import QtQuick
import Norvane
import Norvane.Controller
import QtQuick.Controls
import QtQuick.Layouts

// The whole content of the window: top bar with the export folder and the
// donation button, the file and settings columns, and the bottom bar with
// the status line and the Reveal and Start/Stop buttons.
Item {
    id: view

    // Created once with the view and kept for its life.
    readonly property LoudnessViewModel vm: LoudnessViewModel {}
    readonly property real controlWidth: 220
    readonly property real loudnessLabelWidth: 90
    readonly property bool canStart: !vm.isProcessing && vm.fileItems.count > 0

    readonly property alias stack: stack
    readonly property alias exportPathLabel: exportPathLabel
    readonly property alias changeButton: changeButton
    readonly property alias donateButton: donateButton
    readonly property alias fileColumn: fileColumn
    readonly property alias settingsColumn: settingsColumn
    readonly property alias statusLabel: statusLabel
    readonly property alias runProgressBar: runProgressBar
    readonly property alias revealButton: revealButton
    readonly property alias startButton: startButton
    readonly property alias errorAlert: errorAlert

    implicitWidth: 720
    implicitHeight: 440

    ColumnLayout {
        id: stack
        anchors.centerIn: parent
        width: 680
        height: 420
        spacing: 0

        RowLayout {
            id: topBar
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 10
            Layout.bottomMargin: 10

            Text {
                id: exportCaption
                text: L10n.t("Path_Current")
                font: Theme.subheadline
                color: Theme.label
                Accessible.ignored: true
            }
            Text {
                id: exportPathLabel
                Layout.fillWidth: true
                text: view.vm.exportDirPath !== "" ? view.vm.exportDirPath : L10n.t("Alert_NoExportDir_Title")
                font: Theme.subheadline
                color: Theme.label
                elide: Text.ElideMiddle
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: exportCaption.text + " " + text

                // The whole path when its middle is cut.
                HoverHandler { id: pathHover }
                ToolTip.visible: exportPathLabel.truncated && pathHover.hovered
                ToolTip.delay: 600
                ToolTip.text: text
            }
            BorderedButton {
                id: changeButton
                text: L10n.t("Path_Change")
                onClicked: view.vm.chooseExportDir()
            }
            // Only when the build names a donation page.
            BorderedButton {
                id: donateButton
                visible: AppInfo.donationUrl.toString() !== ""
                text: L10n.t("Donate_Button")
                onClicked: view.vm.openWebPage(AppInfo.donationUrl)
            }
        }

        RowLayout {
            id: mainArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Item {
                Layout.preferredWidth: 340
                Layout.fillHeight: true
                FileColumn {
                    id: fileColumn
                    anchors.fill: parent
                    anchors.margins: 16
                    vm: view.vm
                }
            }
            Item {
                Layout.preferredWidth: 340
                Layout.fillHeight: true
                SettingsColumn {
                    id: settingsColumn
                    anchors.fill: parent
                    anchors.margins: 16
                    vm: view.vm
                    controlWidth: view.controlWidth
                    loudnessLabelWidth: view.loudnessLabelWidth
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.withAlpha(Theme.gray, 0.35)
        }

        RowLayout {
            id: bottomBar
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 3
            Layout.bottomMargin: 12

            Text {
                id: statusLabel
                Layout.fillWidth: true
                text: view.vm.statusText
                font: Theme.caption
                color: Theme.secondaryLabel
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StatusBar
                Accessible.name: text
            }
            // The run's progress while it runs.
            Rectangle {
                id: runProgressBar
                readonly property real value: Math.max(0, Math.min(1, view.vm.progress / 100))
                visible: view.vm.isProcessing
                Layout.preferredWidth: 120
                Layout.preferredHeight: 4
                Layout.alignment: Qt.AlignVCenter
                radius: 2
                color: Theme.withAlpha(Theme.gray, 0.25)

                Rectangle {
                    width: parent.width * parent.value
                    height: parent.height
                    radius: 2
                    color: Theme.palette.highlight
                }
            }
            BorderedButton {
                id: revealButton
                visible: view.vm.lastOutputURL.toString() !== "" && !view.vm.isProcessing
                text: L10n.t("Button_Reveal")
                onClicked: view.vm.revealLastOutputInFinder()
            }
            ProminentButton {
                id: startButton
                text: view.vm.isProcessing ? L10n.t("Button_Stop") : L10n.t("Button_Start")
                enabled: view.vm.isProcessing || view.canStart
                Accessible.defaultButton: true
                onClicked: view.vm.startOrStop()
            }
        }
    }

    // Return presses Start (the window's default button) while it is
    // enabled and no dialog is open; a focused button takes Return itself.
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: startButton.enabled && !errorAlert.visible
        onActivated: startButton.clicked()
    }

    ErrorAlert {
        id: errorAlert
        message: view.vm.errorMessage
        onClosed: view.vm.showError = false
    }
    Connections {
        target: view.vm
        function onShowErrorChanged() {
            if (view.vm.showError)
                errorAlert.open()
        }
    }
}
