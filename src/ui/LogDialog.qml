// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import Norvane
import QtQuick.Controls

// ffmpeg's whole log of a file's failed run, to read, select and copy; the
// row's one-line message says what went wrong, this says why.
Dialog {
    id: dialog

    property string fileName
    property string log
    readonly property alias logText: logText
    readonly property alias closeButton: closeButton

    function show(name, text) {
        fileName = name
        log = text
        open()
    }

    title: L10n.t("Log_Title") + " · " + fileName
    modal: true
    focus: true
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width - 40, 900) : 680
    height: parent ? Math.min(parent.height - 40, 560) : 420
    closePolicy: Popup.CloseOnEscape

    onOpened: closeButton.forceActiveFocus(Qt.TabFocusReason)

    footer: DialogButtonBox {
        BorderedButton {
            id: closeButton
            text: qsTranslate("QPlatformTheme", "Close")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }

    ScrollView {
        anchors.fill: parent
        TextArea {
            id: logText
            objectName: "logText"
            text: dialog.log
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            font.family: "monospace"
            font.pixelSize: Theme.caption.pixelSize
            color: Theme.label
        }
    }
}
