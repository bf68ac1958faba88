// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The speech classifier on real recordings (Debian's pocketsphinx-testdata
// and alsa-utils) and on noise and music made by ffmpeg, read the way the
// engine reads a track: ffmpeg's samples through the classifier's own
// arguments.
#include "engine/plan/speechclassifier.h"
#include "engine/plan/voiceleveller.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace Norvane;
namespace SC = SpeechClassifier;
using Kind = SC::Kind;

namespace {

// Both data folders come from system packages; initTestCase fails early with a message when either
// is absent, rather than letting each case fail on a missing input.
const QString librivox = QStringLiteral("/usr/share/pocketsphinx/test/data/librivox");
const QString alsa = QStringLiteral("/usr/share/sounds/alsa");

// Runs ffmpeg with only errors reported and -y so an existing output is overwritten; it returns
// false, with ffmpeg's error text warned, when the run does not end within 120 s or exits
// non-zero.
bool ffmpeg(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                                        QStringLiteral("-y")} + arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        qWarning("ffmpeg failed: %s", process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The kinds of a file's first audio stream, read as the engine reads it.
QList<Kind> kindsOf(const QString &path)
{
    // The engine's own reading arguments for stream 0 of the path, turned from bytes back into
    // strings for QProcess, so the samples arrive exactly as the classifier expects them.
    QStringList arguments;
    for (const QByteArray &a : SC::readingArguments(QFile::encodeName(path), 0))
        arguments.append(QString::fromUtf8(a));
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), arguments);
    // The exit status is not looked at here; a failed read leaves too few windows, which
    // tellsSpeechFromTheRest catches with its check of at least five kinds.
    process.waitForFinished(120000);
    // ffmpeg's standard output is the raw sample stream, cut into windows and then given one kind
    // each.
    return SC::classify(SC::windowsOfRaw(process.readAllStandardOutput()));
}


} // namespace

class TestSpeechClassifier : public QObject
{
    Q_OBJECT

private:
    // Holds every generated file for the life of the test object, so a rerun of a case reuses what
    // make already wrote.
    QTemporaryDir m_dir;

    QString make(const QString &name, const QStringList &arguments)
    {
        const QString path = m_dir.filePath(name + QStringLiteral(".wav"));
        // ffmpeg runs only when the file is not there yet; the output is forced to 48 kHz, and an
        // empty path reports a failed render.
        if (!QFile::exists(path) && !ffmpeg(arguments + QStringList{QStringLiteral("-ar"), QStringLiteral("48000"), path}))
            return {};
        return path;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFile::exists(librivox + QStringLiteral("/sense_and_sensibility_01_austen_64kb-0870.wav")),
                 "pocketsphinx-testdata is not installed (scripts/build installs it)");
        QVERIFY2(QFile::exists(alsa + QStringLiteral("/Front_Center.wav")),
                 "alsa-utils is not installed (scripts/build installs it)");
    }

    // Speech is speech on its own and over a room; noise and music are
    // not speech, whatever their level.
    void tellsSpeechFromTheRest_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<double>("lowestShare");
        QTest::addColumn<double>("highestShare");

        // Five consecutive chapter pieces as separate inputs, joined by concat into one stream of
        // about the reader alone.
        QStringList book;
        for (const char *n : {"0870", "0880", "0890", "0920", "0930"})
            book << QStringLiteral("-i") << librivox + QStringLiteral("/sense_and_sensibility_01_austen_64kb-%1.wav").arg(QLatin1String(n));
        QTest::addRow("a reader")
            << (book + QStringList{QStringLiteral("-filter_complex"), QStringLiteral("concat=n=5:v=0:a=1")}) << 0.9 << 1.0;

        QStringList prompts;
        for (const char *n : {"Front_Center", "Front_Left", "Rear_Right", "Side_Left", "Rear_Center", "Side_Right"})
            prompts << QStringLiteral("-i") << alsa + QStringLiteral("/%1.wav").arg(QLatin1String(n));
        // The six prompts are joined and resampled, then mixed with input 6, the pink noise;
        // duration=first ends the mix with the voices, and normalize=0 keeps both at their own
        // levels.
        QTest::addRow("voice prompts over room noise")
            << (prompts
                + QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("anoisesrc=c=pink:a=0.004:seed=3:r=48000"), QStringLiteral("-filter_complex"),
                              QStringLiteral("[0][1][2][3][4][5]concat=n=6:v=0:a=1,aresample=48000[v];[v][6]amix=duration=first:normalize=0")})
            << 0.8 << 1.0;
        // Loud noise must give no speech windows at all, hence a share range of exactly zero.
        QTest::addRow("pink noise")
            << QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("anoisesrc=c=pink:a=0.2:seed=1:d=12")}
            << 0.0 << 0.0;
        QTest::addRow("a fan and mains hum")
            << QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("anoisesrc=c=brown:a=0.3:seed=2:d=12:r=48000,lowpass=f=400"),
                           QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("sine=f=50:d=12:r=48000"), QStringLiteral("-filter_complex"),
                           QStringLiteral("amix=normalize=0")}
            << 0.0 << 0.0;
        // A tune of held notes over a chord, as a jingle or a bed.
        QTest::addRow("a tune over a chord")
            << QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("aevalsrc='0.1*sin(2*PI*t*(220+110*floor(mod(t*2,4))))"
                                          "+0.05*sin(4*PI*t*(220+110*floor(mod(t*2,4))))"
                                          "+0.05*sin(2*PI*131*t)+0.05*sin(2*PI*165*t)+0.05*sin(2*PI*196*t)':s=48000:d=12")}
            << 0.0 << 0.1;
    }
    void tellsSpeechFromTheRest()
    {
        QFETCH(QStringList, arguments);
        QFETCH(double, lowestShare);
        QFETCH(double, highestShare);
        // The data tag names the file, spaces turned to underscores: "pink noise" becomes
        // pink_noise.wav.
        const QString path = make(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'), arguments);
        QVERIFY(!path.isEmpty());
        const QList<Kind> kinds = kindsOf(path);
        QVERIFY(kinds.size() >= 5);
        const double share = SC::speechShare(kinds);
        // One letter per window (s, m or n) in the failure message shows where the classifier went
        // wrong.
        QString shown;
        for (const Kind k : kinds)
            shown += k == Kind::speech ? u's' : k == Kind::music ? u'm' : u'n';
        QVERIFY2(share >= lowestShare && share <= highestShare, qPrintable(QStringLiteral("%1: %2").arg(share).arg(shown)));
    }

    // The same samples give the same kinds; a track shorter than half a
    // second has none, and digital silence is no speech.
    void shortAndSilentTracks()
    {
        // The sizes read as 16-bit samples at 8000 per second: 3000 samples is 0.375 s, under half
        // a second, so no window; 24000 samples is 3 s, three windows.
        QCOMPARE(SC::windowsOfRaw(QByteArray(2 * 3000, '\0')).size(), qsizetype(0));
        const QList<SC::Window> silent = SC::windowsOfRaw(QByteArray(2 * 8000 * 3, '\0'));
        QCOMPARE(silent.size(), qsizetype(3));
        // Digital silence and an empty list both give a share of zero.
        QCOMPARE(SC::speechShare(SC::classify(silent)), 0.0);
        QCOMPARE(SC::speechShare({}), 0.0);
        // 2.5 s: two whole windows and the half-second one.
        QCOMPARE(SC::windowsOfRaw(QByteArray(2 * 20000, '\1')).size(), qsizetype(3));
    }

    // The leveller's blocks take the kind of the window their time lies in.
    void blocksFollowTheirWindows()
    {
        // Window n covers seconds n to n+1, so a block at 1.5 s is speech and one at 2.5 s, in the
        // music window, is not; the expected test treats any time from 3 s on as speech, so blocks
        // past the last window keep its kind.
        const QList<Kind> kinds{Kind::noise, Kind::speech, Kind::music, Kind::speech};
        // 45 blocks, each placed in time by the leveller's own timeOf, so the test checks the same
        // mapping the engine uses.
        const QList<bool> blocks = SC::speechBlocks(kinds, 45, &VoiceLeveller::Curve::timeOf);
        QCOMPARE(blocks.size(), qsizetype(45));
        for (qsizetype n = 0; n < blocks.size(); ++n) {
            const double t = VoiceLeveller::Curve::timeOf(n);
            const bool speech = (t >= 1.0 && t < 2.0) || t >= 3.0;
            QVERIFY2(blocks.at(n) == speech, qPrintable(QStringLiteral("block %1 at %2 s").arg(n).arg(t)));
        }
        // With no kinds every block is not speech, and the count still matches the blocks asked
        // for.
        QCOMPARE(SC::speechBlocks({}, 4, &VoiceLeveller::Curve::timeOf), QList<bool>(4, false));
    }
};

QTEST_GUILESS_MAIN(TestSpeechClassifier)
#include "tst_speechclassifier.moc"
