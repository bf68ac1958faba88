// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtTest
import Norvane
import Norvane.Controller

Item {
    id: host
    width: 200
    height: 200

    Component {
        id: symbolComponent
        SymbolImage { width: 28; height: 28; color: "black" }
    }

    TestCase {
        name: "Theme"
        when: windowShown

        function test_textStyleLadder() {
            verify(Theme.headline.pixelSize > Theme.subheadline.pixelSize)
            verify(Theme.subheadline.pixelSize > Theme.caption.pixelSize)
            verify(Theme.caption.pixelSize > Theme.caption2.pixelSize)
            verify(Theme.headline.weight > Theme.subheadline.weight)
        }

        function test_secondaryColourIsDimmerText() {
            verify(Theme.secondaryLabel.a < Theme.label.a)
            compare(Theme.secondaryLabel.r, Theme.label.r)
        }

        function test_symbolsDraw_data() {
            return ["checkmark.circle.fill", "exclamationmark.circle.fill", "circle", "xmark", "plus",
                    "plus.circle", "trash", "rectangle", "checkmark", "stop.fill"].map(name => ({ tag: name, symbol: name }))
        }
        function test_symbolsDraw(data) {
            const image = createTemporaryObject(symbolComponent, host, { symbol: data.symbol })
            verify(image.known)
            waitForRendering(image)
            const grabbed = grabImage(image)
            let inked = 0
            for (let y = 0; y < grabbed.height; y += 1) {
                for (let x = 0; x < grabbed.width; x += 1) {
                    if (grabbed.pixel(x, y).r < 0.5)
                        ++inked
                }
            }
            verify(inked > 20, "symbol drew " + inked + " pixels")
        }

        function test_unknownSymbolDrawsNothing() {
            const image = createTemporaryObject(symbolComponent, host, { symbol: "no.such.symbol" })
            verify(!image.known)
        }

        function test_rectangleIsWiderThanHigh() {
            const image = createTemporaryObject(symbolComponent, host, { symbol: "rectangle", pointSize: 13 })
            verify(image.implicitWidth > image.implicitHeight)
        }
    }
}
