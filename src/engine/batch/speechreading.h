// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "engine/base/engineerror.h"
#include "engine/ffmpeg/ffmpegrunner.h"
#include "engine/plan/speechclassifier.h"

#include <optional>

namespace Norvane {

// Which seconds of a track are speech, music or noise: the track read once
// more by ffmpeg as mono 16-bit samples at the classifier's low rate into a
// temporary file, which the classifier reads a piece at a time.
namespace SpeechReading {

// streamIndex: the input's stream; none: the audio stream ffmpeg picks, as
// the intake's measuring run does.
Outcome<QList<SpeechClassifier::Kind>> kinds(FFmpegRunner &runner, const QByteArray &inputPath,
                                             std::optional<int> streamIndex, const FFmpegRunner::RunOptions &options);

} // namespace SpeechReading

} // namespace Norvane
