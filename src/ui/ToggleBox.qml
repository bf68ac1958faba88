// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtQuick.Controls
import Norvane
import Norvane.Controller

// A check box whose tick is drawn as a symbol (the style's own is an image
// that reads as a root sign). Space toggles it; the box shows the keyboard
// focus with a ring.
CheckBox {
    id: control

    // Text.WordWrap lets a long label take a second line in a narrow column.
    property int labelWrapMode: Text.NoWrap

    font: Theme.subheadline
    padding: 0
    spacing: 6

    Accessible.role: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked

    indicator: Rectangle {
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        implicitWidth: 14
        implicitHeight: 14
        radius: 3
        readonly property color accent: control.enabled ? control.palette.highlight : Theme.disabledSecondaryLabel
        color: control.checked ? (control.down ? Qt.darker(accent, 1.15) : accent)
                               : (control.down ? Qt.darker(Theme.controlBackground, 1.08) : Theme.controlBackground)
        border.width: 1
        border.color: control.checked ? Qt.darker(accent, 1.2) : Theme.withAlpha(Theme.labelFor(control.enabled), 0.35)

        SymbolImage {
            objectName: "tick"
            anchors.centerIn: parent
            width: implicitWidth
            height: implicitHeight
            symbol: "checkmark"
            pointSize: 10
            color: control.palette.highlightedText
            visible: control.checked
        }
        Rectangle {
            objectName: "focusRing"
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: Theme.focusRing
            visible: control.visualFocus
        }
    }

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: Theme.labelFor(control.enabled)
        elide: Text.ElideRight
        wrapMode: control.labelWrapMode
        verticalAlignment: Text.AlignVCenter
    }
}
