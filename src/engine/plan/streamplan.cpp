// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "streamplan.h"

#include "filterchains.h"

#include "model/l10n.h"
#include "model/optiontables.h"

#include <algorithm>

namespace Norvane {

namespace {

using Kind = MediaStream::Kind;


// Builds an encoding from an encoder name and an optional bitrate; the remaining two fields are
// left empty, so processArguments writes no -q for it.
AudioEncoding encoding(const char *encoder, const QString &bitrate = {})
{
    return {QString::fromLatin1(encoder), bitrate, QString(), std::nullopt};
}

// Both an unknown output extension and an input codec the container cannot keep are reported as a
// missing encoder, with the detail naming what was asked for.
EngineError unsupported(const QString &detail)
{
    return EngineError::make(EngineError::Kind::noEncoder, detail);
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

} // namespace

// The extension is looked up in ContainerTable; nullopt for an extension the table does not list,
// which make reports as unsupported ("-" when the extension is empty).
std::optional<OutputContainer> StreamPlan::container(const QString &extension)
{
    if (const ContainerTable::Entry *entry = ContainerTable::find(extension))
        return entry->container;
    return std::nullopt;
}

std::optional<AudioEncoding> StreamPlan::keepOriginalEncoding(const QString &extension, const QString &inputCodec)
{
    return ContainerTable::keepOriginalEncoding(extension, inputCodec);
}

// Maps any input rate to one of the three MPEG-1 rates. For example, 22050 doubles to 44100, 8000
// doubles twice to 32000, 192000 halves twice to 48000, 37800 rounds up to 44100, and 50000 cannot
// halve within range and gives 48000.
qint64 StreamPlan::mp3Rate(qint64 inputRate)
{
    constexpr qint64 mpeg1Lowest = 32000;
    constexpr qint64 mpeg1Highest = 48000;
    // A missing or non-positive rate counts as 48000.
    qint64 rate = inputRate > 0 ? inputRate : mpeg1Highest;
    while (rate < mpeg1Lowest)
        rate *= 2;
    // Halving stops when the rate is odd or would drop below 32000, so it only halves exactly and
    // stays in range.
    while (rate > mpeg1Highest && rate % 2 == 0 && rate / 2 >= mpeg1Lowest)
        rate /= 2;
    for (const qint64 allowed : {qint64(32000), qint64(44100), mpeg1Highest}) {
        if (rate <= allowed)
            return allowed;
    }
    return mpeg1Highest;
}

// Fails without a primary audio stream or a known container. Otherwise it picks the audio tracks
// and their encodings and rates, then the streams to copy as they are, then where global tags come
// from.
Outcome<StreamPlan> StreamPlan::make(const MediaInfo &input, ExportFormat format, const QString &outputExtension,
                                     std::optional<qint64> inputSampleRate)
{
    const std::optional<MediaStream> primary = input.primaryAudio();
    if (!primary)
        return EngineError::make(EngineError::Kind::noAudio);
    const std::optional<OutputContainer> container = StreamPlan::container(outputExtension);
    if (!container)
        return unsupported(outputExtension.isEmpty() ? QStringLiteral("-") : outputExtension);

    // A format without an encoder of its own keeps the input's.
    const bool keep = !OptionTables::format(format).encoder;
    // Only in keep mode is the input written unchanged into the extension's container, so only
    // then can the container lose video or extra audio tracks; such a loss is an error rather than
    // a silent drop.
    if (keep) {
        // Written in its extension's container, the file must not lose what
        // it holds while it is reported done (an MP4 named .mp3).
        const qsizetype audioCount = input.audioStreams().size();
        const bool video = std::any_of(input.streams.begin(), input.streams.end(),
                                       [](const MediaStream &s) { return s.isRealVideo(); });
        QStringList lost;
        if (video && !container->holdsVideo)
            lost << QStringLiteral("video");
        if (audioCount > 1 && !container->holdsSeveralAudioTracks)
            lost << QString::number(audioCount) + QStringLiteral(" audio tracks");
        if (!lost.isEmpty())
            return EngineError::make(EngineError::Kind::contentMismatch,
                                     outputExtension + QStringLiteral(": ") + lost.join(QStringLiteral(", ")));
    }
    // When keep mode found several tracks and the container cannot hold them, make has already
    // returned. So here a single track means the primary one.
    const QList<MediaStream> audio =
        keep && container->holdsSeveralAudioTracks ? input.audioStreams() : QList<MediaStream>{*primary};

    StreamPlan plan;
    plan.muxer = container->muxer;
    for (const MediaStream &stream : audio) {
        // A track starts with its input stream, an empty encoding and no rate.
        AudioTrack track{stream, {}, std::nullopt};
        const FormatInfo &row = OptionTables::format(format);
        if (!row.encoder) {
            const std::optional<AudioEncoding> own = keepOriginalEncoding(outputExtension, stream.codec);
            if (!own)
                return unsupported(outputExtension + QStringLiteral(": ") + stream.codec);
            track.encoding = *own;
            // The rate comes from the container's fixed rate first, then the stream's own rate,
            // then the caller's rate, and finally 48000.
            track.rate = own->fixedRate ? own->fixedRate : stream.sampleRate ? stream.sampleRate : inputSampleRate;
            if (!track.rate)
                track.rate = 48000;
        } else {
            track.encoding = encoding(row.encoder, QString::fromLatin1(row.bitrate));
            // An encoding format sets a rate only when its row names one; otherwise no -ar is
            // written for the track.
            if (row.sampleRate)
                track.rate = row.sampleRate;
        }
        // For LAME the rate is forced to an MPEG-1 rate; with no rate known anywhere, 0 is passed
        // and mp3Rate turns it into 48000.
        if (track.encoding.encoder == u"libmp3lame")
            track.rate = mp3Rate(track.rate.value_or(stream.sampleRate.value_or(inputSampleRate.value_or(0))));
        // Records where the primary stream landed among the planned tracks.
        if (stream.index == primary->index)
            plan.primaryTrack = plan.audio.size();
        plan.audio.append(track);
    }

    // Audio is never copied here: every audio stream that is output is already an encoded track
    // above.
    for (const MediaStream &stream : input.streams) {
        bool copy = false;
        switch (stream.kind) {
        case Kind::video:
            // Cover pictures are copied whenever the container holds covers, even when
            // re-encoding; real video is copied only in keep mode.
            copy = stream.attachedPicture ? container->holdsCovers : keep && container->holdsVideo;
            break;
        case Kind::subtitle:
            copy = keep && container->subtitleCodecs.contains(stream.codec);
            break;
        case Kind::attachment:
            copy = keep && container->holdsAttachments;
            break;
        case Kind::audio:
        case Kind::data:
        case Kind::other:
            // Data streams (timecodes, ...) cannot be muxed by ffmpeg in general.
            break;
        }
        if (copy)
            plan.copied.append(stream);
    }

    // plan.audio always holds at least the primary track. Its first stream lends its tags as
    // global metadata only when the file itself has none.
    const int first = plan.audio.first().input.index;
    if (!input.hasFileTags && input.streamsWithTags.contains(first))
        plan.tagsFromStream = first;
    // formatName is a comma-separated list. Leaving the MP4 family drops the brand tags, which
    // processArguments clears by writing them with empty values.
    plan.dropMp4Brands = !container->isMp4Family && input.formatName.split(u',').contains(u"mp4");
    return plan;
}

// Cover pictures do not count; only streams that isRealVideo accepts do.
bool StreamPlan::copiesRealVideo() const
{
    return std::any_of(copied.begin(), copied.end(), [](const MediaStream &s) { return s.isRealVideo(); });
}

// Decodes one stream through the filter chain and discards the result in the null muxer. Only the
// meter options' output on the log is of use.
QList<QByteArray> StreamPlan::measureArguments(const QByteArray &inputPath, int streamIndex, const QString &filterChain)
{
    return QList<QByteArray>{QByteArrayLiteral("-hide_banner"), QByteArrayLiteral("-i"), inputPath,
                             QByteArrayLiteral("-map"), "0:" + QByteArray::number(streamIndex),
                             QByteArrayLiteral("-af"), utf8(filterChain)}
        + FilterChains::meterOutputOptions()
        + QList<QByteArray>{QByteArrayLiteral("-f"), QByteArrayLiteral("null"), QByteArrayLiteral("/dev/null")};
}

// Measures several streams in one decoding pass. Stream n gets the chain "[0:i]chain[measuredN]",
// and each label feeds its own null output, so the meters report per stream.
QList<QByteArray> StreamPlan::measureArguments(const QByteArray &inputPath, const QList<int> &streamIndexes,
                                              const QStringList &filterChains)
{
    QStringList graph;
    for (qsizetype n = 0; n < streamIndexes.size(); ++n)
        graph.append(QStringLiteral("[0:%1]").arg(streamIndexes.at(n)) + filterChains.value(n)
                     + QStringLiteral("[measured%1]").arg(n));
    QList<QByteArray> args{QByteArrayLiteral("-hide_banner"), QByteArrayLiteral("-v"), QByteArrayLiteral("verbose"),
                           QByteArrayLiteral("-i"),           inputPath,
                           QByteArrayLiteral("-filter_complex"), utf8(graph.join(u';'))};
    for (qsizetype n = 0; n < streamIndexes.size(); ++n)
        args << QByteArrayLiteral("-map") << "[measured" + QByteArray::number(n) + ']'
             << FilterChains::meterOutputOptions() << QByteArrayLiteral("-f") << QByteArrayLiteral("null")
             << QByteArrayLiteral("/dev/null");
    return args;
}

QList<QByteArray> StreamPlan::processArguments(const QByteArray &inputPath, const QStringList &filterChains,
                                               const QByteArray &outputPath) const
{
    QList<QByteArray> args{QByteArrayLiteral("-y"), QByteArrayLiteral("-hide_banner"), QByteArrayLiteral("-i"),
                           inputPath};
    // Streams keep their input order; output specifiers a:N count the
    // audio streams in that order.
    QList<int> mapped;
    for (const AudioTrack &track : audio)
        mapped.append(track.input.index);
    for (const MediaStream &stream : copied)
        mapped.append(stream.index);
    // Sorting keeps the input's stream order in the output. The n-th audio track's options then go
    // to output audio stream n, for example "-filter:a:1" and "-c:a:1" for the second track.
    std::sort(mapped.begin(), mapped.end());
    for (const int index : mapped)
        args << QByteArrayLiteral("-map") << "0:" + QByteArray::number(index);

    for (qsizetype n = 0; n < audio.size(); ++n) {
        const AudioTrack &track = audio.at(n);
        const QByteArray outputStream = ":a:" + QByteArray::number(n);
        args << "-filter" + outputStream << utf8(filterChains.value(n));
        args << "-c" + outputStream << utf8(track.encoding.encoder);
        if (!track.encoding.bitrate.isEmpty())
            args << "-b" + outputStream << utf8(track.encoding.bitrate);
        if (!track.encoding.quality.isEmpty())
            args << "-q" + outputStream << utf8(track.encoding.quality);
        if (track.rate)
            args << "-ar" + outputStream << QByteArray::number(*track.rate);
    }

    // Tells whether any copied stream has the given kind, so that each copy option is written only
    // when needed.
    const auto copies = [this](Kind kind) {
        return std::any_of(copied.begin(), copied.end(), [kind](const MediaStream &s) { return s.kind == kind; });
    };
    if (copies(Kind::video))
        args << QByteArrayLiteral("-c:v") << QByteArrayLiteral("copy");
    if (copies(Kind::subtitle))
        args << QByteArrayLiteral("-c:s") << QByteArrayLiteral("copy");
    if (copies(Kind::attachment))
        args << QByteArrayLiteral("-c:t") << QByteArrayLiteral("copy");
    // Copied video packets wait in the muxer until loudnorm hands on its
    // first audio; the default queue of 128 packets is too short for that.
    if (copiesRealVideo())
        args << QByteArrayLiteral("-max_muxing_queue_size") << QByteArrayLiteral("4096");
    // The "0:s:" prefix selects the input stream by index, and -map_metadata:g makes its tags the
    // output's global tags.
    if (tagsFromStream)
        args << QByteArrayLiteral("-map_metadata:g") << "0:s:" + QByteArray::number(*tagsFromStream);
    if (dropMp4Brands) {
        for (const char *key : {"major_brand", "minor_version", "compatible_brands"})
            args << QByteArrayLiteral("-metadata") << QByteArray(key) + '=';
    }
    // Muxers that otherwise write random identifiers (and Matroska its
    // write date): bit-exact, so that a run gives the same bytes each time.
    // Every other muxer the table names writes the same bytes as it is.
    static const QStringList numberedSerials{QStringLiteral("ogg"), QStringLiteral("opus")};
    static const QStringList randomUids{QStringLiteral("matroska"), QStringLiteral("webm")};
    // Bit-exact output for these muxers keeps repeated runs byte-identical.
    if (numberedSerials.contains(muxer) || randomUids.contains(muxer))
        args << QByteArrayLiteral("-fflags") << QByteArrayLiteral("+bitexact");
    if (numberedSerials.contains(muxer)) {
        // The muxer adds the stream's number to the offset, an int.
        constexpr quint32 room = 0x7fff0000;
        args << QByteArrayLiteral("-serial_offset") << QByteArray::number(streamSerial % room);
    }
    args << QByteArrayLiteral("-f") << utf8(muxer) << outputPath;
    return args;
}

} // namespace Norvane
