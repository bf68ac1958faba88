/*
 * Assembles ffmpeg audio filter graph strings for the speech, classical and custom scenes, each
 * ending in a loudnorm stage built by loudnormStr. That stage comes in a measuring form that
 * prints JSON, or a processing form fed the values the measuring pass reported. The classical
 * chain can add space: it splits the signal, convolves one branch with an impulse-response WAV
 * loaded through amovie, and mixes dry and wet back together. Numbers pass through formatNumber,
 * and the impulse-response path through escapeFilterGraphValue so it survives both filter parsers.
 */
#include "filterchains.h"

#include "loudnessresult.h"
#include "resourcelocator.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace Norvane {

namespace {

// Prefixes every character found in special with a backslash; example: "a:b" with ":" becomes
// "a\:b".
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

// The fixed classical tone shaping, used both on its own and as the processed branch of the reverb
// graph.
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

// Example: -23 prints as "-23" and becomes "-23.0", while -16.5 stays as it is; inf and nan are
// left without ".0".
QString FilterChains::formatNumber(double value)
{
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (std::isfinite(value) && !text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

// Example: target -16 and lra 11 give "loudnorm=I=-16.0:TP=…:LRA=11.0". TP goes through
// QString::number, so a whole ceiling shows no ".0". Without a measurement, the processing form is
// volume=0dB, a pass-through standing where loudnorm would be. The measured values are pasted in
// verbatim from the report strings.
QString FilterChains::loudnormStr(double target, double lra, bool measureOnly,
                                  const std::optional<LoudnormMeasurement> &measurement)
{
    const QString head = QStringLiteral("loudnorm=I=") + formatNumber(target) + QStringLiteral(":TP=")
        + QString::number(LoudnessGoals::truePeakCeiling) + QStringLiteral(":LRA=") + formatNumber(lra);
    if (measureOnly)
        return head + QStringLiteral(":print_format=json");
    if (!measurement)
        return QStringLiteral("volume=0dB");
    return head + QStringLiteral(":measured_I=") + measurement->inputI + QStringLiteral(":measured_TP=")
        + measurement->inputTP + QStringLiteral(":measured_LRA=") + measurement->inputLRA
        + QStringLiteral(":measured_thresh=") + measurement->inputThresh + QStringLiteral(":offset=")
        + measurement->targetOffset;
}

// Mono output: after the layout is reduced to mono or stereo, the pan averages the first two
// channels.
QString FilterChains::buildSpeechFilterChain(bool measureOnly,
                                             const std::optional<LoudnormMeasurement> &measurement)
{
    // aformat brings layouts wider than stereo down with ffmpeg's standard
    // downmix first, so a centre channel is not dropped by the pan.
    return QStringList{QStringLiteral("highpass=f=80"), QStringLiteral("equalizer=f=250:t=q:w=1:g=-1.5"),
                       QStringLiteral("equalizer=f=3500:t=q:w=1:g=3"),
                       QStringLiteral("equalizer=f=10000:t=q:w=1:g=1.5"),
                       QStringLiteral("aformat=channel_layouts=mono|stereo"),
                       QStringLiteral("pan=mono|c0=0.5*c0+0.5*c1"),
                       loudnormStr(speechTargetLufs, 11.0, measureOnly, measurement)}
        .join(u',');
}

// Falls back to the plain equaliser-plus-loudnorm chain when space is off or the impulse response
// file is not found (empty path).
QString FilterChains::buildClassicalFilterChain(bool addSpace, ReverbRoomType roomType,
                                                ReverbAmount reverbAmount, std::optional<qint64> sampleRate,
                                                bool measureOnly,
                                                const std::optional<LoudnormMeasurement> &measurement) const
{
    const QString loud = loudnormStr(classicalTargetLufs, 18.0, measureOnly, measurement);
    const QString eq = classicalEq();
    if (!addSpace)
        return eq + u',' + loud;
    const QString irPath = impulseResponsePath(roomType);
    if (irPath.isEmpty())
        return eq + u',' + loud;
    // The impulse response is resampled to the input's rate, or to 48000 Hz when that rate is
    // unknown.
    const QString rate = QString::number(sampleRate.value_or(48000));
    // Labels: the asplit outputs [dry] and [proc]; [proc] is equalised to [procEq] and convolved
    // with [ir] into [wet]; dry and wet are mixed and then go through loudnorm.
    return QStringLiteral("asplit=2[dry][proc];") + QStringLiteral("[proc]") + eq + QStringLiteral("[procEq];")
        + QStringLiteral("amovie=") + escapeFilterGraphValue(irPath) + QStringLiteral(",aresample=") + rate
        + QStringLiteral("[ir];") + QStringLiteral("[procEq][ir]afir=irfmt=input:wet=1.0[wet];")
        + QStringLiteral("[dry][wet]amix=inputs=2:weights='") + mixWeights(reverbAmount)
        + QStringLiteral("':normalize=0,") + loud;
}

QString FilterChains::buildCustomFilterChain(const CustomOptions &options, bool measureOnly,
                                             const std::optional<LoudnormMeasurement> &measurement)
{
    const double t = options.targetLufs;
    if (!options.enableCompression)
        return loudnormStr(t, 18.0, measureOnly, measurement);
    double gain = 1.5;
    double range = 13.0;
    if (t >= -15) {
        gain = 3.5;
        range = 7.0;
    } else if (t >= -21) {
        gain = 2.5;
        range = 11.0;
    }
    return QStringLiteral("equalizer=f=3500:t=q:w=1:g=") + formatNumber(gain) + u','
        + loudnormStr(t, range, measureOnly, measurement);
}

// Example: "a'b" becomes "a\'b" after the option level and "a\\\'b" after the graph level.
QString FilterChains::escapeFilterGraphValue(const QString &value)
{
    const QString optionLevel = backslashEscape(value, u"\\':");
    return backslashEscape(optionLevel, u"\\'[],;");
}

// A value outside the enum yields an empty name.
QString FilterChains::impulseResponseName(ReverbRoomType roomType)
{
    switch (roomType) {
    case ReverbRoomType::small:
        return QStringLiteral("concert_hall_small");
    case ReverbRoomType::large:
        return QStringLiteral("concert_hall_large");
    }
    return {};
}

// amix weights in input order, dry first, then wet; normalize=0 applies them as given, without
// scaling them to sum to one.
QString FilterChains::mixWeights(ReverbAmount amount)
{
    switch (amount) {
    case ReverbAmount::small:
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
    return resourceFilePath(m_resourceDir, impulseResponseName(roomType), QStringLiteral("wav"));
}

} // namespace Norvane
