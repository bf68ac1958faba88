import QtQuick
import Norvane
import Norvane.Controller
import QtQuick.Controls

// The error alert: a title, the message and one OK button that only
// dismisses it.
Dialog {
    id: alert

    property string message

    title: L10n.t("Status_Error")
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(360, parent ? parent.width - 40 : 360)
    standardButtons: Dialog.Ok
    closePolicy: Popup.CloseOnEscape

    Label {
        width: alert.availableWidth
        text: alert.message
        wrapMode: Text.Wrap
        font: Theme.subheadline
    }
}
