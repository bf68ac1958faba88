// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "engine/base/engineerror.h"
#include "model/l10n.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QXmlStreamReader>

using namespace Norvane;
using namespace Qt::StringLiterals;

// Tests for the L10n text tables, formatting and error messages. Most slots change the selected
// language, so cleanup resets it to English after each test function.
class TestL10n : public QObject
{
    Q_OBJECT

private:
    // The message ids of a shipped table, in its order: the tables are the
    // one list of the program's texts.
    static QStringList tableKeys(const QString &language)
    {
        // The table files are named with an underscore suffix ("en", "zh_CN"), not with the
        // hyphenated tags that selectLanguage takes.
        QFile file(QStringLiteral(NORVANE_TEST_SOURCE_DIR "/../../resources/translations/norvane_%1.ts").arg(language));
        // A missing file gives an empty list, and the size check in
        // bothTablesHoldTheSameKeysEachOnce then fails.
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList keys;
        QXmlStreamReader xml(&file);
        // Only message start elements add a key, and the key is their id attribute; a message
        // without an id adds an empty string, which bothTablesHoldTheSameKeysEachOnce rejects.
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"message")
                keys.append(xml.attributes().value(u"id"_qs).toString());
        }
        // A parse error anywhere throws away the keys already read, so a half-read table never
        // counts as a list.
        return xml.hasError() ? QStringList() : keys;
    }

    // Read from the English table on first use and kept for the whole process, so later calls cost
    // nothing and return the same list.
    static const QStringList &allKeys()
    {
        static const QStringList keys = tableKeys(u"en"_qs);
        return keys;
    }

    // The number of placeholders each format key's text must hold. Every key not listed here must
    // hold none and no '%' at all; for example, Cli_Status takes five numbers.
    static const QMap<QString, int> &formatKeys()
    {
        static const QMap<QString, int> keys{
            {u"Status_ProcessingBatch"_qs, 2},
            {u"Status_DoneBatch"_qs, 1},
            {u"Status_DoneBatchWithErrors"_qs, 2},
            {u"FileSection_Title_Batch"_qs, 1},
            {u"Error_OutputTruncated"_qs, 2},
            {u"Status_DoneBatchBelowTarget"_qs, 2},
            {u"Status_DoneBatchWithErrorsBelowTarget"_qs, 3},
            {u"Status_ProcessingPercent"_qs, 1},
            {u"Status_ProcessingBatchPercent"_qs, 3},
            {u"Status_Measuring"_qs, 2},
            {u"Button_StartRemaining"_qs, 1},
            {u"Status_TimeLeft_Minutes"_qs, 1},
            {u"Error_TrackNumber"_qs, 1},
            {u"Error_FFmpegStalled"_qs, 1},
            {u"Error_TooManyChannels"_qs, 2},
            {u"Cli_Status"_qs, 5},
            {u"Error_MeasuredShort"_qs, 2},
        };
        return keys;
    }

private slots:
    // Runs after each test function, so a test that selects Chinese cannot leave it selected for
    // the next one.
    void cleanup() { L10n::selectLanguage({u"en"_qs}); }

    void everyKeyHasATextInBothTablesAndFormatsConsumeTheirArguments_data()
    {
        QTest::addColumn<QString>("language");
        // Regional tags are used on purpose: "en-US" and "zh-CN" must still reach the "en" and
        // "zh_CN" tables.
        QTest::addRow("English") << u"en-US"_qs;
        QTest::addRow("Chinese") << u"zh-CN"_qs;
    }

    void everyKeyHasATextInBothTablesAndFormatsConsumeTheirArguments()
    {
        QFETCH(QString, language);
        L10n::selectLanguage({language});
        // Keys come from the English table, so a key missing from the Chinese table shows up here
        // as an empty text or as the key itself.
        const QStringList keys = allKeys();
        for (const QString &key : keys) {
            const QString text = L10n::t(key);
            // "OK" reads the same in English.
            QVERIFY2(!text.isEmpty() && (text != key || key == u"OK"_qs), qPrintable(key));
            // Checked for each language, so a translation cannot drop or add a number that the
            // caller passes.
            QCOMPARE(L10n::placeholderCount(text), formatKeys().value(key, 0));
            // Nothing a format could misread in the plain texts either.
            if (!formatKeys().contains(key))
                QVERIFY2(!text.contains(u'%'), qPrintable(key));
        }
    }

    void bothTablesHoldTheSameKeysEachOnce()
    {
        const QStringList english = tableKeys(u"en"_qs);
        const QStringList chinese = tableKeys(u"zh_CN"_qs);
        // The lower bound catches a wrong or cut-down file that still parses.
        QVERIFY(english.size() > 200);
        QVERIFY(!english.contains(QString()));
        // The set drops duplicates, so equal sizes mean each id occurs once.
        QCOMPARE(QSet<QString>(english.begin(), english.end()).size(), english.size());
        // This is a list comparison, so the Chinese table must also keep the same order.
        QCOMPARE(chinese, english);
    }

    void sourceFilesUseOnlyKnownKeys()
    {
        // Every L10n.t / L10n::t / tf call with a literal key in the sources
        // names a key of the tables.
        const QStringList known = allKeys();
        // Matches L10n::t, L10n.t (the QML form) and tf, optionally followed by QStringLiteral( or
        // u, and captures a quoted key made of letters and underscores. Keys passed in variables
        // or built at run time are not matched and not checked.
        const QRegularExpression call(
            uR"re(L10n(?:::|\.)tf?\(\s*(?:QStringLiteral\(|u)?"([A-Za-z_]+)")re"_qs);
        QDir src(QStringLiteral(NORVANE_TEST_SOURCE_DIR "/../../src"));
        QVERIFY(src.exists());
        int seen = 0;
        // Walks all of src recursively, covering C++ sources, headers and QML files.
        QDirIterator it(src.absolutePath(), {u"*.cpp"_qs, u"*.h"_qs, u"*.qml"_qs}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(file.readAll());
            for (auto m = call.globalMatch(text); m.hasNext();) {
                const QString key = m.next().captured(1);
                ++seen;
                QVERIFY2(known.contains(key), qPrintable(file.fileName() + u": "_qs + key));
            }
        }
        // Proves the pattern still matches something; a change in call style would otherwise let
        // the test pass with nothing checked.
        QVERIFY(seen > 0);
    }

    void missingTablesFallBackToTheKey()
    {
        // With no table loaded, t returns its key and tf returns the bare key without putting in
        // its arguments.
        L10n::unloadTables();
        QCOMPARE(L10n::t(u"Status_Ready"_qs), u"Status_Ready"_qs);
        QCOMPARE(L10n::t(QString()), QString());
        QCOMPARE(L10n::tf(u"Status_ProcessingBatch"_qs, {0, 3}), u"Status_ProcessingBatch"_qs);
        // This is plain concatenation, so the brackets and underscore of a file name never go
        // through format parsing.
        QCOMPARE(L10n::t(u"Status_Done"_qs) + u" "_qs + u"a_[Speech].wav"_qs, u"Status_Done a_[Speech].wav"_qs);
    }

    void unknownKeyAndEmptyKey()
    {
        // cleanup has loaded English again by now, yet an unknown key still comes back unchanged
        // and an empty key still gives an empty string.
        QCOMPARE(L10n::t(u"No_Such_Key"_qs), u"No_Such_Key"_qs);
        QCOMPARE(L10n::t(QString()), QString());
    }

    void languageChoice_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QString>("table");
        // Each row gives a preference list in order and the table it must choose. "zh-Hant-TW"
        // still reaches the one Chinese table, a language without a table is skipped in favour of
        // a later one, and anything else, including "C" and an empty list, falls back to "en".
        QTest::addRow("simplified Chinese") << QStringList{u"zh-CN"_qs} << u"zh_CN"_qs;
        QTest::addRow("traditional first") << QStringList{u"zh-Hant-TW"_qs, u"en"_qs} << u"zh_CN"_qs;
        QTest::addRow("English first") << QStringList{u"en-US"_qs, u"zh-Hans"_qs} << u"en"_qs;
        QTest::addRow("no table, then Chinese") << QStringList{u"de-DE"_qs, u"zh-CN"_qs} << u"zh_CN"_qs;
        QTest::addRow("no table at all") << QStringList{u"fr-FR"_qs} << u"en"_qs;
        QTest::addRow("C locale") << QStringList{u"C"_qs} << u"en"_qs;
        QTest::addRow("nothing") << QStringList{} << u"en"_qs;
    }

    void languageChoice()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QString, table);
        L10n::selectLanguage(preferred);
        QCOMPARE(L10n::tableLanguage(), table);
        // "Button_Start" differs between the two tables, which shows that the table reported is
        // the one actually loaded.
        QCOMPARE(L10n::t(u"Button_Start"_qs), table == u"en"_qs ? u"Start"_qs : u"开始"_qs);
    }

    void formattingIsSafeWhateverTheTextHolds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("args");
        QTest::addColumn<QString>("expected");
        // The rows define format's rules. It accepts %d, %@ and %lld, with optional n$ positions.
        // Other conversions, conversions left without an argument and positions past the end stay
        // as literal text. Extra arguments are ignored. Width digits are dropped rather than
        // padded: "[%5lld]" with -3 gives "[-3]".
        QTest::addRow("in order") << u"%lld of %lld"_qs << QList<qint64>{1, 3} << u"1 of 3"_qs;
        QTest::addRow("plain d and @") << u"%d/%@"_qs << QList<qint64>{4, 5} << u"4/5"_qs;
        QTest::addRow("64-bit") << u"%lld"_qs << QList<qint64>{9000000000LL} << u"9000000000"_qs;
        QTest::addRow("positional") << u"%2$lld, %1$lld"_qs << QList<qint64>{1, 2} << u"2, 1"_qs;
        QTest::addRow("one too many") << u"%lld %lld %lld"_qs << QList<qint64>{1, 2} << u"1 2 %lld"_qs;
        QTest::addRow("position past the end") << u"%9$lld"_qs << QList<qint64>{1} << u"%9$lld"_qs;
        QTest::addRow("string conversion") << u"%s and %n"_qs << QList<qint64>{1} << u"%s and %n"_qs;
        QTest::addRow("float conversion") << u"%.1f"_qs << QList<qint64>{1} << u"%.1f"_qs;
        // "%%" becomes a single '%', and a lone '%' at the end is kept as it is.
        QTest::addRow("percent sign") << u"100%% of %lld"_qs << QList<qint64>{2} << u"100% of 2"_qs;
        QTest::addRow("lone percent at end") << u"50%"_qs << QList<qint64>{} << u"50%"_qs;
        QTest::addRow("dangling length") << u"x %ll"_qs << QList<qint64>{1} << u"x %ll"_qs;
        QTest::addRow("no arguments") << u"%lld"_qs << QList<qint64>{} << u"%lld"_qs;
        QTest::addRow("extra arguments dropped") << u"Files"_qs << QList<qint64>{7} << u"Files"_qs;
        QTest::addRow("width and flags") << u"[%5lld]"_qs << QList<qint64>{-3} << u"[-3]"_qs;
        QTest::addRow("negative") << u"%lld"_qs << QList<qint64>{-7} << u"-7"_qs;
    }

    void formattingIsSafeWhateverTheTextHolds()
    {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, args);
        QFETCH(QString, expected);
        QCOMPARE(L10n::format(text, args), expected);
    }

    // Texts that a name, a path or a reason follows keep their separator at
    // the end: a blank in English, a full-width colon in Chinese.
    void combinedTextsKeepTheirEnd_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("chinese");
        // Error_Cancelled is the row with no trailing separator in either language.
        QTest::addRow("cancel") << u"Error_Cancelled"_qs << u"Cancelled by user"_qs << u"用户取消"_qs;
        QTest::addRow("preview") << u"Error_Preview"_qs << u"Cannot preview the audio: "_qs << u"无法预览音频："_qs;
        QTest::addRow("label colon") << u"Label_Colon"_qs << u":"_qs << u"："_qs;
        QTest::addRow("report label") << u"Report_LabelSeparator"_qs << u": "_qs << u"："_qs;
        QTest::addRow("report not written") << u"Report_Error_NotWritten"_qs << u"The report could not be written: "_qs
                                            << u"无法写入报告："_qs;
    }
    void combinedTextsKeepTheirEnd()
    {
        QFETCH(QString, key);
        QFETCH(QString, english);
        QFETCH(QString, chinese);
        // Each row checks both languages, so the test selects each table itself instead of using a
        // data column.
        L10n::selectLanguage({u"en-GB"_qs});
        QCOMPARE(L10n::t(key), english);
        L10n::selectLanguage({u"zh-CN"_qs});
        QCOMPARE(L10n::t(key), chinese);
    }

    // Every error kind reads as one line in both languages, with the cause
    // where its text marks it, and without an empty pair of brackets when
    // there is none.
    void errorMessagesTakeTheirCause_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addRow("English") << u"en"_qs;
        QTest::addRow("Chinese") << u"zh-CN"_qs;
    }
    void errorMessagesTakeTheirCause()
    {
        QFETCH(QString, language);
        L10n::selectLanguage({language});
        // The guard restores English even when a failed QVERIFY returns early from inside the
        // loop.
        const auto restore = qScopeGuard([] { L10n::selectLanguage({u"en"_qs}); });
        using Kind = EngineError::Kind;
        // The kinds are listed by hand, so a new kind is covered only once it is added here.
        for (const Kind kind : {Kind::cancelled, Kind::ffmpegMissing, Kind::ffmpegFailed, Kind::inputUnreadable,
                                Kind::noAudio, Kind::noEncoder, Kind::contentMismatch, Kind::measuringFailed,
                                Kind::outputRejected, Kind::diskFull, Kind::outputNotWritable,
                                Kind::correctionNotWritten}) {
            // Each kind's message key must exist in the tables.
            const QString key = EngineError::messageKey(kind);
            QVERIFY2(allKeys().contains(key), qPrintable(key));
            // A two-line cause checks that make joins the lines with a blank: "cause\nsecond line"
            // must appear as "cause second line".
            const EngineError with = EngineError::make(kind, u"cause\nsecond line"_qs);
            QVERIFY2(with.message.contains(u"cause second line"_qs), qPrintable(with.message));
            const EngineError without = EngineError::make(kind);
            for (const QString &message : {with.message, without.message}) {
                // Neither message may keep the "{cause}" marker or a line break. Without a cause,
                // no empty ASCII or full-width brackets may remain.
                QVERIFY2(!message.contains(u"{cause}"_qs) && !message.contains(u'\n'), qPrintable(message));
                QVERIFY2(!message.contains(u"()"_qs) && !message.contains(u"（）"_qs), qPrintable(message));
            }
            QCOMPARE(with.kind, kind);
        }
    }

    void ffmpegCausesAreOneCleanLine_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("cause");
        // The rows expect the cause to be one line. A leading "[name @ 0x…]" prefix is stripped,
        // and progress lines, the "Press [q]" hint and "Conversion failed!" are left out. A log
        // with nothing else gives an empty string.
        QTest::addRow("address prefix")
            << u"Input #0, mp3, from 'a.mp3':\n[mp3 @ 0x55d0c8a1b2c0] Failed to read frame size: Could not seek to 1026.\n"
               "a.mp3: Invalid argument\n"_qs
            << u"a.mp3: Invalid argument"_qs;
        QTest::addRow("progress and closing lines")
            << u"[aist#0:0/pcm_s16le @ 0x1] Error while decoding\nPress [q] to stop, [?] for help\n"
               "size=     256kB time=00:00:01.00 bitrate=1.0kbits/s speed=5x\r\nConversion failed!\n"_qs
            << u"Error while decoding"_qs;
        QTest::addRow("full disk")
            << u"[wav @ 0x7f] Error writing trailer of /out/x.wav: No space left on device\n"
               "size=N/A time=00:00:02.00\n"_qs
            << u"Error writing trailer of /out/x.wav: No space left on device"_qs;
        QTest::addRow("nothing") << u"size=N/A\n\n"_qs << QString();
    }
    void ffmpegCausesAreOneCleanLine()
    {
        QFETCH(QString, log);
        QFETCH(QString, cause);
        QCOMPARE(EngineError::causeOf(log), cause);
        // reportsDiskFull must be true exactly when the log says "No space left", which here is
        // only the full-disk row.
        QCOMPARE(EngineError::reportsDiskFull(log), log.contains(u"No space left"_qs));
    }

    void formatKeysInBothLanguages()
    {
        L10n::selectLanguage({u"en"_qs});
        // Arguments fill the placeholders in order: {2, 1} gives "2 exported, 1 failed".
        QCOMPARE(L10n::tf(u"Status_DoneBatchWithErrors"_qs, {2, 1}), u"Finished: 2 exported, 1 failed"_qs);
        QCOMPARE(L10n::tf(u"FileSection_Title_Batch"_qs, {3}), u"Files (3)"_qs);
        QCOMPARE(L10n::tf(u"Status_DoneBatchBelowTarget"_qs, {5, 1}), u"Done: 5 files exported, 1 below target"_qs);
        QCOMPARE(L10n::tf(u"Status_DoneBatchWithErrorsBelowTarget"_qs, {3, 1, 2}),
                 u"Finished: 3 exported, 1 failed, 2 below target"_qs);
        L10n::selectLanguage({u"zh-CN"_qs});
        // The Chinese texts take the same arguments in the same order as the English ones.
        QCOMPARE(L10n::tf(u"Status_ProcessingBatch"_qs, {1, 3}), u"正在处理… 已完成 1 / 3"_qs);
        QCOMPARE(L10n::tf(u"Status_DoneBatchBelowTarget"_qs, {5, 1}), u"已完成：共导出 5 个文件，1 个低于目标响度"_qs);
    }
};

// Runs without a GUI application object.
QTEST_GUILESS_MAIN(TestL10n)
#include "tst_l10n.moc"
