// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "speechreading.h"

#include "engine/base/runcontrol.h"

#include <QDir>
#include <QTemporaryFile>

namespace Norvane::SpeechReading {

// Returns the classifier's kinds for the track, or the first error met; the samples pass through a
// temporary file rather than memory.
Outcome<QList<SpeechClassifier::Kind>> kinds(FFmpegRunner &runner, const QByteArray &inputPath,
                                             std::optional<int> streamIndex, const FFmpegRunner::RunOptions &options)
{
    // The temporary file is removed when samples goes out of scope, on every return path.
    QTemporaryFile samples(QDir::tempPath() + QStringLiteral("/norvane-speech-XXXXXX.raw"));
    if (!samples.open())
        return EngineError::make(EngineError::Kind::outputNotWritable,
                                 samples.fileName() + QStringLiteral(": ") + samples.errorString());
    FFmpegRunner::RunOptions reading = options;
    reading.standardOutput = samples.handle();
    const Outcome<QString> pass =
        runner.runFFmpegBytes(SpeechClassifier::readingArguments(inputPath, streamIndex), reading);
    // Checked before the pass's own outcome, so a cancelled run reports cancelled rather than the
    // failure the cancelling caused.
    if (options.control && options.control->isCancelled())
        return EngineError::make(EngineError::Kind::cancelled);
    if (!pass)
        return pass.error();
    // Reading starts from the beginning of what ffmpeg wrote.
    if (!samples.seek(0))
        return EngineError::make(EngineError::Kind::measuringFailed, samples.errorString());
    SpeechClassifier::FeatureReader reader;
    // One mebibyte per read keeps memory bounded on long tracks.
    constexpr qint64 piece = 1 << 20;
    while (!samples.atEnd()) {
        const QByteArray bytes = samples.read(piece);
        // An empty read ends the loop even before atEnd, so a failing read cannot spin forever.
        if (bytes.isEmpty())
            break;
        reader.addRaw(bytes);
    }
    return SpeechClassifier::classify(reader.finish());
}

} // namespace Norvane::SpeechReading
