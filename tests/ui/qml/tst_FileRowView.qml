// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

import QtQuick
import QtTest
import Norvane
import Norvane.Controller

Item {
    id: host
    width: 320
    height: 200

    Component {
        id: rowComponent
        FileRowView { width: 300 }
    }
    SignalSpy { id: removeSpy; signalName: "remove" }
    // Started when a tooltip could have been asked for, running for the
    // tooltip's own delay: when it fires, a tooltip asked for then would be
    // open. (The tooltip's timer is a coarse one, which may fire up to 5 %
    // late: this one runs a tenth longer.)
    Timer { id: tooltipDelay }
    SignalSpy { id: tooltipDelayEnded; target: tooltipDelay; signalName: "triggered" }

    TestCase {
        name: "FileRowView"
        when: windowShown

        function makeRow(item) {
            const row = createTemporaryObject(rowComponent, host, { item: item })
            verify(row)
            return row
        }

        // status, detail, analysing, analysis -> icon, colour, second line
        function test_states_data() {
            const measuring = L10n.t("FileInfo_Measuring")
            return [
                { tag: "new entry, measuring", status: "pending", analysing: true, analysis: { format: "WAV" },
                  symbol: "circle", colour: Theme.secondaryLabel, subtitle: measuring },
                { tag: "measured -9.96", status: "pending", analysing: false, analysis: { format: "WAV", integratedLufs: -9.96 },
                  symbol: "circle", colour: Theme.secondaryLabel, subtitle: "-10.0 LUFS" },
                { tag: "measured -23", status: "pending", analysing: false, analysis: { format: "WAV", integratedLufs: -23 },
                  symbol: "circle", colour: Theme.secondaryLabel, subtitle: "-23.0 LUFS" },
                { tag: "measured without value", status: "pending", analysing: false, analysis: { format: "WAV" },
                  symbol: "circle", colour: Theme.secondaryLabel, subtitle: "" },
                { tag: "no analysis at all", status: "pending", analysing: false, analysis: undefined,
                  symbol: "circle", colour: Theme.secondaryLabel, subtitle: "" },
                { tag: "processing keeps loudness", status: "processing", analysing: false,
                  analysis: { format: "WAV", integratedLufs: -16.04 }, symbol: "", subtitle: "-16.0 LUFS" },
                { tag: "processing while measuring", status: "processing", analysing: true,
                  analysis: { format: "WAV" }, symbol: "", subtitle: measuring },
                { tag: "done", status: "done", detail: "/out/talk_[Speech].wav", analysing: false,
                  analysis: { format: "WAV", integratedLufs: -23 }, symbol: "checkmark.circle.fill",
                  colour: Theme.green, subtitle: "→ talk_[Speech].wav" },
                // A name that is not UTF-8 comes from the controller as a
                // display string; nothing is decoded here.
                { tag: "done, Latin-1 name", status: "done-latin1", detail: "/out/caf\u00e9_[Speech].wav",
                  analysing: false, analysis: { format: "WAV", integratedLufs: -23 },
                  symbol: "checkmark.circle.fill", colour: Theme.green, subtitle: "→ caf\ufffd_[Speech].wav" },
                { tag: "failed", status: "failed", detail: "FFmpeg 报告错误：bad input", analysing: false,
                  analysis: { format: "WAV" }, symbol: "exclamationmark.circle.fill", colour: Theme.red,
                  subtitle: "✗ FFmpeg 报告错误：bad input" },
                { tag: "stopped: neutral, with its message", status: "stopped", detail: "Cancelled by user",
                  analysing: false, analysis: { format: "WAV", integratedLufs: -23 }, symbol: "stop.fill",
                  colour: Theme.secondaryLabel, subtitle: "Cancelled by user" },
                { tag: "unreadable at intake", status: "pending", unreadable: true, analysing: false,
                  analysis: undefined, symbol: "exclamationmark.circle.fill", colour: Theme.red,
                  subtitle: "✗ " + L10n.t("FileInfo_Unreadable") },
                { tag: "unreadable, failed by a run", status: "failed", unreadable: true, analysing: false,
                  detail: "FFmpeg reported an error:\nnotes.wav: Invalid data", analysis: undefined,
                  symbol: "exclamationmark.circle.fill", colour: Theme.red,
                  subtitle: "✗ FFmpeg reported an error:\nnotes.wav: Invalid data",
                  shown: "✗ FFmpeg reported an error: notes.wav: Invalid data" },
                { tag: "failed, multi-line", status: "failed", analysing: false, analysis: undefined,
                  detail: "FFmpeg 报告错误：\n/in/x.wav: Invalid data found when processing input\n",
                  symbol: "exclamationmark.circle.fill", colour: Theme.red,
                  subtitle: "✗ FFmpeg 报告错误：\n/in/x.wav: Invalid data found when processing input\n",
                  shown: "✗ FFmpeg 报告错误： /in/x.wav: Invalid data found when processing input " },
            ]
        }
        function test_states(data) {
            const item = fixtures.makeItem("talk.wav", data.analysis)
            item.isAnalyzingLufs = data.analysing
            item.isUnreadable = data.unreadable === true
            fixtures.setStatus(item, data.status, data.detail || "")
            const row = makeRow(item)
            compare(row.nameLabel.text, "talk.wav")
            compare(row.nameLabel.font.pixelSize, Theme.caption.pixelSize)
            if (data.symbol === "") {
                verify(row.spinner.visible)
                verify(row.spinner.running)
                compare(row.spinner.scale, 0.6)
                verify(!row.statusSymbol.visible)
            } else {
                verify(!row.spinner.visible)
                verify(row.statusSymbol.visible)
                compare(row.statusSymbol.symbol, data.symbol)
                compare(row.statusSymbol.color, data.colour)
            }
            compare(row.subtitleText, data.subtitle)
            compare(row.secondLine.visible, data.subtitle !== "")
            if (data.subtitle !== "") {
                compare(row.secondLineText, data.shown !== undefined ? data.shown : data.subtitle)
                compare(row.subtitleLabel.font.pixelSize, Theme.caption2.pixelSize)
                compare(row.subtitleLabel.elide, Text.ElideMiddle)
            }
        }

        function test_reachedLoudness_data() {
            return [
                { tag: "on target", target: -14, lufs: -14.04, peak: -1.24, inputLufs: -23.0, inputPeak: -9.5,
                  below: false, reached: " · -14.0 LUFS",
                  tooltip: "Target: -14.0 LUFS\nReached: -14.0 LUFS, -1.2 dBTP" },
                { tag: "1 LU under: no warning yet", target: -14, lufs: -15.0, peak: -1.0, inputLufs: -30.0,
                  inputPeak: -15.0, below: false, reached: " · -15.0 LUFS",
                  tooltip: "Target: -14.0 LUFS\nReached: -15.0 LUFS, -1.0 dBTP" },
                { tag: "peaks limited", target: -14, lufs: -14.0, peak: -1.3, inputLufs: -24.0,
                  inputPeak: -5.5, reduction: 4.2, below: false, reached: " · -14.0 LUFS",
                  tooltip: "Target: -14.0 LUFS\nReached: -14.0 LUFS, -1.3 dBTP\n"
                           + L10n.t("FileInfo_PeaksReduced") + " 4.2 dB" },
                { tag: "light limiting is not mentioned", target: -14, lufs: -14.0, peak: -1.3, inputLufs: -20.0,
                  inputPeak: -5.2, reduction: 0.9, below: false, reached: " · -14.0 LUFS",
                  tooltip: "Target: -14.0 LUFS\nReached: -14.0 LUFS, -1.3 dBTP" },
                { tag: "dynamics kept", target: -14, lufs: -17.46, peak: -1.0, inputLufs: -30.2,
                  inputPeak: -12.7, reduction: 1.5, needed: 4.96, below: true, reached: " · -17.5 LUFS",
                  tooltip: L10n.t("FileInfo_BelowTarget_Reason") + " 5.0 dB\nTarget: -14.0 LUFS\n"
                           + "Reached: -17.5 LUFS, -1.0 dBTP\n" + L10n.t("FileInfo_PeaksReduced") + " 1.5 dB\n"
                           + "Input (after the scene's filters): -30.2 LUFS, -12.7 dBTP\n"
                           + "Peak-to-loudness ratio: 17.5 LU\nTrue-peak ceiling: -1.0 dBTP" },
                { tag: "delivery met", target: -16, lufs: -16.2, peak: -1.4, inputLufs: -25.0, inputPeak: -9.0,
                  below: false, reached: " · -16.2 LUFS",
                  delivery: { name: "apple", ceiling: -1.0, pass: true, reason: "" },
                  tooltip: "Delivery: Apple Podcasts · -16 LUFS\n✓ pass\n"
                           + "Target: -16.0 LUFS\nReached: -16.2 LUFS, -1.4 dBTP" },
                { tag: "delivery failed", target: -24, lufs: -24.1, peak: -1.6, inputLufs: -30.0, inputPeak: -8.0,
                  below: false, reached: " · -24.1 LUFS",
                  delivery: { name: "atsc-a85", ceiling: -2.0, pass: false,
                              reason: "true peak -1.6 dBTP over the -2.0 ceiling" },
                  tooltip: "Delivery: ATSC A/85 (US broadcast) · -24 LUFS\n"
                           + "✗ fail: true peak -1.6 dBTP over the -2.0 ceiling\n"
                           + "Target: -24.0 LUFS\nReached: -24.1 LUFS, -1.6 dBTP" },
                { tag: "the scene's own target: no verdict line", target: -14, lufs: -14.0, peak: -1.2,
                  inputLufs: -23.0, inputPeak: -9.5, below: false, reached: " · -14.0 LUFS",
                  delivery: { name: "speech", ceiling: -1.0, pass: true, reason: "" },
                  tooltip: "Target: -14.0 LUFS\nReached: -14.0 LUFS, -1.2 dBTP" },
                { tag: "dynamics kept under a -2 dBTP ceiling", target: -24, lufs: -27.46, peak: -2.0,
                  inputLufs: -33.2, inputPeak: -7.7, needed: 3.5, below: true, reached: " · -27.5 LUFS",
                  delivery: { name: "atsc-a85", ceiling: -2.0, pass: false,
                              reason: "integrated loudness -27.5 LUFS, below the -24 LUFS target by more than 2.0 LU" },
                  tooltip: "Delivery: ATSC A/85 (US broadcast) · -24 LUFS\n"
                           + "✗ fail: integrated loudness -27.5 LUFS, below the -24 LUFS target by more than 2.0 LU\n"
                           + L10n.t("FileInfo_BelowTarget_Reason") + " 3.5 dB\nTarget: -24.0 LUFS\n"
                           + "Reached: -27.5 LUFS, -2.0 dBTP\n"
                           + "Input (after the scene's filters): -33.2 LUFS, -7.7 dBTP\n"
                           + "Peak-to-loudness ratio: 25.5 LU\nTrue-peak ceiling: -2.0 dBTP" },
            ]
        }
        function test_reachedLoudness(data) {
            const item = fixtures.makeItem("talk.wav", { format: "WAV", integratedLufs: -23 })
            fixtures.setLoudness(item, data.target, data.lufs, data.peak, data.inputLufs, data.inputPeak,
                                 data.reduction || 0, data.needed || 0)
            if (data.delivery)
                fixtures.setDelivery(item, data.delivery.name, data.delivery.ceiling, data.delivery.pass,
                                     data.delivery.reason)
            fixtures.setStatus(item, "done", "/out/talk_[Speech].wav")
            const row = makeRow(item)
            compare(row.subtitleText, "→ talk_[Speech].wav" + data.reached)
            compare(row.subtitleLabel.text, "→ talk_[Speech].wav")
            verify(row.reachedLabel.visible)
            compare(row.reachedLabel.text, data.reached)
            compare(row.reachedLabel.font.pixelSize, Theme.caption2.pixelSize)
            compare(row.belowTarget, data.below)
            compare(String(row.reachedLabel.color), String(data.below ? Theme.orange : Theme.secondaryLabel))
            compare(String(row.subtitleLabel.color), String(Theme.secondaryLabel))
            compare(row.tooltipText, data.tooltip)
            // Beside the name, not at the far end of the row.
            fuzzyCompare(row.reachedLabel.x, row.subtitleLabel.x + row.subtitleLabel.width, 1)
        }

        function test_reachedLoudnessStaysWholeBesideALongName() {
            const item = fixtures.makeItem("x.wav", undefined)
            fixtures.setLoudness(item, -14, -14.0, -1.5, -20, -8)
            fixtures.setStatus(item, "done",
                               "/out/a-very-long-recording-name-from-the-conference-day-two-morning-session_[Speech].wav")
            const row = makeRow(item)
            verify(row.subtitleLabel.truncated)
            fuzzyCompare(row.reachedLabel.width, row.reachedLabel.implicitWidth, 1)
            verify(row.reachedLabel.x + row.reachedLabel.width <= row.removeButton.mapToItem(row.reachedLabel.parent, 0, 0).x)
        }

        // A measured loudness is a figure too: shown whole however narrow
        // the row, and a short output name is not cut while there is room.
        function test_figuresAndShortNamesStayWhole_data() {
            return [{ tag: "wide", width: 320 }, { tag: "narrow", width: 170 }]
        }
        function test_figuresAndShortNamesStayWhole(data) {
            const measured = fixtures.makeItem("interview.wav", { format: "WAV", integratedLufs: -20.04 })
            const row = makeRow(measured)
            row.width = data.width
            compare(row.secondLineText, "-20.0 LUFS")
            verify(row.reachedLabel.visible)
            fuzzyCompare(row.reachedLabel.width, row.reachedLabel.implicitWidth, 1)
            verify(row.reachedLabel.x + row.reachedLabel.implicitWidth <= row.secondLine.width + 1)

            const done = fixtures.makeItem("clip.mp4", undefined)
            fixtures.setLoudness(done, -14, -14.0, -1.5, -20, -8)
            fixtures.setStatus(done, "done", "/out/clip_[Speech].mp4")
            const doneRow = makeRow(done)
            doneRow.width = 320
            verify(!doneRow.subtitleLabel.truncated)
            fuzzyCompare(doneRow.subtitleLabel.width, doneRow.subtitleLabel.implicitWidth, 1)
            compare(doneRow.secondLineText, "→ clip_[Speech].mp4 · -14.0 LUFS")
        }

        function test_resultLeavesWithANewRun() {
            const item = fixtures.makeItem("talk.wav", undefined)
            fixtures.setLoudness(item, -14, -17.5, -1.0, -30, -12, 1.5, 5.0)
            fixtures.setStatus(item, "done", "/out/talk_[Speech].wav")
            const row = makeRow(item)
            verify(row.belowTarget)
            fixtures.setStatus(item, "pending", "")
            verify(!row.belowTarget)
            compare(row.reachedText, "")
            verify(!row.reachedLabel.visible)
            compare(row.tooltipText, "")
        }

        function test_failureTooltipEndsWithTheReason() {
            let report = "FFmpeg 报告错误："
            for (let i = 0; i < 30; ++i)
                report += "\nline " + i
            const item = fixtures.makeItem("x.wav", undefined)
            fixtures.setStatus(item, "failed", report)
            const row = makeRow(item)
            const tip = row.failureTooltip
            verify(tip.startsWith("…\n"))
            verify(tip.endsWith("line 29"))
            compare(tip.split("\n").length, 13)
        }

        function test_rowFollowsItsItem() {
            const item = fixtures.makeItem("song.flac", { format: "FLAC" })
            item.isAnalyzingLufs = true
            const row = makeRow(item)
            compare(row.subtitleText, L10n.t("FileInfo_Measuring"))
            item.isAnalyzingLufs = false
            compare(row.subtitleText, "")
            fixtures.setAnalysis(item, { format: "FLAC", integratedLufs: -9.96 })
            compare(row.secondLineText, "-10.0 LUFS")
            fixtures.setStatus(item, "processing", "")
            verify(row.spinner.visible)
            fixtures.setStatus(item, "done", "/out/song_[Speech].flac")
            compare(row.statusSymbol.symbol, "checkmark.circle.fill")
            compare(row.subtitleText, "→ song_[Speech].flac")
        }

        // A thin bar under the name while the file runs, as long as its
        // progress; the row keeps its height.
        function test_progressBarWhileProcessing() {
            const item = fixtures.makeItem("long.wav", { format: "WAV", integratedLufs: -20 })
            const row = makeRow(item)
            const height = row.height
            verify(!row.progressBar.visible)
            fixtures.setStatus(item, "processing", "")
            verify(row.progressBar.visible)
            compare(row.progressBar.value, 0)
            fixtures.setProgress(item, 0.37)
            compare(row.progressBar.value, 0.37)
            compare(row.progressBar.children[0].width, row.progressBar.width * 0.37)
            compare(row.progressBar.height, 2)
            compare(row.progressBar.x, row.nameLabel.mapToItem(row, 0, 0).x)
            compare(row.progressBar.width, row.nameLabel.width)
            // A gap between the text and the bar.
            verify(row.progressBar.y >= row.secondLine.mapToItem(row, 0, 0).y + row.secondLine.height + 2)
            verify(row.progressBar.y + row.progressBar.height <= row.height)
            compare(row.height, height)
            fixtures.setStatus(item, "done", "/out/long_[Speech].wav")
            verify(!row.progressBar.visible)
        }

        // With or without a second line, every row has the same height.
        function test_rowsShareOneHeight() {
            const plain = makeRow(fixtures.makeItem("a.wav", undefined))
            const measured = makeRow(fixtures.makeItem("b.wav", { format: "WAV", integratedLufs: -20 }))
            verify(!plain.secondLine.visible)
            verify(measured.secondLine.visible)
            compare(plain.height, measured.height)
            // The lone name sits in the middle of the row.
            const middle = plain.nameLabel.mapToItem(plain, 0, plain.nameLabel.height / 2).y
            verify(Math.abs(middle - plain.height / 2) <= 1, "name centre " + middle + " of " + plain.height)
        }

        function test_spinnerIsNotTiny() {
            const item = fixtures.makeItem("a.wav", undefined)
            fixtures.setStatus(item, "processing", "")
            const row = makeRow(item)
            verify(row.spinner.width * row.spinner.scale >= 14, "spinner " + row.spinner.width * row.spinner.scale)
            verify(row.spinner.width * row.spinner.scale <= 18)
        }

        function test_accessibleText_data() {
            return [
                { tag: "measured", status: "pending", analysis: { format: "WAV", integratedLufs: -9.96 },
                  text: "talk.wav, " + L10n.t("Row_Status_Pending") + ", -10.0 LUFS" },
                { tag: "done", status: "done", detail: "/out/talk_[Speech].wav", analysis: undefined,
                  text: "talk.wav, " + L10n.t("Report_Status_Done") + ", talk_[Speech].wav" },
                { tag: "failed", status: "failed", detail: "FFmpeg reported an error:\nbad", analysis: undefined,
                  text: "talk.wav, " + L10n.t("Report_Status_Failed") + ", FFmpeg reported an error: bad" },
                { tag: "stopped", status: "stopped", detail: "Cancelled by user", analysis: undefined,
                  text: "talk.wav, " + L10n.t("Report_Status_Stopped") + ", Cancelled by user" },
                { tag: "processing", status: "processing", analysis: undefined,
                  text: "talk.wav, " + L10n.t("Row_Status_Processing") },
            ]
        }
        function test_accessibleText(data) {
            const item = fixtures.makeItem("talk.wav", data.analysis)
            fixtures.setStatus(item, data.status, data.detail || "")
            const row = makeRow(item)
            compare(row.accessibleText, data.text)
            compare(row.Accessible.name, data.text)
            compare(row.Accessible.role, Accessible.ListItem)
        }

        function test_tooltipsOfNameAndRemoveButton() {
            const longName = "a-very-long-recording-name-from-the-conference-day-two-morning-session-final.wav"
            const cut = makeRow(fixtures.makeItem(longName, undefined))
            verify(cut.nameLabel.truncated)
            mouseMove(cut.nameLabel, 20, 5)
            tryVerify(() => cut.nameToolTipShown, 3000)
            mouseMove(host, 1, 199)

            const whole = makeRow(fixtures.makeItem("short.wav", undefined))
            verify(!whole.nameLabel.truncated)
            mouseMove(whole.nameLabel, 5, 5)
            tooltipDelay.interval = Math.ceil(whole.nameToolTipDelay * 1.1)
            tooltipDelayEnded.clear()
            tooltipDelay.start()
            tooltipDelayEnded.wait(3000)
            verify(!whole.nameToolTipShown)

            compare(whole.removeButton.toolTipText, L10n.t("Button_Remove"))
            mouseMove(whole.removeButton)
            tryVerify(() => whole.removeButton.toolTipShown, 3000)
        }

        function test_layout() {
            const row = makeRow(fixtures.makeItem("a.wav", undefined))
            // Margins 12 and 6, an 18-wide icon box, spacing 8.
            const icon = row.statusSymbol.parent
            compare(icon.width, 18)
            compare(icon.mapToItem(row, 0, 0).x, 12)
            compare(row.nameLabel.mapToItem(row, 0, 0).x, 12 + 18 + 8)
            compare(row.removeButton.mapToItem(row, 0, 0).x + row.removeButton.width, row.width - 12)
            compare(row.height, row.implicitHeight)
            verify(row.implicitHeight >= 6 + 6 + row.nameLabel.implicitHeight)
        }

        function test_longNamesShortenedInTheMiddle() {
            const name = "a-very-long-recording-name-from-the-conference-day-two-morning-session-final.wav"
            const row = makeRow(fixtures.makeItem(name, undefined))
            compare(row.nameLabel.elide, Text.ElideMiddle)
            verify(row.nameLabel.truncated)
            compare(row.nameLabel.maximumLineCount, 1)
        }

        function test_removeCallsOncePerPress() {
            const row = makeRow(fixtures.makeItem("b.wav", undefined))
            removeSpy.clear()
            removeSpy.target = row
            mouseClick(row.removeButton)
            compare(removeSpy.count, 1)
            mouseClick(row.removeButton)
            compare(removeSpy.count, 2)
            compare(row.removeButton.symbolImage.symbol, "xmark")
            compare(row.removeButton.symbolImage.color, Theme.secondaryLabel)
            compare(row.removeButton.symbolImage.height, Theme.caption2.pixelSize * 0.8)
        }
    }
}
