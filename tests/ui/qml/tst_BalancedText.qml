// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtTest
import Norvane
import Norvane.Controller

Item {
    id: host
    width: 400
    height: 300

    Component {
        id: textComponent
        BalancedText {
            // Natural widths of the laid-out lines, in order.
            property var lineWidths: []
            width: balancedWidth
            onLineLaidOut: line => {
                const widths = lineWidths
                widths[line.number] = line.implicitWidth
                lineWidths = widths
            }
        }
    }
    Component {
        id: plainComponent
        Text { wrapMode: Text.Wrap }
    }

    TestCase {
        name: "BalancedText"
        when: windowShown

        function linesAt(text, font, width) {
            const plain = createTemporaryObject(plainComponent, host, { text: text, font: font, width: width })
            return plain.lineCount
        }

        // Texts that, wrapped at their full width, leave a word or a
        // character alone on the last line.
        function test_noLoneEnds_data() {
            return [
                { tag: "custom description", text: L10n.t("Scene_Custom_Description"), font: Theme.caption, width: 220 },
                { tag: "drag hint", text: L10n.t("FileSection_DragHint"), font: Theme.caption2, width: 268 },
                { tag: "Chinese custom description", text: "标准化到你选择的响度，可选压缩让声音更紧凑。",
                  font: Theme.caption, width: 220 },
                { tag: "one line", text: "Short.", font: Theme.caption, width: 220 },
            ]
        }
        function test_noLoneEnds(data) {
            const t = createTemporaryObject(textComponent, host, { text: data.text, font: data.font, maximumWidth: data.width })
            const lines = linesAt(data.text, data.font, data.width)
            // As many lines as at the full width, never wider.
            compare(t.lineCount, lines)
            verify(t.balancedWidth <= data.width)
            if (lines < 2) {
                compare(t.balancedWidth, data.width)
                return
            }
            // As narrow as it gets: a little less needs another line.
            compare(linesAt(data.text, data.font, t.balancedWidth - 2), lines + 1)
            tryVerify(() => t.lineWidths.length === lines)
            const widest = Math.max(...t.lineWidths)
            const last = t.lineWidths[lines - 1]
            verify(last >= widest * 0.4, "last line " + last + " of " + widest)
        }

        function test_followsTextAndWidth() {
            const t = createTemporaryObject(textComponent, host,
                                            { text: "one two three four five six seven eight nine ten eleven",
                                              font: Theme.caption, maximumWidth: 120 })
            const first = t.balancedWidth
            t.maximumWidth = 400
            compare(t.balancedWidth, 400)   // one line now
            t.maximumWidth = 120
            compare(t.balancedWidth, first)
            t.text = "one"
            compare(t.balancedWidth, 120)
        }
    }
}
