// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import Norvane
import QtQuick.Controls

// A question or a notice with two buttons: the accepting one has the focus
// (Return takes it), Escape and the other one reject. With secondIsAction,
// the other button does something of its own (actionTriggered) and closes.
Dialog {
    id: dialog

    property string message
    property string acceptText
    property string rejectText
    property bool secondIsAction: false
    signal actionTriggered()
    readonly property alias acceptButton: acceptButton
    readonly property alias rejectButton: rejectButton
    readonly property alias messageLabel: messageLabel

    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(400, parent ? parent.width - 40 : 400)
    closePolicy: Popup.CloseOnEscape

    onOpened: acceptButton.forceActiveFocus(Qt.TabFocusReason)

    BalancedText {
        id: messageLabel
        maximumWidth: dialog.availableWidth
        width: balancedWidth
        text: dialog.message
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        font: Theme.subheadline
        color: Theme.label
        Accessible.role: Accessible.AlertMessage
        Accessible.name: dialog.title
        Accessible.description: text
    }

    footer: DialogButtonBox {
        BorderedButton {
            id: rejectButton
            text: dialog.rejectText
            DialogButtonBox.buttonRole: dialog.secondIsAction ? DialogButtonBox.ActionRole : DialogButtonBox.RejectRole
            onClicked: {
                if (!dialog.secondIsAction)
                    return
                dialog.actionTriggered()
                dialog.close()
            }
        }
        BorderedButton {
            id: acceptButton
            text: dialog.acceptText
            DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
        }
    }
}
