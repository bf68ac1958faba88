// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "l10n.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QTranslator>

#include <memory>

namespace Norvane {
namespace L10n {

namespace {

struct Tables
{
    QMutex mutex;
    bool selected = false;
    std::unique_ptr<QTranslator> translator;
    QString language;
};

Tables &tables()
{
    static Tables instance;
    return instance;
}

// The table for one preferred-language entry such as "zh-Hans-CN" or
// "en_US"; empty when we ship none for it.
QString tableFor(const QString &language)
{
    const QString lang = language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
    if (lang == u"zh")
        return QStringLiteral("zh_CN");
    if (lang == u"en" || lang == u"c" || lang == u"posix")
        return QStringLiteral("en");
    return {};
}

void selectLocked(Tables &t, const QStringList &preferred)
{
    QString chosen = QStringLiteral("en");
    for (const QString &language : preferred) {
        const QString table = tableFor(language);
        if (!table.isEmpty()) {
            chosen = table;
            break;
        }
    }
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral(":/i18n/norvane_%1.qm").arg(chosen))) {
        chosen = QStringLiteral("en");
        if (!translator->load(QStringLiteral(":/i18n/norvane_en.qm")))
            translator.reset();
    }
    t.translator = std::move(translator);
    t.language = chosen;
    t.selected = true;
}

// Parses one conversion at text[i] == '%'. Returns the length consumed, and
// whether it is an integer conversion (and its explicit position, 1-based).
struct Conversion
{
    qsizetype length = 0;
    bool integer = false;
    bool percent = false;
    int position = 0;
};

Conversion parseConversion(const QString &text, qsizetype i)
{
    Conversion c;
    qsizetype j = i + 1;
    const auto digitAt = [&](qsizetype k) { return k < text.size() && text.at(k).isDigit(); };
    if (j < text.size() && text.at(j) == u'%') {
        c.length = 2;
        c.percent = true;
        return c;
    }
    // Optional "n$".
    qsizetype k = j;
    int number = 0;
    while (digitAt(k) && number < 100000)
        number = number * 10 + text.at(k++).digitValue();
    if (k > j && k < text.size() && text.at(k) == u'$') {
        c.position = number;
        j = k + 1;
    }
    while (j < text.size() && QStringView(u"-+ #0'").contains(text.at(j)))
        ++j;
    while (digitAt(j))
        ++j;
    while (j < text.size() && QStringView(u"hlqjzt").contains(text.at(j)))
        ++j;
    if (j < text.size() && QStringView(u"diu@").contains(text.at(j))) {
        c.integer = true;
        c.length = j - i + 1;
        return c;
    }
    c.length = 0; // not something we substitute: shown literally
    return c;
}

} // namespace

QString t(const QString &key)
{
    if (key.isEmpty())
        return key;
    Tables &tb = tables();
    QMutexLocker lock(&tb.mutex);
    if (!tb.selected)
        selectLocked(tb, preferredLanguages());
    if (!tb.translator)
        return key;
    const QByteArray id = key.toUtf8();
    const QString text = tb.translator->translate(nullptr, id.constData());
    return text.isEmpty() ? key : text;
}

QString format(const QString &text, const QList<qint64> &args)
{
    QString out;
    out.reserve(text.size() + 16);
    int next = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) != u'%') {
            out += text.at(i++);
            continue;
        }
        const Conversion c = parseConversion(text, i);
        if (c.percent) {
            out += u'%';
            i += c.length;
            continue;
        }
        if (c.integer) {
            const int index = c.position > 0 ? c.position - 1 : next++;
            if (index >= 0 && index < args.size()) {
                out += QString::number(args.at(index));
                i += c.length;
                continue;
            }
            out += text.mid(i, c.length);
            i += c.length;
            continue;
        }
        out += text.at(i++);
    }
    return out;
}

QString tf(const QString &key, const QList<qint64> &args)
{
    return format(t(key), args);
}

int placeholderCount(const QString &text)
{
    int sequential = 0;
    int highestPosition = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (text.at(i) != u'%') {
            ++i;
            continue;
        }
        const Conversion c = parseConversion(text, i);
        if (c.integer) {
            if (c.position > 0)
                highestPosition = qMax(highestPosition, c.position);
            else
                ++sequential;
        }
        i += qMax<qsizetype>(c.length, 1);
    }
    return qMax(sequential, highestPosition);
}

QStringList allKeys()
{
    return {
        QStringLiteral("Scene_Speech"), QStringLiteral("Scene_Classical"), QStringLiteral("Scene_Custom"),
        QStringLiteral("Export_KeepOriginal"), QStringLiteral("Export_WAV"), QStringLiteral("Export_MP3"),
        QStringLiteral("Status_Ready"), QStringLiteral("Status_Processing"), QStringLiteral("Status_ProcessingBatch"),
        QStringLiteral("Status_Cancelled"), QStringLiteral("Status_Done"), QStringLiteral("Status_DoneBatch"),
        QStringLiteral("Status_DoneBatchWithErrors"), QStringLiteral("Status_Error"), QStringLiteral("Alert_NoFile_Message"),
        QStringLiteral("Path_Current"), QStringLiteral("Path_Change"), QStringLiteral("Alert_NoExportDir_Title"),
        QStringLiteral("Donate_Button"), QStringLiteral("FileSection_Title"), QStringLiteral("FileSection_Title_Batch"),
        QStringLiteral("FileSection_LoadButton"), QStringLiteral("FileSection_NoFile"), QStringLiteral("FileSection_DragHint"),
        QStringLiteral("Button_ClearAll"), QStringLiteral("File_Preview_Play"), QStringLiteral("File_Preview_Stop"),
        QStringLiteral("Scene_set"), QStringLiteral("Scene_Speech_Description"), QStringLiteral("Scene_Classical_Description"),
        QStringLiteral("Scene_Custom_Description"), QStringLiteral("Speech_EvenOutVoices_Title"),
        QStringLiteral("Classical_AddSpace_Title"),
        QStringLiteral("Classical_RoomType_Title"), QStringLiteral("Classical_RoomType_Small"),
        QStringLiteral("Classical_RoomType_Large"), QStringLiteral("Classical_ReverbAmount_Title"),
        QStringLiteral("Classical_ReverbAmount_Small"), QStringLiteral("Classical_ReverbAmount_Medium"),
        QStringLiteral("Classical_ReverbAmount_Large"), QStringLiteral("Custom_Compress_Title"),
        QStringLiteral("Custom_Loudness_Title"), QStringLiteral("Custom_Loudness_Hint"),
        QStringLiteral("Custom_Loudness_Option_Music"), QStringLiteral("Speech_Target_Standard"),
        QStringLiteral("Export_Title"),
        QStringLiteral("Export_KeepOriginal_Desc"), QStringLiteral("Export_WAV_Desc"), QStringLiteral("Export_MP3_Desc"),
        QStringLiteral("Button_Start"), QStringLiteral("Button_Stop"), QStringLiteral("Button_Reveal"), QStringLiteral("OK"),
        QStringLiteral("FileInfo_Bit"), QStringLiteral("FileInfo_Compressed"), QStringLiteral("FileInfo_Mono"),
        QStringLiteral("FileInfo_Stereo"), QStringLiteral("FileInfo_Measuring"),
        QStringLiteral("menu_about"), QStringLiteral("about_title"), QStringLiteral("about_author"),
        QStringLiteral("about_ffmpeg_en"), QStringLiteral("about_ffmpeg_cn"),
        QStringLiteral("Album_Summary"), QStringLiteral("Album_ShortOfTarget"), QStringLiteral("Settings_Album"),
        QStringLiteral("Error_MeasureFailed"), QStringLiteral("Error_NoLoudnessReport"),
        QStringLiteral("Error_NoAudibleAudio"), QStringLiteral("Error_InputLengthUnknown"),
        QStringLiteral("Error_OutputUnreadable"), QStringLiteral("Error_OutputNoAudio"),
        QStringLiteral("Error_OutputTruncated"), QStringLiteral("Error_OutputSilent"),
        QStringLiteral("Error_TemporaryNotRemoved"), QStringLiteral("Error_InputUnreadable"), QStringLiteral("Error_ContentMismatch"),
        QStringLiteral("Error_OutputRejected"), QStringLiteral("Error_DiskFull"), QStringLiteral("Filter_OtherAudio"), QStringLiteral("Status_DoneBelowTarget"),
        QStringLiteral("Status_DoneBatchBelowTarget"), QStringLiteral("Status_DoneBatchWithErrorsBelowTarget"),
        QStringLiteral("FileInfo_BelowTarget_Reason"), QStringLiteral("FileInfo_Target"),
        QStringLiteral("FileInfo_Reached"), QStringLiteral("FileInfo_Input"),
        QStringLiteral("FileInfo_PeakToLoudness"), QStringLiteral("FileInfo_Ceiling"), QStringLiteral("FileInfo_PeaksReduced"),
        QStringLiteral("Status_ProcessingPercent"), QStringLiteral("Status_ProcessingBatchPercent"),
        QStringLiteral("Error_FFmpegMissing"), QStringLiteral("Error_FFmpegFailed"),
        QStringLiteral("Error_Cancelled"), QStringLiteral("Error_OutputNotWritten"), QStringLiteral("Error_Preview"),
        QStringLiteral("Error_NoSoundOutput"), QStringLiteral("Error_Reveal"), QStringLiteral("Error_OpenWebPage"),
        QStringLiteral("FileInfo_Unreadable"), QStringLiteral("Filter_AllSupported"), QStringLiteral("Filter_WAV"),
        QStringLiteral("Filter_AIFF"), QStringLiteral("Filter_MP3"), QStringLiteral("Filter_MPEG4Audio"),
        QStringLiteral("Filter_MPEG4Movie"), QStringLiteral("Filter_Movies"), QStringLiteral("Filter_FLAC"),
        QStringLiteral("Filter_AllFiles"), QStringLiteral("menu_file"), QStringLiteral("menu_add_files"),
        QStringLiteral("menu_quit"), QStringLiteral("menu_help"), QStringLiteral("menu_save_report"), QStringLiteral("Dialog_ExportFolder_Title"),
        QStringLiteral("Label_Colon"), QStringLiteral("Button_Remove"), QStringLiteral("Row_Status_Pending"),
        QStringLiteral("Row_Status_Processing"), QStringLiteral("Row_Status_Done"),
        QStringLiteral("Row_Status_Failed"), QStringLiteral("Row_Status_Stopped"),
        QStringLiteral("Error_NoAudio"), QStringLiteral("Error_NoEncoder"),
        QStringLiteral("Error_InputNotAFile"), QStringLiteral("Error_OutputNameTooLong"),
        QStringLiteral("Error_AlbumGainDiffers"),
        QStringLiteral("Error_OutputDcOffset"), QStringLiteral("Error_CorrectionNotWritten"),
        QStringLiteral("Error_CorrectionAbove"), QStringLiteral("Error_CorrectionBelow"),
        QStringLiteral("Error_CorrectionOverCeiling"), QStringLiteral("Note_NonFiniteSilenced"),
        QStringLiteral("Error_TooManyChannels"),
        QStringLiteral("Error_FileSizeLimit"),
        QStringLiteral("Error_FFprobeOverrideMissing"),
        QStringLiteral("Error_FFprobeMissing"),
        QStringLiteral("Error_FFmpegOverrideMissing"),
        QStringLiteral("Cli_OutputClosed"),
        QStringLiteral("Error_FFmpegStalled"),
        QStringLiteral("Error_TrackNumber"),
        QStringLiteral("Error_WrittenOverCeiling"),
        QStringLiteral("Error_WrittenAboveTarget"),
        QStringLiteral("Error_InputChanged"),
        QStringLiteral("Report_Title"),
        QStringLiteral("Report_Date"),
        QStringLiteral("Report_Settings"),
        QStringLiteral("Report_Col_File"),
        QStringLiteral("Report_Col_Status"),
        QStringLiteral("Report_Col_Target"),
        QStringLiteral("Report_Col_Input"),
        QStringLiteral("Report_Col_Output"),
        QStringLiteral("Report_Col_Gain"),
        QStringLiteral("Report_Col_PeakReduction"),
        QStringLiteral("Delivery_Spotify"),
        QStringLiteral("Delivery_Apple"),
        QStringLiteral("Delivery_AesSpeech"),
        QStringLiteral("Delivery_EbuR128"),
        QStringLiteral("Delivery_EbuR128S1"),
        QStringLiteral("Delivery_AtscA85"),
        QStringLiteral("Delivery_FailLoud"),
        QStringLiteral("Delivery_FailQuiet"),
        QStringLiteral("Delivery_FailPeak"),
        QStringLiteral("Delivery_FailShortTerm"),
        QStringLiteral("Delivery_FailShortTermUnknown"),
        QStringLiteral("Delivery_Pass"),
        QStringLiteral("Delivery_Fail"),
        QStringLiteral("Report_Col_Delivery"),
        QStringLiteral("FileInfo_Delivery"),
        QStringLiteral("Details_Tolerance"),
        QStringLiteral("Details_MaxShortTerm"),
        QStringLiteral("Report_Col_OutputFile"),
        QStringLiteral("Report_Before"),
        QStringLiteral("Report_After"),
        QStringLiteral("Report_Integrated"),
        QStringLiteral("Report_Lra"),
        QStringLiteral("Report_TruePeak"),
        QStringLiteral("Report_Plr"),
        QStringLiteral("Report_Status_Done"),
        QStringLiteral("Report_Status_Failed"),
        QStringLiteral("Report_Status_Skipped"),
        QStringLiteral("Report_Status_Stopped"),
        QStringLiteral("Report_Status_NotStarted"),
        QStringLiteral("Report_Plot_Loudness"),
        QStringLiteral("Report_Plot_TimeSeconds"),
        QStringLiteral("Report_Plot_TimeMinutes"),
        QStringLiteral("Report_Plot_Target"),
        QStringLiteral("Report_Plot_Ceiling"),
        QStringLiteral("Report_Plot_NoCurve"),
        QStringLiteral("Report_Error_Extension"),
        QStringLiteral("Report_Error_NotWritten"),
        QStringLiteral("Report_LabelSeparator"),
        QStringLiteral("Report_Error_Exists"),
        QStringLiteral("Report_SavedAs"),
        QStringLiteral("Status_Measuring"), QStringLiteral("Error_ExportFolderMissing"),
        QStringLiteral("Error_ExportFolderReadOnly"), QStringLiteral("Dialog_ExportFolderForRun_Title"),
        QStringLiteral("Dialog_AddFiles_Title"), QStringLiteral("Dialog_SaveReport_Title"), QStringLiteral("Button_UndoClear"), QStringLiteral("FileInfo_NoAudio"),
        QStringLiteral("Details_Title"), QStringLiteral("Details_Show"), QStringLiteral("Menu_ShowLog"), QStringLiteral("Log_Title"), QStringLiteral("Details_MeasuredOnly"),
        QStringLiteral("Details_TruePeakCeiling"), QStringLiteral("Details_LevelGain"), QStringLiteral("Details_SceneShare"),
        QStringLiteral("Details_LevellerShare"), QStringLiteral("Details_LimiterShare"), QStringLiteral("Details_Unknown"),
        QStringLiteral("Button_StartRemaining"),
        QStringLiteral("menu_process_all_again"),
        QStringLiteral("Quit_Title"),
        QStringLiteral("Quit_Message"),
        QStringLiteral("Quit_Confirm"),
        QStringLiteral("Quit_Cancel"),
        QStringLiteral("Status_TimeLeft_Minutes"),
        QStringLiteral("Status_TimeLeft_UnderMinute"),
        QStringLiteral("Report_Saved_Title"),
        QStringLiteral("Report_Saved_Message"),
        QStringLiteral("FileInfo_Silent"),
        QStringLiteral("FileInfo_BitDepthUnknown"),
        QStringLiteral("Report_Plot_LoudnessMomentary"),
    };
}

QString tableLanguage()
{
    Tables &tb = tables();
    QMutexLocker lock(&tb.mutex);
    if (!tb.selected)
        selectLocked(tb, preferredLanguages());
    return tb.translator ? tb.language : QString();
}

QStringList preferredLanguages()
{
    return QLocale::system().uiLanguages();
}

void selectLanguage(const QStringList &preferred)
{
    Tables &tb = tables();
    QMutexLocker lock(&tb.mutex);
    selectLocked(tb, preferred);
}

void unloadTables()
{
    Tables &tb = tables();
    QMutexLocker lock(&tb.mutex);
    tb.translator.reset();
    tb.language.clear();
    tb.selected = true;
}

} // namespace L10n

} // namespace Norvane
