// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "containertable.h"
#include "engine/base/engineerror.h"
#include "engine/ffmpeg/mediaprobe.h"
#include "model/options.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Norvane {

// How one file's streams become the output's: which audio streams are
// normalised (each with its own chain, encoder and rate), which streams are
// copied as they are, and the muxer. Built from the probe before any pass
// runs, so that a file that cannot be written fails at once.
struct StreamPlan
{
    struct AudioTrack
    {
        MediaStream input;
        AudioEncoding encoding;
        std::optional<qint64> rate;          // no value: the encoder chooses
    };

    QString muxer;
    QList<AudioTrack> audio;                 // in input order
    // The track of audio that stands for the file (the input's default).
    qsizetype primaryTrack = 0;
    QList<MediaStream> copied;               // in input order
    // Tags for the whole output from this stream, for inputs that keep them
    // on the audio stream only (Ogg, Opus).
    std::optional<int> tagsFromStream;
    // MP4's brand tags mean nothing in another container.
    bool dropMp4Brands = false;
    // Where the muxer would draw random stream serials (Ogg) or UIDs and a
    // write date (Matroska, WebM), it writes these instead: Ogg's serials
    // count up from this number, which the job derives from the input and
    // the settings, so the same input and settings give the same bytes,
    // and two outputs chained into one Ogg stream still differ.
    quint32 streamSerial = 0;

    // The container of a lower-case output extension (ContainerTable); none
    // when unknown.
    static std::optional<OutputContainer> container(const QString &extension);
    // keepOriginal's encoder for a container and the input stream's codec:
    // the container's own codec, or for containers that take many, the
    // input's codec family. None when no encoder fits.
    static std::optional<AudioEncoding> keepOriginalEncoding(const QString &extension, const QString &inputCodec);
    // The rate an MP3 encoder runs at for an input rate: one of MPEG-1's
    // 32, 44.1 or 48 kHz, the only rates that carry 192 kbit/s and the
    // highest LAME takes. Rates below are doubled (8 kHz to 32, 22.05 to
    // 44.1), rates above halved (96 kHz to 48, 88.2 to 44.1) within their
    // family; any other rate takes the nearest of the three at or above it
    // (48 kHz past the top).
    static qint64 mp3Rate(qint64 inputRate);

    // The plan for an input, an export format and the output's lower-case
    // extension. The sample rate of each track is the probed one, else
    // inputSampleRate, else 48000. Fails with noAudio or noEncoder, and
    // with contentMismatch when keepOriginal would lose what the input
    // holds (a video, a second audio track) because its extension's
    // container cannot keep it.
    static Outcome<StreamPlan> make(const MediaInfo &input, ExportFormat format, const QString &outputExtension,
                                    std::optional<qint64> inputSampleRate);

    bool copiesRealVideo() const;

    // The measuring pass of one audio stream.
    static QList<QByteArray> measureArguments(const QByteArray &inputPath, int streamIndex,
                                              const QString &filterChain);
    // The measuring pass of several audio streams in one run: chain n reads
    // stream streamIndexes[n] and ends in output file n (the null muxer),
    // so that each track's length can be read from ffmpeg's verbose report
    // of its own output (DecodedDuration::ofOutput). The chains must tell
    // their meters apart by instance names.
    static QList<QByteArray> measureArguments(const QByteArray &inputPath, const QList<int> &streamIndexes,
                                              const QStringList &filterChains);
    // The processing pass: one filter chain per audio track, in order.
    QList<QByteArray> processArguments(const QByteArray &inputPath, const QStringList &filterChains,
                                       const QByteArray &outputPath) const;
};

} // namespace Norvane
