#include "audiofilereader.h"

#include "localpath.h"

#include <sys/stat.h>
#include <unistd.h>

#include <taglib/aifffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/mp4file.h>
#include <taglib/wavfile.h>

namespace Norvane {

namespace {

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

// A readable regular file's bytes path, else nothing: a folder or a file we
// may not read is not audio, and TagLib is not asked.
std::optional<QByteArray> readablePath(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    // The name's own bytes: names that are not UTF-8 are read too.
    const QByteArray path = LocalPath::fromUrl(url);
    struct stat info;
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(path.constData(), R_OK) != 0)
        return std::nullopt;
    return path;
}

} // namespace

std::optional<double> AudioFileReader::lengthSeconds(const QUrl &url)
{
    const std::optional<QByteArray> path = readablePath(url);
    if (!path)
        return std::nullopt;
    TagLib::FileRef ref(path->constData(), true, TagLib::AudioProperties::Fast);
    if (ref.isNull() || !ref.audioProperties() || ref.audioProperties()->sampleRate() <= 0)
        return std::nullopt;
    const int ms = ref.audioProperties()->lengthInMilliseconds();
    if (ms <= 0)
        return std::nullopt;
    return ms / 1000.0;
}

std::optional<MediaAnalysis> AudioFileReader::basicAnalysis(const QUrl &url)
{
    const std::optional<QByteArray> path = readablePath(url);
    if (!path)
        return std::nullopt;
    TagLib::FileRef ref(path->constData(), true, TagLib::AudioProperties::Fast);
    if (ref.isNull() || !ref.audioProperties())
        return std::nullopt;
    const TagLib::AudioProperties *props = ref.audioProperties();
    const int sampleRate = props->sampleRate();
    const int channels = props->channels();
    // TagLib accepts garbage with a known extension and reports zeros.
    if (sampleRate <= 0 || channels <= 0)
        return std::nullopt;

    // The extension is taken from the URL's file name, as the user sees it.
    const QString fileName = url.fileName();
    const qsizetype dot = fileName.lastIndexOf(u'.');
    const QString format = dot <= 0 ? QString() : fileName.mid(dot + 1).toUpper();

    return MediaAnalysis(sampleRate, pcmBitDepth(ref.file()), channels, format, std::nullopt, std::nullopt);
}

} // namespace Norvane
