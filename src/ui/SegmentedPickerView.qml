// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma ComponentBehavior: Bound
import QtQuick
import Norvane
import Norvane.Controller
import QtQuick.Controls

// A compact segmented control: equal segments on a rounded track, with a
// raised highlight that slides under the chosen one. Items are
// { label, symbol (optional), symbolScale (optional, 1.0), value }. The
// control shows `selection` and reports a tap, or a choice made with the
// arrow keys while it has the keyboard focus, through activated(value); the
// owner writes its own property there, also when the value is equal. A
// disabled picker (or one in a disabled panel) shows no tooltips.
Item {
    id: root

    property var items: []
    property var selection
    signal activated(var value)

    // The label of the selected segment, for screen readers.
    readonly property string selectedLabel: {
        for (let i = 0; i < items.length; ++i) {
            if (items[i].value === selection)
                return items[i].label
        }
        return ""
    }

    readonly property real segW: items.length > 0 ? (width - 4) / items.length : 0
    readonly property int selectedIndex: {
        for (let i = 0; i < items.length; ++i) {
            if (items[i].value === selection)
                return i
        }
        return 0
    }
    readonly property alias highlight: highlight
    readonly property alias slideAnimation: slide

    // The segment item at a position (tests and accessibility tools use it).
    function segmentAt(index) { return repeater.itemAt(index) }

    // Moves the choice by step segments, stopping at either end; from no
    // matching value, the first step lands on the first or last segment.
    function step(step) {
        if (items.length === 0)
            return
        let index = -1
        for (let i = 0; i < items.length; ++i) {
            if (items[i].value === selection) {
                index = i
                break
            }
        }
        let next = index < 0 ? (step > 0 ? 0 : items.length - 1) : index + step
        next = Math.max(0, Math.min(items.length - 1, next))
        if (next !== index)
            activated(items[next].value)
    }

    implicitWidth: 220
    width: implicitWidth
    height: 24
    implicitHeight: 24

    activeFocusOnTab: true
    Keys.onLeftPressed: step(-1)
    Keys.onUpPressed: step(-1)
    Keys.onRightPressed: step(1)
    Keys.onDownPressed: step(1)
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Home) {
            step(-items.length)
            event.accepted = true
        } else if (event.key === Qt.Key_End) {
            step(items.length)
            event.accepted = true
        }
    }

    Accessible.role: Accessible.PageTabList
    Accessible.description: selectedLabel
    Accessible.focusable: true
    Accessible.focused: activeFocus

    // The keyboard focus: a ring just outside the track.
    Rectangle {
        objectName: "focusRing"
        anchors.fill: parent
        anchors.margins: -2
        radius: 9
        color: "transparent"
        border.width: 2
        border.color: Theme.focusRing
        visible: root.activeFocus
    }

    Rectangle {
        id: track
        anchors.fill: parent
        radius: 7
        color: Theme.quaternaryLabel
        opacity: 0.18
    }
    Rectangle {
        anchors.fill: parent
        radius: 7
        color: "transparent"
        border.width: 0.5
        border.color: Theme.separator
        opacity: 0.35
    }

    Item {
        id: content
        x: 2
        y: 2
        width: root.width - 4
        height: 20

        // The shadow is a sibling behind the highlight (a layer effect would
        // hide the item under the software renderer): a soft, wider edge and
        // a sharper one, both one point lower.
        Rectangle {
            x: highlight.x - 0.6
            y: highlight.y + 1 - 0.6
            width: highlight.width + 1.2
            height: highlight.height + 1.2
            radius: highlight.radius + 0.6
            color: "black"
            opacity: 0.07
            visible: root.items.length > 0
        }
        Rectangle {
            x: highlight.x
            y: highlight.y + 1
            width: highlight.width
            height: highlight.height
            radius: highlight.radius
            color: "black"
            opacity: 0.18 - 0.07
            visible: root.items.length > 0
        }
        Rectangle {
            id: highlight
            x: root.selectedIndex * root.segW + 1.5
            y: 0
            width: Math.max(0, root.segW - 3)
            height: 20
            radius: 5
            color: Theme.controlBackground
            visible: root.items.length > 0

            Behavior on x {
                NumberAnimation {
                    id: slide
                    duration: 130
                    easing.type: Easing.InOutQuad
                }
            }
        }

        Row {
            id: segmentRow
            anchors.verticalCenter: parent.verticalCenter

            Repeater {
                id: repeater
                model: root.items

                Item {
                    id: segment
                    required property var modelData
                    required property int index

                    readonly property bool selected: modelData.value === root.selection
                    readonly property bool hasSymbol: modelData.symbol !== undefined && modelData.symbol !== null
                                                      && modelData.symbol !== ""
                    readonly property real symbolScale: modelData.symbolScale !== undefined ? modelData.symbolScale : 1.0
                    readonly property color foreground: !root.enabled ? Theme.disabledLabel
                                                        : selected ? Theme.label : Theme.secondaryLabel
                    // A symbol's name, or a label cut to fit; a label shown
                    // whole needs no tooltip repeating it.
                    readonly property string toolTipText: hasSymbol || textFace.truncated ? modelData.label : ""
                    readonly property bool toolTipShown: ToolTip.visible

                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.label
                    Accessible.selectable: true
                    Accessible.selected: selected
                    readonly property alias hovered: hover.hovered
                    readonly property Item face: hasSymbol ? symbolFace : textFace

                    width: root.segW
                    height: 20

                    Text {
                        id: textFace
                        visible: !segment.hasSymbol
                        anchors.fill: parent
                        text: segment.modelData.label
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.family: Theme.family
                        font.pixelSize: 12
                        font.weight: segment.selected ? Font.Medium : Font.Normal
                        color: segment.foreground
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: Math.floor(12 * 0.72)
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    SymbolImage {
                        id: symbolFace
                        visible: segment.hasSymbol
                        anchors.centerIn: parent
                        symbol: segment.hasSymbol ? segment.modelData.symbol : ""
                        pointSize: 13 * segment.symbolScale
                        color: segment.foreground
                        // Shrink to fit the box, down to 0.72 of its size.
                        scale: Math.max(0.72, Math.min(1, segment.width / Math.max(1, implicitWidth),
                                                       segment.height / Math.max(1, implicitHeight)))
                    }

                    // A handler stays active on a disabled item: a hidden
                    // panel's picker must neither show tooltips nor take taps.
                    HoverHandler {
                        id: hover
                        enabled: segment.enabled
                    }
                    TapHandler {
                        enabled: segment.enabled
                        gesturePolicy: TapHandler.ReleaseWithinBounds
                        onTapped: root.activated(segment.modelData.value)
                    }
                    ToolTip.text: toolTipText
                    ToolTip.visible: hover.hovered && segment.enabled && toolTipText !== ""
                    ToolTip.delay: 600
                }
            }
        }
    }
}
