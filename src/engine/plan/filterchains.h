// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "model/jobsettings.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace Norvane {

// The scenes' ffmpeg audio filter graphs: each scene's own filters, the
// meter, and the gain stage that brings a track to its target.
class FilterChains
{
public:
    static constexpr double speechTargetLufs = JobSettings::speechTargetLufs;
    static constexpr double classicalTargetLufs = JobSettings::classicalTargetLufs;

    // The impulse responses are looked up in resourceDir.
    explicit FilterChains(QString resourceDir);

    // Shortest round-trip decimal form, always with a decimal point.
    static QString formatNumber(double value);

    // What a scene does to a file's dynamics where a gain alone cannot
    // reach its target under the ceiling: limit the peaks until it does
    // (speech, custom with compression), or keep them and stop short
    // (classical, custom without compression).
    enum class DynamicsRule { limitToTarget, keepDynamics };
    static DynamicsRule dynamicsRule(const JobSettings &settings);

    // What one scene does to the sound: the engine's half of its row (the
    // model's half is sceneTable). One row per SceneKind, in its order;
    // filterchains.cpp fails to compile when the two tables differ.
    struct SceneBehaviour
    {
        SceneKind kind;
        // Its filters for a track decoded at sampleRate with `channels`
        // channels, as sceneChain() gives them.
        QString (*chain)(const FilterChains &chains, const JobSettings &settings, std::optional<qint64> sampleRate,
                         int channels);
        // How many channels its chain gives out for a track of `channels`.
        int (*channels)(int channels);
        DynamicsRule (*dynamics)(const JobSettings &settings);
        // Its options as they enter a stored measurement's key (" reverb=none"):
        // a measurement taken with other options is not used. Empty: none.
        QString (*optionsKey)(const JobSettings &settings);
    };
    static std::span<const SceneBehaviour> sceneBehaviours();
    static const SceneBehaviour &behaviourOf(SceneKind scene);

    // The scene's own filters for a track decoded at sampleRate with
    // `channels` channels (0: unknown), without any gain: they come before
    // the meter in the measuring pass and before the gain stage in the
    // writing pass. Empty when the scene has none.
    QString sceneChain(const JobSettings &settings, std::optional<qint64> sampleRate, int channels = 2) const;
    // How many channels the scene's chain gives out for a track of
    // `channels` (the speech scene writes mono).
    static int sceneChannels(const JobSettings &settings, int channels);

    // The speech scene's filters; its mono downmix depends on what comes in:
    // a mono track is left as it is, a stereo one becomes the mean of its
    // two channels, a wider (or unknown) one ffmpeg's standard downmix.
    static QString buildSpeechFilterChain(int channels = 2);
    static QString speechDownmix(int channels);
    // The downmix of a track of `channels` for an encoder that writes at
    // most maxChannels (0: any), made in the chain, with ffmpeg's standard
    // coefficients (centre and surrounds at -3 dB, LFE left out), so that
    // the gain and the limiter see what the encoder writes. Empty when the
    // encoder takes the track as it is.
    static QString encoderDownmix(int channels, int maxChannels);
    QString buildClassicalFilterChain(bool addSpace, ReverbRoomType roomType, ReverbAmount reverbAmount,
                                      std::optional<qint64> sampleRate) const;
    static QString buildCustomFilterChain(const CustomOptions &options);

    // The head of every chain of a track: its samples as 32-bit float, so
    // that no filter after it (an equaliser's boost on a hot 16-bit track)
    // clips, in the layout the probe reported (a name checked to be safe
    // in a graph, else as many channels), so that a layout that changes
    // mid-stream is converted into that one.
    static QString layoutFilter(const QString &channelLayout, int channels);

    // Counts NaN and infinite samples and measures the DC offset (astats,
    // one overall summary), read back with nonFiniteCount() and
    // OutputVerifier::dcOffset().
    // An instance name (ours, letters and digits) tells one counter's report
    // from another's in a run that measures several tracks.
    static QString nonFiniteCounter(const QString &instance = {});
    // The sum of every counter's NaN and Inf counts in a pass's standard
    // error (a filter graph rebuilt mid-stream prints one per instance).
    static qint64 nonFiniteCount(const QString &errorText);
    // Writes NaN and infinite samples as silence, before any other filter
    // sees them (they would turn a gain, a filter's state and so all that
    // follows into NaN, written as full-scale DC).
    static QString nonFiniteToSilence();

    // The meter of the measuring and checking passes: ebur128 with its
    // true peak (4x oversampled) and its 100 ms lines, at 48 kHz or above:
    // a track at a lower rate is upsampled to 48 kHz first, since the
    // meter's K-weighting reads band-limited audio at a low rate hotter
    // than the same audio at 48 kHz (0.2 LU at 8 kHz), and the reading
    // worker meters alike. A run that ends in this meter gives its output
    // meterOutputOptions().
    // Named instance: its lines and summary are prefixed "[ebur128@<instance> @".
    static QString meter(const QString &instance = {});
    // The output options of a run whose graph ends in meter(): ffmpeg
    // cannot pick the null output's rate behind the meter's rate list.
    static QList<QByteArray> meterOutputOptions();

    // The lines a named filter instance printed ("[astats@count1 @ 0x…] …"),
    // for the readers above when several instances share a run.
    static QString linesOf(const QString &errorText, const QString &filter, const QString &instance);

    // The limiter runs at this many times the track's rate, so that the
    // peaks it holds are true peaks, not sample peaks.
    static constexpr int limiterOversampling = 4;
    static constexpr double limiterAttackMs = 5.0;
    static constexpr double limiterReleaseMs = 100.0;

    // What follows the scene's chain in the writing pass: the gain, then,
    // when limiterCeiling (dBTP) has a value, an oversampled look-ahead
    // limiter that holds the peaks there, back at sampleRate.
    static QString gainStage(double gainDb, std::optional<double> limiterCeiling, qint64 sampleRate);

    // The leveller that goes before the limiter on a peaky track: the track
    // brought to targetLufs by levelGainDb, then a gentle compressor whose
    // peak-sensing threshold lies levellerHeadroomDb over the target, so
    // that syllables and plosives standing far above the voice are brought
    // down over milliseconds (1 ms attack, 80 ms release, 6:1 past a soft
    // knee) and the limiter after it has little left to do. Level-independent: it
    // always sees the track at the target.
    static constexpr double levellerHeadroomDb = 2.0;
    static QString leveller(double levelGainDb, double targetLufs);

    // A gain over time read from a mono float WAV of linear gains (the
    // voice leveller's curve), resampled to the track's rate and
    // multiplied in sample by sample. label names the graph's inner links.
    static QString gainCurve(const QString &curvePath, qint64 sampleRate, const QString &label);

    // Filters joined into one chain, empty ones left out ("anull" for none).
    static QString join(const QStringList &filters);

    // A path as the value of a filter option inside a filter graph: escaped
    // for the option parser, then for the graph parser, so that blanks,
    // quotes, colons, commas, semicolons, brackets and backslashes survive.
    static QString escapeFilterGraphValue(const QString &value);

    static QString impulseResponseName(ReverbRoomType roomType);
    static QString mixWeights(ReverbAmount amount);
    QString impulseResponsePath(ReverbRoomType roomType) const;

private:
    QString m_resourceDir;
};

} // namespace Norvane
