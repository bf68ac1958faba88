// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "filterchains.h"

#include "engine/base/loudnessresult.h"
#include "engine/base/resourcelocator.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Norvane {

namespace {

// Puts a backslash before each character that appears in special. The reserve covers the worst
// case, where every character is escaped.
QString backslashEscape(const QString &value, QStringView special)
{
    QString escaped;
    escaped.reserve(value.size() * 2);
    for (const QChar c : value) {
        if (special.contains(c))
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

// The classical scene's fixed EQ: a 40 Hz high-pass, small cuts at 120 and 260 Hz, and small lifts
// at 3 and 8 kHz.
QString classicalEq()
{
    return QStringList{QStringLiteral("highpass=f=40"), QStringLiteral("equalizer=f=120:t=q:w=1:g=-1"),
                       QStringLiteral("equalizer=f=260:t=q:w=1:g=-1.5"),
                       QStringLiteral("equalizer=f=3000:t=q:w=1:g=1.2"),
                       QStringLiteral("equalizer=f=8000:t=q:w=1:g=1")}
        .join(u',');
}

} // namespace

FilterChains::FilterChains(QString resourceDir)
    : m_resourceDir(std::move(resourceDir))
{
}

QString FilterChains::formatNumber(double value)
{
    // A finite whole number gets ".0" appended, so 3 becomes "3.0" while 2.5 stays "2.5". inf and
    // nan are left as printed.
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

namespace {

using Rule = FilterChains::DynamicsRule;

// Used by scenes whose chain keeps the track's channel count.
int sameChannels(int channels)
{
    return channels;
}

// Used by scenes with no option that a stored measurement depends on.
QString noOptions(const JobSettings &)
{
    return {};
}

// One row per scene, in SceneKind's order: its chain builder (each scene's
// body is a named function below), channels, rule for limiting and the
// options a stored measurement depends on.
constexpr FilterChains::SceneBehaviour sceneRows[] = {
    {SceneKind::speech,
     [](const FilterChains &, const JobSettings &, std::optional<qint64>, int channels) {
         // The speech chain depends only on the incoming channel count. The channel function next
         // to it returns 1 because the chain ends in a mono downmix.
         return FilterChains::buildSpeechFilterChain(channels);
     },
     [](int) { return 1; }, [](const JobSettings &) { return Rule::limitToTarget; }, noOptions},
    {SceneKind::classical,
     [](const FilterChains &chains, const JobSettings &settings, std::optional<qint64> sampleRate, int) {
         return chains.buildClassicalFilterChain(settings.classicalAddSpace, settings.classicalRoomType,
                                                 settings.classicalReverbAmount, sampleRate);
     },
     sameChannels, [](const JobSettings &) { return Rule::keepDynamics; },
     [](const JobSettings &settings) {
         // Example key: " reverb=<room>/<amount>" from the settings' raw values. A measurement
         // stored under another room or amount, or under " reverb=none", is not reused.
         return settings.classicalAddSpace ? QStringLiteral(" reverb=%1/%2").arg(rawValue(settings.classicalRoomType),
                                                                                 rawValue(settings.classicalReverbAmount))
                                           : QStringLiteral(" reverb=none");
     }},
    {SceneKind::custom,
     [](const FilterChains &, const JobSettings &settings, std::optional<qint64>, int) {
         return FilterChains::buildCustomFilterChain(settings.custom);
     },
     sameChannels,
     [](const JobSettings &settings) {
         // Compression decides both the dynamics rule and the options key, so turning it on or off
         // both changes the limiting and invalidates stored measurements.
         return settings.custom.enableCompression ? Rule::limitToTarget : Rule::keepDynamics;
     },
     [](const JobSettings &settings) {
         return settings.custom.enableCompression ? QStringLiteral(" compress") : QString();
     }},
};

// Both halves of every scene's row: one row here for each of the model's,
// in the same order.
constexpr bool rowsMatchTheSceneTable()
{
    // Evaluated at compile time. It checks that the rows match sceneTable in count and in each
    // position's kind.
    if (std::size(sceneRows) != std::size(sceneTable))
        return false;
    for (size_t n = 0; n < std::size(sceneRows); ++n) {
        if (sceneRows[n].kind != sceneTable[n].kind)
            return false;
    }
    return true;
}
static_assert(rowsMatchTheSceneTable(),
              "every row of sceneTable (src/model/options.h) needs its row in sceneRows, in the same order");

} // namespace

std::span<const FilterChains::SceneBehaviour> FilterChains::sceneBehaviours()
{
    return sceneRows;
}

const FilterChains::SceneBehaviour &FilterChains::behaviourOf(SceneKind scene)
{
    // Indexes by the scene's numeric value, which relies on row n being scene n. The static_assert
    // ties that order to sceneTable's.
    return sceneRows[size_t(scene)];
}

FilterChains::DynamicsRule FilterChains::dynamicsRule(const JobSettings &settings)
{
    // This and the two methods below dispatch through the scene's row; no scene-specific code runs
    // here.
    return behaviourOf(settings.scene).dynamics(settings);
}

QString FilterChains::sceneChain(const JobSettings &settings, std::optional<qint64> sampleRate, int channels) const
{
    return behaviourOf(settings.scene).chain(*this, settings, sampleRate, channels);
}

int FilterChains::sceneChannels(const JobSettings &settings, int channels)
{
    return behaviourOf(settings.scene).channels(channels);
}

QString FilterChains::speechDownmix(int channels)
{
    // A mono track needs no downmix. An empty string is dropped by join().
    if (channels == 1)
        return {};
    // Stereo becomes the mean of its two channels rather than their sum, so two full-scale
    // channels cannot exceed full scale.
    if (channels == 2)
        return QStringLiteral("pan=mono|c0=0.5*c0+0.5*c1");
    // A centre channel would be lost to a pan of the first two.
    return QStringLiteral("aformat=channel_layouts=mono");
}

QString FilterChains::buildSpeechFilterChain(int channels)
{
    // For a mono track, join() drops the empty downmix and the chain ends at the last equaliser.
    return join({QStringLiteral("highpass=f=80"), QStringLiteral("equalizer=f=250:t=q:w=1:g=-1.5"),
                 QStringLiteral("equalizer=f=3500:t=q:w=1:g=3"), QStringLiteral("equalizer=f=10000:t=q:w=1:g=1.5"),
                 speechDownmix(channels)});
}

QString FilterChains::encoderDownmix(int channels, int maxChannels)
{
    // An unknown width is left to the encoder's own conversion.
    if (maxChannels <= 0 || channels <= maxChannels)
        return {};
    // One layout: a list at the end of a chain leaves ffmpeg's output
    // without one to settle on.
    QString layout = QStringLiteral("5.1");
    // Example: an 8-channel track goes to "mono" when maxChannels is 1, "stereo" when it is 2 to
    // 5, and "5.1" when it is 6 or 7.
    if (maxChannels == 1)
        layout = QStringLiteral("mono");
    else if (maxChannels < 6)
        layout = QStringLiteral("stereo");
    return QStringLiteral("aformat=channel_layouts=") + layout;
}

QString FilterChains::buildClassicalFilterChain(bool addSpace, ReverbRoomType roomType,
                                                ReverbAmount reverbAmount, std::optional<qint64> sampleRate) const
{
    const QString eq = classicalEq();
    // Without added space, or without an impulse-response path, the chain is the plain EQ.
    if (!addSpace)
        return eq;
    const QString irPath = impulseResponsePath(roomType);
    if (irPath.isEmpty())
        return eq;
    // The impulse response is resampled to the track's rate, or to 48000 when that rate is
    // unknown.
    const QString rate = QString::number(sampleRate.value_or(48000));
    // The graph splits the track. Only the wet branch is equalised and convolved with the impulse
    // response; the dry branch stays untouched. amix with normalize=0 applies the dry and wet
    // weights exactly as mixWeights() gives them.
    return QStringLiteral("asplit=2[dry][proc];") + QStringLiteral("[proc]") + eq + QStringLiteral("[procEq];")
        + QStringLiteral("amovie=") + escapeFilterGraphValue(irPath) + QStringLiteral(",aresample=") + rate
        + QStringLiteral("[ir];") + QStringLiteral("[procEq][ir]afir=irfmt=input:wet=1.0[wet];")
        + QStringLiteral("[dry][wet]amix=inputs=2:weights='") + mixWeights(reverbAmount)
        + QStringLiteral("':normalize=0");
}

QString FilterChains::buildCustomFilterChain(const CustomOptions &options)
{
    if (!options.enableCompression)
        return {};
    // The presence lift depends on the target. At -15 LUFS or above it is 3.5 dB; from -21 up to
    // -15 it is 2.5 dB; below -21 it is 1.5 dB. Example: -18 gives "2.5".
    const double t = options.targetLufs;
    double gain = 1.5;
    if (t >= -15)
        gain = 3.5;
    else if (t >= -21)
        gain = 2.5;
    return QStringLiteral("equalizer=f=3500:t=q:w=1:g=") + formatNumber(gain);
}

QString FilterChains::layoutFilter(const QString &channelLayout, int channels)
{
    // Only names made of these characters go into the graph as given. Any other name, with a "|"
    // or a space for example, falls back to a count such as "6c".
    static const QRegularExpression safeName(QStringLiteral("^[A-Za-z0-9.()+-]+$"));
    const QString head = QStringLiteral("aformat=sample_fmts=fltp");
    if (!channelLayout.isEmpty() && channelLayout != u"unknown" && safeName.match(channelLayout).hasMatch())
        return head + QStringLiteral(":channel_layouts=") + channelLayout;
    if (channels > 0)
        return head + QStringLiteral(":channel_layouts=") + QString::number(channels) + u'c';
    // With neither a usable layout nor a channel count, only the sample format is set.
    return head;
}

QString FilterChains::nonFiniteCounter(const QString &instance)
{
    // With an instance name the filter becomes "astats@name", which prefixes its report lines so
    // linesOf() can pick them out.
    return QStringLiteral("astats") + (instance.isEmpty() ? QString() : u'@' + instance)
        + QStringLiteral("=measure_perchannel=none:measure_overall=Number_of_NaNs+Number_of_Infs+DC_offset");
}

qint64 FilterChains::nonFiniteCount(const QString &errorText)
{
    // Matches lines ending in "] Number of NaNs: 12" or "...Infs: 3.000000". Any fraction is
    // ignored. MultilineOption makes $ match at each line's end, so every instance's and every
    // rebuild's lines are summed.
    static const QRegularExpression count(QStringLiteral(R"(\] Number of (?:NaNs|Infs): ([0-9]+)(?:\.[0-9]*)?\s*$)"),
                                          QRegularExpression::MultilineOption);
    qint64 total = 0;
    for (auto it = count.globalMatch(errorText); it.hasNext();)
        total += it.next().captured(1).toLongLong();
    return total;
}

QString FilterChains::nonFiniteToSilence()
{
    // Per channel, isnan + isinf is nonzero only for a bad sample, which becomes 0. Every other
    // sample passes unchanged, and c=same keeps the layout.
    return QStringLiteral("aeval='if(isnan(val(ch))+isinf(val(ch)),0,val(ch))':c=same");
}

QString FilterChains::meter(const QString &instance)
{
    // ffmpeg's format negotiation takes the listed rate nearest to the
    // track's: 48 kHz for every lower one, the track's own where listed.
    // The meter's own sample format named here too puts the one converter
    // ffmpeg inserts in front of this list; behind it, the meter's input
    // would have no rate to settle on.
    return QStringLiteral("aformat=sample_fmts=dbl:sample_rates=48000|64000|88200|96000|176400|192000|352800|384000,ebur128") + (instance.isEmpty() ? QString() : u'@' + instance)
        + QStringLiteral("=peak=true");
}

QList<QByteArray> FilterChains::meterOutputOptions()
{
    // Sets the null output's rate to match the 48000 Hz the meter's format list prefers.
    return {QByteArrayLiteral("-ar"), QByteArrayLiteral("48000")};
}

QString FilterChains::linesOf(const QString &errorText, const QString &filter, const QString &instance)
{
    // Example prefix: "[astats@count1 @ ".
    const QString prefix = u'[' + filter + u'@' + instance + QStringLiteral(" @ ");
    QString lines;
    for (qsizetype at = errorText.indexOf(prefix); at >= 0; at = errorText.indexOf(prefix, at + 1)) {
        // Only matches at the start of a line count, so the same text quoted inside another line
        // is skipped.
        if (at > 0 && errorText.at(at - 1) != u'\n' && errorText.at(at - 1) != u'\r')
            continue;
        qsizetype end = at;
        // Each kept line is cut at its own line end and joined with "\n", whatever line endings
        // the input used.
        while (end < errorText.size() && errorText.at(end) != u'\n' && errorText.at(end) != u'\r')
            ++end;
        lines += QStringView(errorText).sliced(at, end - at);
        lines += u'\n';
    }
    return lines;
}

QString FilterChains::gainStage(double gainDb, std::optional<double> limiterCeiling, qint64 sampleRate)
{
    const QString gain = QStringLiteral("volume=") + QString::number(gainDb, 'f', 2) + QStringLiteral("dB");
    if (!limiterCeiling)
        return gain;
    // alimiter's own auto level would undo the gain; latency=1 takes its
    // look-ahead delay back out so the track keeps its timing.
    const double limit = std::clamp(std::pow(10.0, *limiterCeiling / 20.0), 0.0625, 1.0);
    // The track is upsampled for the limiter and brought back afterwards. Example: 44100 Hz limits
    // at 176400 Hz and returns to 44100.
    return gain + QStringLiteral(",aresample=") + QString::number(sampleRate * limiterOversampling)
        + QStringLiteral(",alimiter=limit=") + QString::number(limit, 'f', 6) + QStringLiteral(":attack=")
        + formatNumber(limiterAttackMs) + QStringLiteral(":release=") + formatNumber(limiterReleaseMs)
        + QStringLiteral(":level=0:latency=1,aresample=") + QString::number(sampleRate);
}

QString FilterChains::leveller(double levelGainDb, double targetLufs)
{
    // The threshold is the linear amplitude 2 dB over the target, clamped to [0.000976563, 1].
    // Example: a target of -16 LUFS gives -14 dB, which is 0.199526. makeup=1 adds no makeup gain.
    const double threshold = std::clamp(std::pow(10.0, (targetLufs + levellerHeadroomDb) / 20.0), 0.000976563, 1.0);
    return QStringLiteral("volume=") + QString::number(levelGainDb, 'f', 2)
        + QStringLiteral("dB,acompressor=threshold=") + QString::number(threshold, 'f', 6)
        + QStringLiteral(":ratio=6:attack=1:release=80:knee=3:detection=peak:makeup=1");
}

QString FilterChains::gainCurve(const QString &curvePath, qint64 sampleRate, const QString &label)
{
    // amultiply takes the two inputs sample by sample, so the curve starts
    // with the track's first sample whatever its timestamps.
    return QStringLiteral("anull[%1track];amovie=").arg(label) + escapeFilterGraphValue(curvePath)
        + QStringLiteral(",aresample=") + QString::number(sampleRate)
        + QStringLiteral(",aformat=sample_fmts=fltp:channel_layouts=mono[%1gain];[%1track][%1gain]amultiply").arg(label);
}

QString FilterChains::join(const QStringList &filters)
{
    QStringList present;
    for (const QString &filter : filters)
        if (!filter.isEmpty())
            present.append(filter);
    // "anull" passes audio through unchanged, so a chain with nothing in it is still a valid
    // filter.
    return present.isEmpty() ? QStringLiteral("anull") : present.join(u',');
}

QString FilterChains::escapeFilterGraphValue(const QString &value)
{
    // The first pass escapes for the option parser and the second for the graph parser. Example:
    // "a:b" becomes "a\:b", then "a\\:b".
    const QString optionLevel = backslashEscape(value, u"\\':");
    return backslashEscape(optionLevel, u"\\'[],;");
}

QString FilterChains::impulseResponseName(ReverbRoomType roomType)
{
    switch (roomType) {
    case ReverbRoomType::small:
        return QStringLiteral("concert_hall_small");
    case ReverbRoomType::large:
        return QStringLiteral("concert_hall_large");
    }
    // A room type outside the switch gives an empty name.
    return {};
}

QString FilterChains::mixWeights(ReverbAmount amount)
{
    switch (amount) {
    case ReverbAmount::small:
        // The first weight is the dry branch's and the second the wet branch's, in amix's input
        // order.
        return QStringLiteral("0.96 4.8");
    case ReverbAmount::medium:
        return QStringLiteral("0.94 7.5");
    case ReverbAmount::large:
        return QStringLiteral("0.92 11.0");
    }
    return {};
}

QString FilterChains::impulseResponsePath(ReverbRoomType roomType) const
{
    // The resource directory given to the constructor, the room's name and the extension "wav"
    // make up the path.
    return resourceFilePath(m_resourceDir, impulseResponseName(roomType), QStringLiteral("wav"));
}

} // namespace Norvane
