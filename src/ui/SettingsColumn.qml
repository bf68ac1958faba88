// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import Norvane
import Norvane.Controller
import QtQuick.Controls
import QtQuick.Layouts

// The right column: scene picker, the selected scene's options, export
// format picker and its description. Disabled while a run goes on: the run
// uses the settings it started with.
ColumnLayout {
    id: column

    required property RunSettings settings
    property real controlWidth: 220
    property real loudnessLabelWidth: 90

    // The chosen format's description, from the format table.
    readonly property string exportFormatHelpText: {
        const chosen = exportPicker.items.find(entry => entry.value === settings.exportFormat)
        return chosen ? chosen.description : ""
    }
    readonly property alias scenePicker: scenePicker
    readonly property alias albumToggle: albumToggle
    readonly property alias exportPicker: exportPicker
    readonly property alias sceneOptions: sceneOptions
    readonly property alias speechPanel: speechPanel
    readonly property alias classicalPanel: classicalPanel
    readonly property alias customPanel: customPanel
    readonly property alias addSpaceToggle: addSpaceToggle
    readonly property alias evenOutVoicesToggle: evenOutVoicesToggle
    readonly property alias reduceNoiseToggle: reduceNoiseToggle
    readonly property alias reverbRows: reverbRows
    readonly property alias compressToggle: compressToggle
    readonly property alias targetPicker: targetRow.picker
    readonly property alias speechTargetPicker: speechTargetRow.picker
    readonly property alias exportHelp: exportHelp
    readonly property alias sceneHeading: sceneHeading
    readonly property alias customDescription: customDescription
    readonly property alias customHint: customHint

    // Tighter than the file column: with the tallest panel (classical,
    // with its reverb rows) everything fits above the bottom bar.
    spacing: 12
    enabled: !settings.locked

    component Headline: Text {
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        font: Theme.headline
        color: Theme.labelFor(enabled)
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    component Description: BalancedText {
        maximumWidth: column.controlWidth
        Layout.preferredWidth: balancedWidth
        Layout.maximumWidth: balancedWidth
        Layout.alignment: Qt.AlignLeft
        font: Theme.caption
        color: Theme.secondaryLabelFor(enabled)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    component Panel: ColumnLayout {
        required property int sceneValue
        readonly property bool current: column.settings.scene === sceneValue
        anchors.left: parent.left
        anchors.top: parent.top
        width: parent.width
        spacing: 8
        opacity: current ? 1 : 0
        enabled: current
    }
    component RowTitle: Text {
        required property string titleKey
        text: L10n.t(titleKey) + L10n.t("Label_Colon")
        font: Theme.subheadline
        color: Theme.labelFor(enabled)
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        Layout.preferredWidth: column.loudnessLabelWidth
        Layout.minimumWidth: column.loudnessLabelWidth
        Layout.maximumWidth: column.loudnessLabelWidth
    }
    component OptionRow: RowLayout {
        id: optionRow
        required property string titleKey
        property alias picker: rowPicker
        property alias items: rowPicker.items
        property alias selection: rowPicker.selection
        property real pickerWidth: 122
        signal activated(var value)
        spacing: 8

        RowTitle { titleKey: optionRow.titleKey }
        SegmentedPickerView {
            id: rowPicker
            width: optionRow.pickerWidth
            Layout.preferredWidth: optionRow.pickerWidth
            Accessible.name: L10n.t(optionRow.titleKey)
            onActivated: value => optionRow.activated(value)
        }
    }
    // A loudness target: the picker takes the rest of the row, at least as
    // wide as the segmented pickers and no wider than its longest entry.
    component TargetRow: RowLayout {
        id: targetRow
        property alias picker: rowPicker
        property alias items: rowPicker.items
        property alias selection: rowPicker.selection
        signal chosen(var value)
        Layout.fillWidth: true
        spacing: 8

        RowTitle { titleKey: "Custom_Loudness_Title" }
        TargetPicker {
            id: rowPicker
            Layout.fillWidth: true
            Layout.minimumWidth: column.controlWidth - column.loudnessLabelWidth - 8
            Layout.maximumWidth: Math.max(Layout.minimumWidth, listWidth + rightPadding)
            Accessible.name: L10n.t("Custom_Loudness_Title")
            onChosen: value => targetRow.chosen(value)
        }
    }

    Headline {
        id: sceneHeading
        text: L10n.t("Scene_set")
        Layout.preferredHeight: Theme.headerHeight
        Layout.minimumHeight: Theme.headerHeight
    }

    RowLayout {
        Layout.fillWidth: true
        SegmentedPickerView {
            id: scenePicker
            width: column.controlWidth
            Layout.preferredWidth: column.controlWidth
            Accessible.name: L10n.t("Scene_set")
            items: Vocabulary.sceneKinds()
            selection: column.settings.scene
            onActivated: value => column.settings.scene = value
        }
        Item { Layout.fillWidth: true }
    }

    // Every scene's panel stays in place; only the selected one shows and
    // takes clicks, and the area is as high as that one. A scene gets a
    // panel by a Panel here with its value.
    Item {
        id: sceneOptions
        // The chosen scene's panel; none for a scene without one.
        readonly property Item currentPanel: Array.prototype.find.call(children, panel => panel.current) ?? null
        Layout.fillWidth: true
        Layout.preferredHeight: currentPanel ? currentPanel.implicitHeight : 0

        Panel {
            id: speechPanel
            sceneValue: Options.SceneKind.speech
            Description { text: L10n.t("Scene_Speech_Description") }
            ToggleBox {
                id: evenOutVoicesToggle
                objectName: "evenOutVoicesToggle"
                text: L10n.t("Speech_EvenOutVoices_Title")
                checked: column.settings.speechEvenOutVoices
                onToggled: column.settings.speechEvenOutVoices = checked
            }
            ToggleBox {
                id: reduceNoiseToggle
                objectName: "reduceNoiseToggle"
                text: L10n.t("Speech_ReduceNoise_Title")
                // Only the lifted voices' background comes down.
                enabled: column.settings.speechEvenOutVoices
                checked: column.settings.speechReduceNoise
                onToggled: column.settings.speechReduceNoise = checked
            }
            TargetRow {
                id: speechTargetRow
                items: Vocabulary.speechTargets()
                selection: column.settings.speechDelivery
                onChosen: value => column.settings.speechDelivery = value
            }
        }

        Panel {
            id: classicalPanel
            sceneValue: Options.SceneKind.classical
            Description { text: L10n.t("Scene_Classical_Description") }
            ToggleBox {
                id: addSpaceToggle
                text: L10n.t("Classical_AddSpace_Title")
                checked: column.settings.classicalAddSpace
                onToggled: column.settings.classicalAddSpace = checked
            }
            ColumnLayout {
                id: reverbRows
                spacing: 8
                visible: column.settings.classicalAddSpace
                readonly property alias roomRow: roomLoader.item
                readonly property alias amountRow: amountLoader.item

                Loader {
                    id: roomLoader
                    active: column.settings.classicalAddSpace
                    sourceComponent: OptionRow {
                        titleKey: "Classical_RoomType_Title"
                        items: [
                            { label: L10n.t("Classical_RoomType_Small"), value: Options.ReverbRoomType.small },
                            { label: L10n.t("Classical_RoomType_Large"), value: Options.ReverbRoomType.large }
                        ]
                        selection: column.settings.classicalRoomType
                        onActivated: value => column.settings.classicalRoomType = value
                    }
                }
                Loader {
                    id: amountLoader
                    active: column.settings.classicalAddSpace
                    sourceComponent: OptionRow {
                        titleKey: "Classical_ReverbAmount_Title"
                        items: [
                            { label: L10n.t("Classical_ReverbAmount_Small"), value: Options.ReverbAmount.small },
                            { label: L10n.t("Classical_ReverbAmount_Medium"), value: Options.ReverbAmount.medium },
                            { label: L10n.t("Classical_ReverbAmount_Large"), value: Options.ReverbAmount.large }
                        ]
                        selection: column.settings.classicalReverbAmount
                        onActivated: value => column.settings.classicalReverbAmount = value
                    }
                }
            }
        }

        Panel {
            id: customPanel
            sceneValue: Options.SceneKind.custom
            Description {
                id: customDescription
                text: L10n.t("Scene_Custom_Description")
            }
            ToggleBox {
                id: compressToggle
                text: L10n.t("Custom_Compress_Title")
                checked: column.settings.customCompression
                onToggled: column.settings.customCompression = checked
            }
            TargetRow {
                id: targetRow
                items: Vocabulary.customTargets()
                selection: column.settings.customDelivery
                onChosen: value => column.settings.customDelivery = value
            }
            BalancedText {
                id: customHint
                maximumWidth: column.width
                Layout.preferredWidth: balancedWidth
                Layout.maximumWidth: balancedWidth
                text: L10n.t("Custom_Loudness_Hint")
                font: Theme.caption
                color: Theme.secondaryLabelFor(enabled)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // For every scene: one gain for the whole batch.
    ToggleBox {
        id: albumToggle
        objectName: "albumToggle"
        Layout.topMargin: 4
        Layout.fillWidth: true
        Layout.maximumWidth: column.width
        labelWrapMode: Text.WordWrap
        text: L10n.t("Settings_Album")
        checked: column.settings.album
        onToggled: column.settings.album = checked
    }

    Headline { text: L10n.t("Export_Title") }

    RowLayout {
        Layout.fillWidth: true
        SegmentedPickerView {
            id: exportPicker
            width: column.controlWidth
            Layout.preferredWidth: column.controlWidth
            Accessible.name: L10n.t("Export_Title")
            items: Vocabulary.exportFormats()
            selection: column.settings.exportFormat
            onActivated: value => column.settings.exportFormat = value
        }
        Item { Layout.fillWidth: true }
    }

    // Also takes the rest of the height (a spacer would add a gap).
    BalancedText {
        id: exportHelp
        maximumWidth: column.width
        Layout.preferredWidth: balancedWidth
        Layout.maximumWidth: balancedWidth
        Layout.fillHeight: true
        verticalAlignment: Text.AlignTop
        text: column.exportFormatHelpText
        font: Theme.caption
        color: Theme.secondaryLabelFor(enabled)
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
