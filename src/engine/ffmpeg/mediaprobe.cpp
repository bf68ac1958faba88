// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mediaprobe.h"

#include "model/l10n.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace Norvane {

namespace {

bool hasTags(const QJsonObject &object)
{
    // A missing "tags" key, a non-object value and an empty tags object all count as no tags.
    return !object.value(QLatin1StringView("tags")).toObject().isEmpty();
}

// ffprobe writes numbers of the report both as JSON numbers and as strings.
std::optional<qint64> integerOf(const QJsonValue &value)
{
    // JSON numbers are truncated toward zero by the cast. Strings must be whole base-10 integers,
    // so "44100" gives 44100. A missing key reads as an empty string, which fails and gives no
    // value.
    if (value.isDouble())
        return static_cast<qint64>(value.toDouble());
    bool ok = false;
    const qint64 number = value.toString().toLongLong(&ok);
    return ok ? std::optional(number) : std::nullopt;
}

// Reads all of fd from its start; the report is small (one line per field).
QByteArray readAllFrom(int fd)
{
    QByteArray bytes;
    // Reading always starts at offset 0, whatever the descriptor's current offset. A failed seek
    // yields empty bytes, which parse() then rejects.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return bytes;
    char buffer[65536];
    // The loop ends at end of file (read returns 0) or at any error other than EINTR, which
    // retries. After an error the bytes read so far are returned.
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return bytes;
    }
}

} // namespace

QList<MediaStream> MediaInfo::audioStreams() const
{
    QList<MediaStream> audio;
    for (const MediaStream &stream : streams) {
        if (stream.kind == MediaStream::Kind::audio)
            audio.append(stream);
    }
    return audio;
}

bool MediaInfo::hasRealVideo() const
{
    // Attached pictures such as covers do not make a file count as having video.
    return std::any_of(streams.begin(), streams.end(), [](const MediaStream &s) { return s.isRealVideo(); });
}

std::optional<MediaStream> MediaInfo::primaryAudio() const
{
    const QList<MediaStream> audio = audioStreams();
    if (audio.isEmpty())
        return std::nullopt;
    // Example: with audio streams 1 (not default) and 2 (default), stream 2 is chosen; if neither
    // is marked, stream 1 is.
    const auto marked = std::find_if(audio.begin(), audio.end(), [](const MediaStream &s) { return s.isDefault; });
    return marked != audio.end() ? *marked : audio.first();
}

MediaStream::Kind MediaProbe::kindOf(const QString &type)
{
    if (type == u"audio")
        return MediaStream::Kind::audio;
    if (type == u"video")
        return MediaStream::Kind::video;
    if (type == u"subtitle")
        return MediaStream::Kind::subtitle;
    if (type == u"attachment")
        return MediaStream::Kind::attachment;
    if (type == u"data")
        return MediaStream::Kind::data;
    // A missing codec_type reads as an empty string and so also gives other.
    return MediaStream::Kind::other;
}

QList<QByteArray> MediaProbe::arguments(const QByteArray &inputPath)
{
    // Only errors are logged on standard error, the JSON report goes to standard output, and the
    // path is passed as raw bytes after "-i".
    return {QByteArrayLiteral("-v"), QByteArrayLiteral("error"), QByteArrayLiteral("-hide_banner"),
            QByteArrayLiteral("-print_format"), QByteArrayLiteral("json"), QByteArrayLiteral("-show_format"),
            QByteArrayLiteral("-show_streams"), QByteArrayLiteral("-i"), inputPath};
}

std::optional<MediaInfo> MediaProbe::parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject report = document.object();
    const QJsonValue streams = report.value(QLatin1StringView("streams"));
    // Without a streams array the report is rejected. A missing format object is tolerated and
    // leaves formatName empty and hasFileTags false.
    if (!streams.isArray())
        return std::nullopt;

    MediaInfo info;
    const QJsonObject format = report.value(QLatin1StringView("format")).toObject();
    info.formatName = format.value(QLatin1StringView("format_name")).toString();
    info.hasFileTags = hasTags(format);
    for (const QJsonValue entry : streams.toArray()) {
        const QJsonObject object = entry.toObject();
        const std::optional<qint64> index = integerOf(object.value(QLatin1StringView("index")));
        // One stream without a usable non-negative index rejects the whole report, not just that
        // stream.
        if (!index || *index < 0)
            return std::nullopt;
        MediaStream stream;
        stream.index = static_cast<int>(*index);
        stream.kind = kindOf(object.value(QLatin1StringView("codec_type")).toString());
        stream.codec = object.value(QLatin1StringView("codec_name")).toString();
        const QJsonObject disposition = object.value(QLatin1StringView("disposition")).toObject();
        // Disposition flags are integers; a missing disposition or flag reads as 0 and so as
        // false.
        stream.attachedPicture = disposition.value(QLatin1StringView("attached_pic")).toInt() != 0;
        stream.isDefault = disposition.value(QLatin1StringView("default")).toInt() != 0;
        if (stream.kind == MediaStream::Kind::audio) {
            const std::optional<qint64> rate = integerOf(object.value(QLatin1StringView("sample_rate")));
            // A missing, unreadable or zero sample rate leaves sampleRate empty, so callers can
            // tell "unknown" from a real rate.
            if (rate && *rate > 0)
                stream.sampleRate = rate;
            // A missing or unreadable channel count becomes 0.
            stream.channels = static_cast<int>(integerOf(object.value(QLatin1StringView("channels"))).value_or(0));
            stream.channelLayout = object.value(QLatin1StringView("channel_layout")).toString();
            stream.sampleFormat = object.value(QLatin1StringView("sample_fmt")).toString();
        }
        if (hasTags(object))
            info.streamsWithTags.append(stream.index);
        info.streams.append(stream);
    }
    return info;
}

Outcome<MediaInfo> MediaProbe::probe(FFmpegRunner &runner, const QByteArray &inputPath,
                                     const FFmpegRunner::RunOptions &options)
{
    // The report goes to an anonymous in-memory file instead of a pipe. Close-on-exec keeps it out
    // of other children, and it reaches this ffprobe only as the standardOutput of probeOptions.
    // If it cannot be created, the failure is reported as ffmpegMissing with the errno text.
    const int report = ::memfd_create("norvane-probe", MFD_CLOEXEC);
    if (report < 0)
        return EngineError::make(EngineError::Kind::ffmpegMissing,
                                 runner.ffprobeExecutable() + QStringLiteral(": ")
                                     + QString::fromLocal8Bit(std::strerror(errno)));
    FFmpegRunner::RunOptions probeOptions = options;
    probeOptions.standardOutput = report;
    const Outcome<QString> run = runner.runBytes(runner.ffprobeExecutable(), arguments(inputPath), probeOptions);
    // The report is read only after a successful run, and the descriptor is closed on both paths.
    const QByteArray json = run ? readAllFrom(report) : QByteArray();
    ::close(report);
    // ffprobe that ran to its end and gave up on the file could not read it;
    // one ended by a signal says nothing about the file.
    if (!run) {
        const EngineError &error = run.error();
        // Only an error that carries an exit status becomes inputUnreadable. Errors from a signal,
        // a cancel or a failed start are passed on unchanged.
        if (error.kind == EngineError::Kind::ffmpegFailed && error.exitStatus)
            return error.as(EngineError::Kind::inputUnreadable);
        return error;
    }
    std::optional<MediaInfo> info = parse(json);
    if (!info) {
        // ffprobe exited successfully but its output is not a report: the cause is taken from its
        // standard error, and all of that text is kept as the log.
        EngineError error = EngineError::make(EngineError::Kind::inputUnreadable, EngineError::causeOf(run.value()));
        error.log = run.value();
        return error;
    }
    return *info;
}

} // namespace Norvane
