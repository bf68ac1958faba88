// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace Norvane {

// An output audio encoder: ffmpeg's encoder name, its bitrate or its VBR
// quality when it takes one, and the one rate it must run at (Opus) when it
// has one.
struct AudioEncoding
{
    QString encoder;
    QString bitrate;
    QString quality;
    std::optional<qint64> fixedRate;

    // The most channels the encoder writes; 0 when it takes any layout the
    // table's containers carry.
    int maxChannels() const;
    // How much the encoder moves a track's integrated loudness, LU: what a
    // decoded output measures less what went into the encoder. Planned
    // for, so that the first write lands on its target.
    double loudnessShiftDb() const;

    friend bool operator==(const AudioEncoding &, const AudioEncoding &) = default;
};

// What a container can hold, and the muxer that writes it. The muxer is
// always named: ffmpeg may write through a path without an extension.
struct OutputContainer
{
    QString muxer;
    bool holdsVideo = false;
    bool holdsCovers = false;                 // attached pictures (MP4 family, MP3, FLAC)
    bool holdsSeveralAudioTracks = false;
    bool holdsAttachments = false;            // Matroska's fonts and files
    bool isMp4Family = false;
    QStringList subtitleCodecs;               // those it takes as they are
};

// Every container the program opens and writes, in one place: its
// extensions, its muxer, what it holds, the encoders keepOriginal uses in
// it, its MIME types and its entry in the open dialog. The dialog's
// filters, the desktop entry's MIME types and keepOriginal all read it.
class ContainerTable
{
public:
    // The open dialog's groups of file types.
    enum class DialogGroup { wav, aiff, mp3, mpeg4Audio, mpeg4Movie, flac, otherAudio, movies };

    struct Entry
    {
        QStringList extensions;               // lower case
        OutputContainer container;
        // The codec families kept as they are (each written by its own
        // family's encoder); empty with anyFamily: every family ffmpeg can
        // encode.
        QStringList families;
        bool anyFamily = false;
        // The encoder for every other input codec; none: such an input
        // cannot be written in this container.
        std::optional<AudioEncoding> otherwise;
        QStringList mimeTypes;
        DialogGroup group = DialogGroup::movies;
    };

    static const QList<Entry> &entries();
    // The entry of a lower-case extension; none when unknown.
    static const Entry *find(const QString &extension);

    // keepOriginal's encoder for an extension and an input codec; none when
    // no encoder fits.
    static std::optional<AudioEncoding> keepOriginalEncoding(const QString &extension, const QString &inputCodec);
    // The encoder of a codec's own family ("pcm_s16le" is PCM); none for
    // codecs ffmpeg can only decode (DTS, TrueHD, ...).
    static std::optional<AudioEncoding> familyEncoding(const QString &codec);

    // Every MIME type of the table, each once, in table order.
    static QStringList mimeTypes();
    // The glob patterns ("*.wav") of a dialog group, in table order.
    static QStringList patterns(DialogGroup group);
    static QList<DialogGroup> dialogGroups();
};

} // namespace Norvane
