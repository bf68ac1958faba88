// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import Norvane
import Norvane.Controller
import QtQuick.Controls

// The error alert: a title, the message and one OK button that only
// dismisses it. The button has the keyboard focus while the alert is open,
// so Return, Space and Escape all dismiss it.
Dialog {
    id: alert

    property string message
    readonly property alias okButton: okButton

    title: L10n.t("Status_Error")
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(360, parent ? parent.width - 40 : 360)
    closePolicy: Popup.CloseOnEscape

    onOpened: okButton.forceActiveFocus(Qt.TabFocusReason)

    BalancedText {
        maximumWidth: alert.availableWidth
        width: balancedWidth
        text: alert.message
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        font: Theme.subheadline
        color: Theme.label
        Accessible.role: Accessible.AlertMessage
        Accessible.name: alert.title
        Accessible.description: text
    }

    footer: DialogButtonBox {
        // "OK" in the platform's own words, as a standard button has it.
        BorderedButton {
            id: okButton
            text: qsTranslate("QPlatformTheme", "OK")
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
