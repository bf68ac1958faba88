import QtQuick
import QtQuick.Controls
import Norvane

ApplicationWindow {
    id: window
    title: "Norvane"
    width: 720
    height: 440
    visible: true

    Label {
        anchors.centerIn: parent
        text: L10n.t("Status_Ready")
    }
}
