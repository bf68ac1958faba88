// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtQuick.Controls
import Norvane
import Norvane.Controller

// A button filled with the accent colour: the window's default button. A
// ring around it shows the keyboard focus.
Button {
    id: control

    highlighted: true
    font: Theme.subheadline
    leftPadding: Theme.buttonPadding
    rightPadding: Theme.buttonPadding
    implicitHeight: Theme.buttonHeight

    Accessible.role: Accessible.Button
    Accessible.name: text

    Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    background: Rectangle {
        implicitWidth: 80
        implicitHeight: Theme.buttonHeight
        radius: 3
        readonly property color accent: control.palette.highlight
        color: !control.enabled ? Theme.withAlpha(accent, 0.4)
             : control.down ? Qt.darker(accent, 1.15)
             : control.hovered ? Qt.lighter(accent, 1.08) : accent
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? Qt.lighter(accent, 1.6)
                    : control.enabled ? Qt.darker(accent, 1.25) : Theme.withAlpha(accent, 0.5)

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
        text: control.text
        font: control.font
        color: control.enabled ? control.palette.highlightedText : Theme.withAlpha(control.palette.highlightedText, 0.75)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
}
