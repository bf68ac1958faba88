/*
 * Turns a probed input and an export choice into an ffmpeg plan: which audio streams are
 * re-encoded and how, which other streams are copied as they are, where the global tags come from,
 * and which muxer writes the result. container maps an output extension to what its muxer can
 * hold. keepOriginalEncoding picks, for the keep-original format, an encoder close to each input
 * codec that the container accepts. make combines both with the input's streams, and the resulting
 * plan builds the argument list for the encoding run; the static measureArguments builds an
 * analysis pass that writes no file.
 */
#include "streamplan.h"

#include "model/l10n.h"

#include <algorithm>

namespace Norvane {

namespace {

using Kind = MediaStream::Kind;

// Shared by every lossy encoder here. Lossless, PCM, AC-3 and E-AC-3 encodings get no bitrate, so
// processArguments passes no -b for them and ffmpeg keeps its own default.
const QString bitrate192 = QStringLiteral("192k");

// An empty bitrate means no -b option is passed. fixedRate, when set, wins over any input sample
// rate in make; only the Opus entries use it, at 48000.
AudioEncoding encoding(const char *encoder, const QString &bitrate = {},
                       std::optional<qint64> fixedRate = std::nullopt)
{
    return {QString::fromLatin1(encoder), bitrate, fixedRate};
}

// The encoder of an input codec's own family, for containers that take
// many codecs. Codecs that ffmpeg can only decode (DTS, TrueHD, ...) have
// none.
std::optional<AudioEncoding> familyEncoding(const QString &codec, const QStringList &allowed)
{
    // Every PCM variant (pcm_s16le, pcm_f32be, ...) is one family that is re-encoded as 24-bit
    // little-endian PCM. wmav1 is folded into wmav2, so it is re-encoded with the only WMA encoder
    // listed here.
    QString family = codec;
    if (codec.startsWith(u"pcm_"))
        family = QStringLiteral("pcm");
    else if (codec == u"wmav1")
        family = QStringLiteral("wmav2");
    // An empty allow-list admits every family, as for Matroska. Otherwise a family the container
    // cannot hold yields no encoder: for example, aac with the WebM list {opus, vorbis} returns
    // nothing.
    if (!allowed.isEmpty() && !allowed.contains(family))
        return std::nullopt;
    if (family == u"aac")
        return encoding("aac", bitrate192);
    if (family == u"mp3")
        return encoding("libmp3lame", bitrate192);
    if (family == u"mp2")
        return encoding("mp2", bitrate192);
    if (family == u"ac3")
        return encoding("ac3");
    if (family == u"eac3")
        return encoding("eac3");
    if (family == u"flac")
        return encoding("flac");
    if (family == u"alac")
        return encoding("alac");
    if (family == u"pcm")
        return encoding("pcm_s24le");
    if (family == u"vorbis")
        return encoding("libvorbis", bitrate192);
    // Opus is pinned to 48000 Hz, so a 44100 Hz input is planned at 48000.
    if (family == u"opus")
        return encoding("libopus", bitrate192, 48000);
    if (family == u"wmav2")
        return encoding("wmav2", bitrate192);
    // make turns this empty result into a noEncoder error that names the extension and the codec.
    return std::nullopt;
}

// Exact and case-sensitive: the caller must pass the extension in lower case and without its dot,
// e.g. "mkv", not ".MKV".
bool oneOf(const QString &extension, std::initializer_list<const char16_t *> list)
{
    return std::any_of(list.begin(), list.end(), [&](const char16_t *e) { return extension == QStringView(e); });
}

EngineError unsupported(const QString &detail)
{
    return EngineError::make(EngineError::Kind::noEncoder, detail);
}

QByteArray utf8(const QString &text)
{
    return text.toUtf8();
}

} // namespace

// Unknown extensions give nullopt. Each branch sets only the capabilities its muxer has; the rest
// keep the values c starts with.
std::optional<OutputContainer> StreamPlan::container(const QString &extension)
{
    const QStringList mp4Subtitles{QStringLiteral("mov_text")};
    OutputContainer c;
    if (extension == u"wav") {
        c.muxer = QStringLiteral("wav");
    } else if (oneOf(extension, {u"aif", u"aiff", u"aifc"})) {
        c.muxer = QStringLiteral("aiff");
    } else if (extension == u"flac") {
        c.muxer = QStringLiteral("flac");
        c.holdsCovers = true;
    } else if (extension == u"mp3") {
        c.muxer = QStringLiteral("mp3");
        c.holdsCovers = true;
    } else if (oneOf(extension, {u"m4a", u"m4b", u"m4v", u"mp4", u"mov", u"3gp"})) {
        // mp4, mov and 3gp use the muxers of the same name; m4a, m4b and m4v go to ffmpeg's ipod
        // muxer.
        c.muxer = oneOf(extension, {u"mp4", u"mov", u"3gp"}) ? extension : QStringLiteral("ipod");
        c.holdsVideo = true;
        // Of the MP4 family, only 3gp holds no cover art.
        c.holdsCovers = extension != u"3gp";
        c.holdsSeveralAudioTracks = true;
        c.isMp4Family = true;
        c.subtitleCodecs = mp4Subtitles;
    } else if (extension == u"aac") {
        // Raw AAC is written as an ADTS stream, which holds one audio track and nothing else.
        c.muxer = QStringLiteral("adts");
    } else if (oneOf(extension, {u"ogg", u"oga", u"ogv"})) {
        c.muxer = QStringLiteral("ogg");
        c.holdsVideo = true;
        c.holdsSeveralAudioTracks = true;
    } else if (extension == u"opus") {
        c.muxer = QStringLiteral("opus");
    } else if (oneOf(extension, {u"wma", u"wmv", u"asf"})) {
        c.muxer = QStringLiteral("asf");
        c.holdsVideo = true;
        c.holdsSeveralAudioTracks = true;
    } else if (oneOf(extension, {u"mkv", u"mka"})) {
        c.muxer = QStringLiteral("matroska");
        c.holdsVideo = true;
        c.holdsSeveralAudioTracks = true;
        c.holdsAttachments = true;
        c.subtitleCodecs = {QStringLiteral("subrip"), QStringLiteral("ass"), QStringLiteral("ssa"),
                            QStringLiteral("webvtt"), QStringLiteral("text"), QStringLiteral("hdmv_pgs_subtitle"),
                            QStringLiteral("dvd_subtitle"), QStringLiteral("dvb_subtitle")};
    } else if (extension == u"webm") {
        c.muxer = QStringLiteral("webm");
        c.holdsVideo = true;
        c.holdsSeveralAudioTracks = true;
        c.subtitleCodecs = {QStringLiteral("webvtt")};
    } else if (extension == u"avi") {
        c.muxer = QStringLiteral("avi");
        c.holdsVideo = true;
        c.holdsSeveralAudioTracks = true;
    } else if (oneOf(extension, {u"ts", u"m2ts", u"mts", u"m2t"})) {
        c.muxer = QStringLiteral("mpegts");
        c.holdsVideo = true;
        c.holdsSeveralAudioTracks = true;
        c.subtitleCodecs = {QStringLiteral("dvb_subtitle"), QStringLiteral("dvb_teletext")};
    } else if (extension == u"flv") {
        c.muxer = QStringLiteral("flv");
        c.holdsVideo = true;
    } else if (oneOf(extension, {u"mpg", u"mpeg"})) {
        c.muxer = QStringLiteral("mpeg");
        c.holdsVideo = true;
        c.holdsSeveralAudioTracks = true;
    } else {
        return std::nullopt;
    }
    return c;
}

// Fixed-codec containers get their one encoder whatever the input. Containers that take several
// codecs first try the input's own family through familyEncoding, limited to the codecs the muxer
// accepts, and can return nothing.
std::optional<AudioEncoding> StreamPlan::keepOriginalEncoding(const QString &extension, const QString &inputCodec)
{
    // WAV and AIFF always get 24-bit PCM, in each format's byte order: little-endian for WAV,
    // big-endian for AIFF.
    if (extension == u"wav")
        return encoding("pcm_s24le");
    if (oneOf(extension, {u"aif", u"aiff", u"aifc"}))
        return encoding("pcm_s24be");
    if (extension == u"flac")
        return encoding("flac");
    if (extension == u"mp3")
        return encoding("libmp3lame", bitrate192);
    if (oneOf(extension, {u"m4a", u"m4b", u"m4v", u"mp4", u"mov"})) {
        // Apple Lossless stays lossless; everything else becomes AAC.
        if (inputCodec == u"alac")
            return encoding("alac");
        return encoding("aac", bitrate192);
    }
    // 3gp is kept out of the ALAC case above, so it always gets AAC.
    if (oneOf(extension, {u"3gp", u"aac"}))
        return encoding("aac", bitrate192);
    if (oneOf(extension, {u"ogg", u"oga", u"ogv"})) {
        // Ogg also carries Opus and FLAC; anything else becomes Vorbis.
        if (const auto own = familyEncoding(inputCodec, {QStringLiteral("opus"), QStringLiteral("flac")}))
            return own;
        return encoding("libvorbis", bitrate192);
    }
    if (extension == u"opus")
        return encoding("libopus", bitrate192, 48000);
    if (oneOf(extension, {u"wma", u"wmv", u"asf"}))
        return encoding("wmav2", bitrate192);
    // Matroska accepts any family, so only inputs for which familyEncoding has no encoder fail
    // here.
    if (oneOf(extension, {u"mkv", u"mka"}))
        return familyEncoding(inputCodec, {});
    // An AAC input to WebM, for example, yields nothing, and make then fails rather than
    // converting it.
    if (extension == u"webm")
        return familyEncoding(inputCodec, {QStringLiteral("opus"), QStringLiteral("vorbis")});
    if (extension == u"avi")
        return familyEncoding(inputCodec, {QStringLiteral("mp3"), QStringLiteral("mp2"), QStringLiteral("ac3"),
                                           QStringLiteral("aac"), QStringLiteral("pcm")});
    if (oneOf(extension, {u"ts", u"m2ts", u"mts", u"m2t"}))
        return familyEncoding(inputCodec, {QStringLiteral("aac"), QStringLiteral("mp3"), QStringLiteral("mp2"),
                                           QStringLiteral("ac3"), QStringLiteral("eac3")});
    if (extension == u"flv")
        return familyEncoding(inputCodec, {QStringLiteral("aac"), QStringLiteral("mp3")});
    if (oneOf(extension, {u"mpg", u"mpeg"}))
        return familyEncoding(inputCodec, {QStringLiteral("mp2"), QStringLiteral("mp3"), QStringLiteral("ac3")});
    return std::nullopt;
}

Outcome<StreamPlan> StreamPlan::make(const MediaInfo &input, ExportFormat format, const QString &outputExtension,
                                     std::optional<qint64> inputSampleRate)
{
    // With no primary audio stream the plan fails with noAudio, before the extension is even
    // checked.
    const std::optional<MediaStream> primary = input.primaryAudio();
    if (!primary)
        return EngineError::make(EngineError::Kind::noAudio);
    const std::optional<OutputContainer> container = StreamPlan::container(outputExtension);
    if (!container)
        return unsupported(outputExtension.isEmpty() ? QStringLiteral("-") : outputExtension);

    const bool keep = format == ExportFormat::keepOriginal;
    // Every audio stream is carried only with keep-original on a multi-track container. In every
    // other case only the primary stream is planned: a two-track MKV exported as MP3 keeps only
    // its primary.
    const QList<MediaStream> audio =
        keep && container->holdsSeveralAudioTracks ? input.audioStreams() : QList<MediaStream>{*primary};

    StreamPlan plan;
    plan.muxer = container->muxer;
    for (const MediaStream &stream : audio) {
        AudioTrack track{stream, {}, std::nullopt};
        switch (format) {
        case ExportFormat::keepOriginal: {
            const std::optional<AudioEncoding> own = keepOriginalEncoding(outputExtension, stream.codec);
            if (!own)
                return unsupported(outputExtension + QStringLiteral(": ") + stream.codec);
            track.encoding = *own;
            // Rate priority: the encoder's fixed rate, then the stream's own rate, then
            // inputSampleRate, then 48000. For example, FLAC from a stream with no probed rate and
            // inputSampleRate 44100 gets 44100, while Opus always gets 48000.
            track.rate = own->fixedRate ? own->fixedRate : stream.sampleRate ? stream.sampleRate : inputSampleRate;
            if (!track.rate)
                track.rate = 48000;
            break;
        }
        case ExportFormat::wav24_48:
            track.encoding = encoding("pcm_s24le");
            track.rate = 48000;
            break;
        // No rate is planned, so no -ar is passed and ffmpeg picks the rate.
        case ExportFormat::mp3_192:
            track.encoding = encoding("libmp3lame", bitrate192);
            break;
        }
        // primaryTrack is a position in plan.audio, not a stream index. With audio streams 1, 2, 3
        // in that order and primary 2, it becomes 1.
        if (stream.index == primary->index)
            plan.primaryTrack = plan.audio.size();
        plan.audio.append(track);
    }

    // Non-audio streams are copied only where the container can hold them. Audio streams are never
    // copied here: the kept ones are already in plan.audio and the rest are dropped.
    for (const MediaStream &stream : input.streams) {
        bool copy = false;
        switch (stream.kind) {
        case Kind::video:
            // A cover picture is copied in every format whose container holds covers; other video
            // is copied only with keep-original.
            copy = stream.attachedPicture ? container->holdsCovers : keep && container->holdsVideo;
            break;
        case Kind::subtitle:
            // Subtitles are copied only in a codec the container lists, so, for example, subrip
            // going into mp4 is dropped rather than converted.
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

    // Global tags come from the first planned audio stream, and only when the file has no tags of
    // its own and that stream carries some.
    const int first = plan.audio.first().input.index;
    if (!input.hasFileTags && input.streamsWithTags.contains(first))
        plan.tagsFromStream = first;
    // formatName is ffmpeg's comma-separated list of demuxer names, so an MP4-family input matches
    // on "mp4". In that case processArguments blanks its brand tags when the output is not MP4.
    plan.dropMp4Brands = !container->isMp4Family && input.formatName.split(u',').contains(u"mp4");
    return plan;
}

bool StreamPlan::copiesRealVideo() const
{
    return std::any_of(copied.begin(), copied.end(), [](const MediaStream &s) { return s.isRealVideo(); });
}

// Decodes one stream through the filter chain into ffmpeg's null muxer, so the filters run over
// the whole stream and no file is written.
QList<QByteArray> StreamPlan::measureArguments(const QByteArray &inputPath, int streamIndex, const QString &filterChain)
{
    return {QByteArrayLiteral("-hide_banner"), QByteArrayLiteral("-i"), inputPath, QByteArrayLiteral("-map"),
            "0:" + QByteArray::number(streamIndex), QByteArrayLiteral("-af"), utf8(filterChain),
            QByteArrayLiteral("-f"), QByteArrayLiteral("null"), QByteArrayLiteral("/dev/null")};
}

QList<QByteArray> StreamPlan::processArguments(const QByteArray &inputPath, const QStringList &filterChains,
                                               const QByteArray &outputPath) const
{
    // -y overwrites an existing output path without asking.
    QList<QByteArray> args{QByteArrayLiteral("-y"), QByteArrayLiteral("-hide_banner"), QByteArrayLiteral("-i"),
                           inputPath};
    // Streams keep their input order; output specifiers a:N count the
    // audio streams in that order.
    QList<int> mapped;
    for (const AudioTrack &track : audio)
        mapped.append(track.input.index);
    for (const MediaStream &stream : copied)
        mapped.append(stream.index);
    // For example, audio streams 1 and 3, a copied cover 0 and a subtitle 2 are mapped as 0, 1, 2,
    // 3, so output a:0 is input 1 and a:1 is input 3. This lines up with n below only while
    // plan.audio is in input order.
    std::sort(mapped.begin(), mapped.end());
    for (const int index : mapped)
        args << QByteArrayLiteral("-map") << "0:" + QByteArray::number(index);

    for (qsizetype n = 0; n < audio.size(); ++n) {
        const AudioTrack &track = audio.at(n);
        const QByteArray outputStream = ":a:" + QByteArray::number(n);
        // filterChains is indexed like audio; a missing entry gives an empty -filter argument.
        args << "-filter" + outputStream << utf8(filterChains.value(n));
        args << "-c" + outputStream << utf8(track.encoding.encoder);
        if (!track.encoding.bitrate.isEmpty())
            args << "-b" + outputStream << utf8(track.encoding.bitrate);
        // No -ar is passed for tracks without a planned rate, such as MP3.
        if (track.rate)
            args << "-ar" + outputStream << QByteArray::number(*track.rate);
    }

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
    // "0:s:N" takes the tags of input stream N as the output's global tags; tagsFromStream holds a
    // stream index, not a position.
    if (tagsFromStream)
        args << QByteArrayLiteral("-map_metadata:g") << "0:s:" + QByteArray::number(*tagsFromStream);
    if (dropMp4Brands) {
        // Each brand key is set to an empty value, which removes it from the output.
        for (const char *key : {"major_brand", "minor_version", "compatible_brands"})
            args << QByteArrayLiteral("-metadata") << QByteArray(key) + '=';
    }
    // -f forces the muxer, so the output path's extension does not have to match it.
    args << QByteArrayLiteral("-f") << utf8(muxer) << outputPath;
    return args;
}

} // namespace Norvane
