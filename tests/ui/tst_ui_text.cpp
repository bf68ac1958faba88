// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The texts the window computes: the first file's property line, the
// loudness of a row, the About credits and the donation address.

#include "model/l10n.h"
#include "model/mediaanalysis.h"
#include "ui/appinfo.h"
#include "ui/infotext.h"

#include <QTest>

#include <optional>

using namespace Norvane;

using OptInt = std::optional<qint64>;
// Registering std::optional<qint64> lets it serve as a data column, so a row can leave the rate,
// the bit depth or the channel count unknown.
Q_DECLARE_METATYPE(OptInt)

class TestUiText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The expected texts are looked up through L10n::t, so English is selected before any row
        // is built.
        L10n::selectLanguage({QStringLiteral("en")});
    }
    void cleanupTestCase()
    {
        // Selected again at the end because fileInfoWithoutTexts and creditsWithoutTexts unload
        // the tables.
        L10n::selectLanguage({QStringLiteral("en")});
    }

    void fileInfo_data()
    {
        QTest::addColumn<OptInt>("rate");
        QTest::addColumn<OptInt>("bits");
        QTest::addColumn<OptInt>("channels");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("expected");

        // The expected lines are built from the loaded words rather than written out in English,
        // so the rows hold whatever the English table says.
        const QString bit = L10n::t(QStringLiteral("FileInfo_Bit"));
        const QString compressed = L10n::t(QStringLiteral("FileInfo_Compressed"));
        const QString mono = L10n::t(QStringLiteral("FileInfo_Mono"));
        const QString stereo = L10n::t(QStringLiteral("FileInfo_Stereo"));
        const OptInt none;

        // 48000 Hz prints as "48.0 kHz"; the fields are joined by " · " in the order rate, depth,
        // channels, format.
        QTest::addRow("wav 48k 24 bit stereo") << OptInt(48000) << OptInt(24) << OptInt(2) << u"WAV"_qs
                                               << u"48.0 kHz · 24 "_qs + bit + u" · "_qs + stereo + u" · WAV"_qs;
        QTest::addRow("44.1 kHz mono 16 bit") << OptInt(44100) << OptInt(16) << OptInt(1) << u"AIFF"_qs
                                              << u"44.1 kHz · 16 "_qs + bit + u" · "_qs + mono + u" · AIFF"_qs;
        // With nothing known, the rate and the channels each print "-", and AAC takes the
        // compressed word in the depth's place.
        QTest::addRow("aac with nothing known") << none << none << none << u"AAC"_qs
                                                << u"- kHz · "_qs + compressed + u" · - · AAC"_qs;
        QTest::addRow("mov is compressed") << OptInt(48000) << none << OptInt(2) << u"MOV"_qs
                                           << u"48.0 kHz · "_qs + compressed + u" · "_qs + stereo + u" · MOV"_qs;
        QTest::addRow("m4a is compressed") << OptInt(44100) << none << OptInt(2) << u"M4A"_qs
                                           << u"44.1 kHz · "_qs + compressed + u" · "_qs + stereo + u" · M4A"_qs;
        // The format is compared case-insensitively against the compressed ones, but printed with
        // its stored case.
        QTest::addRow("lower case mp4 compared upper, printed as stored")
            << OptInt(48000) << none << OptInt(2) << u"mp4"_qs
            << u"48.0 kHz · "_qs + compressed + u" · "_qs + stereo + u" · mp4"_qs;
        QTest::addRow("mp3 is compressed as m4a is") << OptInt(44100) << none << OptInt(2) << u"MP3"_qs
                                                     << u"44.1 kHz · "_qs + compressed + u" · "_qs + stereo + u" · MP3"_qs;
        // A PCM format with no depth prints the unknown-depth word rather than the compressed one.
        QTest::addRow("pcm of unknown depth says so")
            << OptInt(44100) << none << OptInt(1) << u"WAV"_qs
            << u"44.1 kHz · "_qs + L10n::t(QStringLiteral("FileInfo_BitDepthUnknown")) + u" · "_qs + mono + u" · WAV"_qs;
        // An empty format leaves the line ending in the separator.
        QTest::addRow("no extension") << OptInt(48000) << OptInt(16) << OptInt(2) << QString()
                                      << u"48.0 kHz · 16 "_qs + bit + u" · "_qs + stereo + u" · "_qs;
        // More than two channels print as the bare number.
        QTest::addRow("six channels") << OptInt(48000) << OptInt(24) << OptInt(6) << u"WAV"_qs
                                      << u"48.0 kHz · 24 "_qs + bit + u" · 6 · WAV"_qs;
        // 22050 Hz is 22.05 kHz, and the expected text uses the same "%.1f" formatting, so it
        // follows printf's rounding rather than a rounding written out here.
        QTest::addRow("22.05 kHz rounds") << OptInt(22050) << OptInt(8) << OptInt(1) << u"WAV"_qs
                                          << QString::asprintf("%.1f", 22.05) + u" kHz · 8 "_qs + bit + u" · "_qs
                                                 + mono + u" · WAV"_qs;
    }
    void fileInfo()
    {
        QFETCH(OptInt, rate);
        QFETCH(OptInt, bits);
        QFETCH(OptInt, channels);
        QFETCH(QString, format);
        QFETCH(QString, expected);
        // The fifth and sixth arguments are not expected to appear in the line.
        const MediaAnalysis analysis(rate, bits, channels, format, -20.0, std::nullopt);
        QCOMPARE(InfoText::fileInfo(analysis), expected);
        // The same through the map QML hands over.
        InfoText text;
        // fileInfoText takes the QVariant map that QML passes and must give the same line as the
        // static call.
        QCOMPARE(text.fileInfoText(QVariant(analysis.toVariantMap())), expected);
    }

    void fileInfoWithoutTexts()
    {
        // With the tables unloaded, each lookup gives back its key, so the words show as their
        // keys. The line is computed before English is reloaded and compared after, so a failed
        // comparison still leaves English selected.
        L10n::unloadTables();
        const MediaAnalysis analysis(48000, 24, 2, QStringLiteral("WAV"), std::nullopt, std::nullopt);
        const QString line = InfoText::fileInfo(analysis);
        L10n::selectLanguage({QStringLiteral("en")});
        QCOMPARE(line, u"48.0 kHz · 24 FileInfo_Bit · FileInfo_Stereo · WAV"_qs);
    }

    void fileInfoOfNoAnalysisIsEmpty()
    {
        InfoText text;
        // An empty QVariant and a value that is not a map both give an empty string.
        QCOMPARE(text.fileInfoText(QVariant()), QString());
        QCOMPARE(text.fileInfoText(QVariant(42)), QString());
    }

    void loudness_data()
    {
        QTest::addColumn<double>("lufs");
        QTest::addColumn<QString>("expected");
        // One decimal always: -9.96 rounds to -10.0, and -23 gains ".0".
        QTest::addRow("-9.96 rounds to -10.0") << -9.96 << u"-10.0 LUFS"_qs;
        QTest::addRow("-23 gets a decimal") << -23.0 << u"-23.0 LUFS"_qs;
        QTest::addRow("-16.04") << -16.04 << u"-16.0 LUFS"_qs;
        // -0.04 rounds to zero but keeps its minus sign, giving "-0.0".
        QTest::addRow("-0.04 keeps its sign") << -0.04 << u"-0.0 LUFS"_qs;
    }
    void loudness()
    {
        QFETCH(double, lufs);
        QFETCH(QString, expected);
        QCOMPARE(InfoText::loudness(lufs), expected);
    }

    void peakAndRatio_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("peak");
        QTest::addColumn<QString>("ratio");
        // The same value goes through both formats with one decimal each, once with the dBTP unit
        // and once with plain dB.
        QTest::addRow("-1.24") << -1.24 << u"-1.2 dBTP"_qs << u"-1.2 dB"_qs;
        QTest::addRow("17.46") << 17.46 << u"17.5 dBTP"_qs << u"17.5 dB"_qs;
        QTest::addRow("-1 gets a decimal") << -1.0 << u"-1.0 dBTP"_qs << u"-1.0 dB"_qs;
    }
    void peakAndRatio()
    {
        QFETCH(double, value);
        QFETCH(QString, peak);
        QFETCH(QString, ratio);
        QCOMPARE(InfoText::truePeak(value), peak);
        QCOMPARE(InfoText::decibels(value), ratio);
        // A new InfoText reports a true-peak ceiling of -1.0; this is checked in every row.
        QCOMPARE(InfoText().truePeakCeiling(), -1.0);
    }

    void credits_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("noteKey");
        // A first language beginning with "zh", in any of these spellings, picks the Chinese note
        // even when English follows it.
        QTest::addRow("zh-Hant-TW first") << QStringList{u"zh-Hant-TW"_qs, u"en"_qs} << u"about_ffmpeg_cn"_qs;
        QTest::addRow("zh-Hans") << QStringList{u"zh-Hans"_qs} << u"about_ffmpeg_cn"_qs;
        QTest::addRow("zh_CN") << QStringList{u"zh_CN"_qs} << u"about_ffmpeg_cn"_qs;
        // English first picks the English note even though zh-Hans comes later, so here the first
        // language decides.
        QTest::addRow("en-US then zh-Hans") << QStringList{u"en-US"_qs, u"zh-Hans"_qs} << u"about_ffmpeg_en"_qs;
        // Upper-case "ZH" gets the English note, so the match is case-sensitive.
        QTest::addRow("upper-case ZH") << QStringList{u"ZH"_qs} << u"about_ffmpeg_en"_qs;
        QTest::addRow("no preferred language") << QStringList{} << u"about_ffmpeg_en"_qs;
    }
    void credits()
    {
        QFETCH(QStringList, languages);
        QFETCH(QString, noteKey);
        // The layout is the title, the author, a blank line, then the note, with each line ending
        // in a newline.
        const QString expected = L10n::t(u"about_title"_qs) + u'\n' + L10n::t(u"about_author"_qs) + u"\n\n"_qs
                                 + L10n::t(noteKey) + u'\n';
        QCOMPARE(AppInfo::creditsFor(languages), expected);
    }

    void creditsWithoutTexts()
    {
        // As in fileInfoWithoutTexts, the keys stand in for the texts, and English is reloaded
        // before the comparisons.
        L10n::unloadTables();
        const QString english = AppInfo::creditsFor({u"en"_qs});
        const QString chinese = AppInfo::creditsFor({u"zh-Hans"_qs});
        L10n::selectLanguage({QStringLiteral("en")});
        QCOMPARE(english, u"about_title\nabout_author\n\nabout_ffmpeg_en\n"_qs);
        QCOMPARE(chinese, u"about_title\nabout_author\n\nabout_ffmpeg_cn\n"_qs);
    }

    void nameAndVersion()
    {
        QCOMPARE(AppInfo::name(), u"Norvane"_qs);
        QCOMPARE(AppInfo::version(), QStringLiteral(NORVANE_VERSION));
        // Built without a donation page (the default): no URL, no button.
        QCOMPARE(AppInfo::donateAddress().isEmpty(), AppInfo::donationUrl().isEmpty());
    }

    void webAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("valid");
        // Only http and https addresses with a host are accepted; an empty text, words, a relative
        // path, a host with a space, a scheme with no host, a file URL and other schemes are
        // refused.
        QTest::addRow("https page") << u"https://example.org/norvane/donate"_qs << true;
        QTest::addRow("empty") << QString() << false;
        QTest::addRow("words") << u"not a url"_qs << false;
        QTest::addRow("relative path") << u"norvane/donate"_qs << false;
        QTest::addRow("space in host") << u"https://exa mple.org/"_qs << false;
        QTest::addRow("scheme only") << u"https://"_qs << false;
        QTest::addRow("plain http") << u"http://example.org/give"_qs << true;
        QTest::addRow("local file") << u"file:///etc/passwd"_qs << false;
        QTest::addRow("other scheme with a host") << u"smb://example.org/share"_qs << false;
    }
    void webAddress()
    {
        QFETCH(QString, address);
        QFETCH(bool, valid);
        const auto url = AppInfo::parseWebAddress(address);
        QCOMPARE(url.has_value(), valid);
        // An accepted address comes back unchanged as a string.
        if (valid)
            QCOMPARE(url->toString(), address);
    }
};

// Needs no GUI application: everything under test here is text.
QTEST_GUILESS_MAIN(TestUiText)

#include "tst_ui_text.moc"
