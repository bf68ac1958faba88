// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "measurestage.h"

#include "engine/base/enginelog.h"
#include "engine/base/runcontrol.h"
#include "engine/output/heldinput.h"
#include "engine/plan/decodedduration.h"
#include "engine/plan/filterchains.h"
#include "engine/reader/readerpool.h"
#include "model/l10n.h"
#include "probestage.h"

#include <algorithm>
#include <cmath>
#include <future>

namespace Norvane {

namespace {

bool isSilentInput(const EngineError &error)
{
    return error.heardNothing;
}

} // namespace

MeasureStage::MeasureStage(const JobEnv &env, ProbedFile &probed)
    : m_env(env)
    , m_probed(probed)
{
}

// The instance name of the meter of a track's own figures in a measuring
// run, beside the meter named instance after the scene's chain (unnamed
// in a run of one track).
QString MeasureStage::ownMeter(const QString &instance)
{
    return QStringLiteral("own") + instance;
}

// Reads a measuring run's meters of a track into what the plan needs: the
// figures through the chain, and the track's own where a chain stands
// between them.
Outcome<MeasuredInput> MeasureStage::readMeters(const StreamPlan::AudioTrack &track, const QString &errorText,
                                                const QString &instance, const std::optional<Ebur128Report> &report,
                                                std::optional<double> seconds) const
{
    Outcome<MeasuredInput> input = MeasuredInput::fromReport(report, seconds);
    if (!input || m_env.trackChain(track).isEmpty())
        return input;
    MeasuredInput withOwn = input.value();
    withOwn.own = MeasuredInput::ownFromPass(errorText, QString(QStringLiteral("ebur128@") + ownMeter(instance)));
    return withOwn;
}

// An output with room for one track takes the default one; when that is
// silent, the input's next track stands in for it.
Outcome<MeasuredTracks> MeasureStage::run()
{
    Outcome<MeasuredTracks> measured = measure();
    while (!measured && isSilentInput(measured.error()) && m_probed.streams.audio.size() == 1
           && ProbeStage::dropSilentTrack(m_env, m_probed))
        measured = measure();
    return measured;
}

// Whether a measurement taken before is of the tracks planned now.
bool MeasureStage::sameStreams(const FileMeasurement &measured, const StreamPlan &streams)
{
    if (measured.tracks.size() != streams.audio.size() || measured.findings.size() != measured.tracks.size()
        || measured.streams.size() != measured.tracks.size())
        return false;
    for (qsizetype n = 0; n < streams.audio.size(); ++n) {
        if (measured.streams.at(n) != streams.audio.at(n).input.index)
            return false;
    }
    return true;
}

// The chain of a measuring run: the track from its first sample, NaN and
// infinities silenced when asked, counted when the track stores float
// samples, in the probed layout, through the scene's filters into the
// meter. instance names the counter and the meter in a run of several.
QString MeasureStage::measuringChain(const StreamPlan::AudioTrack &track, bool silenced, const QString &instance) const
{
    const bool counted = track.input.storesFloatSamples();
    const QString head = FilterChains::join(
        {DecodedDuration::zeroStartFilter(), silenced ? FilterChains::nonFiniteToSilence() : QString(),
         counted ? FilterChains::nonFiniteCounter(instance) : QString(),
         FilterChains::layoutFilter(track.input.channelLayout, track.input.channels)});
    const QString scene = m_env.trackChain(track);
    if (scene.isEmpty())
        return head + u',' + FilterChains::meter(instance);
    // The track's own figures come from a second meter before the chain.
    const QString own = ownMeter(instance);
    return head + QStringLiteral(",asplit=2[%1split][scene%2split];[%1split]").arg(own, instance)
        + FilterChains::meter(own) + QStringLiteral(",anullsink;[scene%1split]").arg(instance) + scene + u','
        + FilterChains::meter(instance);
}

// A track in a run of its own. Counted first, then, when it holds NaN or
// infinities, once more with them silenced (at once when silenced).
Outcome<MeasureStage::TrackPass> MeasureStage::measureAlone(const StreamPlan::AudioTrack &track, bool silenced)
{
    const bool counted = track.input.storesFloatSamples();
    TrackPass result;
    for (int attempt = silenced ? 1 : 0; attempt < 2; ++attempt) {
        const Outcome<QString> pass = m_env.measuringPass(track, measuringChain(track, attempt > 0));
        if (!pass)
            return pass.error();
        const std::optional<Ebur128Report> report = Ebur128Report::parse(pass.value());
        // A rebuilt chain counts its time again from zero: the parts before
        // the last are added.
        std::optional<double> seconds = DecodedDuration::fromStats(pass.value());
        if (seconds && *seconds > 0.0 && report)
            *seconds += report->earlierPartsSeconds;
        result.input = readMeters(track, pass.value(), {}, report, seconds);
        result.seconds = DecodedDuration::fromStats(pass.value());
        if (!counted)
            break;
        result.findings.dcOffset = OutputVerifier::dcOffset(pass.value());
        if (attempt > 0)
            break;
        result.findings.nonFiniteSamples = FilterChains::nonFiniteCount(pass.value());
        if (result.findings.nonFiniteSamples == 0)
            break;
    }
    return result;
}

// Every track of the file in one ffmpeg run, each through its own chain
// into its own meter and output. An empty list where the run cannot stand
// for the tracks' own runs: ffmpeg failed (a chain that cannot be built for
// one track; its own run names it), a graph rebuilt mid-stream (which
// restarts every track's meter), or a report or length missing.
Outcome<QList<MeasureStage::TrackPass>> MeasureStage::measureTogether()
{
    QList<int> streams;
    QStringList chains;
    for (qsizetype n = 0; n < m_probed.streams.audio.size(); ++n) {
        const StreamPlan::AudioTrack &track = m_probed.streams.audio.at(n);
        streams.append(track.input.index);
        chains.append(measuringChain(track, false, QStringLiteral("track%1").arg(n)));
    }
    const Outcome<QString> pass =
        m_env.runner.runFFmpegBytes(StreamPlan::measureArguments(m_env.input->childPath(), streams, chains), m_env.options);
    if (m_env.cancelled())
        return JobErrors::cancelled();
    if (!pass) {
        if (pass.error().kind != EngineError::Kind::ffmpegFailed || pass.error().signal)
            return pass.error();
        return QList<TrackPass>();
    }
    QList<TrackPass> passes;
    for (qsizetype n = 0; n < m_probed.streams.audio.size(); ++n) {
        const QString instance = QStringLiteral("track%1").arg(n);
        TrackPass track;
        if (m_probed.streams.audio.at(n).input.storesFloatSamples()) {
            const QString counter = FilterChains::linesOf(pass.value(), QStringLiteral("astats"), instance);
            track.findings.dcOffset = OutputVerifier::dcOffset(counter);
            track.findings.nonFiniteSamples = FilterChains::nonFiniteCount(counter);
        }
        // A damaged track is measured again alone, whatever its meter here
        // made of the NaN.
        if (track.findings.nonFiniteSamples == 0) {
            const std::optional<Ebur128Report> report =
                Ebur128Report::parse(pass.value(), QString(QStringLiteral("ebur128@") + instance));
            const std::optional<double> seconds = DecodedDuration::ofOutput(pass.value(), int(n));
            if (!report || report->parts > 1 || !seconds)
                return QList<TrackPass>();
            track.input = readMeters(m_probed.streams.audio.at(n), pass.value(), instance, report, seconds);
            track.seconds = seconds;
        }
        passes.append(track);
    }
    return passes;
}

// Whether what ffmpeg's measuring run meters of a track is the track as it
// decodes: the scene adds no filter, its encoder no downmix (both meters
// take a track below 48 kHz up to that rate alike). The layout filter still stands in that run; whether it
// changes anything is known once the track is decoded (decodedAsProbed).
bool MeasureStage::meteredAsDecoded(const StreamPlan::AudioTrack &track) const
{
    return m_env.trackChain(track).isEmpty();
}

namespace {

// Whether the layout filter of ffmpeg's run leaves a decoded track's
// channels and their weights in the meter as they are: the layout it
// names is the one decoded, or (channels in no known order) there are at
// most two channels, which the meter weighs alike whatever their names.
bool decodedAsProbed(const MediaStream &input, const ReadTrack &read)
{
    if (read.channels != input.channels || read.sampleRate != input.sampleRate.value_or(0))
        return false;
    const QString filter = FilterChains::layoutFilter(input.channelLayout, input.channels);
    if (read.layout == u"-")
        return input.channels <= 2 && (input.channelLayout.isEmpty() || input.channelLayout == u"unknown");
    return read.layout != u"*" && filter.endsWith(u'=' + read.layout);
}

} // namespace

// Every track in one read by a reading worker, where each is metered as it
// decodes: its figures are then the meter's on the same samples, without
// an ffmpeg run. NaN and infinities read as silence there, as in the run
// that silences them. An empty list where the worker cannot stand for
// ffmpeg's run: a track through filters, a layout other than the probed
// one, or a worker that could not read the file (ffmpeg's run then says
// why).
Outcome<QList<MeasureStage::TrackPass>> MeasureStage::measureInWorker()
{
    QList<int> streams;
    for (const StreamPlan::AudioTrack &track : m_probed.streams.audio) {
        if (!meteredAsDecoded(track))
            return QList<TrackPass>();
        streams.append(track.input.index);
    }
    const Outcome<QList<ReadTrack>> read = m_env.readers.measure(m_env.input->readerPath(), streams, m_env.control.get());
    if (m_env.cancelled())
        return JobErrors::cancelled();
    if (!read || read.value().size() != streams.size()) {
        qCDebug(lcEngine).noquote() << QStringLiteral("measured through ffmpeg: the reading worker failed (%1)")
                                           .arg(read ? QString() : read.error().message);
        return QList<TrackPass>();
    }
    QList<TrackPass> passes;
    for (qsizetype n = 0; n < streams.size(); ++n) {
        const StreamPlan::AudioTrack &track = m_probed.streams.audio.at(n);
        const ReadTrack &figures = read.value().at(n);
        if (!decodedAsProbed(track.input, figures)) {
            qCDebug(lcEngine).noquote() << QStringLiteral("measured through ffmpeg: track %1 decodes as %2")
                                               .arg(n)
                                               .arg(figures.layout);
            return QList<TrackPass>();
        }
        TrackPass pass;
        pass.seconds = figures.seconds();
        pass.input = MeasuredInput::fromReport(figures.report(), pass.seconds);
        if (track.input.storesFloatSamples()) {
            pass.findings.nonFiniteSamples = figures.nonFiniteSamples;
            pass.findings.dcOffset = figures.dcOffset;
        }
        passes.append(pass);
    }
    return passes;
}

// A file with several tracks is measured in one run; a track found to hold
// NaN or infinities is measured again alone with them silenced. A silent
// track next to audible ones is kept as it is; a file with nothing audible
// fails.
Outcome<MeasuredTracks> MeasureStage::measure()
{
    m_env.beginPass(0);
    MeasuredTracks measured;
    const Outcome<QList<TrackPass>> read = measureInWorker();
    if (!read)
        return read.error();
    QList<TrackPass> passes = read.value();
    const bool silencedAlready = !passes.isEmpty();
    // Measured through ffmpeg: the length the written file is held to is
    // still the reading worker's own reading of the input (made while
    // ffmpeg runs), never what ffmpeg's run reports, which a faulty or
    // cut-short run would make as short as what it writes.
    std::future<Outcome<QList<ReadTrack>>> ownReading;
    if (passes.isEmpty()) {
        QList<int> streams;
        for (const StreamPlan::AudioTrack &track : m_probed.streams.audio)
            streams.append(track.input.index);
        ownReading = std::async(std::launch::async, [this, streams, path = m_env.input->readerPath()] {
            // Only its length is taken: no frame peaks.
            return m_env.readers.measure(path, streams, m_env.control.get(), ReaderWorker::FramePeaks::left);
        });
    }
    if (passes.isEmpty() && m_probed.streams.audio.size() > 1) {
        const Outcome<QList<TrackPass>> together = measureTogether();
        if (!together)
            return together.error();
        passes = together.value();
    }
    std::optional<EngineError> silence;
    for (qsizetype n = 0; n < m_probed.streams.audio.size(); ++n) {
        const StreamPlan::AudioTrack &track = m_probed.streams.audio.at(n);
        if (n >= passes.size()) {
            const Outcome<TrackPass> alone = measureAlone(track, false);
            if (!alone)
                return alone.error();
            passes.append(alone.value());
        } else if (const qint64 damaged = passes.at(n).findings.nonFiniteSamples; damaged > 0 && !silencedAlready) {
            const Outcome<TrackPass> silenced = measureAlone(track, true);
            if (!silenced)
                return silenced.error();
            passes[n] = silenced.value();
            passes[n].findings.nonFiniteSamples = damaged;
        }
        const TrackPass &pass = passes.at(n);
        TrackFindings findings = pass.findings;
        Outcome<MeasuredInput> input = pass.input;
        if (!input && isSilentInput(input.error()) && m_probed.streams.audio.size() > 1) {
            silence = input.error();
            // A track that holds no sample at all (0 decoded) is as silent
            // as one of digital silence; only an unknown length fails.
            if (!pass.seconds || *pass.seconds < 0.0) {
                EngineError unknown = EngineError::make(EngineError::Kind::measuringFailed);
                unknown.message = L10n::t(QStringLiteral("Error_InputLengthUnknown")) + QStringLiteral(" (")
                    + L10n::tf(QStringLiteral("Error_TrackNumber"), {n + 1}) + u')';
                return unknown;
            }
            MeasuredInput quiet;
            quiet.integratedLufs = -INFINITY;
            quiet.truePeak = -INFINITY;
            quiet.seconds = *pass.seconds;
            input = quiet;
            findings.silent = true;
        }
        if (!input)
            return input.error();
        measured.inputs.append(input.value());
        measured.findings.append(findings);
    }
    if (ownReading.valid()) {
        if (const std::optional<EngineError> short_ = takeOwnLengths(ownReading.get(), measured))
            return *short_;
    }
    if (std::all_of(measured.findings.cbegin(), measured.findings.cend(),
                    [](const TrackFindings &f) { return f.silent; }))
        return *silence;
    return measured;
}

// Every track's length from the reading worker's own reading of the input,
// where ffmpeg measured it; a measuring run that read less (or more) than
// the worker fails the file, as its figures are of other audio. A worker
// that could not read the file leaves ffmpeg's lengths: it fails the
// written file's check the same way, then.
std::optional<EngineError> MeasureStage::takeOwnLengths(const Outcome<QList<ReadTrack>> &read,
                                                        MeasuredTracks &measured) const
{
    if (m_env.cancelled())
        return JobErrors::cancelled();
    if (!read || read.value().size() != measured.inputs.size()) {
        qCDebug(lcEngine).noquote() << QStringLiteral("input lengths from ffmpeg: the reading worker failed (%1)")
                                           .arg(read ? QString() : read.error().message);
        return std::nullopt;
    }
    for (qsizetype n = 0; n < measured.inputs.size(); ++n) {
        const double own = read.value().at(n).seconds();
        MeasuredInput &input = measured.inputs[n];
        if (!DecodedDuration::matches(own, input.seconds)) {
            const auto ms = [](double seconds) { return qint64(std::llround(seconds * 1000.0)); };
            EngineError error = EngineError::make(EngineError::Kind::measuringFailed);
            error.message = L10n::tf(QStringLiteral("Error_MeasuredShort"), {ms(input.seconds), ms(own)});
            if (measured.inputs.size() > 1)
                error.message += QStringLiteral(" (") + L10n::tf(QStringLiteral("Error_TrackNumber"), {n + 1}) + u')';
            return error;
        }
        input.seconds = own;
    }
    return std::nullopt;
}

// The speech of every audible track evened out: a gain curve from its
// measured blocks, written where ffmpeg reads it in the writing pass, and

} // namespace Norvane
