// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtQuick.Controls
import Norvane

// A bordered text button: room on both sides of its text, the height every
// text button of the window has, and Return presses it while it has the
// keyboard focus (Space does so anyway).
Button {
    id: control

    font: Theme.subheadline
    leftPadding: Theme.buttonPadding
    rightPadding: Theme.buttonPadding
    implicitHeight: Theme.buttonHeight

    Accessible.role: Accessible.Button
    Accessible.name: text

    Keys.onShortcutOverride: event => event.accepted = event.key === Qt.Key_Return || event.key === Qt.Key_Enter
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()
}
