import QtQuick
import QtQuick.Controls
import Norvane
import Norvane.Controller

// A button filled with the accent colour: the window's default button.
Button {
    id: control

    highlighted: true

    background: Rectangle {
        implicitWidth: 80
        implicitHeight: 26
        radius: 3
        readonly property color accent: control.palette.highlight
        color: !control.enabled ? Theme.withAlpha(accent, 0.4)
             : control.down ? Qt.darker(accent, 1.15)
             : control.hovered ? Qt.lighter(accent, 1.08) : accent
        border.width: 1
        border.color: control.enabled ? Qt.darker(accent, 1.25) : Theme.withAlpha(accent, 0.5)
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
