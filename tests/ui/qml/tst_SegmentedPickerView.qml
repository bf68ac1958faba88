// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtTest
import Norvane
import Norvane.Controller

Item {
    id: host
    width: 400
    height: 120

    // The caller's value: every write is counted, also an equal one.
    QtObject {
        id: store
        property var value: "a"
        property int writes: 0
        function write(v) { writes++; value = v }
    }

    Component {
        id: threeItems
        SegmentedPickerView {
            width: 304
            items: [{ label: "Alpha", value: "a" }, { label: "Beta", value: "b" }, { label: "Gamma", value: "c" }]
            selection: store.value
            onActivated: value => store.write(value)
        }
    }
    Component {
        id: sharedValue
        SegmentedPickerView {
            width: 304
            items: [{ label: "One", value: "x" }, { label: "Two", value: "y" }, { label: "Three", value: "y" }]
            selection: store.value
            onActivated: value => store.write(value)
        }
    }
    Component {
        id: symbols
        SegmentedPickerView {
            width: 122
            items: [{ label: "Small hall", symbol: "rectangle", symbolScale: 0.75, value: "small" },
                    { label: "Large hall", symbol: "rectangle", symbolScale: 1.15, value: "large" }]
            selection: store.value
            onActivated: value => store.write(value)
        }
    }

    TestCase {
        name: "SegmentedPickerView"
        when: windowShown

        function init() {
            store.value = "a"
            store.writes = 0
        }

        function makePicker(component) {
            const picker = createTemporaryObject(component, host)
            verify(picker)
            return picker
        }

        function test_geometryAtWidth304() {
            const picker = makePicker(threeItems)
            compare(picker.width, 304)
            compare(picker.height, 24)
            compare(picker.segW, 100)
            compare(picker.highlight.width, 97)
            compare(picker.highlight.height, 20)
            compare(picker.highlight.radius, 5)
            // The content area is inset by 2; the highlight keeps 1.5 from
            // its segment's edges.
            const origin = picker.highlight.mapToItem(picker, 0, 0)
            compare(origin.x, 3.5)
            compare(origin.y, 2)
            for (let i = 0; i < 3; ++i) {
                const segment = picker.segmentAt(i)
                compare(segment.width, 100)
                compare(segment.height, 20)
                compare(segment.mapToItem(picker, 0, 0).x, 2 + 100 * i)
            }
        }

        function test_highlightUnderSelection_data() {
            return [
                { tag: "first", value: "a", index: 0, x: 1.5 },
                { tag: "second", value: "b", index: 1, x: 101.5 },
                { tag: "third", value: "c", index: 2, x: 201.5 },
            ]
        }
        function test_highlightUnderSelection(data) {
            const picker = makePicker(threeItems)
            store.value = data.value
            compare(picker.selectedIndex, data.index)
            tryCompare(picker.highlight, "x", data.x)
            for (let i = 0; i < 3; ++i)
                compare(picker.segmentAt(i).selected, i === data.index)
        }

        function test_slideIsA130msInOutQuad() {
            const picker = makePicker(threeItems)
            compare(picker.highlight.x, 1.5)
            compare(picker.slideAnimation.duration, 130)
            compare(picker.slideAnimation.easing.type, Easing.InOutQuad)
            // A change made elsewhere moves the highlight with the same motion.
            store.value = "c"
            verify(picker.slideAnimation.running)
            verify(picker.highlight.x < 201.5)
            tryCompare(picker.highlight, "x", 201.5, 1000)
            verify(!picker.slideAnimation.running)
        }

        function test_tapWritesValue() {
            const picker = makePicker(threeItems)
            // Near the segment's corner: the whole box is the hit area.
            mouseClick(picker.segmentAt(1), 2, 2)
            compare(store.writes, 1)
            compare(store.value, "b")
            tryCompare(picker.highlight, "x", 101.5)
        }

        function test_tapOnSelectedSegmentWritesAgain() {
            const picker = makePicker(threeItems)
            mouseClick(picker.segmentAt(0))
            mouseClick(picker.segmentAt(0))
            compare(store.writes, 2)
            compare(store.value, "a")
            verify(!picker.slideAnimation.running)
            compare(picker.highlight.x, 1.5)
        }

        function test_noMatchingValue() {
            store.value = "zzz"
            const picker = makePicker(threeItems)
            compare(picker.selectedIndex, 0)
            compare(picker.highlight.x, 1.5)
            for (let i = 0; i < 3; ++i) {
                const segment = picker.segmentAt(i)
                verify(!segment.selected)
                compare(segment.foreground, Theme.secondaryLabel)
                compare(segment.face.font.weight, Font.Normal)
            }
        }

        function test_selectedTextIsMediumAndLabelColoured() {
            store.value = "b"
            const picker = makePicker(threeItems)
            compare(picker.segmentAt(1).face.font.weight, Font.Medium)
            compare(picker.segmentAt(1).foreground, Theme.label)
            compare(picker.segmentAt(0).face.font.weight, Font.Normal)
        }

        function test_twoItemsWithTheSameValue() {
            store.value = "y"
            const picker = makePicker(sharedValue)
            compare(picker.selectedIndex, 1)
            compare(picker.highlight.x, 100 + 1.5)
            verify(!picker.segmentAt(0).selected)
            verify(picker.segmentAt(1).selected)
            verify(picker.segmentAt(2).selected)
        }

        function test_symbolSegments() {
            store.value = "small"
            const picker = makePicker(symbols)
            const small = picker.segmentAt(0)
            verify(small.hasSymbol)
            compare(small.face.symbol, "rectangle")
            compare(small.face.pointSize, 9.75)
            verify(small.face.visible)
            compare(picker.segmentAt(1).face.pointSize, 13 * 1.15)
            // The label is only the tooltip.
            compare(small.toolTipText, "Small hall")
            mouseClick(picker.segmentAt(1))
            compare(store.value, "large")
        }

        // Keys, in order, and the value after each; a key that would leave
        // the row writes nothing.
        function test_arrowKeys_data() {
            return [
                { tag: "right to the end", start: "a", keys: [Qt.Key_Right, Qt.Key_Right, Qt.Key_Right],
                  values: ["b", "c", "c"], writes: 2 },
                { tag: "left to the start", start: "c", keys: [Qt.Key_Left, Qt.Key_Left, Qt.Key_Left],
                  values: ["b", "a", "a"], writes: 2 },
                { tag: "down and up", start: "a", keys: [Qt.Key_Down, Qt.Key_Up], values: ["b", "a"], writes: 2 },
                { tag: "end and home", start: "b", keys: [Qt.Key_End, Qt.Key_Home], values: ["c", "a"], writes: 2 },
                { tag: "right from no match", start: "zzz", keys: [Qt.Key_Right], values: ["a"], writes: 1 },
                { tag: "left from no match", start: "zzz", keys: [Qt.Key_Left], values: ["c"], writes: 1 },
            ]
        }
        function test_arrowKeys(data) {
            store.value = data.start
            const picker = makePicker(threeItems)
            picker.forceActiveFocus(Qt.TabFocusReason)
            verify(picker.activeFocus)
            for (let i = 0; i < data.keys.length; ++i) {
                keyClick(data.keys[i])
                compare(store.value, data.values[i], "after key " + i)
            }
            compare(store.writes, data.writes)
            tryCompare(picker.highlight, "x", picker.selectedIndex * 100 + 1.5)
        }

        function test_takesTabFocusAndShowsIt() {
            const picker = makePicker(threeItems)
            verify(picker.activeFocusOnTab)
            const ring = findChild(picker, "focusRing")
            verify(ring)
            verify(!ring.visible)
            picker.forceActiveFocus(Qt.TabFocusReason)
            verify(ring.visible)
            compare(picker.Accessible.role, Accessible.PageTabList)
            compare(picker.Accessible.description, "Alpha")
            compare(picker.segmentAt(0).Accessible.role, Accessible.PageTab)
            verify(picker.segmentAt(0).Accessible.selected)
            picker.focus = false
            verify(!ring.visible)
        }

        function test_disabledPickerTakesNothing() {
            const picker = makePicker(threeItems)
            picker.enabled = false
            mouseMove(picker.segmentAt(1), 50, 10)
            // The pointer is there, but a disabled segment does not follow it.
            verify(!picker.segmentAt(1).hovered)
            verify(!picker.segmentAt(1).toolTipShown)
            mouseClick(picker.segmentAt(1))
            compare(store.writes, 0)
            picker.forceActiveFocus(Qt.TabFocusReason)
            verify(!picker.activeFocus)
        }

        // A label shown whole gets no tooltip repeating it; a symbol, or a
        // label cut to fit, gets its label as the tooltip.
        function test_tooltips() {
            const picker = makePicker(threeItems)
            for (let i = 0; i < 3; ++i)
                compare(picker.segmentAt(i).toolTipText, "")
            mouseMove(picker.segmentAt(2), 50, 10)
            verify(picker.segmentAt(2).hovered)
            verify(!picker.segmentAt(2).toolTipShown)

            const narrow = makePicker(threeItems)
            narrow.width = 40
            tryVerify(() => narrow.segmentAt(0).face.truncated)
            compare(narrow.segmentAt(0).toolTipText, "Alpha")

            store.value = "small"
            const symbolPicker = makePicker(symbols)
            compare(symbolPicker.segmentAt(1).toolTipText, "Large hall")
            mouseMove(symbolPicker.segmentAt(1), 10, 10)
            tryVerify(() => symbolPicker.segmentAt(1).toolTipShown, 3000)
            verify(!symbolPicker.segmentAt(0).toolTipShown)
        }
    }
}
