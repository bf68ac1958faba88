// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "publishstage.h"

#include "engine/output/heldinput.h"
#include "engine/output/temporaryoutput.h"
#include "model/l10n.h"

namespace Norvane {

PublishStage::PublishStage(const PlannedFile &file)
    : m_file(file)
{
}

// The last check before a file gets its name: an input that changed while
// it was read, or a track over the ceiling or more than the tolerance above
// its target (after the correction, or under an album's one gain, which
// keeps tracks apart from the target but never over the ceiling), fails
// the file, with the figures that failed it.
std::optional<EngineError> PublishStage::publishable(const WrittenFile &written) const
{
    if (m_file.env.input->changed())
        return HeldInput::changedError();
    const QList<LoudnessResult> tracks = trackResults(m_file, written);
    for (qsizetype n = 0; n < tracks.size(); ++n) {
        const LoudnessResult &track = tracks.at(n);
        if (track.silentKept)
            continue;
        const double above = track.aimedLufs() - track.targetLufs;
        const bool tooLoud = !m_file.env.request.fixedGainDb && !(above <= track.toleranceLu);
        if (!tooLoud && !track.overCeiling())
            continue;
        const auto figure = [](double value, const char *unit) {
            return QString::number(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(unit);
        };
        QString how = tracks.size() > 1 ? L10n::tf(QStringLiteral("Error_TrackNumber"), {n + 1}) + QStringLiteral(": ")
                                        : QString();
        if (tooLoud)
            how += L10n::t(QStringLiteral("Error_WrittenAboveTarget")) + u' ' + figure(above, "LU")
                + QStringLiteral(" (") + figure(track.aimedLufs(), "LUFS") + QStringLiteral(" / ")
                + figure(track.targetLufs, "LUFS") + u')';
        if (track.overCeiling())
            how += (tooLoud ? QStringLiteral("; ") : QString()) + L10n::t(QStringLiteral("Error_WrittenOverCeiling"))
                + u' ' + figure(track.outputTruePeak, "dBTP") + QStringLiteral(" / ")
                + figure(track.ceilingDbtp, "dBTP");
        // The figures of a write the corrections could not mend: running
        // the same settings again writes the same file.
        EngineError error = EngineError::make(EngineError::Kind::outputRejected, how);
        error.message = L10n::t(QStringLiteral("Error_OutputOffTarget")).replace(QStringLiteral("{cause}"), how);
        error.reached = track;
        return error;
    }
    return std::nullopt;
}

// Gives the file its name, never over one that appeared meanwhile.
Outcome<ProcessedFile> PublishStage::run(const WrittenFile &written) const
{
    if (std::optional<EngineError> refused = publishable(written)) {
        JobErrors::discardTemporary(*written.file, &*refused);
        return *refused;
    }
    QString reason;
    const std::optional<QByteArray> published =
        written.file->publish(m_file.probed.outputPath, [this] { return m_file.env.freeOutputPath(); }, &reason);
    if (!published) {
        EngineError error = JobErrors::output(m_file.probed.shownOutput, reason);
        JobErrors::discardTemporary(*written.file, &error);
        return error;
    }
    ProcessedFile result;
    result.output = FilePath(*published);
    result.tracks = trackResults(m_file, written);
    // A silent default track stands for nothing: the first audible one does.
    qsizetype standing = m_file.probed.streams.primaryTrack;
    for (qsizetype n = 0; n < result.tracks.size() && result.tracks.at(standing).silentKept; ++n)
        standing = n;
    result.loudness = result.tracks.at(standing);
    result.outputBlocks = written.measured.at(m_file.probed.streams.primaryTrack).blocks;
    return result;
}

} // namespace Norvane
