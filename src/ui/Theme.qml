// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

pragma Singleton
import QtQuick

// Text styles and colours of the window, taken from the system palette and
// the platform's font so that light and dark themes both work.
QtObject {
    id: theme

    readonly property SystemPalette palette: SystemPalette { colorGroup: SystemPalette.Active }
    // What the style draws a disabled control with.
    readonly property SystemPalette disabledPalette: SystemPalette { colorGroup: SystemPalette.Disabled }
    readonly property bool dark: palette.window.hslLightness < 0.5

    function withAlpha(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }

    readonly property color label: palette.windowText
    readonly property color secondaryLabel: withAlpha(palette.windowText, dark ? 0.6 : 0.55)
    readonly property color quaternaryLabel: withAlpha(palette.windowText, 0.3)
    readonly property color disabledLabel: disabledPalette.windowText
    readonly property color disabledSecondaryLabel: withAlpha(disabledPalette.windowText, 0.8)
    // A text or symbol colour as drawn on an enabled or a disabled control.
    function labelFor(enabled) { return enabled ? label : disabledLabel }
    function secondaryLabelFor(enabled) { return enabled ? secondaryLabel : disabledSecondaryLabel }
    readonly property color separator: withAlpha(palette.windowText, 0.3)
    readonly property color controlBackground: palette.base
    readonly property color gray: dark ? "#98989d" : "#8e8e93"
    readonly property color green: dark ? "#30d158" : "#28a745"
    readonly property color red: dark ? "#ff453a" : "#e0352b"
    readonly property color orange: dark ? "#ff9f0a" : "#c25e00"
    // The ring around the control that has keyboard focus.
    readonly property color focusRing: palette.highlight

    // One height for every text button, and for the first line of both
    // columns (their headings line up).
    readonly property int buttonHeight: 24
    readonly property int buttonPadding: 12
    readonly property int headerHeight: 24

    // The text-style ladder: headline > subheadline > caption > caption2.
    readonly property string family: Qt.application.font.family
    readonly property font headline: Qt.font({ family: family, pixelSize: 14, weight: Font.DemiBold })
    readonly property font subheadline: Qt.font({ family: family, pixelSize: 12 })
    readonly property font caption: Qt.font({ family: family, pixelSize: 11 })
    readonly property font caption2: Qt.font({ family: family, pixelSize: 10 })
}
