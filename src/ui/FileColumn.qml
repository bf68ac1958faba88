// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import Norvane
import Norvane.Controller
import QtQuick.Controls
import QtQuick.Layouts

// The left column: title with the clear and add buttons, the list area
// (empty-list hint or the rows; also the drop target) and the preview line.
ColumnLayout {
    id: column

    required property FileIntake files
    required property Preview preview
    // Where a row's details open; rows offer none without it.
    property LoudnessDetails details: null

    readonly property int count: files.count
    readonly property FileItem currentItem: files.current
    readonly property FileItem lastItem: count > 0 ? files.model.at(count - 1) : null
    readonly property string lastId: lastItem ? lastItem.id : ""
    readonly property string title: count === 0 ? L10n.t("FileSection_Title")
                                                : L10n.tf("FileSection_Title_Batch", [count])
    // The format line describes the selected row.
    readonly property string infoText: currentItem && currentItem.analysis !== undefined
                                       ? InfoText.fileInfoText(currentItem.analysis) : ""
    readonly property alias titleLabel: titleLabel
    readonly property alias clearButton: clearButton
    readonly property alias addButton: addButton
    readonly property alias listArea: listArea
    readonly property alias listView: listView
    readonly property alias emptyHint: emptyHint
    readonly property alias emptyAddButton: emptyAddButton
    readonly property alias undoClearButton: undoClearButton
    readonly property alias dragHint: dragHint
    readonly property alias previewLine: previewLine
    readonly property alias previewButton: previewButton
    readonly property alias infoLabel: infoLabel
    readonly property alias rowMenu: rowMenu
    readonly property alias logDialog: logDialog

    function hasDetails(item) {
        if (!item || !column.details)
            return false
        // Read here so that the binding follows the item's changes.
        void [item.status, item.analysis, item.isAnalyzingLufs, item.isUnreadable, item.figures]
        return column.details.available(item)
    }
    function showDetails(item) {
        if (hasDetails(item))
            column.details.show(item)
    }
    // A row that Return opens: its details, or the log of a file that a
    // run did not write.
    function takesReturn(item) {
        return hasDetails(item) || (item !== null && item.failureMessage !== "")
    }
    function openRow(item) {
        if (hasDetails(item))
            column.details.show(item)
        else if (item && item.failureMessage !== "")
            logDialog.show(item.fileName, logOf(item) !== "" ? logOf(item) : item.failureMessage)
    }
    // ffmpeg's log of the item's failed run; empty when there is none.
    function logOf(item) {
        if (!item)
            return ""
        void item.status
        return column.files.logOf(item)
    }
    function showLog(item) {
        const text = logOf(item)
        if (text !== "")
            logDialog.show(item.fileName, text)
    }
    function openRowMenu(item, parentItem, position) {
        rowMenu.target = item
        rowMenu.popup(parentItem, position)
    }

    spacing: 12

    // As high as the settings column's first heading, so both line up.
    RowLayout {
        Layout.fillWidth: true
        Layout.fillHeight: false
        Layout.preferredHeight: Theme.headerHeight
        Layout.maximumHeight: Theme.headerHeight

        Text {
            id: titleLabel
            text: column.title
            font: Theme.headline
            color: Theme.label
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            Layout.fillWidth: true
            Layout.preferredHeight: Theme.headerHeight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        // A positioner of their own: it places the trash button again when
        // it appears, also when the window was resized meanwhile.
        Row {
            Layout.alignment: Qt.AlignVCenter
            spacing: 5
            SymbolButton {
                id: clearButton
                visible: column.count > 0
                // No file leaves the list while a run goes on.
                enabled: !column.files.locked
                symbol: "trash"
                symbolSize: 14
                toolTipText: L10n.t("Button_ClearAll")
                onClicked: column.files.clear()
            }
            SymbolButton {
                id: addButton
                symbol: "plus"
                symbolSize: 13
                toolTipText: L10n.t("FileSection_LoadButton")
                onClicked: column.files.choose()
            }
        }
    }

    Item {
        id: listArea
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 150

        Canvas {
            id: border
            anchors.fill: parent
            onWidthChanged: requestPaint()
            onHeightChanged: requestPaint()
            readonly property color lineColor: Theme.withAlpha(Theme.gray, 0.35)
            onLineColorChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.strokeStyle = lineColor
                ctx.lineWidth = 1
                ctx.lineCap = "butt"
                ctx.lineJoin = "miter"
                ctx.setLineDash([4, 4])
                ctx.beginPath()
                ctx.roundedRect(0.5, 0.5, width - 1, height - 1, 8, 8)
                ctx.stroke()
            }
        }

        ColumnLayout {
            id: emptyHint
            visible: column.count === 0
            anchors.centerIn: parent
            width: parent.width - 24
            spacing: 6

            // Adds files like the + button above.
            SymbolButton {
                id: emptyAddButton
                Layout.alignment: Qt.AlignHCenter
                symbol: "plus.circle"
                symbolSize: 28
                symbolColor: Theme.secondaryLabel
                toolTipText: L10n.t("FileSection_LoadButton")
                onClicked: column.files.choose()
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: parent.width
                text: L10n.t("FileSection_NoFile")
                font: Theme.caption
                color: Theme.secondaryLabel
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // Brings back the list the trash button emptied.
            BorderedButton {
                id: undoClearButton
                visible: column.files.canUndoClear
                Layout.alignment: Qt.AlignHCenter
                text: L10n.t("Button_UndoClear")
                onClicked: column.files.undoClear()
            }
            BalancedText {
                id: dragHint
                maximumWidth: emptyHint.width - 16
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: balancedWidth
                Layout.maximumWidth: balancedWidth
                text: L10n.t("FileSection_DragHint")
                font: Theme.caption2
                color: Theme.secondaryLabel
                horizontalAlignment: Text.AlignHCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        ListView {
            id: listView
            visible: column.count > 0
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            topMargin: 4
            bottomMargin: 4
            model: column.files.model
            // Up and Down choose the row the preview plays.
            currentIndex: column.files.currentIndex
            onCurrentIndexChanged: column.files.currentIndex = currentIndex
            keyNavigationEnabled: true
            activeFocusOnTab: true
            highlightFollowsCurrentItem: false
            boundsBehavior: Flickable.StopAtBounds
            Accessible.role: Accessible.List
            Accessible.name: column.title
            // Always shown while the rows overflow, not only while scrolling.
            ScrollBar.vertical: ScrollBar {
                policy: listView.contentHeight > listView.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
            }

            // Return on a row with details shows them, on a file a run did
            // not write its log (never Start: that would run the whole
            // list); on any other row it reaches Start. The Menu key opens
            // the row's context menu.
            Keys.onShortcutOverride: event => {
                event.accepted = (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                                 && column.takesReturn(column.currentItem)
            }
            Keys.onReturnPressed: event => {
                event.accepted = column.takesReturn(column.currentItem)
                column.openRow(column.currentItem)
            }
            Keys.onEnterPressed: event => {
                event.accepted = column.takesReturn(column.currentItem)
                column.openRow(column.currentItem)
            }
            // Delete removes the chosen row, as its × does (not while a run
            // goes on); the row's buttons are no Tab stops of their own.
            Keys.onDeletePressed: event => {
                if (column.currentItem && !column.files.locked)
                    column.files.remove(column.currentItem)
            }
            Keys.onMenuPressed: event => {
                const entry = listView.currentItem
                if (!entry)
                    return
                column.openRowMenu(column.currentItem, entry, Qt.point(24, entry.height / 2))
            }

            delegate: Column {
                id: entry
                required property FileItem item
                required property int index
                readonly property alias row: rowView
                readonly property bool hasSeparator: separator.visible
                readonly property alias separator: separator

                width: ListView.view.width
                // The chosen row takes the keyboard focus when the list has
                // it: it is announced like the row.
                Accessible.role: Accessible.ListItem
                Accessible.name: rowView.accessibleText

                FileRowView {
                    id: rowView
                    width: parent.width
                    item: entry.item
                    selected: entry.index === column.files.currentIndex
                    // The list has the keyboard focus on this row.
                    focusShown: entry.activeFocus
                    hasDetails: column.hasDetails(entry.item)
                    removable: !column.files.locked
                    onRemove: column.files.remove(entry.item)
                    onDetailsRequested: column.showDetails(entry.item)
                    onContextMenuRequested: position => column.openRowMenu(entry.item, rowView, position)
                    onChosen: {
                        column.files.currentIndex = entry.index
                        listView.forceActiveFocus(Qt.MouseFocusReason)
                    }
                }
                // Indented on both sides, so it stays clear of the dashed border.
                Rectangle {
                    id: separator
                    // The item is null for a moment while its row is removed.
                    visible: !!entry.item && entry.item.id !== column.lastId
                    x: 12
                    width: parent.width - 24
                    height: 1
                    color: Theme.withAlpha(Theme.gray, 0.3)
                }
            }
        }

        // The row's context menu: its details, a failed run's log and its
        // removal.
        Menu {
            id: rowMenu
            property FileItem target: null
            MenuItem {
                objectName: "detailsEntry"
                text: L10n.t("Details_Show")
                enabled: column.hasDetails(rowMenu.target)
                onTriggered: column.showDetails(rowMenu.target)
            }
            MenuItem {
                objectName: "logEntry"
                text: L10n.t("Menu_ShowLog")
                enabled: column.logOf(rowMenu.target) !== ""
                onTriggered: column.showLog(rowMenu.target)
            }
            MenuItem {
                objectName: "removeEntry"
                text: L10n.t("Button_Remove")
                enabled: !column.files.locked
                onTriggered: column.files.remove(rowMenu.target)
            }
        }

        LogDialog {
            id: logDialog
        }

        // Anything dropped is accepted; only file URLs are passed on, and the
        // list is handed over even when it ends up empty.
        DropArea {
            id: dropArea
            anchors.fill: parent
            onDropped: drop => {
                const urls = []
                if (drop.hasUrls) {
                    for (let i = 0; i < drop.urls.length; ++i) {
                        const url = drop.urls[i]
                        if (url.toString().startsWith("file:"))
                            urls.push(url)
                    }
                }
                drop.accept(Qt.CopyAction)
                column.files.add(urls)
            }
        }
    }

    RowLayout {
        id: previewLine
        visible: column.count > 0
        Layout.fillWidth: true

        // As wide as the wider of its two titles, so the line beside it
        // stays in place when it changes.
        BorderedButton {
            id: previewButton
            text: column.preview.playing ? L10n.t("File_Preview_Stop") : L10n.t("File_Preview_Play")
            implicitWidth: Math.max(playTitle.advanceWidth, stopTitle.advanceWidth) + leftPadding + rightPadding
            onClicked: column.preview.toggle()

            TextMetrics {
                id: playTitle
                font: previewButton.font
                text: L10n.t("File_Preview_Play")
            }
            TextMetrics {
                id: stopTitle
                font: previewButton.font
                text: L10n.t("File_Preview_Stop")
            }
        }
        Text {
            id: infoLabel
            visible: column.infoText !== ""
            text: column.infoText
            font: Theme.caption
            color: Theme.secondaryLabel
            elide: Text.ElideRight
            maximumLineCount: 1
            Layout.fillWidth: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item { Layout.fillWidth: !infoLabel.visible }
    }

    Item { Layout.fillHeight: false; Layout.preferredHeight: 0 }
}
