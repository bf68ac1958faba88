// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import Norvane
import Norvane.Controller
import QtQuick.Controls
import QtQuick.Layouts

// The whole content of the window: top bar with the export folder and the
// donation button, the file and settings columns, and the bottom bar with
// the status line and the Reveal and Start/Stop buttons. It grows with the
// window: the file column takes the extra room.
Item {
    id: view

    readonly property AppController app: AppController
    readonly property real controlWidth: 220
    readonly property real loudnessLabelWidth: 90
    // Start runs the files not done yet; with none left, only File ▸
    // Process All Again writes them again.
    readonly property bool canStart: app.batch.startReady && app.files.count > 0 && app.batch.remaining > 0
    readonly property string startText: app.batch.anyDone && app.batch.remaining > 0
                                        ? L10n.tf("Button_StartRemaining", [app.batch.remaining])
                                        : L10n.t("Button_Start")
    // While the list is measured and no run goes on: "Measuring 12 of 300…".
    readonly property string statusText: !app.batch.running && app.files.measureTotal > 0
                                         ? L10n.tf("Status_Measuring", [app.files.measuredCount + 1,
                                                                        app.files.measureTotal])
                                         : app.batch.statusText

    // Where the settings column is cut, a line of text would end in half
    // at the edge and read as a fault: the edge fades out instead, so it
    // reads as "more to scroll".
    component EdgeFade: Rectangle {
        required property bool atTop
        height: 24
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.withAlpha(Theme.palette.window, atTop ? 1 : 0) }
            GradientStop { position: 1; color: Theme.withAlpha(Theme.palette.window, atTop ? 0 : 1) }
        }
    }

    readonly property alias stack: stack
    readonly property alias exportPathLabel: exportPathLabel
    readonly property alias changeButton: changeButton
    readonly property alias donateButton: donateButton
    readonly property alias fileColumn: fileColumn
    readonly property alias settingsColumn: settingsColumn
    readonly property alias settingsArea: settingsArea
    readonly property alias settingsScroll: settingsScroll
    readonly property alias statusLabel: statusLabel
    readonly property alias runProgressBar: runProgressBar
    readonly property alias revealButton: revealButton
    readonly property alias startButton: startButton
    readonly property alias errorAlert: errorAlert

    implicitWidth: 720
    implicitHeight: 440

    ColumnLayout {
        id: stack
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 10
        anchors.bottomMargin: 10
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
                text: view.app.exportFolder.path !== "" ? view.app.exportFolder.path : L10n.t("Alert_NoExportDir_Title")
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
                // A run writes into the folder it started with.
                enabled: !view.app.exportFolder.locked
                onClicked: view.app.exportFolder.choose()
            }
            // Only when the build names a donation page.
            BorderedButton {
                id: donateButton
                visible: AppInfo.donationUrl.toString() !== ""
                text: L10n.t("Donate_Button")
                onClicked: view.app.openWebPage(AppInfo.donationUrl)
            }
        }

        RowLayout {
            id: mainArea
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Item {
                Layout.preferredWidth: 340
                Layout.minimumWidth: 340
                Layout.fillWidth: true
                Layout.fillHeight: true
                FileColumn {
                    id: fileColumn
                    anchors.fill: parent
                    anchors.margins: 16
                    files: view.app.files
                    preview: view.app.preview
                    details: view.app.details
                }
            }
            Item {
                id: settingsArea
                // A wide window gives the settings a little more room too,
                // so that a target's whole name shows in its closed list.
                readonly property real roomy: Math.min(440, Math.max(340, mainArea.width - 760))
                Layout.preferredWidth: roomy
                Layout.minimumWidth: 340
                Layout.maximumWidth: roomy
                Layout.fillHeight: true
                // Where the window is too short for the tallest panel (or a
                // language's longer texts), the column scrolls rather than
                // running under the bottom bar.
                Flickable {
                    id: settingsScroll
                    readonly property bool overflows: contentHeight > height + 0.5
                    anchors.fill: parent
                    anchors.margins: 16
                    contentWidth: width
                    contentHeight: settingsColumn.implicitHeight
                    // Focus rings reach a little outside the controls: cut
                    // only when there is something to scroll.
                    clip: overflows
                    interactive: overflows
                    boundsBehavior: Flickable.StopAtBounds
                    ScrollBar.vertical: ScrollBar {
                        parent: settingsScroll.parent
                        anchors.top: settingsScroll.top
                        anchors.bottom: settingsScroll.bottom
                        anchors.left: settingsScroll.right
                        anchors.leftMargin: 4
                        policy: settingsScroll.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
                    }

                    SettingsColumn {
                        id: settingsColumn
                        width: settingsScroll.width
                        height: Math.max(implicitHeight, settingsScroll.height)
                        settings: view.app.settings
                        controlWidth: view.controlWidth
                        loudnessLabelWidth: view.loudnessLabelWidth
                    }
                }
                EdgeFade {
                    objectName: "settingsTopFade"
                    atTop: true
                    anchors.left: settingsScroll.left
                    anchors.right: settingsScroll.right
                    anchors.top: settingsScroll.top
                    visible: settingsScroll.overflows && !settingsScroll.atYBeginning
                }
                EdgeFade {
                    objectName: "settingsBottomFade"
                    atTop: false
                    anchors.left: settingsScroll.left
                    anchors.right: settingsScroll.right
                    anchors.bottom: settingsScroll.bottom
                    visible: settingsScroll.overflows && !settingsScroll.atYEnd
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
                text: view.statusText
                font: Theme.caption
                color: Theme.secondaryLabel
                elide: Text.ElideRight
                // An album that stays under its target says why in a second line.
                wrapMode: Text.Wrap
                maximumLineCount: 2
                Accessible.role: Accessible.StatusBar
                Accessible.name: text
            }
            // The run's progress while it runs.
            Rectangle {
                id: runProgressBar
                readonly property real value: Math.max(0, Math.min(1, view.app.batch.progress / 100))
                visible: view.app.batch.running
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
                visible: view.app.batch.hasLastOutput && !view.app.batch.running
                text: L10n.t("Button_Reveal")
                onClicked: view.app.batch.showLastOutput()
            }
            ProminentButton {
                id: startButton
                // What the button showed when it was pressed decides: a
                // press on Stop that is released after the run ended
                // starts nothing. Start stays disabled for a moment after a
                // run ends, for a click aimed at Stop that came too late.
                property bool pressedOnStop: false
                text: view.app.batch.running ? L10n.t("Button_Stop") : view.startText
                enabled: view.app.batch.running || view.canStart
                Accessible.defaultButton: true
                onPressed: pressedOnStop = view.app.batch.running
                onClicked: {
                    const stop = pressedOnStop || view.app.batch.running
                    pressedOnStop = false
                    if (stop)
                        view.app.batch.stop()
                    else
                        view.app.batch.start()
                }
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

    // A settings control reached with Tab is scrolled into view.
    Connections {
        target: view.Window.window
        function onActiveFocusItemChanged() {
            const item = view.Window.activeFocusItem
            if (!item || !settingsScroll.overflows)
                return
            let inside = item
            while (inside && inside !== settingsColumn)
                inside = inside.parent
            if (!inside)
                return
            const top = item.mapToItem(settingsColumn, 0, 0).y - 4
            const bottom = top + item.height + 8
            let y = settingsScroll.contentY
            if (top < y)
                y = top
            else if (bottom > y + settingsScroll.height)
                y = bottom - settingsScroll.height
            settingsScroll.contentY = Math.max(0, Math.min(y, settingsScroll.contentHeight - settingsScroll.height))
        }
    }

    ErrorAlert {
        id: errorAlert
        // The control that had the keyboard focus gets it back, with its
        // focus ring.
        property Item focusBefore: null
        message: view.app.alertMessage
        onClosed: {
            view.app.alertVisible = false
            if (focusBefore && focusBefore.visible && focusBefore.enabled) {
                focusBefore.forceActiveFocus(Qt.TabFocusReason)
                // The popup may have handed the focus back already, with a
                // reason that hides the ring.
                if (focusBefore.focusReason !== undefined)
                    focusBefore.focusReason = Qt.TabFocusReason
            }
            focusBefore = null
        }
    }
    Connections {
        target: view.app
        function onAlertVisibleChanged() {
            if (!view.app.alertVisible)
                return
            if (!errorAlert.visible) {
                errorAlert.focusBefore = view.Window.activeFocusItem
                errorAlert.open()
            }
        }
    }
}
