// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick

// Wrapped text whose lines are balanced: it takes the smallest width, up to
// maximumWidth, that needs no more lines than maximumWidth does, so no
// lone word (or character) is left on its last line, in any language.
Text {
    id: root

    property real maximumWidth: 220
    // The width to lay the text out at; a layout gives it as the preferred
    // and the maximum width. Worked out by probing line counts, which a
    // binding could not read without depending on its own probing.
    property real balancedWidth: maximumWidth

    wrapMode: Text.Wrap

    onTextChanged: rebalance()
    onFontChanged: rebalance()
    onMaximumWidthChanged: rebalance()
    Component.onCompleted: rebalance()

    function rebalance() {
        balancedWidth = balance(text, font, maximumWidth)
    }

    function balance(text, font, maximumWidth) {
        if (maximumWidth <= 0)
            return 0
        probe.font = font
        probe.text = text
        probe.width = maximumWidth
        const lines = probe.lineCount
        if (lines < 2)
            return maximumWidth
        let low = maximumWidth / lines
        let high = maximumWidth
        while (high - low > 0.5) {
            const middle = (low + high) / 2
            probe.width = middle
            if (probe.lineCount > lines)
                low = middle
            else
                high = middle
        }
        return Math.ceil(high)
    }

    Text {
        id: probe
        visible: false
        wrapMode: root.wrapMode
        textFormat: root.textFormat
    }
}
