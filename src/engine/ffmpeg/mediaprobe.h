// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/engineerror.h"
#include "ffmpegrunner.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace Norvane {

// One stream of a file as ffprobe reports it.
struct MediaStream
{
    enum class Kind { audio, video, subtitle, attachment, data, other };

    int index = 0;                     // ffmpeg's input stream index (0:<index>)
    Kind kind = Kind::other;
    QString codec;                     // ffmpeg's codec name ("aac", "mjpeg", "subrip", ...)
    std::optional<qint64> sampleRate;  // audio only
    int channels = 0;                  // audio only
    QString channelLayout;             // audio only: ffprobe's name ("stereo", "5.1(side)"), may be empty
    QString sampleFormat;              // audio only: the decoder's ("s16", "fltp", ...)
    bool attachedPicture = false;      // a cover, not moving pictures
    bool isDefault = false;

    // A video stream with moving pictures; covers do not count.
    bool isRealVideo() const { return kind == Kind::video && !attachedPicture; }
    bool isCover() const { return kind == Kind::video && attachedPicture; }
    // Floating-point samples stored as they are decode to whatever the
    // file holds, NaN and infinities included; lossy decoders compute
    // theirs and never produce them.
    bool storesFloatSamples() const
    {
        return codec.startsWith(QStringLiteral("pcm_f"))
            || (codec == QStringLiteral("wavpack") && sampleFormat.startsWith(u'f'));
    }
};

// What a file holds: its streams, in ffmpeg's order, and whether it carries
// tags of its own (containers such as Ogg keep them on the audio stream).
struct MediaInfo
{
    QString formatName;                // ffprobe's format_name ("mov,mp4,m4a,3gp,3g2,mj2", ...)
    QList<MediaStream> streams;
    bool hasFileTags = false;
    QList<int> streamsWithTags;        // indices of streams that carry tags

    QList<MediaStream> audioStreams() const;
    bool hasRealVideo() const;
    // The audio stream a single-track output takes: the one marked default,
    // else the first. Empty when there is no audio.
    std::optional<MediaStream> primaryAudio() const;
};

// Reads a file's streams with ffprobe's JSON output before any pass runs.
class MediaProbe
{
public:
    // A stream's kind from ffprobe's codec_type ("audio", "video", ...).
    static MediaStream::Kind kindOf(const QString &type);
    // ffprobe's argument vector for inputPath.
    static QList<QByteArray> arguments(const QByteArray &inputPath);
    // The report of `ffprobe -print_format json -show_format -show_streams`;
    // no value when it is not such a report.
    static std::optional<MediaInfo> parse(const QByteArray &json);

    // Runs ffprobe through the runner (so the job's cancel reaches it) with
    // its standard output in an in-memory file. Fails with the runner's
    // error, or with an ffmpeg-style error when the report is unreadable.
    static Outcome<MediaInfo> probe(FFmpegRunner &runner, const QByteArray &inputPath,
                                    const FFmpegRunner::RunOptions &options);
};

} // namespace Norvane
