// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import Norvane
import Norvane.Controller
import QtQuick.Controls
import QtQuick.Layouts

// The About dialog: name, version and the credits, built afresh each time
// it opens so that they follow the current language. Its Close button has
// the keyboard focus (Return, Space or Escape closes it).
Dialog {
    id: about

    property string credits
    readonly property alias closeButton: closeButton

    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 380
    onAboutToShow: credits = AppInfo.credits()
    onOpened: closeButton.forceActiveFocus(Qt.TabFocusReason)

    footer: DialogButtonBox {
        BorderedButton {
            id: closeButton
            text: qsTranslate("QPlatformTheme", "Close")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }

    ColumnLayout {
        width: about.availableWidth
        spacing: 6

        Label {
            objectName: "aboutName"
            Layout.alignment: Qt.AlignHCenter
            text: AppInfo.name
            font.family: Theme.family
            font.pixelSize: 18
            font.weight: Font.Bold
        }
        Label {
            objectName: "aboutVersion"
            Layout.alignment: Qt.AlignHCenter
            text: AppInfo.version
            font: Theme.caption
            color: Theme.secondaryLabel
        }
        Label {
            objectName: "aboutCredits"
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: about.credits
            font: Theme.caption
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }
}
