// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import Norvane
import Norvane.Controller
import QtQuick.Controls
import QtQuick.Layouts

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
    readonly property alias detailsDialog: detailsDialog
    readonly property alias fileMenu: fileMenu
    readonly property alias helpMenu: helpMenu

    title: AppInfo.name
    visible: true
    minimumWidth: contentWidth
    minimumHeight: contentHeight + menuBar.implicitHeight
    width: Math.max(minimumWidth, AppController.windowSize.width)
    height: Math.max(minimumHeight, AppController.windowSize.height)

    onClosing: AppController.windowSize = Qt.size(window.width, window.height)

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

        Menu {
            id: fileMenu
            title: L10n.t("menu_file")
            delegate: ShortcutMenuItem {}
            Action {
                id: addFilesAction
                text: L10n.t("menu_add_files")
                shortcut: "Ctrl+O"
                onTriggered: AppController.files.choose()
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
        Menu {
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
        onActivated: fileMenu.open()
    }

    ContentView {
        id: contentView
        anchors.fill: parent
    }

    AboutDialog {
        id: aboutDialog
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
