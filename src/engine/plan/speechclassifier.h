// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>

#include <array>
#include <optional>
#include <vector>

namespace Norvane {

// Tells speech from music and from noise, one second at a time, by marks
// of the sound itself rather than by its level: speech comes in syllables
// (its loudness swings four or five times a second, and many of its short
// frames lie well under the second's mean), alternates voiced and
// unvoiced sounds (its zero-crossing rate jumps, its harmonicity comes and
// goes), and stands above the file's own noise floor. Music holds its
// level and its pitch; noise has no pitch and stays near the floor.
//
// It reads the track as mono at sampleRate, in 20 ms frames: each frame's
// energy, zero-crossing rate and harmonicity (the highest peak of its
// normalised autocorrelation between 2.5 and 12.5 ms, that is a pitch of
// 80 to 400 Hz). A second's frames give its marks (Window); a fixed linear
// score over them, smoothed over the neighbouring seconds, gives its kind.
// The weights were fitted once on recordings of speech, music and room
// noise, and are part of the code: nothing is loaded. Deterministic: the
// same samples give the same kinds.
namespace SpeechClassifier {

enum class Kind : quint8 { speech, music, noise };

struct Tuning
{
    static constexpr int sampleRate = 8000;
    static constexpr int frameSamples = 160; // 20 ms
    static constexpr int framesPerWindow = 50; // 1 s
    static constexpr int windowSamples = frameSamples * framesPerWindow;
    // Pitch lags, samples: 400 Hz down to 80 Hz.
    static constexpr int shortestLag = 20;
    static constexpr int longestLag = 100;
    // A frame is voiced when its harmonicity reaches this.
    static constexpr double voicedHarmonicity = 0.6;
    // A window quieter than this is silence, dBFS.
    static constexpr double silentDb = -75.0;
    // The file's noise floor: this share of its audible windows is quieter.
    static constexpr double floorPercentile = 0.1;
    // A window within this of the noise floor is a pause, dB.
    static constexpr double pauseOverFloorDb = 3.0;
    // A window under this is left out: the end of the track.
    static constexpr int shortestWindowSamples = windowSamples / 2;
};

// The marks of one second.
struct Window
{
    // Mean energy, dBFS.
    double levelDb = -120.0;
    // Share of frames under half the window's mean energy.
    double lowEnergy = 0.0;
    // Share of the energy envelope's fluctuation between 3 and 6 Hz.
    double modulation = 0.0;
    // Standard deviation of the frames' level, dB (each frame at most 60 dB
    // under the loudest).
    double levelSpread = 0.0;
    // Standard deviation of the frames' zero-crossing rate.
    double zcrSpread = 0.0;
    // Mean zero-crossing rate.
    double zcrMean = 0.0;
    // Share of voiced frames, and how often voicing changes, per frame.
    double voiced = 0.0;
    double voicingChanges = 0.0;
    // Mean harmonicity of the frames.
    double harmonicity = 0.0;
    // Spectral change: the mean difference of successive frames' first-order
    // reflection (a cheap measure of the spectrum's tilt).
    double tiltFlux = 0.0;
    // Spectral flux: the mean change of successive frames' band levels, dB,
    // and its spread.
    double flux = 0.0;
    double fluxSpread = 0.0;
    // Of successive voiced frames, the share whose pitch holds (music
    // holds a note, speech glides), and the mean length of a voiced run,
    // a share of the window.
    double pitchHeld = 0.0;
    double voicedRun = 0.0;
    // Spread of the frames' spectral centroid, Hz / 1000.
    double centroidSpread = 0.0;
};

// The marks a score weighs, in the order of its weights.
inline constexpr int markCount = 15;

// Reads samples as they come and cuts them into windows.
class FeatureReader
{
public:
    void add(const float *samples, size_t count);
    // Mono 16-bit little-endian samples (an odd byte at the end is dropped).
    void addRaw(const QByteArray &samples);
    // The windows, the last one when it holds at least half a second.
    QList<Window> finish();

private:
    void takeWindow(size_t available);
    std::vector<float> m_pending;
    QList<Window> m_windows;
};

// ffmpeg's arguments that write stream streamIndex of inputPath (without
// one, the audio stream ffmpeg picks itself, as a measuring run with -af
// does), from its first sample (as the measuring run counts time), as mono
// 16-bit little-endian samples at sampleRate to its standard output (16 kB
// a second: an hour takes 58 MB).
QList<QByteArray> readingArguments(const QByteArray &inputPath, std::optional<int> streamIndex);

// The windows of a mono 16-bit little-endian stream at sampleRate.
QList<Window> windowsOfRaw(const QByteArray &samples);

// How far each window lies above the file's noise floor, dB.
QList<double> aboveFloor(const QList<Window> &windows);

// A window's marks in the order the scores weigh them (the distance over
// the floor last but five).
std::array<double, markCount> marks(const Window &window, double aboveFloorDb);

// The raw scores of a window: for speech against the rest, and for music
// against noise (positive: the first).
struct Scores
{
    double speech = 0.0;
    double music = 0.0;
};
Scores scores(const Window &window, double aboveFloorDb);

// Each window's kind, the speech score smoothed over its neighbours
// (weights 1/4, 1/2, 1/4: about 2.4 s around the window's middle); a
// window well over the floor is not smoothed with pauses at the floor.
QList<Kind> classify(const QList<Window> &windows);

// The share of windows that are speech, 0..1; 0 for none.
double speechShare(const QList<Kind> &kinds);

// Whether each of count blocks, the value of block n standing at time
// timeOf(n), lies in a speech window.
QList<bool> speechBlocks(const QList<Kind> &kinds, qsizetype count, double (*timeOf)(qsizetype));

} // namespace SpeechClassifier

} // namespace Norvane
