// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileprobe.h"

#include "avinput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

namespace NorvaneReader {

namespace {

// Turns a C string from libav that may be null into a std::string, empty for null, so a missing
// name gives an empty field.
std::string orEmpty(const char *text)
{
    return text ? std::string(text) : std::string();
}

} // namespace

FileFacts probeFile(const std::string &path)
{
    FileFacts facts;
    // When the file cannot be opened, openInput fills facts.error and the facts return with no
    // streams.
    const Input input = openInput(path, &facts.error);
    if (!input)
        return facts;
    const AVFormatContext *format = input.get();
    facts.formatName = orEmpty(format->iformat->name);
    facts.hasTags = av_dict_count(format->metadata) > 0;
    // Every stream of the container is listed in its own order, video, subtitles and attachments
    // as well as audio.
    for (unsigned n = 0; n < format->nb_streams; ++n) {
        const AVStream &read = *format->streams[n];
        const AVCodecParameters &codec = *read.codecpar;
        StreamFacts stream;
        stream.index = read.index;
        const char *type = av_get_media_type_string(codec.codec_type);
        // The type is given as "unknown" where libavutil has no name for it.
        stream.type = type ? type : "unknown";
        // A codec id with no descriptor leaves codec empty.
        if (const AVCodecDescriptor *descriptor = avcodec_descriptor_get(codec.codec_id))
            stream.codec = orEmpty(descriptor->name);
        stream.isDefault = (read.disposition & AV_DISPOSITION_DEFAULT) != 0;
        stream.attachedPicture = (read.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        stream.hasTags = av_dict_count(read.metadata) > 0;
        // Only audio streams get rate, channels, format and layout; the other streams keep zero
        // and empty text.
        if (codec.codec_type == AVMEDIA_TYPE_AUDIO) {
            stream.sampleRate = codec.sample_rate;
            stream.channels = codec.ch_layout.nb_channels;
            stream.sampleFormat = orEmpty(av_get_sample_fmt_name(AVSampleFormat(codec.format)));
            if (codec.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
                char name[128] = {};
                // A describe that fails leaves layout empty.
                if (av_channel_layout_describe(&codec.ch_layout, name, sizeof name) >= 0)
                    stream.layout = name;
            }
        }
        facts.streams.push_back(std::move(stream));
    }
    return facts;
}

} // namespace NorvaneReader
