import QtQuick
import Norvane
import Norvane.Controller
import QtQuick.Controls

// The application's one window: content fixed at 720 × 440 below a menu bar
// whose first menu holds the About entry.
ApplicationWindow {
    id: window

    readonly property int contentWidth: 720
    readonly property int contentHeight: 440
    readonly property alias contentView: contentView
    readonly property alias aboutDialog: aboutDialog
    readonly property alias aboutAction: aboutAction

    title: AppInfo.name
    visible: true
    flags: Qt.Window | Qt.WindowTitleHint | Qt.WindowSystemMenuHint | Qt.WindowMinimizeButtonHint
           | Qt.WindowCloseButtonHint
    width: contentWidth
    height: contentHeight + menuBar.implicitHeight
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height

    menuBar: MenuBar {
        Menu {
            title: AppInfo.name
            Action {
                id: aboutAction
                text: L10n.t("menu_about")
                onTriggered: aboutDialog.open()
            }
        }
    }

    ContentView {
        id: contentView
        anchors.fill: parent
    }

    AboutDialog {
        id: aboutDialog
    }
}
