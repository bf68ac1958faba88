// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "filemeter.h"

#include "avinput.h"
#include "truepeak.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace NorvaneReader {

namespace {

// The meter reports its figures every 100 ms, as ffmpeg's ebur128 filter
// prints its frame lines.
constexpr int reportsPerSecond = 10;
// Like ffmpeg's meter, a window that is not yet full, and digital silence,
// read as the floor of its scale; the windows fill after 400 ms and 3 s.
constexpr double quiet = -120.7;
constexpr int momentaryReports = 4;
constexpr int shortTermReports = 30;
// True peaks are the highest sample after resampling to this rate with
// libswresample, as ffmpeg's meter takes them: the engine plans on ffmpeg's
// true peak of the input and checks the written file with this one, so
// the two read the same samples alike (libebur128's own oversampler reads
// noise a few hundredths of a dB apart, enough to cross a ceiling planned
// 0.05 dB away). A track at this rate or above is read as it is.
constexpr int peakRate = 192000;
// The meter's K-weighting, taken at a low rate, reads band-limited audio
// hotter than at 48 kHz (about 0.2 LU at 8 kHz), although the audio's
// loudness does not depend on its rate: a track below this rate is
// upsampled to it before it is metered, as ffmpeg's measuring runs do (see
// FilterChains::meter), so a track and its copy written at another rate
// read alike.
constexpr int lowestMeterRate = 48000;

// The weights ffmpeg's ebur128 filter gives: none to the LFE channels,
// 1.41 to those behind or beside the listener, 1 to every other.
int channelType(const AVChannelLayout &layout, int index)
{
    switch (av_channel_layout_channel_from_index(&layout, unsigned(index))) {
    case AV_CHAN_LOW_FREQUENCY:
    case AV_CHAN_LOW_FREQUENCY_2:
        return EBUR128_UNUSED;
    case AV_CHAN_BACK_LEFT:
    case AV_CHAN_BACK_CENTER:
    case AV_CHAN_BACK_RIGHT:
    case AV_CHAN_TOP_BACK_LEFT:
    case AV_CHAN_TOP_BACK_CENTER:
    case AV_CHAN_TOP_BACK_RIGHT:
    case AV_CHAN_SIDE_LEFT:
    case AV_CHAN_SIDE_RIGHT:
    case AV_CHAN_SURROUND_DIRECT_LEFT:
    case AV_CHAN_SURROUND_DIRECT_RIGHT:
        return EBUR128_LEFT_SURROUND;
    default:
        return EBUR128_LEFT;
    }
}

// A layout as ffmpeg's filters and ffprobe name it ("stereo", "5.1(side)");
// "-" for channels in no known order, "*" for a name a word cannot carry.
std::string layoutName(const AVChannelLayout &layout)
{
    if (layout.order == AV_CHANNEL_ORDER_UNSPEC)
        return "-";
    char name[128] = {};
    if (av_channel_layout_describe(&layout, name, sizeof name) < 0)
        return "*";
    const std::string text = name;
    return text.empty() || text.find_first_of(" \t\n") != std::string::npos ? "*" : text;
}

// The samples of one channel of a decoded frame as shares of full scale,
// into every channels-th place of out (the format looked up once a frame,
// not once a sample).
template<typename Sample, typename Scale>
void channelSamples(const uint8_t *data, int first, int step, int count, Scale scale, double *out, int channels)
{
    const auto *samples = reinterpret_cast<const Sample *>(data) + first;
    for (int index = 0; index < count; ++index)
        out[size_t(index) * size_t(channels)] = scale(samples[size_t(index) * size_t(step)]);
}

void samplesOf(const AVFrame &frame, int channels, double *out)
{
    const auto format = AVSampleFormat(frame.format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int count = frame.nb_samples;
    for (int channel = 0; channel < channels; ++channel) {
        const uint8_t *data = planar ? frame.extended_data[channel] : frame.extended_data[0];
        const int first = planar ? 0 : channel;
        const int step = planar ? 1 : frame.ch_layout.nb_channels;
        double *to = out + channel;
        switch (av_get_packed_sample_fmt(format)) {
        case AV_SAMPLE_FMT_U8:
            channelSamples<uint8_t>(data, first, step, count, [](uint8_t v) { return (double(v) - 128.0) / 128.0; }, to, channels);
            break;
        case AV_SAMPLE_FMT_S16:
            channelSamples<int16_t>(data, first, step, count, [](int16_t v) { return v / 32768.0; }, to, channels);
            break;
        case AV_SAMPLE_FMT_S32:
            channelSamples<int32_t>(data, first, step, count, [](int32_t v) { return v / 2147483648.0; }, to, channels);
            break;
        case AV_SAMPLE_FMT_S64:
            channelSamples<int64_t>(data, first, step, count,
                                    [](int64_t v) { return double(v) / 9223372036854775808.0; }, to, channels);
            break;
        case AV_SAMPLE_FMT_FLT:
            channelSamples<float>(data, first, step, count, [](float v) { return double(v); }, to, channels);
            break;
        case AV_SAMPLE_FMT_DBL:
            channelSamples<double>(data, first, step, count, [](double v) { return v; }, to, channels);
            break;
        default:
            channelSamples<uint8_t>(data, 0, 0, count, [](uint8_t) { return 0.0; }, to, channels);
            break;
        }
    }
}

// The loudness range as ffmpeg's meter takes it (EBU Tech 3342): of the
// short-term values every 100 ms, those above -70 LUFS and no more than
// 20 LU under their mean, the 95th percentile less the 10th. (libebur128's
// own takes a short-term value every second.)
double loudnessRange(std::vector<double> values)
{
    constexpr double absoluteGate = -70.0;
    constexpr double relativeGate = 20.0;
    std::erase_if(values, [](double v) { return !(v >= absoluteGate); });
    if (values.empty())
        return 0.0;
    double power = 0.0;
    for (const double value : values)
        power += std::pow(10.0, value / 10.0);
    const double gate = 10.0 * std::log10(power / double(values.size())) - relativeGate;
    std::erase_if(values, [gate](double v) { return v < gate; });
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const auto rank = [&](double percent) {
        const auto count = size_t(percent * 0.01 * double(values.size()) + 0.5);
        return values[std::min(values.size() - 1, count > 0 ? count - 1 : 0)];
    };
    return rank(95.0) - rank(10.0);
}

struct MeterDeleter
{
    void operator()(ebur128_state *state) const { ebur128_destroy(&state); }
};

struct ResamplerDeleter
{
    void operator()(SwrContext *context) const { swr_free(&context); }
};

struct CodecDeleter
{
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};

// One audio stream: its decoder, its meter and what it found so far.
class TrackMeter
{
public:
    // framePeaks: whether the true peak of every 100 ms is taken; without
    // them only the whole stream's is, which then skips what cannot raise
    // it (TruePeak), to the same figure.
    explicit TrackMeter(bool framePeaks)
        : m_framePeaks(framePeaks)
    {
    }
    TrackMeter(const TrackMeter &) = delete;
    TrackMeter &operator=(const TrackMeter &) = delete;
    ~TrackMeter() { av_channel_layout_uninit(&m_layout); }

    bool open(const AVStream &stream, std::string *error)
    {
        const AVCodec *codec = avcodec_find_decoder(stream.codecpar->codec_id);
        if (!codec) {
            *error = "no decoder for " + std::string(avcodec_get_name(stream.codecpar->codec_id));
            return false;
        }
        m_codec.reset(avcodec_alloc_context3(codec));
        if (!m_codec || avcodec_parameters_to_context(m_codec.get(), stream.codecpar) < 0) {
            *error = "cannot set up the decoder";
            return false;
        }
        m_codec->pkt_timebase = stream.time_base;
        // One worker reads one file per job slot: it stays on one core.
        m_codec->thread_count = 1;
        if (const int status = avcodec_open2(m_codec.get(), codec, nullptr); status < 0) {
            *error = "cannot open the decoder: " + avError(status);
            return false;
        }
        return true;
    }

    void decode(const AVPacket *packet, AVFrame *frame)
    {
        // A packet the decoder rejects is skipped, as ffmpeg does; what
        // then lacks shows in the length.
        if (avcodec_send_packet(m_codec.get(), packet) < 0 && packet)
            return;
        while (avcodec_receive_frame(m_codec.get(), frame) >= 0) {
            add(*frame);
            av_frame_unref(frame);
        }
    }

    TrackFigures finish()
    {
        if (m_meter && m_upsampler)
            upsampleAndMeter(nullptr, 0);
        TrackFigures figures = std::move(m_figures);
        figures.integratedLufs = -HUGE_VAL;
        figures.truePeak = -HUGE_VAL;
        if (!m_meter)
            return figures;
        ebur128_loudness_global(m_meter.get(), &figures.integratedLufs);
        if (ebur128_relative_threshold(m_meter.get(), &figures.threshold) != EBUR128_SUCCESS)
            figures.threshold = -HUGE_VAL;
        figures.loudnessRange = loudnessRange(m_shortTerm);
        if (m_resampler)
            resamplePeaks(nullptr, 0);
        if (!m_framePeaks)
            m_resampledPeak = m_truePeak.finish();
        figures.truePeak = 20.0 * std::log10(m_resampledPeak);
        for (size_t channel = 0; channel < m_sums.size() && figures.samples > 0; ++channel) {
            const double mean = m_sums[channel] / double(figures.samples);
            if (std::fabs(mean) > std::fabs(figures.dcOffset))
                figures.dcOffset = mean;
        }
        figures.dcOffset = std::fabs(figures.dcOffset);
        return figures;
    }

private:
    bool prepare(const AVFrame &frame)
    {
        const int channels = frame.ch_layout.nb_channels;
        if (channels <= 0 || frame.sample_rate <= 0)
            return false;
        if (m_meter && channels == m_figures.channels && frame.sample_rate == m_figures.sampleRate
            && av_channel_layout_compare(&frame.ch_layout, &m_layout) == 0)
            return true;
        // A stream whose layout or rate changes on the way is no longer
        // what its probe said: the engine measures it through ffmpeg.
        // What the upsampler still holds is metered at the old settings.
        if (m_meter && m_upsampler)
            upsampleAndMeter(nullptr, 0);
        m_figures.layout = m_meter ? std::string("*") : layoutName(frame.ch_layout);
        av_channel_layout_uninit(&m_layout);
        if (av_channel_layout_copy(&m_layout, &frame.ch_layout) < 0)
            return false;
        const int meterRate = std::max(frame.sample_rate, lowestMeterRate);
        if (!m_meter) {
            m_meter.reset(ebur128_init(unsigned(channels), unsigned(meterRate),
                                       EBUR128_MODE_M | EBUR128_MODE_S | EBUR128_MODE_I));
            if (!m_meter)
                return false;
        } else if (ebur128_change_parameters(m_meter.get(), unsigned(channels), unsigned(meterRate))
                   == EBUR128_ERROR_NOMEM) {
            return false;
        }
        for (int channel = 0; channel < channels; ++channel)
            ebur128_set_channel(m_meter.get(), unsigned(channel), channelType(frame.ch_layout, channel));
        if (frame.sample_rate < lowestMeterRate) {
            if (!openResampler(m_upsampler, frame, frame.sample_rate, meterRate))
                return false;
        } else {
            m_upsampler.reset();
        }
        if (!m_framePeaks) {
            if (!m_truePeak.open(frame.ch_layout, meterRate, true))
                return false;
        } else if (meterRate < peakRate) {
            if (m_resampler)
                resamplePeaks(nullptr, 0);
            if (!openResampler(m_resampler, frame, meterRate, peakRate))
                return false;
        } else if (m_resampler) {
            resamplePeaks(nullptr, 0);
            m_resampler.reset();
        }
        m_figures.channels = channels;
        m_figures.sampleRate = frame.sample_rate;
        m_meterRate = meterRate;
        m_sums.resize(size_t(std::max<int>(channels, int(m_sums.size()))), 0.0);
        m_untilReport = meterRate / reportsPerSecond;
        return true;
    }

    // Interleaved doubles from one rate to another, in the frame's layout.
    static bool openResampler(std::unique_ptr<SwrContext, ResamplerDeleter> &resampler, const AVFrame &frame,
                              int fromRate, int toRate)
    {
        AVChannelLayout layout = {};
        if (frame.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&layout, frame.ch_layout.nb_channels);
        else if (av_channel_layout_copy(&layout, &frame.ch_layout) < 0)
            return false;
        SwrContext *context = nullptr;
        const int status = swr_alloc_set_opts2(&context, &layout, AV_SAMPLE_FMT_DBL, toRate, &layout,
                                               AV_SAMPLE_FMT_DBL, fromRate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        resampler.reset(context);
        return status >= 0 && swr_init(context) >= 0;
    }

    // A low-rate track's samples at the meter's rate (none: what the
    // upsampler still holds), then into the meter.
    void upsampleAndMeter(const double *samples, int count)
    {
        const int channels = m_figures.channels;
        const int room = swr_get_out_samples(m_upsampler.get(), count);
        if (room <= 0)
            return;
        m_upsampled.resize(size_t(room) * size_t(channels));
        uint8_t *out = reinterpret_cast<uint8_t *>(m_upsampled.data());
        const uint8_t *in = reinterpret_cast<const uint8_t *>(samples);
        const int made = swr_convert(m_upsampler.get(), &out, room, samples ? &in : nullptr, count);
        if (made > 0)
            meter(m_upsampled.data(), made);
    }

    // The highest sample after resampling count frames of interleaved
    // samples (none: what the resampler still holds).
    void resamplePeaks(const double *samples, int count)
    {
        if (!m_resampler) {
            for (size_t n = 0; samples && n < size_t(count) * size_t(m_figures.channels); ++n)
                m_framePeak = std::max(m_framePeak, std::fabs(samples[n]));
            m_resampledPeak = std::max(m_resampledPeak, m_framePeak);
            return;
        }
        const int channels = m_figures.channels;
        const int room = swr_get_out_samples(m_resampler.get(), count);
        if (room <= 0)
            return;
        m_resampled.resize(size_t(room) * size_t(channels));
        uint8_t *out = reinterpret_cast<uint8_t *>(m_resampled.data());
        const uint8_t *in = reinterpret_cast<const uint8_t *>(samples);
        const int made = swr_convert(m_resampler.get(), &out, room, samples ? &in : nullptr, count);
        for (size_t n = 0; made > 0 && n < size_t(made) * size_t(channels); ++n)
            m_framePeak = std::max(m_framePeak, std::fabs(m_resampled[n]));
        m_resampledPeak = std::max(m_resampledPeak, m_framePeak);
    }

    void add(const AVFrame &frame)
    {
        if (!prepare(frame))
            return;
        const int channels = m_figures.channels;
        m_buffer.resize(size_t(frame.nb_samples) * size_t(channels));
        samplesOf(frame, channels, m_buffer.data());
        for (int index = 0; index < frame.nb_samples; ++index) {
            for (int channel = 0; channel < channels; ++channel) {
                double &value = m_buffer[size_t(index) * size_t(channels) + size_t(channel)];
                if (!std::isfinite(value)) {
                    ++m_figures.nonFinite;
                    value = 0.0;
                }
                m_sums[size_t(channel)] += value;
            }
        }
        m_figures.samples += frame.nb_samples;
        if (m_upsampler)
            upsampleAndMeter(m_buffer.data(), frame.nb_samples);
        else
            meter(m_buffer.data(), frame.nb_samples);
    }

    // count frames of interleaved samples at the meter's rate.
    void meter(const double *samples, int count)
    {
        const int channels = m_figures.channels;
        // Fed in pieces that end on the 100 ms marks, where the momentary
        // and short-term windows and the frame's true peak are read.
        int done = 0;
        while (done < count) {
            const int piece = std::min(count - done, m_untilReport);
            const double *part = samples + size_t(done) * size_t(channels);
            if (m_framePeaks)
                resamplePeaks(part, piece);
            else
                m_truePeak.add(part, piece);
            ebur128_add_frames_double(m_meter.get(), part, size_t(piece));
            done += piece;
            m_untilReport -= piece;
            if (m_untilReport == 0) {
                ++m_reports;
                double momentary = quiet;
                double shortTerm = quiet;
                if (m_reports >= momentaryReports)
                    ebur128_loudness_momentary(m_meter.get(), &momentary);
                if (m_reports >= shortTermReports)
                    ebur128_loudness_shortterm(m_meter.get(), &shortTerm);
                if (m_reports >= shortTermReports)
                    m_shortTerm.push_back(shortTerm);
                m_figures.momentary.push_back(float(std::max(momentary, quiet)));
                m_figures.shortTerm.push_back(float(std::max(shortTerm, quiet)));
                if (m_framePeaks)
                    m_figures.framePeaks.push_back(float(20.0 * std::log10(m_framePeak)));
                m_framePeak = 0.0;
                m_untilReport = m_meterRate / reportsPerSecond;
            }
        }
    }

    const bool m_framePeaks;
    // The whole stream's true peak, without frame peaks.
    TruePeak m_truePeak;
    std::unique_ptr<AVCodecContext, CodecDeleter> m_codec;
    std::unique_ptr<ebur128_state, MeterDeleter> m_meter;
    std::unique_ptr<SwrContext, ResamplerDeleter> m_resampler;
    // Up to the meter's rate, for a track below it.
    std::unique_ptr<SwrContext, ResamplerDeleter> m_upsampler;
    std::vector<double> m_upsampled;
    int m_meterRate = 0;
    std::vector<double> m_resampled;
    // The highest sample so far, and since the last 100 ms mark.
    double m_resampledPeak = 0.0;
    double m_framePeak = 0.0;
    AVChannelLayout m_layout = {};
    TrackFigures m_figures;
    std::vector<double> m_sums;
    std::vector<double> m_buffer;
    // Every short-term value once its window is full, every 100 ms.
    std::vector<double> m_shortTerm;
    int m_untilReport = 0;
    int m_reports = 0;
};

} // namespace

FileFigures measureFile(const std::string &path, const std::vector<int> &streams, bool framePeaks)
{
    FileFigures result;
    const Input input = openInput(path, &result.error);
    if (!input)
        return result;
    AVFormatContext *format = input.get();
    // Audio stream index in the file -> its meter, in the order of the
    // file's audio streams.
    std::vector<int> trackOf(format->nb_streams, -1);
    std::vector<int> chosen = streams;
    if (chosen.empty()) {
        for (unsigned n = 0; n < format->nb_streams; ++n) {
            if (format->streams[n]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                chosen.push_back(int(n));
        }
    }
    std::vector<std::unique_ptr<TrackMeter>> meters;
    for (const int n : chosen) {
        if (n < 0 || unsigned(n) >= format->nb_streams || trackOf[size_t(n)] >= 0
            || format->streams[n]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
            result.error = "no audio stream " + std::to_string(n);
            return result;
        }
        auto meter = std::make_unique<TrackMeter>(framePeaks);
        if (!meter->open(*format->streams[n], &result.error))
            return result;
        trackOf[size_t(n)] = int(meters.size());
        meters.push_back(std::move(meter));
    }
    for (unsigned n = 0; n < format->nb_streams; ++n) {
        if (trackOf[n] < 0)
            format->streams[n]->discard = AVDISCARD_ALL;
    }
    if (meters.empty()) {
        result.error = "no audio stream";
        return result;
    }
    const std::unique_ptr<AVPacket, void (*)(AVPacket *)> packet(av_packet_alloc(),
                                                                   [](AVPacket *p) { av_packet_free(&p); });
    const std::unique_ptr<AVFrame, void (*)(AVFrame *)> frame(av_frame_alloc(), [](AVFrame *f) { av_frame_free(&f); });
    for (;;) {
        const int status = av_read_frame(format, packet.get());
        // A read that fails ends the input, as it does in ffmpeg: what is
        // missing then shows in the length.
        if (status < 0)
            break;
        const int track = packet->stream_index < int(trackOf.size()) ? trackOf[size_t(packet->stream_index)] : -1;
        if (track >= 0)
            meters[size_t(track)]->decode(packet.get(), frame.get());
        av_packet_unref(packet.get());
    }
    for (const auto &meter : meters) {
        meter->decode(nullptr, frame.get());
        result.tracks.push_back(meter->finish());
    }
    return result;
}

} // namespace NorvaneReader
