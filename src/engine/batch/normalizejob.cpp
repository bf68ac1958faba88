// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "normalizejob.h"

#include "engine/base/enginelog.h"
#include "engine/base/jobprogress.h"
#include "engine/base/localpath.h"
#include "engine/base/runcontrol.h"
#include "engine/ffmpeg/ebur128report.h"
#include "engine/ffmpeg/mediaprobe.h"
#include "engine/output/heldinput.h"
#include "engine/output/temporaryoutput.h"
#include "engine/plan/decodedduration.h"
#include "engine/plan/filterchains.h"
#include "engine/plan/outputnaming.h"
#include "engine/plan/speechclassifier.h"
#include "engine/plan/roomtone.h"
#include "engine/plan/voiceleveller.h"
#include "engine/reader/readerpool.h"
#include "measurementstore.h"
#include "model/l10n.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <future>

namespace Norvane {

namespace {

// A job's progress runs over its passes: measuring, writing, checking (a
// correction writes and checks once more at the end of the scale).
constexpr int passCount = 3;

// The voice curve's file: read at this rate and resampled to the track's,
// held this long past the track's end.
constexpr int curveRate = 1000;
constexpr double curvePadSeconds = 30.0;

EngineError cancelledError()
{
    return EngineError::make(EngineError::Kind::cancelled);
}

// A name in the output folder that could not be created or given; a full
// disk is said as such.
EngineError outputError(const QString &path, const QString &reason, int errorNumber = 0)
{
    if (errorNumber == ENOSPC || EngineError::reportsDiskFull(reason))
        return EngineError::make(EngineError::Kind::diskFull, path);
    return EngineError::make(EngineError::Kind::outputNotWritable, path + QStringLiteral(": ") + reason);
}

// A measuring pass that ffmpeg failed on its own: the file is not written
// without its measurement. A cancel, a missing ffmpeg or a signal speaks
// for itself.
EngineError measuringFailed(const EngineError &error)
{
    if (error.kind != EngineError::Kind::ffmpegFailed || error.signal)
        return error;
    return error.as(EngineError::Kind::measuringFailed);
}

// A writing pass that failed: ENOSPC is the one cause we name.
EngineError writingFailed(EngineError error, const QString &log)
{
    if (error.kind == EngineError::Kind::cancelled || !EngineError::reportsDiskFull(log))
        return error;
    EngineError full = EngineError::make(EngineError::Kind::diskFull);
    full.exitStatus = error.exitStatus;
    full.signal = error.signal;
    full.log = log;
    return full;
}

// Drops a temporary output; when its hidden file cannot be removed, the
// error gets a note of the file left behind.
void discardTemporary(TemporaryOutput &file, EngineError *error = nullptr)
{
    QString leftBehind;
    if (!file.discard(&leftBehind) && error)
        error->message += u' ' + L10n::t(QStringLiteral("Error_TemporaryNotRemoved")) + u' ' + leftBehind;
}

bool isSilentInput(const EngineError &error)
{
    return error.heardNothing;
}

bool isLosslessEncoder(const QString &encoder)
{
    return encoder.startsWith(QStringLiteral("pcm_")) || encoder == QStringLiteral("flac")
        || encoder == QStringLiteral("alac") || encoder == QStringLiteral("wavpack")
        || encoder == QStringLiteral("tta");
}

} // namespace

NormalizeJob::NormalizeJob(FFmpegRunner &runner, const FilterChains &chains, ReaderPool &readers, Request request,
                           std::shared_ptr<RunControl> control, FFmpegRunner::RunOptions options)
    : m_runner(runner)
    , m_chains(chains)
    , m_readers(readers)
    , m_request(std::move(request))
    , m_control(std::move(control))
    , m_options(std::move(options))
{
}

NormalizeJob::~NormalizeJob() = default;

void NormalizeJob::beginPass(int index) const
{
    if (JobProgress *progress = m_control->progress())
        progress->beginPass(index, passCount);
}

QByteArray NormalizeJob::freeOutputPath() const
{
    const JobSettings &settings = m_request.settings;
    const std::optional<CustomOptions> custom = settings.customOptions();
    return OutputNaming::makeOutputPath(FilePath(m_request.inputPath), settings.scene, settings.exportFormat,
                                        custom ? std::optional(settings.targetLufs()) : std::nullopt,
                                        FilePath(m_request.outputFolder))
        .bytes();
}

qint64 NormalizeJob::trackRate(const StreamPlan::AudioTrack &track) const
{
    return track.input.sampleRate.value_or(m_request.inputSampleRate.value_or(48000));
}

bool NormalizeJob::lossy(const StreamPlan::AudioTrack &track) const
{
    return !isLosslessEncoder(track.encoding.encoder);
}

// The scene's chain for a track, then the downmix its encoder needs (MP3
// writes stereo), so that the gain, the leveller and the limiter work on
// the channels that are written. The classical reverb's impulse response is
// resampled to the rate the track is decoded at.
QString NormalizeJob::trackChain(const StreamPlan::AudioTrack &track) const
{
    const int channels = track.input.channels;
    QStringList filters{
        m_chains.sceneChain(m_request.settings,
                            track.input.sampleRate ? track.input.sampleRate : m_request.inputSampleRate, channels),
        FilterChains::encoderDownmix(FilterChains::sceneChannels(m_request.settings, channels),
                                     track.encoding.maxChannels())};
    filters.removeAll(QString());
    return filters.join(u',');
}

// The instance name of the meter of a track's own figures in a measuring
// run, beside the meter named instance after the scene's chain (unnamed
// in a run of one track).
QString NormalizeJob::ownMeter(const QString &instance)
{
    return QStringLiteral("own") + instance;
}

// Reads a measuring run's meters of a track into what the plan needs: the
// figures through the chain, and the track's own where a chain stands
// between them.
Outcome<MeasuredInput> NormalizeJob::readMeters(const StreamPlan::AudioTrack &track, const QString &errorText,
                                                const QString &instance, const std::optional<Ebur128Report> &report,
                                                std::optional<double> seconds) const
{
    Outcome<MeasuredInput> input = MeasuredInput::fromReport(report, seconds);
    if (!input || trackChain(track).isEmpty())
        return input;
    MeasuredInput withOwn = input.value();
    withOwn.own = MeasuredInput::ownFromPass(errorText, QString(QStringLiteral("ebur128@") + ownMeter(instance)));
    return withOwn;
}

Outcome<ProcessedFile> NormalizeJob::run()
{
    const Outcome<StreamPlan> probed = probe();
    if (!probed)
        return probed.error();
    if (m_request.fixedGainDb && m_request.measured && sameStreams(*m_request.measured)) {
        m_inputs = m_request.measured->tracks;
        m_findings = m_request.measured->findings;
    } else {
        const Outcome<QList<MeasuredInput>> measured = measureAudible();
        if (!measured)
            return measured.error();
    }
    // An album's fixed gain plans no limiter, so nothing is levelled there;
    // nor are its voices evened out, which would move its level against
    // the other files'.
    if (m_request.settings.evensOutVoices() && !m_request.fixedGainDb) {
        const std::optional<EngineError> curves = evenOutVoices();
        if (curves)
            return *curves;
    }
    const Outcome<QList<GainPlan>> levelled = level(plan());
    if (!levelled)
        return levelled.error();
    m_plans = levelled.value();
    if (const std::optional<EngineError> floored = lowerVoicePauses())
        return *floored;
    Outcome<Written> written = writeAndVerify(m_plans);
    if (!written)
        return written.error();
    if (!m_request.fixedGainDb) {
        written = correct(std::move(written.value()));
        if (!written)
            return written.error();
    }
    return publish(written.value());
}

Outcome<NormalizeJob::Measurement> NormalizeJob::measureOnly()
{
    const Outcome<StreamPlan> probed = probe();
    if (!probed)
        return probed.error();
    const Outcome<QList<MeasuredInput>> measured = measureAudible();
    if (!measured)
        return measured.error();
    Measurement result;
    result.tracks = measured.value();
    result.findings = m_findings;
    for (const StreamPlan::AudioTrack &track : m_streams->audio) {
        result.streams.append(track.input.index);
        result.lossy.append(lossy(track));
    }
    result.primaryTrack = m_streams->primaryTrack;
    if (m_input->changed())
        return HeldInput::changedError();
    return result;
}

// What the file holds decides what is written: its audio tracks, a video,
// covers, subtitles. A file that cannot be written fails here, before any
// pass runs.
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

Outcome<StreamPlan> NormalizeJob::probe()
{
    if (!m_input) {
        const Outcome<std::shared_ptr<HeldInput>> held = HeldInput::open(m_request.inputPath);
        if (!held)
            return held.error();
        m_input = held.value();
        m_options.inputDescriptor = m_input->descriptor();
    }
    // The reading worker opens the held file by its name under /proc; a
    // file it cannot read is named as ffmpeg's children read it, and the
    // worker's reason stands as the failure's log (for "Show Log…").
    const Outcome<MediaInfo> probed = m_readers.probe(m_input->readerPath(), m_control.get());
    if (m_control->isCancelled())
        return cancelledError();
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
        error.log = QString::fromLocal8Bit(m_input->childPath()) + QStringLiteral(": ") + failed.message + u'\n';
        return error;
    }
    m_media = probed.value();
    const Outcome<StreamPlan> planned = planStreams();
    if (!planned)
        return planned.error();
    if (const std::optional<EngineError> refused = unfilterableLayout(planned.value()))
        return *refused;
    m_outputPath = m_request.plannedOutputPath.isEmpty() ? freeOutputPath() : m_request.plannedOutputPath;
    m_shownOutput = LocalPath::display(m_outputPath);
    return planned;
}

// ffmpeg's filters take a track without a channel layout only up to a
// count they can name as one ("24c"); a 32- or 64-channel WAV stores none,
// and its every pass would fail with "Error parsing channel layout". Said
// before any pass runs, with the track and its count.
std::optional<EngineError> NormalizeJob::unfilterableLayout(const StreamPlan &planned) const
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

// The filters every chain of a track starts with: NaN and infinities as
// silence where the measuring pass found any, then the probed layout.
QString NormalizeJob::headChain(qsizetype track) const
{
    const MediaStream &input = m_streams->audio.at(track).input;
    const bool damaged = track < m_findings.size() && m_findings.at(track).nonFiniteSamples > 0;
    return FilterChains::join({damaged ? FilterChains::nonFiniteToSilence() : QString(),
                               FilterChains::layoutFilter(input.channelLayout, input.channels)});
}

Outcome<StreamPlan> NormalizeJob::planStreams()
{
    const JobSettings &settings = m_request.settings;
    const Outcome<StreamPlan> planned =
        StreamPlan::make(*m_media, settings.exportFormat,
                         OutputNaming::outputExtension(FilePath(m_request.inputPath), settings.exportFormat),
                         m_request.inputSampleRate);
    if (planned)
        m_streams = planned.value();
    return planned;
}

// Leaves the single planned audio track, found silent, out of the input and
// plans again; false when no other track is left to try.
bool NormalizeJob::dropSilentTrack()
{
    const int silent = m_streams->audio.first().input.index;
    m_media->streams.removeIf([silent](const MediaStream &s) { return s.index == silent; });
    if (m_media->audioStreams().isEmpty())
        return false;
    return planStreams().ok();
}

// Every track through the scene's chain into ebur128, its length counted
// from its first sample. Nothing is written without a measurement, also not
// when the job was stopped meanwhile.
Outcome<QString> NormalizeJob::measuringPass(const StreamPlan::AudioTrack &track, const QString &chain)
{
    const Outcome<QString> pass = m_runner.runFFmpegBytes(
        StreamPlan::measureArguments(m_input->childPath(), track.input.index, chain), m_options);
    if (m_control->isCancelled())
        return cancelledError();
    if (!pass)
        return measuringFailed(pass.error());
    return pass;
}

Outcome<MeasuredInput> NormalizeJob::measureTrack(const StreamPlan::AudioTrack &track, const QString &chain)
{
    const Outcome<QString> pass = measuringPass(track, chain);
    if (!pass)
        return pass.error();
    return MeasuredInput::fromPass(pass.value());
}

// An output with room for one track takes the default one; when that is
// silent, the input's next track stands in for it.
Outcome<QList<MeasuredInput>> NormalizeJob::measureAudible()
{
    Outcome<QList<MeasuredInput>> measured = measure();
    while (!measured && isSilentInput(measured.error()) && m_streams->audio.size() == 1 && dropSilentTrack())
        measured = measure();
    return measured;
}

// Whether a measurement taken before is of the tracks planned now.
bool NormalizeJob::sameStreams(const Measurement &measured) const
{
    if (measured.tracks.size() != m_streams->audio.size() || measured.findings.size() != measured.tracks.size()
        || measured.streams.size() != measured.tracks.size())
        return false;
    for (qsizetype n = 0; n < m_streams->audio.size(); ++n) {
        if (measured.streams.at(n) != m_streams->audio.at(n).input.index)
            return false;
    }
    return true;
}

// The chain of a measuring run: the track from its first sample, NaN and
// infinities silenced when asked, counted when the track stores float
// samples, in the probed layout, through the scene's filters into the
// meter. instance names the counter and the meter in a run of several.
QString NormalizeJob::measuringChain(const StreamPlan::AudioTrack &track, bool silenced, const QString &instance) const
{
    const bool counted = track.input.storesFloatSamples();
    const QString head = FilterChains::join(
        {DecodedDuration::zeroStartFilter(), silenced ? FilterChains::nonFiniteToSilence() : QString(),
         counted ? FilterChains::nonFiniteCounter(instance) : QString(),
         FilterChains::layoutFilter(track.input.channelLayout, track.input.channels)});
    const QString scene = trackChain(track);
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
Outcome<NormalizeJob::TrackPass> NormalizeJob::measureAlone(const StreamPlan::AudioTrack &track, bool silenced)
{
    const bool counted = track.input.storesFloatSamples();
    TrackPass result;
    for (int attempt = silenced ? 1 : 0; attempt < 2; ++attempt) {
        const Outcome<QString> pass = measuringPass(track, measuringChain(track, attempt > 0));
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
Outcome<QList<NormalizeJob::TrackPass>> NormalizeJob::measureTogether()
{
    QList<int> streams;
    QStringList chains;
    for (qsizetype n = 0; n < m_streams->audio.size(); ++n) {
        const StreamPlan::AudioTrack &track = m_streams->audio.at(n);
        streams.append(track.input.index);
        chains.append(measuringChain(track, false, QStringLiteral("track%1").arg(n)));
    }
    const Outcome<QString> pass =
        m_runner.runFFmpegBytes(StreamPlan::measureArguments(m_input->childPath(), streams, chains), m_options);
    if (m_control->isCancelled())
        return cancelledError();
    if (!pass) {
        if (pass.error().kind != EngineError::Kind::ffmpegFailed || pass.error().signal)
            return pass.error();
        return QList<TrackPass>();
    }
    QList<TrackPass> passes;
    for (qsizetype n = 0; n < m_streams->audio.size(); ++n) {
        const QString instance = QStringLiteral("track%1").arg(n);
        TrackPass track;
        if (m_streams->audio.at(n).input.storesFloatSamples()) {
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
            track.input = readMeters(m_streams->audio.at(n), pass.value(), instance, report, seconds);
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
bool NormalizeJob::meteredAsDecoded(const StreamPlan::AudioTrack &track) const
{
    return trackChain(track).isEmpty();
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
Outcome<QList<NormalizeJob::TrackPass>> NormalizeJob::measureInWorker()
{
    QList<int> streams;
    for (const StreamPlan::AudioTrack &track : m_streams->audio) {
        if (!meteredAsDecoded(track))
            return QList<TrackPass>();
        streams.append(track.input.index);
    }
    const Outcome<QList<ReadTrack>> read = m_readers.measure(m_input->readerPath(), streams, m_control.get());
    if (m_control->isCancelled())
        return cancelledError();
    if (!read || read.value().size() != streams.size()) {
        qCDebug(lcEngine).noquote() << QStringLiteral("measured through ffmpeg: the reading worker failed (%1)")
                                           .arg(read ? QString() : read.error().message);
        return QList<TrackPass>();
    }
    QList<TrackPass> passes;
    for (qsizetype n = 0; n < streams.size(); ++n) {
        const StreamPlan::AudioTrack &track = m_streams->audio.at(n);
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
Outcome<QList<MeasuredInput>> NormalizeJob::measure()
{
    beginPass(0);
    m_inputs.clear();
    m_findings.clear();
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
        for (const StreamPlan::AudioTrack &track : m_streams->audio)
            streams.append(track.input.index);
        ownReading = std::async(std::launch::async, [this, streams, path = m_input->readerPath()] {
            return m_readers.measure(path, streams, m_control.get());
        });
    }
    if (passes.isEmpty() && m_streams->audio.size() > 1) {
        const Outcome<QList<TrackPass>> together = measureTogether();
        if (!together)
            return together.error();
        passes = together.value();
    }
    std::optional<EngineError> silence;
    for (qsizetype n = 0; n < m_streams->audio.size(); ++n) {
        const StreamPlan::AudioTrack &track = m_streams->audio.at(n);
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
        if (!input && isSilentInput(input.error()) && m_streams->audio.size() > 1) {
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
        m_inputs.append(input.value());
        m_findings.append(findings);
    }
    if (ownReading.valid()) {
        if (const std::optional<EngineError> short_ = takeOwnLengths(ownReading.get()))
            return *short_;
    }
    if (std::all_of(m_findings.cbegin(), m_findings.cend(), [](const TrackFindings &f) { return f.silent; }))
        return *silence;
    return m_inputs;
}

// Every track's length from the reading worker's own reading of the input,
// where ffmpeg measured it; a measuring run that read less (or more) than
// the worker fails the file, as its figures are of other audio. A worker
// that could not read the file leaves ffmpeg's lengths: it fails the
// written file's check the same way, then.
std::optional<EngineError> NormalizeJob::takeOwnLengths(const Outcome<QList<ReadTrack>> &read)
{
    if (m_control->isCancelled())
        return cancelledError();
    if (!read || read.value().size() != m_inputs.size()) {
        qCDebug(lcEngine).noquote() << QStringLiteral("input lengths from ffmpeg: the reading worker failed (%1)")
                                           .arg(read ? QString() : read.error().message);
        return std::nullopt;
    }
    for (qsizetype n = 0; n < m_inputs.size(); ++n) {
        const double own = read.value().at(n).seconds();
        MeasuredInput &input = m_inputs[n];
        if (!DecodedDuration::matches(own, input.seconds)) {
            const auto ms = [](double seconds) { return qint64(std::llround(seconds * 1000.0)); };
            EngineError error = EngineError::make(EngineError::Kind::measuringFailed);
            error.message = L10n::tf(QStringLiteral("Error_MeasuredShort"), {ms(input.seconds), ms(own)});
            if (m_inputs.size() > 1)
                error.message += QStringLiteral(" (") + L10n::tf(QStringLiteral("Error_TrackNumber"), {n + 1}) + u')';
            return error;
        }
        input.seconds = own;
    }
    return std::nullopt;
}

// The speech of every audible track evened out: a gain curve from its
// measured blocks, written where ffmpeg reads it in the writing pass, and
// what the track will measure with it, which the plan then takes.
std::optional<EngineError> NormalizeJob::evenOutVoices()
{
    m_voices = QList<VoiceTrack>(m_inputs.size());
    m_speechShares = QList<std::optional<double>>(m_inputs.size());
    for (qsizetype n = 0; n < m_inputs.size(); ++n) {
        if (m_findings.at(n).silent)
            continue;
        const MeasuredInput &input = m_inputs.at(n);
        const Outcome<QList<SpeechClassifier::Kind>> kinds = classifySpeech(n);
        if (!kinds && m_control->isCancelled())
            return kinds.error();
        QList<bool> speech;
        if (kinds) {
            m_speechShares[n] = SpeechClassifier::speechShare(kinds.value());
            speech = SpeechClassifier::speechBlocks(kinds.value(), input.blockLoudness.size(),
                                                    &VoiceLeveller::Curve::timeOf);
        } else {
            // The measuring run read this track: a reading that fails now
            // leaves the voices to be told by their level alone.
            qCDebug(lcEngine).noquote() << QStringLiteral("speech not told for track %1: %2")
                                               .arg(n)
                                               .arg(kinds.error().message);
        }
        VoiceLeveller::Curve curve = VoiceLeveller::curve(input.blockLoudness, input.integratedLufs, speech);
        if (curve.isEmpty())
            continue;
        const std::optional<VoiceLeveller::Levelled> levelled =
            VoiceLeveller::levelled(input.blockLoudness, input.blockPeaks, curve);
        if (!levelled)
            continue;
        auto file = std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/norvane-voices-XXXXXX.wav"));
        if (!file->open() || file->write(VoiceLeveller::renderWav(curve, curveRate, curvePadSeconds)) < 0
            || !file->flush()) {
            return EngineError::make(EngineError::Kind::outputNotWritable,
                                     file->fileName() + QStringLiteral(": ") + file->errorString());
        }
        MeasuredInput planned = input;
        planned.integratedLufs = levelled->integratedLufs;
        planned.truePeak = levelled->truePeak;
        planned.blockLoudness = levelled->momentary;
        planned.blockPeaks = levelled->framePeaks;
        m_voices[n] = VoiceTrack{std::move(curve), std::move(file), planned, {}};
    }
    return std::nullopt;
}

// Which seconds of a track are speech, music or noise: the track read
// once more by ffmpeg as mono 16-bit samples at the classifier's low rate
// into a temporary file, which the classifier reads a piece at a time.
Outcome<QList<SpeechClassifier::Kind>> NormalizeJob::classifySpeech(qsizetype track)
{
    QTemporaryFile samples(QDir::tempPath() + QStringLiteral("/norvane-speech-XXXXXX.raw"));
    if (!samples.open())
        return EngineError::make(EngineError::Kind::outputNotWritable,
                                 samples.fileName() + QStringLiteral(": ") + samples.errorString());
    FFmpegRunner::RunOptions options = m_options;
    options.standardOutput = samples.handle();
    const Outcome<QString> pass = m_runner.runFFmpegBytes(
        SpeechClassifier::readingArguments(m_input->childPath(), m_streams->audio.at(track).input.index), options);
    if (m_control->isCancelled())
        return cancelledError();
    if (!pass)
        return pass.error();
    if (!samples.seek(0))
        return EngineError::make(EngineError::Kind::measuringFailed, samples.errorString());
    SpeechClassifier::FeatureReader reader;
    constexpr qint64 piece = 1 << 20;
    while (!samples.atEnd()) {
        const QByteArray bytes = samples.read(piece);
        if (bytes.isEmpty())
            break;
        reader.addRaw(bytes);
    }
    return SpeechClassifier::classify(reader.finish());
}

// The gains in front of the limiter make up for what it and the peak
// leveller take from the speech, which would lift the pauses by as much:
// they come down by that excess over one plain gain to the target.
std::optional<EngineError> NormalizeJob::lowerVoicePauses()
{
    for (qsizetype n = 0; n < m_voices.size(); ++n) {
        VoiceTrack &voices = m_voices[n];
        if (!voices.file)
            continue;
        const double plainGain = m_request.settings.targetLufs() - m_streams->audio.at(n).encoding.loudnessShiftDb()
            - m_inputs.at(n).integratedLufs;
        const double excess = m_levelGains.value(n).value_or(0.0) + m_plans.at(n).gainDb() - plainGain;
        const bool floored = excess >= LoudnessGoals::smallestCorrection;
        if (floored) {
            voices.curve = VoiceLeveller::withPauseFloor(voices.curve, -excess);
            if (!voices.file->resize(0) || !voices.file->seek(0)
                || voices.file->write(VoiceLeveller::renderWav(voices.curve, curveRate, curvePadSeconds)) < 0
                || !voices.file->flush())
                return EngineError::make(EngineError::Kind::outputNotWritable,
                                         voices.file->fileName() + QStringLiteral(": ") + voices.file->errorString());
        }
        // The room comes down where the final curve lifts over its pauses.
        if (m_request.settings.reducesNoise()) {
            auto shares =
                std::make_shared<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/norvane-room-XXXXXX.wav"));
            const double room = RoomTone::roomLevelDb(voices.curve, floored ? -excess : 0.0);
            const QByteArray wav = RoomTone::renderWav(voices.curve, room, curveRate, curvePadSeconds);
            if (!shares->open() || shares->write(wav) < 0 || !shares->flush())
                return EngineError::make(EngineError::Kind::outputNotWritable,
                                         shares->fileName() + QStringLiteral(": ") + shares->errorString());
            voices.roomShares = std::move(shares);
        }
    }
    return std::nullopt;
}

// The stage that keeps the room down under the lifted voices; empty
// where the background is not reduced.
QString NormalizeJob::roomStage(qsizetype track) const
{
    if (!voiceCurve(track) || !m_voices.at(track).roomShares)
        return {};
    return RoomTone::stage(m_voices.at(track).roomShares->fileName(), trackRate(m_streams->audio.at(track)),
                           RoomTone::noiseLevelDb(VoiceLeveller::noiseFloor(m_inputs.at(track).blockLoudness)),
                           QStringLiteral("room"));
}

const VoiceLeveller::Curve *NormalizeJob::voiceCurve(qsizetype track) const
{
    if (track >= m_voices.size() || !m_voices.at(track).file)
        return nullptr;
    return &m_voices.at(track).curve;
}

// What a track's plan starts from: its measurement, moved by its voice
// curve where it has one.
MeasuredInput NormalizeJob::plannedInput(qsizetype track) const
{
    if (voiceCurve(track))
        return m_voices.at(track).planned;
    return m_inputs.at(track);
}

// The voice curve's stage of a track's chain; empty without one.
QString NormalizeJob::voiceStage(qsizetype track, const QString &instance) const
{
    if (!voiceCurve(track))
        return {};
    return FilterChains::gainCurve(m_voices.at(track).file->fileName(), trackRate(m_streams->audio.at(track)),
                                   QStringLiteral("voices") + instance);
}

// The number Ogg's stream serials count from: the same for the same input
// (its name and measured loudness) and settings, whichever call writes it.
quint32 NormalizeJob::streamSerial() const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(LocalPath::fileName(m_request.inputPath));
    hash.addData(MeasurementStore::settingsKey(m_request.settings).toUtf8());
    for (const MeasuredInput &input : m_inputs)
        hash.addData(QByteArray::number(input.integratedLufs, 'f', 2));
    const QByteArray digest = hash.result();
    return quint32(quint8(digest[0])) << 24 | quint32(quint8(digest[1])) << 16 | quint32(quint8(digest[2])) << 8
        | quint32(quint8(digest[3]));
}

QList<GainPlan> NormalizeJob::plan() const
{
    QList<GainPlan> plans;
    const FilterChains::DynamicsRule rule = FilterChains::dynamicsRule(m_request.settings);
    for (qsizetype n = 0; n < m_inputs.size(); ++n) {
        // A silent track's plan is never written; it only keeps the lists aligned.
        MeasuredInput input = plannedInput(n);
        if (m_findings.at(n).silent) {
            input.integratedLufs = m_request.settings.targetLufs();
            input.truePeak = m_request.settings.truePeakCeiling() - GainPlan::lossyMargin;
        }
        if (m_request.fixedGainDb) {
            plans.append(GainPlan::plain(input, *m_request.fixedGainDb));
            continue;
        }
        const StreamPlan::AudioTrack &track = m_streams->audio.at(n);
        plans.append(GainPlan::forInput(input, m_request.settings.targetLufs(), rule, lossy(track),
                                        track.encoding.loudnessShiftDb(), m_request.settings.truePeakCeiling()));
        plans.last().aimPastLimiter(input.blockLoudness, input.blockPeaks);
    }
    return plans;
}

// A track whose limiter would work hard is measured once more through the
// leveller, at the target, and planned again on that measurement: the
// gain stage then follows the leveller, and its limiter's reduction is
// taken from what the leveller left.
Outcome<QList<GainPlan>> NormalizeJob::level(QList<GainPlan> plans)
{
    const double target = m_request.settings.targetLufs();
    const FilterChains::DynamicsRule rule = FilterChains::dynamicsRule(m_request.settings);
    m_levelGains = QList<std::optional<double>>(m_inputs.size());
    m_levellerShares = QList<double>(m_inputs.size(), 0.0);
    for (qsizetype n = 0; n < m_inputs.size(); ++n)
        m_levellerShares[n] = plannedInput(n).integratedLufs - m_inputs.at(n).integratedLufs;
    QList<qsizetype> levelled;
    for (qsizetype n = 0; n < plans.size(); ++n) {
        if (rule != FilterChains::DynamicsRule::limitToTarget || m_findings.at(n).silent
            || plans.at(n).peakReductionDb() <= GainPlan::levelFromReductionDb)
            continue;
        levelled.append(n);
    }
    const Outcome<QList<MeasuredInput>> measured = measureLevelled(levelled);
    if (!measured)
        return measured.error();
    for (qsizetype k = 0; k < levelled.size(); ++k) {
        const qsizetype n = levelled.at(k);
        const StreamPlan::AudioTrack &track = m_streams->audio.at(n);
        const MeasuredInput &through = measured.value().at(k);
        const double levelGain = levellerGain(n);
        m_levelGains[n] = levelGain;
        m_levellerShares[n] = through.integratedLufs - (m_inputs.at(n).integratedLufs + levelGain);
        plans[n] = GainPlan::forInput(through, target, rule, lossy(track), track.encoding.loudnessShiftDb(),
                                      m_request.settings.truePeakCeiling());
        plans[n].aimPastLimiter(through.blockLoudness, through.blockPeaks);
    }
    return plans;
}

// The gain in front of a levelled track's compressor: to the target from
// where the voice curve left it.
double NormalizeJob::levellerGain(qsizetype track) const
{
    return m_request.settings.targetLufs() - plannedInput(track).integratedLufs;
}

// A track's measuring chain through the leveller, into the meter named
// instance (unnamed in a run of one track).
QString NormalizeJob::levellerChain(qsizetype track, const QString &instance) const
{
    const StreamPlan::AudioTrack &input = m_streams->audio.at(track);
    return FilterChains::join({DecodedDuration::zeroStartFilter(), headChain(track), trackChain(input),
                               voiceStage(track, instance),
                               FilterChains::leveller(levellerGain(track), m_request.settings.targetLufs()),
                               FilterChains::meter(instance)});
}

// The tracks to level, each measured through its leveller chain. Several
// go through one ffmpeg run, each chain into its own meter and output, so
// the file is read and ffmpeg started once, not once per track; a track
// that run cannot stand for (ffmpeg failed, a graph rebuilt mid-stream,
// a report or length missing, nothing audible) goes through a run of its
// own, which also names any failure.
Outcome<QList<MeasuredInput>> NormalizeJob::measureLevelled(const QList<qsizetype> &tracks)
{
    QList<std::optional<MeasuredInput>> through(tracks.size());
    if (tracks.size() > 1) {
        QList<int> streams;
        QStringList chains;
        for (qsizetype k = 0; k < tracks.size(); ++k) {
            streams.append(m_streams->audio.at(tracks.at(k)).input.index);
            chains.append(levellerChain(tracks.at(k), QStringLiteral("level%1").arg(k)));
        }
        const Outcome<QString> pass =
            m_runner.runFFmpegBytes(StreamPlan::measureArguments(m_input->childPath(), streams, chains), m_options);
        if (m_control->isCancelled())
            return cancelledError();
        if (!pass && (pass.error().kind != EngineError::Kind::ffmpegFailed || pass.error().signal))
            return measuringFailed(pass.error());
        for (qsizetype k = 0; pass && k < tracks.size(); ++k) {
            const std::optional<Ebur128Report> report =
                Ebur128Report::parse(pass.value(), QStringLiteral("ebur128@level%1").arg(k));
            const std::optional<double> seconds = DecodedDuration::ofOutput(pass.value(), int(k));
            if (!report || report->parts > 1 || !seconds)
                continue;
            const Outcome<MeasuredInput> input = MeasuredInput::fromReport(report, seconds);
            if (input)
                through[k] = input.value();
        }
    }
    QList<MeasuredInput> measured;
    for (qsizetype k = 0; k < tracks.size(); ++k) {
        if (!through.at(k)) {
            const Outcome<MeasuredInput> alone =
                measureTrack(m_streams->audio.at(tracks.at(k)), levellerChain(tracks.at(k), {}));
            if (!alone)
                return alone.error();
            through[k] = alone.value();
        }
        measured.append(*through.at(k));
    }
    return measured;
}

// A written track lasts as long as its input; a silent one may stay silent;
// one that stores float samples holds no more DC than its input did after
// the gain (with room for the filters' own).
OutputVerifier::Expectation NormalizeJob::expectation(qsizetype track, const GainPlan &plan) const
{
    constexpr double dcAllowance = 0.01;
    const TrackFindings &findings = m_findings.at(track);
    OutputVerifier::Expectation expected{
        .seconds = m_inputs.at(track).seconds, .mayBeSilent = findings.silent, .largestDcOffset = std::nullopt};
    if (findings.dcOffset && std::isfinite(*findings.dcOffset)) {
        const double gain = findings.silent ? 1.0 : std::pow(10.0, plan.gainDb() / 20.0);
        expected.largestDcOffset = dcAllowance + 2.0 * std::fabs(*findings.dcOffset) * gain;
    } else if (m_streams->audio.at(track).input.storesFloatSamples()) {
        expected.largestDcOffset = dcAllowance;
    }
    return expected;
}

// Writes into a new temporary output in the output folder and checks every
// audio track it wrote, all in one read by a reading worker, against the
// length of the input track it came from. Only a file that passed is kept.
Outcome<NormalizeJob::Written> NormalizeJob::writeAndVerify(const QList<GainPlan> &plans)
{
    QStringList chains;
    for (qsizetype n = 0; n < m_streams->audio.size(); ++n) {
        const StreamPlan::AudioTrack &track = m_streams->audio.at(n);
        const std::optional<double> levelGain = m_levelGains.value(n);
        if (m_findings.at(n).silent)
            chains.append(headChain(n));
        else
            chains.append(FilterChains::join(
                {headChain(n), trackChain(track), roomStage(n), voiceStage(n),
                 levelGain ? FilterChains::leveller(*levelGain, m_request.settings.targetLufs()) : QString(),
                 plans.at(n).filters(trackRate(track))}));
    }
    QString reason;
    Written written{TemporaryOutput::create(m_request.outputFolder, &reason), {}};
    if (!written.file)
        return outputError(m_shownOutput, reason);
    FFmpegRunner::RunOptions options = m_options;
    // An unnamed file reaches ffmpeg as a descriptor, for writing and reading.
    options.passedDescriptor = written.file->descriptorForChild();

    m_streams->streamSerial = streamSerial();
    beginPass(1);
    const Outcome<QString> pass = m_runner.runFFmpegBytes(
        m_streams->processArguments(m_input->childPath(), chains, written.file->childPath()), options);
    if (!pass) {
        EngineError error = writingFailed(pass.error(), pass.error().log);
        discardTemporary(*written.file, &error);
        return error;
    }
    beginPass(2);
    QList<OutputVerifier::Expectation> expected;
    for (qsizetype track = 0; track < m_inputs.size(); ++track)
        expected.append(expectation(track, plans.at(track)));
    const Outcome<QList<OutputMeasurement>> measured =
        OutputVerifier::readBack(m_readers, written.file->readerPath(), expected, m_control.get());
    if (!measured) {
        // ffmpeg exits 0 on a full disk: its own complaint while writing
        // tells why the file came out short.
        EngineError error = writingFailed(measured.error(), pass.value());
        discardTemporary(*written.file, &error);
        return error;
    }
    written.measured = measured.value();
    for (qsizetype n = 0; n < written.measured.size(); ++n)
        qCDebug(lcEngine).noquote() << QStringLiteral("read back: track %1 at %2 LUFS, %3 dBTP (gain %4 dB%5)")
                                           .arg(n)
                                           .arg(written.measured.at(n).integratedLufs, 0, 'f', 2)
                                           .arg(written.measured.at(n).truePeak, 0, 'f', 2)
                                           .arg(plans.at(n).gainDb(), 0, 'f', 2)
                                           .arg(plans.at(n).limiterCeiling()
                                                    ? QStringLiteral(", limited at %1 dBTP")
                                                          .arg(*plans.at(n).limiterCeiling(), 0, 'f', 2)
                                                    : QString());
    if (JobProgress *progress = m_control->progress())
        progress->endPass();
    return written;
}

// The tracks that missed their target, or went over the ceiling, are
// written again (the others keep their plan): once, or for a limited track
// up to GainPlan::limitedCorrections times. If such a pass fails other than
// by a cancel, the last file that passed stands only when every track of it
// reached its target; otherwise the file fails with what it reached.
Outcome<NormalizeJob::Written> NormalizeJob::correct(Written first)
{
    Written best = std::move(first);
    // Per track, the plan of the loudest write so far that stayed under
    // its target and its ceiling.
    QList<std::optional<GainPlan>> under(m_plans.size());
    const DeliveryTarget delivery = m_request.settings.deliveryTarget();
    const auto noteUnder = [&](const Written &written) {
        for (qsizetype n = 0; n < m_plans.size(); ++n) {
            const OutputMeasurement &measured = written.measured.at(n);
            if (measured.integratedLufs < delivery.targetLufs && measured.truePeak <= delivery.ceilingDbtp
                && (!under.at(n) || m_plans.at(n).gainDb() > under.at(n)->gainDb()))
                under[n] = m_plans.at(n);
        }
    };
    noteUnder(best);
    for (int round = 0; round < GainPlan::limitedCorrections; ++round) {
        QList<GainPlan> corrected = m_plans;
        bool correcting = false;
        for (qsizetype n = 0; n < m_plans.size(); ++n) {
            if (m_findings.at(n).silent || (round > 0 && !m_plans.at(n).limiterCeiling()))
                continue;
            const OutputMeasurement &measured = best.measured.at(n);
            if (const std::optional<GainPlan> better = m_plans.at(n).corrected(
                    measured.integratedLufs, measured.truePeak, m_request.settings.targetLufs())) {
                corrected[n] = *better;
                correcting = true;
            }
        }
        if (!correcting)
            break;
        Outcome<Written> next = writeAndVerify(corrected);
        if (!next) {
            const QList<LoudnessResult> reached = results(best);
            if (next.error().kind != EngineError::Kind::cancelled
                && std::all_of(reached.cbegin(), reached.cend(),
                               [](const LoudnessResult &t) { return t.silentKept || t.reachedTarget(); }))
                return best;
            EngineError error =
                next.error().kind == EngineError::Kind::cancelled ? next.error() : correctionFailed(best, next.error());
            discardTemporary(*best.file, &error);
            return error;
        }
        discardTemporary(*best.file);
        m_plans = corrected;
        best = std::move(next.value());
        noteUnder(best);
    }
    return fallShort(std::move(best), under);
}

// A limited track still over its target after the corrections has a
// loudness that jumps with the gain: it is written once more at the
// loudest gain that stayed under the target (or, with none, where a scene
// that keeps the dynamics stops), and ends short of the target with the
// limiting reaching it would need, rather than failing the same way on
// every run.
Outcome<NormalizeJob::Written> NormalizeJob::fallShort(Written best, const QList<std::optional<GainPlan>> &under)
{
    const DeliveryTarget delivery = m_request.settings.deliveryTarget();
    QList<GainPlan> plans = m_plans;
    bool rewrite = false;
    for (qsizetype n = 0; n < m_plans.size(); ++n) {
        const double above = best.measured.at(n).integratedLufs - delivery.targetLufs;
        if (m_findings.at(n).silent || !m_plans.at(n).limiterCeiling() || above <= delivery.toleranceLu)
            continue;
        const std::optional<double> gain = under.at(n) ? std::optional(under.at(n)->gainDb()) : std::nullopt;
        plans[n] = (under.at(n) ? *under.at(n) : m_plans.at(n)).shortOfTarget(delivery.targetLufs, gain);
        rewrite = true;
    }
    if (!rewrite)
        return best;
    Outcome<Written> next = writeAndVerify(plans);
    if (!next) {
        if (next.error().kind != EngineError::Kind::cancelled)
            return best;
        EngineError error = next.error();
        discardTemporary(*best.file, &error);
        return error;
    }
    discardTemporary(*best.file);
    m_plans = plans;
    return std::move(next.value());
}

// The message of a correction that could not be written: how far the
// first write ended from its target, above or below as it is, or over the
// ceiling, then why the correction failed.
EngineError NormalizeJob::correctionFailed(const Written &best, const EngineError &why) const
{
    const QList<LoudnessResult> reached = results(best);
    const auto missedTarget = [&](qsizetype n) { return !reached.at(n).silentKept && !reached.at(n).reachedTarget(); };
    qsizetype missed = m_streams->primaryTrack;
    for (qsizetype n = 0; n < reached.size() && !missedTarget(missed); ++n)
        missed = n;
    const LoudnessResult &track = reached.at(missed);
    const double off = track.outputLufs - track.targetLufs;
    const auto lufs = [](double value) { return QString::number(value, 'f', 1) + QStringLiteral(" LUFS"); };
    QString how;
    if (std::fabs(off) > track.toleranceLu)
        how = L10n::t(off > 0 ? QStringLiteral("Error_CorrectionAbove") : QStringLiteral("Error_CorrectionBelow"))
            + u' ' + QString::number(std::fabs(off), 'f', 1) + QStringLiteral(" LU (") + lufs(track.outputLufs)
            + QStringLiteral(" / ") + lufs(track.targetLufs) + u')';
    else
        how = L10n::t(QStringLiteral("Error_CorrectionOverCeiling")) + u' '
            + QString::number(track.outputTruePeak, 'f', 1) + QStringLiteral(" dBTP");
    EngineError error = why.as(EngineError::Kind::correctionNotWritten);
    error.message = L10n::t(QStringLiteral("Error_CorrectionNotWritten")) + u' ' + how + QStringLiteral(". ") + why.message;
    error.reached = reached.at(m_streams->primaryTrack);
    return error;
}

// Every track's figures: what the written file reached next to its input.
QList<LoudnessResult> NormalizeJob::results(const Written &written) const
{
    QList<LoudnessResult> tracks;
    for (qsizetype n = 0; n < m_streams->audio.size(); ++n) {
        const OutputMeasurement &measured = written.measured.at(n);
        const MeasuredInput &input = m_inputs.at(n);
        const TrackFindings &findings = m_findings.at(n);
        const GainPlan &plan = m_plans.at(n);
        LoudnessResult track;
        const DeliveryTarget delivery = m_request.settings.deliveryTarget();
        track.targetLufs = delivery.targetLufs;
        track.ceilingDbtp = delivery.ceilingDbtp;
        track.toleranceLu = delivery.toleranceLu;
        track.delivery = delivery.name;
        track.outputLufs = measured.integratedLufs;
        track.outputTruePeak = measured.truePeak;
        // The track's own figures; the chain's beside them where the
        // scene's filters stand in between.
        const InputFigures own = input.own.value_or(InputFigures{.integratedLufs = input.integratedLufs,
                                                                 .truePeak = input.truePeak,
                                                                 .loudnessRange = input.loudnessRange,
                                                                 .curve = input.curve});
        track.inputLufs = own.integratedLufs;
        track.inputTruePeak = own.truePeak;
        track.inputLra = own.loudnessRange;
        if (input.own) {
            track.chainLufs = input.integratedLufs;
            track.chainTruePeak = input.truePeak;
            track.chainLra = input.loudnessRange;
        }
        track.outputLra = measured.loudnessRange;
        track.silentKept = findings.silent;
        track.nonFiniteSamples = findings.nonFiniteSamples;
        if (!findings.silent) {
            track.gainDb = plan.gainDb() + m_levelGains.value(n).value_or(0.0);
            track.levellerDb = m_levellerShares.value(n, 0.0);
            track.encoderDb = m_streams->audio.at(n).encoding.loudnessShiftDb();
            // What the limiter took is what the written file lacks of the
            // loudness before it plus the gains and the encoder's shift.
            if (plan.limiterCeiling())
                track.limiterDb =
                    std::min(0.0, measured.integratedLufs
                                      - (input.integratedLufs + track.gainDb + track.levellerDb + track.encoderDb));
            track.peakReductionDb = plan.peakReductionDb();
            track.limitingNeededDb = plan.limitingNeededDb();
            if (const VoiceLeveller::Curve *voices = voiceCurve(n)) {
                track.levelMinDb = voices->lowestDb;
                track.levelMaxDb = voices->highestDb;
                track.levelCurve = VoiceLeveller::displayCurve(*voices);
            }
            if (const std::optional<double> share = m_speechShares.value(n))
                track.speechShare = 100.0 * *share;
        }
        track.inputCurve = own.curve;
        track.outputCurve = measured.curve;
        if (!findings.silent)
            track.verdict = DeliveryTargets::judge(delivery, track.outputLufs, track.outputTruePeak,
                                                   track.outputMaxShortTerm());
        tracks.append(track);
    }
    return tracks;
}

// The last check before a file gets its name: an input that changed while
// it was read, or a track over the ceiling or more than the tolerance above
// its target (after the correction, or under an album's one gain, which
// keeps tracks apart from the target but never over the ceiling), fails
// the file, with the figures that failed it.
std::optional<EngineError> NormalizeJob::publishable(const Written &written) const
{
    if (m_input->changed())
        return HeldInput::changedError();
    const QList<LoudnessResult> tracks = results(written);
    for (qsizetype n = 0; n < tracks.size(); ++n) {
        const LoudnessResult &track = tracks.at(n);
        if (track.silentKept)
            continue;
        const double above = track.outputLufs - track.targetLufs;
        const bool tooLoud = !m_request.fixedGainDb && !(above <= track.toleranceLu);
        if (!tooLoud && !track.overCeiling())
            continue;
        const auto figure = [](double value, const char *unit) {
            return QString::number(value, 'f', 1) + QLatin1Char(' ') + QLatin1String(unit);
        };
        QString how = tracks.size() > 1 ? L10n::tf(QStringLiteral("Error_TrackNumber"), {n + 1}) + QStringLiteral(": ")
                                        : QString();
        if (tooLoud)
            how += L10n::t(QStringLiteral("Error_WrittenAboveTarget")) + u' ' + figure(above, "LU")
                + QStringLiteral(" (") + figure(track.outputLufs, "LUFS") + QStringLiteral(" / ")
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
Outcome<ProcessedFile> NormalizeJob::publish(const Written &written)
{
    if (std::optional<EngineError> refused = publishable(written)) {
        discardTemporary(*written.file, &*refused);
        return *refused;
    }
    QString reason;
    const std::optional<QByteArray> published =
        written.file->publish(m_outputPath, [this] { return freeOutputPath(); }, &reason);
    if (!published) {
        EngineError error = outputError(m_shownOutput, reason);
        discardTemporary(*written.file, &error);
        return error;
    }
    ProcessedFile result;
    result.output = FilePath(*published);
    result.tracks = results(written);
    // A silent default track stands for nothing: the first audible one does.
    qsizetype standing = m_streams->primaryTrack;
    for (qsizetype n = 0; n < result.tracks.size() && result.tracks.at(standing).silentKept; ++n)
        standing = n;
    result.loudness = result.tracks.at(standing);
    result.outputBlocks = written.measured.at(m_streams->primaryTrack).blocks;
    return result;
}

EngineError NormalizeJob::named(EngineError error) const
{
    if (!m_input)
        return error;
    // ffmpeg's children see the descriptors as /proc/self/fd/N, the
    // reading worker as /proc/<our pid>/fd/N.
    static const QRegularExpression descriptor(QStringLiteral(R"(/proc/(?:self|\d+)/fd/(\d+))"));
    const QByteArray input = m_request.inputPath;
    const QString output = m_shownOutput.isEmpty() ? L10n::t(QStringLiteral("Reason_OutputFile")) : m_shownOutput;
    const auto rename = [&](const QString &text, bool whole) {
        QString named;
        qsizetype from = 0;
        for (QRegularExpressionMatchIterator it = descriptor.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            named += text.mid(from, match.capturedStart() - from);
            if (match.captured(1).toInt() == m_input->descriptor())
                named += whole ? LocalPath::display(input) : LocalPath::display(LocalPath::fileName(input));
            else
                named += whole ? output : QFileInfo(output).fileName();
            from = match.capturedEnd();
        }
        return from == 0 ? text : named + text.mid(from);
    };
    error.message = rename(error.message, false);
    error.log = rename(error.log, true);
    return error;
}

} // namespace Norvane
