// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "audiofilereader.h"

#include "engine/base/localpath.h"

#include <atomic>

#include <sys/stat.h>
#include <unistd.h>

#include <taglib/aifffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/wavfile.h>

namespace Norvane {

namespace {

std::atomic<qint64> opened{0};

std::optional<qint64> pcmBitDepth(TagLib::File *file)
{
    int bits = 0;
    if (auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file))
        bits = wav->audioProperties() ? wav->audioProperties()->bitsPerSample() : 0;
    else if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file))
        bits = aiff->audioProperties() ? aiff->audioProperties()->bitsPerSample() : 0;
    else if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file))
        bits = flac->audioProperties() ? flac->audioProperties()->bitsPerSample() : 0;
    else if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        // AAC carries a nominal 16 in the same field; only ALAC states a depth.
        const TagLib::MP4::Properties *props = mp4->audioProperties();
        if (props && props->codec() == TagLib::MP4::Properties::ALAC)
            bits = props->bitsPerSample();
    }
    if (bits <= 0)
        return std::nullopt;
    return bits;
}

// A readable regular file, named by its own bytes (names that are not
// UTF-8 are read too): a folder or a file we may not read is not audio, and
// TagLib is not asked.
bool readable(const QByteArray &path)
{
    struct stat info;
    return !path.isEmpty() && ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode)
        && ::access(path.constData(), R_OK) == 0;
}

} // namespace

std::optional<double> AudioFileReader::lengthSeconds(const FilePath &file)
{
    return header(file).seconds;
}

std::optional<MediaAnalysis> AudioFileReader::basicAnalysis(const FilePath &file)
{
    return header(file).analysis;
}

qint64 AudioFileReader::openedFiles()
{
    return opened;
}

AudioFileReader::Header AudioFileReader::header(const FilePath &file)
{
    const QByteArray &path = file.bytes();
    if (!readable(path))
        return {};
    ++opened;
    TagLib::FileRef ref(path.constData(), true, TagLib::AudioProperties::Fast);
    if (ref.isNull() || !ref.audioProperties())
        return {};
    const TagLib::AudioProperties *props = ref.audioProperties();
    const int sampleRate = props->sampleRate();
    const int channels = props->channels();
    Header header;
    const int ms = props->lengthInMilliseconds();
    if (sampleRate > 0 && ms > 0)
        header.seconds = ms / 1000.0;
    // TagLib accepts garbage with a known extension and reports zeros.
    if (sampleRate <= 0 || channels <= 0)
        return header;
    // The extension as the user sees it.
    const QString fileName = LocalPath::display(file.fileName());
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString format = dot <= 0 ? QString() : fileName.mid(dot + 1).toUpper();
    header.analysis = MediaAnalysis(sampleRate, pcmBitDepth(ref.file()), channels, format, std::nullopt, std::nullopt);
    return header;
}

} // namespace Norvane
