// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "normalizejob.h"

#include "correctstage.h"
#include "dialoguestage.h"
#include "engine/base/localpath.h"
#include "engine/output/heldinput.h"
#include "measurestage.h"
#include "model/l10n.h"
#include "planstage.h"
#include "probestage.h"
#include "publishstage.h"
#include "voicestage.h"
#include "writestage.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace Norvane {

// m_request is moved in before m_env is built from it. This holds because m_request is declared
// before m_env and so is constructed first. The input member starts as nullptr, and named() leaves
// errors untouched while it stays so.
NormalizeJob::NormalizeJob(FFmpegRunner &runner, const FilterChains &chains, ReaderPool &readers, Request request,
                           std::shared_ptr<RunControl> control, FFmpegRunner::RunOptions options)
    : m_request(std::move(request))
    , m_env{runner, chains, readers, m_request, std::move(control), std::move(options), nullptr}
{
}

NormalizeJob::~NormalizeJob() = default;

// A measurement is reused only when the request carries both a fixed gain and an earlier
// measurement, and sameStreams finds the same stream indices in the same order. Otherwise the file
// is measured afresh, which can narrow probed when a silent default track is dropped.
Outcome<MeasuredTracks> NormalizeJob::measured(ProbedFile &probed)
{
    // An album's second pass plans the tracks it measured in its first,
    // where the same streams are planned again.
    if (m_request.fixedGainDb && m_request.measured && MeasureStage::sameStreams(*m_request.measured, probed.streams))
        return MeasuredTracks{m_request.measured->tracks, m_request.measured->findings};
    return MeasureStage(m_env, probed).run();
}

// Each stage's error returns at once, so later stages only ever see successful results. The probe
// is kept in m_probed so that named() can still name the output when a later stage fails.
Outcome<ProcessedFile> NormalizeJob::run()
{
    Outcome<ProbedFile> probed = ProbeStage(m_env).run();
    if (!probed)
        return probed.error();
    m_probed = std::move(probed.value());
    ProbedFile &file = *m_probed;

    // The this-> sets the method apart from the local variable of the same name.
    const Outcome<MeasuredTracks> measured = this->measured(file);
    if (!measured)
        return measured.error();

    // An album's fixed gain plans no limiter, so nothing is levelled there;
    // nor are its voices evened out, which would move its level against
    // the other files'.
    VoiceStage voiceStage(m_env, file, measured.value());
    // voices stays empty when the scene does not even out voices or a gain is fixed.
    // DialogueStage, PlanStage and lowerPauses then take that empty value.
    EvenedVoices voices;
    if (m_request.settings.evensOutVoices() && !m_request.fixedGainDb) {
        Outcome<EvenedVoices> evened = voiceStage.run();
        if (!evened)
            return evened.error();
        voices = std::move(evened.value());
    }
    // A target on the dialogue: its speech told where the voices did not.
    if (const std::optional<EngineError> told = DialogueStage(m_env, file, measured.value()).run(voices))
        return *told;

    const Outcome<LevelledPlans> levelled = PlanStage(m_env, file, measured.value(), voices).run();
    if (!levelled)
        return levelled.error();
    // This runs after planning because it needs both the evened voices and the levelled plans.
    if (const std::optional<EngineError> floored = voiceStage.lowerPauses(voices, levelled.value()))
        return *floored;
    PlannedFile planned{m_env, file, measured.value(), voices, levelled.value()};

    // The writer outlives the write because CorrectStage takes it alongside the planned file.
    const WriteStage writer(planned);
    Outcome<WrittenFile> written = writer.run(planned.levelled.plans);
    if (!written)
        return written.error();
    // With a fixed gain the written file is published uncorrected, so it keeps the requested gain.
    if (!m_request.fixedGainDb) {
        written = CorrectStage(planned, writer).run(std::move(written.value()));
        if (!written)
            return written.error();
    }
    return PublishStage(planned).run(written.value());
}

// Unlike measured(), this never reuses m_request.measured. Streams and lossy are appended per
// planned track in the order of tracks, the order sameStreams later compares.
Outcome<NormalizeJob::Measurement> NormalizeJob::measureOnly()
{
    Outcome<ProbedFile> probed = ProbeStage(m_env).run();
    if (!probed)
        return probed.error();
    m_probed = std::move(probed.value());
    const Outcome<MeasuredTracks> measured = MeasureStage(m_env, *m_probed).run();
    if (!measured)
        return measured.error();
    Measurement result;
    result.tracks = measured.value().inputs;
    result.findings = measured.value().findings;
    for (const StreamPlan::AudioTrack &track : m_probed->streams.audio) {
        result.streams.append(track.input.index);
        result.lossy.append(isLossyTrack(track));
    }
    result.primaryTrack = m_probed->streams.primaryTrack;
    // Checked after all reading, so a change during the probe or the measuring refuses the result.
    if (m_env.input->changed())
        return HeldInput::changedError();
    return result;
}

EngineError NormalizeJob::named(EngineError error) const
{
    if (!m_env.input)
        return error;
    // ffmpeg's children see the descriptors as /proc/self/fd/N, the
    // reading worker as /proc/<our pid>/fd/N.
    static const QRegularExpression descriptor(QStringLiteral(R"(/proc/(?:self|\d+)/fd/(\d+))"));
    const QByteArray input = m_request.inputPath;
    const QString output = !m_probed || m_probed->shownOutput.isEmpty() ? L10n::t(QStringLiteral("Reason_OutputFile"))
                                                                       : m_probed->shownOutput;
    // whole picks the full path for the log and the file name for the message. Any descriptor
    // other than the input's is taken to be the output.
    const auto rename = [&](const QString &text, bool whole) {
        QString named;
        qsizetype from = 0;
        for (QRegularExpressionMatchIterator it = descriptor.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            named += text.mid(from, match.capturedStart() - from);
            // For example, "/proc/self/fd/7: error" with the input held on descriptor 7 becomes
            // "song.flac: error" in the message.
            if (match.captured(1).toInt() == m_env.input->descriptor())
                named += whole ? LocalPath::display(input) : LocalPath::display(LocalPath::fileName(input));
            else
                named += whole ? output : QFileInfo(output).fileName();
            from = match.capturedEnd();
        }
        // from stays 0 only when nothing matched, and the text then comes back unchanged.
        // Otherwise the tail after the last match is appended.
        return from == 0 ? text : named + text.mid(from);
    };
    error.message = rename(error.message, false);
    error.log = rename(error.log, true);
    return error;
}

} // namespace Norvane
