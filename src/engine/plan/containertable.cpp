// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "containertable.h"

namespace Norvane {

namespace {

// Builds, once, the table of every container the program writes and answers lookups over it.
// makeEntries fills the table the first time entries() is called, and find, mimeTypes and patterns
// all walk it in table order. keepOriginalEncoding ties the parts together: find picks the entry,
// familyOf reduces the input codec to a family, and familyEncoding supplies that family's own
// encoder when the entry keeps the family. Otherwise the entry's fallback encoder is used, or
// none.
const QString bitrate192 = QStringLiteral("192k");
// Vorbis's quality scale is valid at every rate and channel count, which a
// fixed bitrate is not (192k fails at 22.05 kHz mono); 6 is about 192 kbit/s
// for stereo at 44.1 kHz.
const QString vorbisQuality = QStringLiteral("6");

// Fields follow AudioEncoding's order (encoder, bitrate, quality, fixedRate). Quality is always
// left empty here, so callers wanting Vorbis's VBR scale set it afterwards.
AudioEncoding encoding(const char *encoder, const QString &bitrate = {}, std::optional<qint64> fixedRate = std::nullopt)
{
    return {QString::fromLatin1(encoder), bitrate, QString(), fixedRate};
}

// Collapses every "pcm_" variant to "pcm", so a "pcm_s16le" input matches the "pcm" listed for
// AVI. It also folds wmav1 into wmav2, so such an input is rewritten with the wmav2 encoder. Any
// other name is its own family.
QString familyOf(const QString &codec)
{
    if (codec.startsWith(u"pcm_"))
        return QStringLiteral("pcm");
    if (codec == u"wmav1")
        return QStringLiteral("wmav2");
    return codec;
}

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out << QString::fromLatin1(item);
    return out;
}

// The mp4 lambda gives every MP4-family muxer video, several audio tracks and mov_text subtitles,
// with covers chosen per muxer (false only for 3gp and 3g2). The video lambda leaves covers off.
QList<ContainerTable::Entry> makeEntries()
{
    using Group = ContainerTable::DialogGroup;
    const auto container = [](const char *muxer) {
        OutputContainer c;
        c.muxer = QString::fromLatin1(muxer);
        return c;
    };
    const auto mp4 = [&](const char *muxer, bool covers) {
        OutputContainer c = container(muxer);
        c.holdsVideo = true;
        c.holdsCovers = covers;
        c.holdsSeveralAudioTracks = true;
        c.isMp4Family = true;
        c.subtitleCodecs = list({"mov_text"});
        return c;
    };
    const auto video = [&](const char *muxer, bool severalAudio) {
        OutputContainer c = container(muxer);
        c.holdsVideo = true;
        c.holdsSeveralAudioTracks = severalAudio;
        return c;
    };
    AudioEncoding vorbis = encoding("libvorbis");
    vorbis.quality = vorbisQuality;

    QList<ContainerTable::Entry> e;
    OutputContainer flac = container("flac");
    flac.holdsCovers = true;
    OutputContainer mp3 = container("mp3");
    mp3.holdsCovers = true;
    OutputContainer ogg = video("ogg", true);
    OutputContainer matroska = video("matroska", true);
    matroska.holdsAttachments = true;
    matroska.subtitleCodecs = list({"subrip", "ass", "ssa", "webvtt", "text", "hdmv_pgs_subtitle", "dvd_subtitle",
                                    "dvb_subtitle"});
    OutputContainer webm = video("webm", true);
    webm.subtitleCodecs = list({"webvtt"});
    OutputContainer ts = video("mpegts", true);
    ts.subtitleCodecs = list({"dvb_subtitle", "dvb_teletext"});

    // Entries are aggregates in Entry's field order: extensions, container, families, anyFamily,
    // otherwise, mimeTypes, group. With no families and anyFamily false, every input, PCM
    // included, goes through the fallback. So WAV always gets 24-bit little-endian PCM and AIFF
    // 24-bit big-endian.
    e.append({list({"wav", "wave"}), container("wav"), {}, false, encoding("pcm_s24le"),
              list({"audio/x-wav", "audio/wav", "audio/vnd.wave"}), Group::wav});
    e.append({list({"aif", "aiff", "aifc"}), container("aiff"), {}, false, encoding("pcm_s24be"),
              list({"audio/x-aiff", "audio/aiff", "audio/x-aifc"}), Group::aiff});
    e.append({list({"mp3"}), mp3, {}, false, encoding("libmp3lame", bitrate192), list({"audio/mpeg"}), Group::mp3});
    // Apple Lossless stays lossless; everything else becomes AAC.
    e.append({list({"m4a", "m4b"}), mp4("ipod", true), list({"alac"}), false, encoding("aac", bitrate192),
              list({"audio/mp4", "audio/x-m4a", "audio/x-m4b"}), Group::mpeg4Audio});
    e.append({list({"mp4"}), mp4("mp4", true), list({"alac"}), false, encoding("aac", bitrate192),
              list({"video/mp4"}), Group::mpeg4Movie});
    e.append({list({"m4v"}), mp4("ipod", true), list({"alac"}), false, encoding("aac", bitrate192),
              list({"video/x-m4v"}), Group::mpeg4Movie});
    e.append({list({"mov", "qt"}), mp4("mov", true), list({"alac"}), false, encoding("aac", bitrate192),
              list({"video/quicktime"}), Group::movies});
    e.append({list({"3gp"}), mp4("3gp", false), {}, false, encoding("aac", bitrate192),
              list({"video/3gpp", "audio/3gpp"}), Group::movies});
    e.append({list({"3g2"}), mp4("3g2", false), {}, false, encoding("aac", bitrate192),
              list({"video/3gpp2", "audio/3gpp2"}), Group::movies});
    e.append({list({"flac"}), flac, {}, false, encoding("flac"), list({"audio/flac", "audio/x-flac"}), Group::flac});
    e.append({list({"aac"}), container("adts"), {}, false, encoding("aac", bitrate192),
              list({"audio/aac", "audio/x-aac"}), Group::otherAudio});
    // Ogg also carries Opus and FLAC; anything else becomes Vorbis.
    e.append({list({"ogg", "oga", "ogv"}), ogg, list({"opus", "flac"}), false, vorbis,
              list({"audio/ogg", "audio/x-vorbis+ogg", "video/ogg"}), Group::otherAudio});
    // 48000 is the fixed rate the Opus encoder is run at, whatever the input's rate.
    e.append({list({"opus"}), container("opus"), {}, false, encoding("libopus", bitrate192, 48000),
              list({"audio/x-opus+ogg", "audio/opus"}), Group::otherAudio});
    e.append({list({"wma", "wmv", "asf"}), video("asf", true), {}, false, encoding("wmav2", bitrate192),
              list({"audio/x-ms-wma", "video/x-ms-wmv", "video/x-ms-asf"}), Group::otherAudio});
    // Matroska keeps any codec that familyEncoding knows and has no fallback, so a decode-only
    // codec such as DTS yields no encoder.
    e.append({list({"mka", "mkv"}), matroska, {}, true, std::nullopt,
              list({"audio/x-matroska", "video/x-matroska"}), Group::otherAudio});
    // From here on, no entry has a fallback: only the listed families can be written, and any
    // other input gets none.
    e.append({list({"webm"}), webm, list({"opus", "vorbis"}), false, std::nullopt, list({"video/webm", "audio/webm"}),
              Group::movies});
    e.append({list({"avi"}), video("avi", true), list({"mp3", "mp2", "ac3", "aac", "pcm"}), false, std::nullopt,
              list({"video/x-msvideo"}), Group::movies});
    e.append({list({"ts", "m2ts", "mts", "m2t"}), ts, list({"aac", "mp3", "mp2", "ac3", "eac3"}), false, std::nullopt,
              list({"video/mp2t"}), Group::movies});
    e.append({list({"flv"}), video("flv", false), list({"aac", "mp3"}), false, std::nullopt, list({"video/x-flv"}),
              Group::movies});
    e.append({list({"mpg", "mpeg"}), video("mpeg", true), list({"mp2", "mp3", "ac3"}), false, std::nullopt,
              list({"video/mpeg"}), Group::movies});
    return e;
}

} // namespace

// MP3, MP2 and WMA encoders are held to stereo and AC-3 to six channels. 0 means the encoder sets
// no limit of its own.
int AudioEncoding::maxChannels() const
{
    if (encoder == u"libmp3lame" || encoder == u"mp2" || encoder == u"wmav2")
        return 2;
    if (encoder == u"ac3")
        return 6;
    return 0;
}

double AudioEncoding::loudnessShiftDb() const
{
    // Measured with ebur128 on the decoded output against the float input
    // at 192 kbit/s (Vorbis at quality 6), on LibriVox speech, a spoken
    // prompt and two orchestral pieces: LAME -0.2 to -0.5 LU (median -0.3)
    // at 44.1 and 48 kHz, also on a pure tone, so a level shift rather than
    // lost treble; the AAC encoder 0 to -0.2; Vorbis, Opus, MP2, WMA, AC-3
    // and E-AC-3 within 0.1 (bench/encoder-shift prints them again).
    if (encoder == u"libmp3lame")
        return -0.3;
    // The AAC figure sits in the middle of its measured 0 to -0.2 range.
    if (encoder == u"aac")
        return -0.1;
    return 0.0;
}

// A function-local static, built once and never changed. The pointers that find returns into it
// therefore stay valid for the rest of the run.
const QList<ContainerTable::Entry> &ContainerTable::entries()
{
    static const QList<Entry> table = makeEntries();
    return table;
}

// A linear, case-sensitive scan, so the caller must lower-case first. No extension appears in two
// entries, so the first hit is the only one.
const ContainerTable::Entry *ContainerTable::find(const QString &extension)
{
    for (const Entry &entry : entries()) {
        if (entry.extensions.contains(extension))
            return &entry;
    }
    return nullptr;
}

// Works on the family, not the exact codec: "pcm_s16be" becomes "pcm" and is written as pcm_s24le
// whatever its depth or byte order. AC-3 and E-AC-3 get no bitrate, so their encoders' defaults
// apply.
std::optional<AudioEncoding> ContainerTable::familyEncoding(const QString &codec)
{
    const QString family = familyOf(codec);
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
    if (family == u"vorbis") {
        AudioEncoding vorbis = encoding("libvorbis");
        vorbis.quality = vorbisQuality;
        return vorbis;
    }
    if (family == u"opus")
        return encoding("libopus", bitrate192, 48000);
    if (family == u"wmav2")
        return encoding("wmav2", bitrate192);
    return std::nullopt;
}

// Example: "m4a" with "alac" keeps ALAC, while "m4a" with "mp3" falls to AAC at 192k. "avi" with
// "pcm_s16le" keeps PCM as pcm_s24le. "mkv" with "dts" passes the anyFamily test, but
// familyEncoding has nothing, so the result is the empty fallback. An unknown extension gives
// none.
std::optional<AudioEncoding> ContainerTable::keepOriginalEncoding(const QString &extension, const QString &inputCodec)
{
    const Entry *entry = find(extension);
    if (!entry)
        return std::nullopt;
    if (entry->anyFamily || entry->families.contains(familyOf(inputCodec))) {
        if (const std::optional<AudioEncoding> own = familyEncoding(inputCodec))
            return own;
    }
    return entry->otherwise;
}

// The contains check drops repeats while keeping the first-seen order. The table is small, so the
// quadratic scan does not matter.
QStringList ContainerTable::mimeTypes()
{
    QStringList types;
    for (const Entry &entry : entries()) {
        for (const QString &type : entry.mimeTypes) {
            if (!types.contains(type))
                types << type;
        }
    }
    return types;
}

// Example: wav gives "*.wav" and "*.wave". A group with no entries gives an empty list.
QStringList ContainerTable::patterns(DialogGroup group)
{
    QStringList globs;
    for (const Entry &entry : entries()) {
        if (entry.group != group)
            continue;
        for (const QString &extension : entry.extensions)
            globs << QStringLiteral("*.") + extension;
    }
    return globs;
}

// A fixed list in the enum's order, kept apart from the table, so a new group appears in the
// dialog only once it is added here.
QList<ContainerTable::DialogGroup> ContainerTable::dialogGroups()
{
    return {DialogGroup::wav,  DialogGroup::aiff,       DialogGroup::mp3,    DialogGroup::mpeg4Audio,
            DialogGroup::mpeg4Movie, DialogGroup::flac, DialogGroup::otherAudio, DialogGroup::movies};
}

} // namespace Norvane
