// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtTest
import Norvane
import Norvane.Controller

Item {
    id: host
    width: 340
    height: 480

    Component {
        id: columnComponent
        Item {
            id: wrapper
            anchors.fill: parent
            readonly property AppController vm: fixtures.makeApp()
            readonly property alias column: settings
            SettingsColumn {
                id: settings
                anchors.fill: parent
                anchors.margins: 16
                settings: wrapper.vm.settings
            }
        }
    }

    TestCase {
        name: "SettingsColumn"
        when: windowShown

        function makeColumn() {
            const wrapper = createTemporaryObject(columnComponent, host)
            verify(wrapper)
            return wrapper
        }

        function test_pickersAndWidths() {
            const w = makeColumn()
            const c = w.column
            compare(c.scenePicker.width, 220)
            compare(c.exportPicker.width, 220)
            compare(c.scenePicker.items.map(i => i.value),
                    [Options.SceneKind.speech, Options.SceneKind.classical, Options.SceneKind.custom])
            compare(c.exportPicker.items.map(i => i.value),
                    [Options.ExportFormat.keepOriginal, Options.ExportFormat.wav24_48, Options.ExportFormat.mp3_192])
            compare(c.scenePicker.items.map(i => i.label),
                    [L10n.t("Scene_Speech"), L10n.t("Scene_Classical"), L10n.t("Scene_Custom")])
            // The target lists take the rest of their rows, at least as wide
            // as the segmented pickers of the other rows.
            for (const picker of [c.targetPicker, c.speechTargetPicker]) {
                verify(picker.width >= 220 - 90 - 8, picker.width)
                const label = picker.parent.children[0]
                compare(label.width, 90)
                compare(picker.mapToItem(c, 0, 0).x - label.mapToItem(c, 0, 0).x, 90 + 8)
                verify(picker.mapToItem(c, picker.width, 0).x <= c.width + 0.5)
                // An English label ends in an ASCII colon (the full-width one is Chinese).
                compare(label.text, L10n.t("Custom_Loudness_Title") + ":")
            }
        }

        // Each target shows its figure whole, in a narrow column too; the
        // name gives way. The open list is as wide as its longest entry.
        function test_targetFiguresAreNeverCut_data() {
            return Vocabulary.customTargets().map(item => ({ tag: item.label, value: item.value, width: 260 }))
                .concat([{ tag: "narrow column, ATSC", value: "atsc-a85", width: 300 }])
        }
        function test_targetFiguresAreNeverCut(data) {
            host.width = data.width
            const w = makeColumn()
            const c = w.column
            w.vm.settings.scene = Options.SceneKind.custom
            w.vm.settings.customDelivery = data.value
            const picker = c.targetPicker
            const figure = picker.figureFace
            // A loudness, or the dialogue's for a dialogue-gated target.
            verify(/ L[UK]FS( dialogue-gated)?$/.test(figure.text), figure.text)
            const right = figure.mapToItem(picker, figure.implicitWidth, 0).x
            verify(right <= picker.width - picker.rightPadding + 0.5, right + " / " + picker.width)
            verify(picker.titleFace.width + figure.implicitWidth <= picker.availableWidth + 0.5)
            picker.popup.open()
            tryVerify(() => picker.popup.opened, 3000)
            verify(picker.popup.width >= picker.listWidth)
            verify(picker.popup.width >= picker.width)
            // Every entry of the open list is whole.
            for (let i = 0; i < picker.count; ++i) {
                const row = picker.popup.contentItem.itemAtIndex(i)
                verify(row, "row " + i)
                verify(row.implicitContentWidth <= row.availableWidth + 0.5,
                       row.text + ": " + row.implicitContentWidth + " / " + row.availableWidth)
            }
            picker.popup.close()
            host.width = 340
        }

        function test_threePanelsStackedOnlyTheSelectedShows_data() {
            return [ { tag: "speech", scene: Options.SceneKind.speech },
                     { tag: "classical", scene: Options.SceneKind.classical },
                     { tag: "custom", scene: Options.SceneKind.custom } ]
        }
        function test_threePanelsStackedOnlyTheSelectedShows(data) {
            const w = makeColumn()
            const c = w.column
            w.vm.settings.scene = data.scene
            const panels = { speech: c.speechPanel, classical: c.classicalPanel, custom: c.customPanel }
            for (const name in panels) {
                const panel = panels[name]
                compare(panel.x, 0)
                compare(panel.y, 0)
                compare(panel.parent, c.sceneOptions)
                compare(panel.opacity, name === data.tag ? 1 : 0)
                compare(panel.enabled, name === data.tag)
            }
        }

        // The options area is as high as the selected scene's panel: no gap
        // under a short description.
        function test_optionsAreaFitsTheScene() {
            const w = makeColumn()
            const c = w.column
            const tops = {}
            const panels = { speech: c.speechPanel, classical: c.classicalPanel, custom: c.customPanel }
            const scenes = { speech: Options.SceneKind.speech, classical: Options.SceneKind.classical,
                             custom: Options.SceneKind.custom }
            for (const name in scenes) {
                w.vm.settings.scene = scenes[name]
                tryVerify(() => c.sceneOptions.height === panels[name].implicitHeight, 3000, name)
                tops[name] = c.exportPicker.mapToItem(c, 0, 0).y
            }
            verify(tops.speech < tops.classical)
            // A short description and two check boxes.
            verify(c.speechPanel.implicitHeight < 130, c.speechPanel.implicitHeight)
        }

        function test_hiddenPanelsTakeNoClicks() {
            const w = makeColumn()
            const c = w.column
            // The classical toggle lies under the speech panel: a click there
            // while speech is selected changes nothing.
            w.vm.settings.scene = Options.SceneKind.speech
            waitForItemPolished(c)
            const before = w.vm.settings.classicalAddSpace
            mouseClick(c.addSpaceToggle)
            compare(w.vm.settings.classicalAddSpace, before)
            mouseClick(c.compressToggle)
            compare(w.vm.settings.customCompression, false)
            w.vm.settings.scene = Options.SceneKind.classical
            waitForItemPolished(c)
            mouseClick(c.addSpaceToggle)
            compare(w.vm.settings.classicalAddSpace, !before)
        }

        function test_reverbRowsFollowTheToggle() {
            const w = makeColumn()
            const c = w.column
            w.vm.settings.scene = Options.SceneKind.classical
            w.vm.settings.classicalAddSpace = false
            waitForItemPolished(c)
            verify(!c.reverbRows.visible)
            compare(c.reverbRows.roomRow, null)
            compare(c.reverbRows.amountRow, null)
            mouseClick(c.addSpaceToggle)
            compare(w.vm.settings.classicalAddSpace, true)
            // The rows below (the album setting) move down once the panel has
            // grown around the reverb rows and the column is laid out again.
            tryVerify(() => c.reverbRows.height > 0
                      && c.sceneOptions.height >= c.reverbRows.mapToItem(c.sceneOptions, 0, c.reverbRows.height).y)
            tryVerify(() => c.albumToggle.y >= c.sceneOptions.y + c.sceneOptions.height)
            verify(c.reverbRows.visible)
            verify(c.reverbRows.roomRow)
            verify(c.reverbRows.amountRow)
            const room = c.reverbRows.roomRow.picker
            const amount = c.reverbRows.amountRow.picker
            compare(room.width, 122)
            compare(amount.width, 122)
            // Said in words, not drawn as shapes that need a tooltip.
            compare(room.items.map(i => i.label), [L10n.t("Classical_RoomType_Small"), L10n.t("Classical_RoomType_Large")])
            compare(amount.items.map(i => i.label), [L10n.t("Classical_ReverbAmount_Small"),
                                                     L10n.t("Classical_ReverbAmount_Medium"),
                                                     L10n.t("Classical_ReverbAmount_Large")])
            verify(room.items.concat(amount.items).every(i => i.symbol === undefined))
            verify(!room.segmentAt(0).hasSymbol)
            compare(room.segmentAt(0).face.text, L10n.t("Classical_RoomType_Small"))
            compare(room.selectedIndex, 0)      // small
            compare(amount.selectedIndex, 1)    // medium
            mouseClick(room.segmentAt(1))
            compare(w.vm.settings.classicalRoomType, Options.ReverbRoomType.large)
            mouseClick(amount.segmentAt(2))
            compare(w.vm.settings.classicalReverbAmount, Options.ReverbAmount.large)
            mouseClick(amount.segmentAt(0))
            compare(w.vm.settings.classicalReverbAmount, Options.ReverbAmount.small)
        }

        function test_targetListWritesTheChosenTarget_data() {
            return [
                { tag: "custom, Apple", scene: Options.SceneKind.custom, index: 1, name: "apple", lufs: -16.0 },
                { tag: "custom, own", scene: Options.SceneKind.custom, index: 3, name: "", lufs: -20.0 },
                { tag: "custom, ATSC", scene: Options.SceneKind.custom, index: 6, name: "atsc-a85", lufs: -24.0 },
                { tag: "speech, AES", scene: Options.SceneKind.speech, index: 2, name: "aes-speech", lufs: -20.0 },
                { tag: "speech, own", scene: Options.SceneKind.speech, index: 0, name: "", lufs: -20.0 },
            ]
        }
        function test_targetListWritesTheChosenTarget(data) {
            const w = makeColumn()
            const c = w.column
            w.vm.settings.scene = data.scene
            const custom = data.scene === Options.SceneKind.custom
            const picker = custom ? c.targetPicker : c.speechTargetPicker
            // The initial choice: each scene's own target.
            compare(picker.selectedIndex, custom ? 3 : 0)
            compare(picker.selectedItem.figure, custom ? "-20 LUFS" : "-14 LUFS")
            // Away from it first, so that every row changes something.
            if (custom)
                w.vm.settings.customDelivery = "spotify"
            else
                w.vm.settings.speechDelivery = "apple"
            mouseClick(picker)
            tryVerify(() => picker.popup.opened, 3000)
            const row = picker.popup.contentItem.itemAtIndex(data.index)
            verify(row)
            compare(row.text, picker.items[data.index].label)
            mouseClick(row)
            compare(custom ? w.vm.settings.customDelivery : w.vm.settings.speechDelivery, data.name)
            verify(w.vm.settings.customTargetLufs === data.lufs)
            compare(picker.selectedIndex, data.index)
            compare(picker.currentIndex, data.index)
            tryVerify(() => !picker.popup.visible, 3000)
            // A change from elsewhere still shows.
            if (custom)
                w.vm.settings.customDelivery = "ebu-r128"
            else
                w.vm.settings.speechDelivery = "apple"
            compare(picker.currentIndex, custom ? 4 : 1)
        }

        function test_scenePickerWritesTheScene() {
            const w = makeColumn()
            const c = w.column
            mouseClick(c.scenePicker.segmentAt(2))
            compare(w.vm.settings.scene, Options.SceneKind.custom)
            compare(c.customPanel.opacity, 1)
        }

        function test_exportFormatDescription_data() {
            return [
                { tag: "keepOriginal", format: Options.ExportFormat.keepOriginal, index: 0, key: "Export_KeepOriginal_Desc" },
                { tag: "wav24_48", format: Options.ExportFormat.wav24_48, index: 1, key: "Export_WAV_Desc" },
                { tag: "mp3_192", format: Options.ExportFormat.mp3_192, index: 2, key: "Export_MP3_Desc" },
            ]
        }
        // A hidden panel's picker lies under the visible panel: hovering
        // there shows none of its tooltips, while the visible one's does.
        function test_hiddenPanelsShowNoTooltips_data() {
            return [
                { tag: "custom over the room picker", scene: Options.SceneKind.custom, addSpace: true },
                { tag: "speech over the room picker", scene: Options.SceneKind.speech, addSpace: true },
            ]
        }
        function test_hiddenPanelsShowNoTooltips(data) {
            const w = makeColumn()
            const c = w.column
            w.vm.settings.classicalAddSpace = data.addSpace
            w.vm.settings.scene = data.scene
            const picker = c.reverbRows.roomRow.picker
            verify(!picker.enabled)
            for (let i = 0; i < picker.items.length; ++i) {
                mouseMove(picker.segmentAt(i))
                // The pointer is over it, but a hidden segment does not follow it.
                verify(!picker.segmentAt(i).hovered, "segment " + i)
                verify(!picker.segmentAt(i).toolTipShown, "segment " + i)
            }
            // The same place in the picker's own scene follows the pointer
            // (and shows a tooltip where the segment has one).
            w.vm.settings.scene = Options.SceneKind.classical
            mouseMove(picker.segmentAt(0), 5, 5)
            mouseMove(picker.segmentAt(0))
            tryVerify(() => picker.segmentAt(0).hovered, 3000)
            if (picker.segmentAt(0).toolTipText !== "")
                tryVerify(() => picker.segmentAt(0).toolTipShown, 3000)
        }

        // A hidden scene's target list does not open under a click, and
        // leaves its scene's target as it was.
        function test_hiddenTargetListsTakeNoClicks_data() {
            return [
                { tag: "classical over the custom list", scene: Options.SceneKind.classical, custom: true },
                { tag: "classical over the speech list", scene: Options.SceneKind.classical, custom: false },
            ]
        }
        function test_hiddenTargetListsTakeNoClicks(data) {
            const w = makeColumn()
            const c = w.column
            w.vm.settings.classicalAddSpace = false
            w.vm.settings.scene = data.scene
            const picker = data.custom ? c.targetPicker : c.speechTargetPicker
            verify(!picker.enabled)
            mouseClick(picker)
            wait(50)
            verify(!picker.popup.visible)
            compare(w.vm.settings.customDelivery, "")
            compare(w.vm.settings.speechDelivery, "")
        }

        function test_exportFormatDescription(data) {
            const w = makeColumn()
            const c = w.column
            mouseClick(c.exportPicker.segmentAt(data.index))
            compare(w.vm.settings.exportFormat, data.format)
            compare(c.exportHelp.text, L10n.t(data.key))
            compare(c.exportHelp.font.pixelSize, Theme.caption.pixelSize)
        }
    }
}
