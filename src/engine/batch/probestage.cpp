// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "probestage.h"

#include "engine/base/localpath.h"
#include "engine/base/runcontrol.h"
#include "engine/output/heldinput.h"
#include "engine/plan/outputnaming.h"
#include "engine/reader/readerpool.h"
#include "model/l10n.h"

namespace Norvane {

namespace {

// The reading worker's reasons for an unreadable file in the reader's
// language; the ones it has words for in the text tables are shown in
// the user's.
QString unreadableReason(const QString &reader)
{
    static const std::pair<QLatin1StringView, const char *> known[] = {
        {QLatin1StringView("the file is empty"), "Reason_Empty"},
        {QLatin1StringView("not an audio or video file"), "Reason_NotMedia"},
        {QLatin1StringView("damaged or cut short"), "Reason_Damaged"},
    };
    for (const auto &[said, key] : known) {
        if (reader == said)
            return L10n::t(QString::fromLatin1(key));
    }
    return reader;
}

} // namespace

ProbeStage::ProbeStage(JobEnv &env)
    : m_env(env)
{
}

Outcome<ProbedFile> ProbeStage::run()
{
    if (!m_env.input) {
        const Outcome<std::shared_ptr<HeldInput>> held = HeldInput::open(m_env.request.inputPath);
        if (!held)
            return held.error();
        m_env.input = held.value();
        m_env.options.inputDescriptor = m_env.input->descriptor();
    }
    // The reading worker opens the held file by its name under /proc; a
    // file it cannot read is named as ffmpeg's children read it, and the
    // worker's reason stands as the failure's log (for "Show Log…").
    const Outcome<MediaInfo> probed = m_env.readers.probe(m_env.input->readerPath(), m_env.control.get());
    if (m_env.cancelled())
        return JobErrors::cancelled();
    if (!probed) {
        const EngineError &failed = probed.error();
        if (failed.kind != EngineError::Kind::inputUnreadable && failed.kind != EngineError::Kind::ffmpegFailed)
            return failed;
        const QString cause = failed.kind == EngineError::Kind::inputUnreadable ? unreadableReason(failed.message)
                                                                                : failed.message;
        EngineError error = EngineError::make(failed.kind, cause);
        // The worker itself failed (it died, stalled or answered nonsense):
        // said as such, not as a failure of ffmpeg, which has not run.
        if (failed.kind == EngineError::Kind::ffmpegFailed) {
            error.message = L10n::t(QStringLiteral("Error_ReaderFailed"));
            error.message.replace(QStringLiteral("{cause}"), cause);
        }
        error.signal = failed.signal;
        error.exitStatus = failed.exitStatus;
        error.log = QString::fromLocal8Bit(m_env.input->childPath()) + QStringLiteral(": ") + failed.message + u'\n';
        return error;
    }
    const Outcome<StreamPlan> planned = planStreams(m_env, probed.value());
    if (!planned)
        return planned.error();
    if (const std::optional<EngineError> refused = unfilterableLayout(planned.value()))
        return *refused;
    ProbedFile file{probed.value(), planned.value(), {}, {}};
    file.outputPath =
        m_env.request.plannedOutputPath.isEmpty() ? m_env.freeOutputPath() : m_env.request.plannedOutputPath;
    file.shownOutput = LocalPath::display(file.outputPath);
    return file;
}

// ffmpeg's filters take a track without a channel layout only up to a
// count they can name as one ("24c"); a 32- or 64-channel WAV stores none,
// and its every pass would fail with "Error parsing channel layout". Said
// before any pass runs, with the track and its count.
std::optional<EngineError> ProbeStage::unfilterableLayout(const StreamPlan &planned)
{
    constexpr int largestUnnamedLayout = 24;
    for (qsizetype n = 0; n < planned.audio.size(); ++n) {
        const MediaStream &input = planned.audio.at(n).input;
        const bool named = !input.channelLayout.isEmpty() && input.channelLayout != u"unknown";
        if (named || input.channels <= largestUnnamedLayout)
            continue;
        EngineError error = EngineError::make(EngineError::Kind::inputUnreadable);
        error.message = L10n::tf(QStringLiteral("Error_TooManyChannels"), {input.channels, largestUnnamedLayout});
        if (planned.audio.size() > 1)
            error.message += QStringLiteral(" (") + L10n::tf(QStringLiteral("Error_TrackNumber"), {n + 1}) + u')';
        return error;
    }
    return std::nullopt;
}

Outcome<StreamPlan> ProbeStage::planStreams(const JobEnv &env, const MediaInfo &media)
{
    const JobSettings &settings = env.request.settings;
    return StreamPlan::make(media, settings.exportFormat,
                            OutputNaming::outputExtension(FilePath(env.request.inputPath), settings.exportFormat),
                            env.request.inputSampleRate);
}

bool ProbeStage::dropSilentTrack(const JobEnv &env, ProbedFile &probed)
{
    const int silent = probed.streams.audio.first().input.index;
    probed.media.streams.removeIf([silent](const MediaStream &s) { return s.index == silent; });
    if (probed.media.audioStreams().isEmpty())
        return false;
    const Outcome<StreamPlan> planned = planStreams(env, probed.media);
    if (planned)
        probed.streams = planned.value();
    return planned.ok();
}

} // namespace Norvane
