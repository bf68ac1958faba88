// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtTest
import Norvane
import Norvane.Controller

Item {
    id: host
    width: 340
    height: 420

    Component {
        id: columnComponent
        Item {
            id: wrapper
            anchors.fill: parent
            readonly property AppController vm: fixtures.makeApp()
            readonly property alias column: fileColumn
            FileColumn {
                id: fileColumn
                anchors.fill: parent
                anchors.margins: 16
                files: wrapper.vm.files
                preview: wrapper.vm.preview
            }
        }
    }

    TestCase {
        name: "FileColumn"
        when: windowShown

        function makeColumn() {
            const wrapper = createTemporaryObject(columnComponent, host)
            verify(wrapper)
            return wrapper
        }
        function entry(column, index) {
            column.listView.currentIndex = index
            return column.listView.currentItem
        }
        function missing(names) {
            return names.map(name => fixtures.missingFile(name))
        }

        function test_emptyList() {
            const w = makeColumn()
            const c = w.column
            compare(c.titleLabel.text, L10n.t("FileSection_Title"))
            compare(c.titleLabel.font.pixelSize, Theme.headline.pixelSize)
            verify(!c.clearButton.visible)
            verify(c.addButton.visible)
            verify(c.emptyHint.visible)
            verify(!c.listView.visible)
            verify(!c.previewLine.visible)
            verify(c.listArea.height >= 150)
        }

        function test_oneEntryWithoutAnalysis() {
            const w = makeColumn()
            const c = w.column
            w.vm.files.add(missing(["a.wav"]))
            compare(c.titleLabel.text, L10n.tf("FileSection_Title_Batch", [1]))
            verify(c.clearButton.visible)
            verify(!c.emptyHint.visible)
            verify(c.listView.visible)
            compare(c.listView.count, 1)
            verify(!entry(c, 0).hasSeparator)
            verify(c.previewLine.visible)
            // No analysis: no property line.
            verify(!c.infoLabel.visible)
        }

        function test_threeEntriesHaveTwoSeparators() {
            const w = makeColumn()
            const c = w.column
            w.vm.files.add(missing(["a.wav", "b.wav", "c.wav"]))
            compare(c.titleLabel.text, L10n.tf("FileSection_Title_Batch", [3]))
            compare(c.listView.count, 3)
            const expected = [true, true, false]
            for (let i = 0; i < 3; ++i) {
                const e = entry(c, i)
                compare(e.hasSeparator, expected[i])
                compare(e.row.fileName, ["a.wav", "b.wav", "c.wav"][i])
            }
            // Indented by 12 on both sides: clear of the dashed border.
            const separator = entry(c, 0).separator
            compare(separator.x, 12)
            compare(separator.width, entry(c, 0).width - 24)
            compare(separator.height, 1)
            // Removing the last entry moves the missing separator up.
            w.vm.files.remove(w.vm.files.model.at(2))
            compare(c.listView.count, 2)
            verify(entry(c, 0).hasSeparator)
            verify(!entry(c, 1).hasSeparator)
        }

        function test_rowRemoveButtonRemovesItsEntry() {
            const w = makeColumn()
            const c = w.column
            w.vm.files.add(missing(["a.wav", "b.wav"]))
            waitForItemPolished(c)
            waitForItemPolished(entry(c, 0).row.removeButton.parent)
            mouseClick(entry(c, 0).row.removeButton)
            compare(w.vm.files.model.count, 1)
            compare(w.vm.files.model.at(0).fileName, "b.wav")
        }

        function test_addButtonOpensTheDialog() {
            const w = makeColumn()
            mouseClick(w.column.addButton)
            compare(fixtures.chooseFilesCalls(), 1)
        }

        function test_emptyHintSymbolAddsFiles() {
            const w = makeColumn()
            const c = w.column
            verify(c.emptyAddButton.visible)
            compare(c.emptyAddButton.symbolImage.symbol, "plus.circle")
            compare(c.emptyAddButton.toolTipText, L10n.t("FileSection_LoadButton"))
            mouseClick(c.emptyAddButton)
            compare(fixtures.chooseFilesCalls(), 1)
        }

        function test_clearButtonEmptiesTheList() {
            const w = makeColumn()
            const c = w.column
            w.vm.files.add(missing(["a.wav", "b.wav"]))
            waitForItemPolished(c)
            mouseClick(c.clearButton)
            compare(w.vm.files.model.count, 0)
            verify(c.emptyHint.visible)
            verify(!c.previewLine.visible)
            verify(!c.clearButton.visible)
        }

        function test_previewLineSummarisesTheFirstEntry() {
            const w = makeColumn()
            const c = w.column
            w.vm.files.add([fixtures.stereoWav()])
            verify(c.infoLabel.visible)
            compare(c.infoLabel.text, "48.0 kHz · 16 " + L10n.t("FileInfo_Bit") + " · " + L10n.t("FileInfo_Stereo") + " · WAV")
            compare(c.infoLabel.font.pixelSize, Theme.caption.pixelSize)
            compare(c.previewButton.text, L10n.t("File_Preview_Play"))
        }

        function test_noPropertyLineWhenOnlyALaterEntryHasAnalysis() {
            const w = makeColumn()
            const c = w.column
            w.vm.files.add([fixtures.missingFile("first.wav"), fixtures.stereoWav()])
            verify(w.vm.files.model.at(1).analysis !== undefined)
            verify(!c.infoLabel.visible)
        }

        function test_tooltipsOfTheHeaderButtons() {
            const w = makeColumn()
            const c = w.column
            w.vm.files.add(missing(["a.wav"]))
            compare(c.addButton.toolTipText, L10n.t("FileSection_LoadButton"))
            compare(c.clearButton.toolTipText, L10n.t("Button_ClearAll"))
            mouseMove(c.addButton)
            tryVerify(() => c.addButton.toolTipShown, 3000)
        }
    }
}
