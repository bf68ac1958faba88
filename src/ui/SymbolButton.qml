// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtQuick.Controls
import Norvane
import Norvane.Controller

// A borderless button showing only a symbol, at the symbol's own size. Its
// frame appears on hover and with the keyboard focus; Return and Space
// press it. toolTipText is its tooltip and its accessible name.
ToolButton {
    id: control

    property string symbol
    property real symbolSize: 13
    property color symbolColor: Theme.label
    property string toolTipText
    readonly property bool toolTipShown: ToolTip.visible
    readonly property alias symbolImage: image

    flat: true
    padding: 3
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    implicitWidth: Math.max(20, image.implicitWidth + 2 * padding + 4)
    implicitHeight: Math.max(20, image.implicitHeight + 2 * padding + 4)

    Accessible.role: Accessible.Button
    Accessible.name: toolTipText

    ToolTip.text: toolTipText
    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.delay: 600

    Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    contentItem: Item {
        SymbolImage {
            id: image
            anchors.centerIn: parent
            width: implicitWidth
            height: implicitHeight
            symbol: control.symbol
            pointSize: control.symbolSize
            color: control.enabled ? control.symbolColor : Theme.disabledLabel
        }
    }
}
