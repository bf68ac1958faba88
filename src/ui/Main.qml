// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import Norvane
import Norvane.Controller
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window

// The application's one window below a menu bar with File (Add Files…, Save
// Report…, Quit) and Help (About). Alt with the underlined letter or F10 opens a menu,
// and the menus show their shortcuts. The window can be resized and
// maximised, down to the size its content was laid out for (720 × 440 below
// the menu bar); its size is kept for the next start.
ApplicationWindow {
    id: window

    readonly property int contentWidth: 720
    readonly property int contentHeight: 440
    readonly property alias contentView: contentView
    readonly property alias aboutDialog: aboutDialog
    readonly property alias aboutAction: aboutAction
    readonly property alias addFilesAction: addFilesAction
    readonly property alias quitAction: quitAction
    readonly property alias saveReportAction: saveReportAction
    readonly property alias processAllAction: processAllAction
    readonly property alias quitDialog: quitDialog
    readonly property alias reportSavedDialog: reportSavedDialog
    readonly property alias detailsDialog: detailsDialog
    readonly property alias fileMenu: fileMenu
    readonly property alias helpMenu: helpMenu

    title: AppInfo.name
    visible: true
    minimumWidth: contentWidth
    minimumHeight: contentHeight + menuBar.implicitHeight
    // The remembered size, clamped to the screen's available area; all in
    // device-independent pixels.
    readonly property size startSize: AppController.startWindowSize(
        Qt.size(minimumWidth, minimumHeight), Qt.size(Screen.desktopAvailableWidth, Screen.desktopAvailableHeight))
    width: startSize.width
    height: startSize.height
    // The size the window has when not maximised: what is remembered.
    property size normalSize: startSize
    // Set once the user has agreed to stop the run and quit.
    property bool quitConfirmed: false

    Component.onCompleted: {
        if (AppController.windowMaximized) {
            window.showMaximized()
            return
        }
        // A window near the screen's size is placed in its middle: the
        // window manager's own placement steps new windows down and right,
        // and put a tall one past the screen's bottom edge.
        const screenWidth = Screen.desktopAvailableWidth
        const screenHeight = Screen.desktopAvailableHeight
        if (screenWidth > 0 && screenHeight > 0 && (width > screenWidth * 0.8 || height > screenHeight * 0.8)) {
            x = Screen.virtualX + Math.max(0, (screenWidth - width) / 2)
            y = Screen.virtualY + Math.max(0, (screenHeight - height) / 2)
        }
    }
    onWidthChanged: if (visibility !== Window.Maximized && visibility !== Window.FullScreen) normalSize = Qt.size(width, height)
    onHeightChanged: if (visibility !== Window.Maximized && visibility !== Window.FullScreen) normalSize = Qt.size(width, height)

    onClosing: close => {
        // A run is stopped only when the user says so.
        if (AppController.batch.running && !quitConfirmed) {
            close.accepted = false
            quitDialog.open()
            return
        }
        const maximized = visibility === Window.Maximized
        AppController.windowMaximized = maximized
        AppController.windowSize = maximized ? normalSize : Qt.size(width, height)
    }

    // A menu as wide as its widest entry: the style's own width is fixed,
    // and cut longer entries short.
    component FittedMenu: Menu {
        id: fitted
        width: {
            let widest = 0
            for (let i = 0; i < count; ++i) {
                const entry = itemAt(i)
                if (entry)
                    widest = Math.max(widest, entry.implicitWidth)
            }
            return Math.max(implicitWidth, widest + leftPadding + rightPadding)
        }
    }
    // A menu entry with its shortcut at the right.
    component ShortcutMenuItem: MenuItem {
        id: entry
        readonly property string shortcutText: action && action.shortcut !== undefined ? String(action.shortcut) : ""
        contentItem: RowLayout {
            spacing: 24
            Label {
                text: entry.text
                font: entry.font
                color: entry.palette.windowText
                Layout.fillWidth: true
            }
            Label {
                visible: entry.shortcutText !== ""
                text: entry.shortcutText
                font: entry.font
                color: entry.palette.placeholderText
            }
        }
    }

    menuBar: MenuBar {
        id: bar
        Accessible.role: Accessible.MenuBar

        FittedMenu {
            id: fileMenu
            title: L10n.t("menu_file")
            delegate: ShortcutMenuItem {}
            Action {
                id: addFilesAction
                text: L10n.t("menu_add_files")
                shortcut: "Ctrl+O"
                onTriggered: AppController.files.choose()
            }
            // Every listed file again, also those done: new copies beside
            // the earlier outputs. Start runs only the files not done.
            Action {
                id: processAllAction
                text: L10n.t("menu_process_all_again")
                enabled: AppController.batch.startReady && AppController.batch.anyDone
                onTriggered: AppController.batch.processAllAgain()
            }
            // The last run's report as one HTML page; after a run with results.
            Action {
                id: saveReportAction
                text: L10n.t("menu_save_report")
                enabled: AppController.batch.hasReport
                onTriggered: AppController.batch.saveReport()
            }
            MenuSeparator {}
            Action {
                id: quitAction
                text: L10n.t("menu_quit")
                shortcut: "Ctrl+Q"
                onTriggered: window.close()
            }
        }
        FittedMenu {
            id: helpMenu
            title: L10n.t("menu_help")
            delegate: ShortcutMenuItem {}
            Action {
                id: aboutAction
                text: L10n.t("menu_about")
                onTriggered: aboutDialog.open()
            }
        }
    }

    // F10 opens the first menu, as in other desktop programs.
    Shortcut {
        sequence: "F10"
        enabled: !fileMenu.visible && !helpMenu.visible
        // The first entry is highlighted, so Return takes it at once.
        onActivated: {
            fileMenu.open()
            fileMenu.currentIndex = 0
        }
    }

    ContentView {
        id: contentView
        anchors.fill: parent
    }

    AboutDialog {
        id: aboutDialog
    }

    // Closing or quitting while a run goes on asks first; stopping cleans
    // up as Stop does (the running ffmpeg ends, no half-written output stays).
    ConfirmDialog {
        id: quitDialog
        title: L10n.t("Quit_Title")
        message: L10n.t("Quit_Message")
        acceptText: L10n.t("Quit_Confirm")
        rejectText: L10n.t("Quit_Cancel")
        onAccepted: {
            window.quitConfirmed = true
            AppController.batch.stop()
            window.close()
        }
    }

    // A saved report names its path and can be shown in the file manager.
    ConfirmDialog {
        id: reportSavedDialog
        title: L10n.t("Report_Saved_Title")
        rejectText: L10n.t("Button_Reveal")
        secondIsAction: true
        acceptText: qsTranslate("QPlatformTheme", "OK")
        onActionTriggered: AppController.batch.showSavedReport()
    }
    Connections {
        target: AppController.batch
        function onReportSaved(path) {
            reportSavedDialog.message = L10n.t("Report_Saved_Message") + path
            reportSavedDialog.open()
        }
    }

    DetailsDialog {
        id: detailsDialog
        details: AppController.details
        // The row that opened it gets the focus back.
        property Item focusBefore: null
        onAboutToShow: focusBefore = window.activeFocusItem
        onClosed: {
            if (focusBefore && focusBefore.visible)
                focusBefore.forceActiveFocus(Qt.TabFocusReason)
            focusBefore = null
        }
    }
}
