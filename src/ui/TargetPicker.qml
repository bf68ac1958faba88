// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import Norvane
import QtQuick.Controls

// A drop-down list of loudness targets, items { label, title, figure, value }
// as the vocabulary gives them. The closed control shows the chosen target's
// name, shortened when the row is narrow, and its figure always whole; the
// list opens as wide as its longest entry. Like SegmentedPickerView it shows
// `selection` and reports a choice through chosen(value); the owner writes
// its own property there.
ComboBox {
    id: root

    property var items: []
    property var selection
    signal chosen(var value)

    readonly property int selectedIndex: {
        for (let i = 0; i < items.length; ++i) {
            if (items[i].value === selection)
                return i
        }
        return -1
    }
    readonly property var selectedItem: selectedIndex >= 0 ? items[selectedIndex] : null
    readonly property string selectedLabel: selectedItem ? selectedItem.label : ""
    readonly property alias titleFace: titleFace
    readonly property alias figureFace: figureFace
    // The widest entry of the open list, with the delegate's and the list's
    // padding, measured as the entries are drawn.
    readonly property real listWidth: {
        let widest = 0
        for (let i = 0; i < measures.count; ++i) {
            const face = measures.itemAt(i)
            if (face)
                widest = Math.max(widest, face.implicitWidth)
        }
        return Math.ceil(widest) + 2 * 12 + popup.leftPadding + popup.rightPadding + 4
    }

    model: items
    textRole: "label"
    valueRole: "value"
    currentIndex: selectedIndex
    // The control set its own index: show the selection again, whatever the
    // owner made of the choice.
    onActivated: index => {
        chosen(items[index].value)
        currentIndex = Qt.binding(() => selectedIndex)
    }

    font: Theme.subheadline
    implicitHeight: 24
    leftPadding: 8
    rightPadding: 22

    Accessible.role: Accessible.ComboBox
    Accessible.description: selectedLabel

    contentItem: Item {
        implicitHeight: 20
        Repeater {
            id: measures
            model: root.items
            Text {
                required property var modelData
                visible: false
                text: modelData.label
                font: root.font
            }
        }
        Text {
            id: titleFace
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - figureFace.implicitWidth)
            text: root.selectedItem ? root.selectedItem.title : ""
            font: root.font
            color: Theme.labelFor(root.enabled)
            elide: Text.ElideRight
        }
        Text {
            id: figureFace
            anchors.left: titleFace.right
            anchors.verticalCenter: parent.verticalCenter
            text: root.selectedItem ? " · " + root.selectedItem.figure : ""
            font: root.font
            color: Theme.labelFor(root.enabled)
        }
    }

    background: Rectangle {
        implicitWidth: 122
        implicitHeight: 24
        radius: 7
        color: Theme.controlBackground
        border.width: root.visualFocus ? 2 : 1
        border.color: root.visualFocus ? Theme.focusRing : Theme.separator
    }

    delegate: ItemDelegate {
        required property var modelData
        required property int index
        width: ListView.view ? ListView.view.width : implicitWidth
        leftPadding: 12
        rightPadding: 12
        text: modelData.label
        font: root.font
        highlighted: root.highlightedIndex === index
    }

    popup.width: Math.max(root.width, listWidth)
    // Wider than the control, the list grows to the left: the control sits
    // at the window's right edge.
    popup.x: Math.min(0, root.width - popup.width)
}
