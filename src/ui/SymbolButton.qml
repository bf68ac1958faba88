import QtQuick
import QtQuick.Controls
import Norvane
import Norvane.Controller

// A borderless button showing only a symbol, at the symbol's own size.
ToolButton {
    id: control

    property string symbol
    property real symbolSize: 13
    property color symbolColor: Theme.label
    readonly property alias symbolImage: image

    flat: true
    padding: 3
    hoverEnabled: true
    implicitWidth: Math.max(20, image.implicitWidth + 2 * padding + 4)
    implicitHeight: Math.max(20, image.implicitHeight + 2 * padding + 4)

    contentItem: Item {
        SymbolImage {
            id: image
            anchors.centerIn: parent
            width: implicitWidth
            height: implicitHeight
            symbol: control.symbol
            pointSize: control.symbolSize
            color: control.symbolColor
        }
    }
}
