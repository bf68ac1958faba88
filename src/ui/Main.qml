import QtQuick
import Norvane
import Norvane.Controller
import QtQuick.Controls

// The application's one window: content fixed at 720 × 440 below a menu bar
// with File (Add Files…, Quit) and Help (About), and their standard
// shortcuts.
ApplicationWindow {
    id: window

    readonly property int contentWidth: 720
    readonly property int contentHeight: 440
    readonly property alias contentView: contentView
    readonly property alias aboutDialog: aboutDialog
    readonly property alias aboutAction: aboutAction
    readonly property alias addFilesAction: addFilesAction
    readonly property alias quitAction: quitAction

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
        Accessible.role: Accessible.MenuBar

        Menu {
            title: L10n.t("menu_file")
            Action {
                id: addFilesAction
                text: L10n.t("menu_add_files")
                shortcut: StandardKey.Open
                onTriggered: contentView.vm.chooseFile()
            }
            MenuSeparator {}
            Action {
                id: quitAction
                text: L10n.t("menu_quit")
                shortcut: "Ctrl+Q"
                onTriggered: window.close()
            }
        }
        Menu {
            title: L10n.t("menu_help")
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
