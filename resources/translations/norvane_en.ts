<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name></name>
    <message id="Scene_Speech">
        <source>Speech</source>
        <translation>Speech</translation>
    </message>
    <message id="Scene_Classical">
        <source>Classical</source>
        <translation>Classical</translation>
    </message>
    <message id="Scene_Custom">
        <source>Custom</source>
        <translation>Custom</translation>
    </message>
    <message id="Export_KeepOriginal">
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message id="Export_WAV">
        <source>WAV</source>
        <translation>WAV</translation>
    </message>
    <message id="Export_MP3">
        <source>MP3</source>
        <translation>MP3</translation>
    </message>
    <message id="Status_Ready">
        <source>Ready</source>
        <translation>Ready</translation>
    </message>
    <message id="Status_Processing">
        <source>Processing…</source>
        <translation>Processing…</translation>
    </message>
    <message id="Status_ProcessingBatch">
        <source>Processing… %lld of %lld done</source>
        <translation>Processing… %lld of %lld done</translation>
    </message>
    <message id="Status_Cancelled">
        <source>Stopped</source>
        <translation>Stopped</translation>
    </message>
    <message id="Status_Done">
        <source>Done:</source>
        <translation>Done:</translation>
    </message>
    <message id="Status_DoneBatch">
        <source>Done: %lld files exported</source>
        <translation>Done: %lld files exported</translation>
    </message>
    <message id="Status_DoneBatchWithErrors">
        <source>Finished: %lld exported, %lld failed</source>
        <translation>Finished: %lld exported, %lld failed</translation>
    </message>
    <message id="Status_Error">
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message id="Alert_NoFile_Message">
        <source>Add at least one audio or video file first.</source>
        <translation>Add at least one audio or video file first.</translation>
    </message>
    <message id="Path_Current">
        <source>Export to:</source>
        <translation>Export to:</translation>
    </message>
    <message id="Path_Change">
        <source>Change…</source>
        <translation>Change…</translation>
    </message>
    <message id="Alert_NoExportDir_Title">
        <source>No export folder chosen</source>
        <translation>No export folder chosen</translation>
    </message>
    <message id="Donate_Button">
        <source>Donate…</source>
        <translation>Donate…</translation>
    </message>
    <message id="FileSection_Title">
        <source>Files</source>
        <translation>Files</translation>
    </message>
    <message id="FileSection_Title_Batch">
        <source>Files (%lld)</source>
        <translation>Files (%lld)</translation>
    </message>
    <message id="FileSection_LoadButton">
        <source>Add files…</source>
        <translation>Add files…</translation>
    </message>
    <message id="FileSection_NoFile">
        <source>No files yet</source>
        <translation>No files yet</translation>
    </message>
    <message id="FileSection_DragHint">
        <source>Drop audio or video files here, or click + to choose them.</source>
        <translation>Drop audio or video files here, or click + to choose them.</translation>
    </message>
    <message id="Button_ClearAll">
        <source>Clear list</source>
        <translation>Clear list</translation>
    </message>
    <message id="File_Preview_Play">
        <source>Preview</source>
        <translation>Preview</translation>
    </message>
    <message id="File_Preview_Stop">
        <source>Stop preview</source>
        <translation>Stop preview</translation>
    </message>
    <message id="Scene_set">
        <source>Scene</source>
        <translation>Scene</translation>
    </message>
    <message id="Scene_Speech_Description">
        <source>For voice recordings: removes rumble, adds clarity, mixes to mono and normalises to the chosen target.</source>
        <translation>For voice recordings: removes rumble, adds clarity, mixes to mono and normalises to the chosen target.</translation>
    </message>
    <message id="Scene_Classical_Description">
        <source>For acoustic music: gentle EQ, optional concert-hall ambience, normalised to -20 LUFS with wide dynamics.</source>
        <translation>For acoustic music: gentle EQ, optional concert-hall ambience, normalised to -20 LUFS with wide dynamics.</translation>
    </message>
    <message id="Scene_Custom_Description">
        <source>Normalises to the loudness you choose, with optional compression for a denser sound.</source>
        <translation>Normalises to the loudness you choose, with optional compression for a denser sound.</translation>
    </message>
    <message id="Speech_Target_Standard">
        <source>Standard</source>
        <translation>Standard</translation>
    </message>
    <message id="Speech_EvenOutVoices_Title">
        <source>Even out voices</source>
        <translation>Even out voices</translation>
    </message>
    <message id="Speech_ReduceNoise_Title">
        <source>Reduce background noise</source>
        <translation>Reduce background noise</translation>
    </message>
    <message id="Classical_AddSpace_Title">
        <source>Add concert-hall ambience</source>
        <translation>Add concert-hall ambience</translation>
    </message>
    <message id="Classical_RoomType_Title">
        <source>Room</source>
        <translation>Room</translation>
    </message>
    <message id="Classical_RoomType_Small">
        <source>Small hall</source>
        <translation>Small hall</translation>
    </message>
    <message id="Classical_RoomType_Large">
        <source>Large hall</source>
        <translation>Large hall</translation>
    </message>
    <message id="Classical_ReverbAmount_Title">
        <source>Amount</source>
        <translation>Amount</translation>
    </message>
    <message id="Classical_ReverbAmount_Small">
        <source>Subtle</source>
        <translation>Subtle</translation>
    </message>
    <message id="Classical_ReverbAmount_Medium">
        <source>Medium</source>
        <translation>Medium</translation>
    </message>
    <message id="Classical_ReverbAmount_Large">
        <source>Rich</source>
        <translation>Rich</translation>
    </message>
    <message id="Custom_Compress_Title">
        <source>Compress for a denser, more present sound</source>
        <translation>Compress for a denser, more present sound</translation>
    </message>
    <message id="Custom_Loudness_Title">
        <source>Target</source>
        <translation>Target</translation>
    </message>
    <message id="Custom_Loudness_Hint">
        <source>Each target sets the loudness, the true-peak ceiling and the rules every file is checked against.</source>
        <translation>Each target sets the loudness, the true-peak ceiling and the rules every file is checked against.</translation>
    </message>
        <message id="Custom_Loudness_Option_Music">
        <source>Music, wide dynamics</source>
        <translation>Music, wide dynamics</translation>
    </message>
    <message id="Export_Title">
        <source>Export format</source>
        <translation>Export format</translation>
    </message>
    <message id="Export_KeepOriginal_Desc">
        <source>Keeps each file's format and sample rate; a video's picture is copied unchanged.</source>
        <translation>Keeps each file's format and sample rate; a video's picture is copied unchanged.</translation>
    </message>
    <message id="Export_WAV_Desc">
        <source>WAV, 24-bit PCM at 48 kHz: for editing and archiving.</source>
        <translation>WAV, 24-bit PCM at 48 kHz: for editing and archiving.</translation>
    </message>
    <message id="Export_MP3_Desc">
        <source>MP3 at 192 kbit/s: small files that play everywhere.</source>
        <translation>MP3 at 192 kbit/s: small files that play everywhere.</translation>
    </message>
    <message id="Button_Start">
        <source>Start</source>
        <translation>Start</translation>
    </message>
    <message id="Button_Stop">
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message id="Button_Reveal">
        <source>Show in Folder</source>
        <translation>Show in Folder</translation>
    </message>
    <message id="OK">
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message id="FileInfo_Bit">
        <source>bit</source>
        <translation>bit</translation>
    </message>
    <message id="FileInfo_Compressed">
        <source>compressed</source>
        <translation>compressed</translation>
    </message>
    <message id="FileInfo_Mono">
        <source>mono</source>
        <translation>mono</translation>
    </message>
    <message id="FileInfo_Stereo">
        <source>stereo</source>
        <translation>stereo</translation>
    </message>
    <message id="FileInfo_Measuring">
        <source>Measuring loudness…</source>
        <translation>Measuring loudness…</translation>
    </message>
    <message id="menu_about">
        <source>About Norvane</source>
        <translation>About Norvane</translation>
    </message>
    <message id="about_title">
        <source>Loudness normalisation for speech and music</source>
        <translation>Loudness normalisation for speech and music</translation>
    </message>
    <message id="about_author">
        <source>Made by the Norvane team</source>
        <translation>Made by the Norvane team</translation>
    </message>
    <message id="about_ffmpeg_en">
        <source>Audio processing by FFmpeg (ffmpeg.org), run as a separate program under the LGPL/GPL.</source>
        <translation>Audio processing by FFmpeg (ffmpeg.org), run as a separate program under the LGPL/GPL.</translation>
    </message>
    <message id="about_ffmpeg_cn">
        <source>音频处理由 FFmpeg（ffmpeg.org）完成，它作为独立程序运行，遵循 LGPL/GPL 许可。</source>
        <translation>音频处理由 FFmpeg（ffmpeg.org）完成，它作为独立程序运行，遵循 LGPL/GPL 许可。</translation>
    </message>
    <message id="Error_MeasureFailed">
        <source>Could not measure the input&apos;s loudness ({cause}). Check that the file plays in a media player.</source>
        <translation>Could not measure the input&apos;s loudness ({cause}). Check that the file plays in a media player.</translation>
    </message>
    <message id="Error_NoLoudnessReport">
        <source>The measuring pass gave no loudness figures for the input.</source>
        <translation>The measuring pass gave no loudness figures for the input.</translation>
    </message>
    <message id="Error_NoAudibleAudio">
        <source>No audible audio: the input is silent or too short to measure.</source>
        <translation>No audible audio: the input is silent or too short to measure.</translation>
    </message>
    <message id="Error_InputLengthUnknown">
        <source>Could not tell how long the input's audio is.</source>
        <translation>Could not tell how long the input's audio is.</translation>
    </message>
    <message id="Error_OutputUnreadable">
        <source>The written file could not be read back as audio and was deleted.</source>
        <translation>The written file could not be read back as audio and was deleted.</translation>
    </message>
    <message id="Error_OutputNoAudio">
        <source>The written file holds no audio and was deleted.</source>
        <translation>The written file holds no audio and was deleted.</translation>
    </message>
    <message id="Error_OutputTruncated">
        <source>The written file holds %lld ms of audio instead of %lld ms and was deleted.</source>
        <translation>The written file holds %lld ms of audio instead of %lld ms and was deleted.</translation>
    </message>
    <message id="Error_OutputSilent">
        <source>The written file holds no audible audio and was deleted.</source>
        <translation>The written file holds no audible audio and was deleted.</translation>
    </message>
    <message id="Error_TemporaryNotRemoved">
        <source>Could not delete the unfinished file:</source>
        <translation>Could not delete the unfinished file:</translation>
    </message>
    <message id="Status_DoneBelowTarget">
        <source>Done (below target):</source>
        <translation>Done (below target):</translation>
    </message>
    <message id="Status_DoneBatchBelowTarget">
        <source>Done: %lld files exported, %lld below target</source>
        <translation>Done: %lld files exported, %lld below target</translation>
    </message>
    <message id="Status_DoneBatchWithErrorsBelowTarget">
        <source>Finished: %lld exported, %lld failed, %lld below target</source>
        <translation>Finished: %lld exported, %lld failed, %lld below target</translation>
    </message>
    <message id="FileInfo_BelowTarget_Reason">
        <source>Quieter than the target: this scene keeps the music's dynamics, and reaching the target would need more peak limiting than it allows. Limiting needed:</source>
        <translation>Quieter than the target: this scene keeps the music's dynamics, and reaching the target would need more peak limiting than it allows. Limiting needed:</translation>
    </message>
    <message id="FileInfo_PeaksReduced">
        <source>Peaks reduced by</source>
        <translation>Peaks reduced by</translation>
    </message>
    <message id="FileInfo_Target">
        <source>Target:</source>
        <translation>Target:</translation>
    </message>
    <message id="FileInfo_Reached">
        <source>Reached:</source>
        <translation>Reached:</translation>
    </message>
    <message id="FileInfo_Input">
        <source>Input (after the scene's filters):</source>
        <translation>Input (after the scene's filters):</translation>
    </message>
    <message id="FileInfo_PeakToLoudness">
        <source>Peak-to-loudness ratio:</source>
        <translation>Peak-to-loudness ratio:</translation>
    </message>
    <message id="FileInfo_Delivery">
        <source>Delivery:</source>
        <translation>Delivery:</translation>
    </message>
    <message id="FileInfo_Ceiling">
        <source>True-peak ceiling:</source>
        <translation>True-peak ceiling:</translation>
    </message>
    <message id="Status_ProcessingPercent">
        <source>Processing… %lld %%</source>
        <translation>Processing… %lld %%</translation>
    </message>
    <message id="Status_ProcessingBatchPercent">
        <source>Processing… %lld of %lld done · %lld %%</source>
        <translation>Processing… %lld of %lld done · %lld %%</translation>
    </message>
    <message id="Error_FFmpegMissing">
        <source>FFmpeg could not be started ({cause}). Install ffmpeg, or set NORVANE_FFMPEG to its path.</source>
        <translation>FFmpeg could not be started ({cause}). Install ffmpeg, or set NORVANE_FFMPEG to its path.</translation>
    </message>
    <message id="Error_FFmpegFailed">
        <source>FFmpeg failed ({cause}). Try again; the details hold FFmpeg&apos;s log.</source>
        <translation>FFmpeg failed ({cause}). Try again; the details hold FFmpeg&apos;s log.</translation>
    </message>
    <message id="Error_Cancelled">
        <source>Cancelled by user</source>
        <translation>Cancelled by user</translation>
    </message>
    <message id="Error_OutputNotWritten">
        <source>Cannot write the output file ({cause}). Choose an export folder you can write to.</source>
        <translation>Cannot write the output file ({cause}). Choose an export folder you can write to.</translation>
    </message>
    <message id="Error_Preview">
        <source>Cannot preview the audio: </source>
        <translation>Cannot preview the audio: </translation>
    </message>
    <message id="Error_NoSoundOutput">
        <source>No sound output device was found.</source>
        <translation>No sound output device was found.</translation>
    </message>
    <message id="Error_Reveal">
        <source>Cannot show the file in a file manager: </source>
        <translation>Cannot show the file in a file manager: </translation>
    </message>
    <message id="Error_OpenWebPage">
        <source>Cannot open the web page: </source>
        <translation>Cannot open the web page: </translation>
    </message>
    <message id="FileInfo_Unreadable">
        <source>This file cannot be read</source>
        <translation>This file cannot be read</translation>
    </message>
    <message id="Filter_AllSupported">
        <source>All supported files</source>
        <translation>All supported files</translation>
    </message>
    <message id="Filter_WAV">
        <source>WAV audio</source>
        <translation>WAV audio</translation>
    </message>
    <message id="Filter_AIFF">
        <source>AIFF audio</source>
        <translation>AIFF audio</translation>
    </message>
    <message id="Filter_MP3">
        <source>MP3 audio</source>
        <translation>MP3 audio</translation>
    </message>
    <message id="Filter_MPEG4Audio">
        <source>MPEG-4 audio</source>
        <translation>MPEG-4 audio</translation>
    </message>
    <message id="Filter_MPEG4Movie">
        <source>MPEG-4 movie</source>
        <translation>MPEG-4 movie</translation>
    </message>
    <message id="Filter_Movies">
        <source>Movies</source>
        <translation>Movies</translation>
    </message>
    <message id="Filter_FLAC">
        <source>FLAC audio</source>
        <translation>FLAC audio</translation>
    </message>
    <message id="Filter_OtherAudio">
        <source>Other audio</source>
        <translation>Other audio</translation>
    </message>
    <message id="Filter_AllFiles">
        <source>All files</source>
        <translation>All files</translation>
    </message>
    <message id="menu_file">
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message id="menu_add_files">
        <source>Add Files…</source>
        <translation>Add Files…</translation>
    </message>
    <message id="menu_quit">
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message id="menu_help">
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message id="menu_save_report">
        <source>Save Report…</source>
        <translation>Save Report…</translation>
    </message>
    <message id="Dialog_ExportFolder_Title">
        <source>Choose Export Folder</source>
        <translation>Choose Export Folder</translation>
    </message>
    <message id="Label_Colon">
        <source>:</source>
        <translation>:</translation>
    </message>
    <message id="Button_Remove">
        <source>Remove from list</source>
        <translation>Remove from list</translation>
    </message>
    <message id="Row_Status_Pending">
        <source>Waiting</source>
        <translation>Waiting</translation>
    </message>
    <message id="Row_Status_Processing">
        <source>Processing</source>
        <translation>Processing</translation>
    </message>
    <message id="Error_NoAudio">
        <source>This file has no audio track to normalise.</source>
        <translation>This file has no audio track to normalise.</translation>
    </message>
    <message id="Error_NoEncoder">
        <source>This file type cannot be written in its own format ({cause}). Choose WAV or MP3 as the export format.</source>
        <translation>This file type cannot be written in its own format ({cause}). Choose WAV or MP3 as the export format.</translation>
    </message>
    <message id="Error_InputUnreadable">
        <source>The file could not be read ({cause}). Check that it is an audio or video file that plays in a media player.</source>
        <translation>The file could not be read ({cause}). Check that it is an audio or video file that plays in a media player.</translation>
    </message>
    <message id="Error_ContentMismatch">
        <source>The file holds more than its extension&apos;s format can keep ({cause}). Rename it to its real type, or choose WAV or MP3 as the export format.</source>
        <translation>The file holds more than its extension&apos;s format can keep ({cause}). Rename it to its real type, or choose WAV or MP3 as the export format.</translation>
    </message>
    <message id="Error_OutputRejected">
        <source>The written file failed its check and was deleted ({cause}). Try again.</source>
        <translation>The written file failed its check and was deleted ({cause}). Try again.</translation>
    </message>
    <message id="Error_DiskFull">
        <source>The disk is full ({cause}). Free some space or choose another export folder.</source>
        <translation>The disk is full ({cause}). Free some space or choose another export folder.</translation>
    </message>
    <message id="Error_InputNotAFile">
        <source>Not a regular file (a pipe, a folder or a device): only files can be processed.</source>
        <translation>Not a regular file (a pipe, a folder or a device): only files can be processed.</translation>
    </message>
    <message id="Album_Summary">
        <source>Album: {album} LUFS as one programme, {gain} dB on every file, reaches {reached} LUFS</source>
        <translation>Album: {album} LUFS as one programme, {gain} dB on every file, reaches {reached} LUFS</translation>
    </message>
    <message id="Album_ShortOfTarget">
        <source>The album reaches {reached} LUFS instead of {target} LUFS: {file} peaks at {peak} dBTP, and a louder album would take it over the ceiling of {ceiling} dBTP.</source>
        <translation>The album reaches {reached} LUFS instead of {target} LUFS: {file} peaks at {peak} dBTP, and a louder album would take it over the ceiling of {ceiling} dBTP.</translation>
    </message>
    <message id="Settings_Album">
        <source>Keep the level differences between files (album)</source>
        <translation>Keep the level differences between files (album)</translation>
    </message>
    <message id="Error_AlbumGainDiffers">
        <source>Not written: the album's gain is now {gain} dB, but outputs of it that already exist were written with another gain (its inputs changed or files were added). Nothing of the album was written.</source>
        <translation>Not written: the album's gain is now {gain} dB, but outputs of it that already exist were written with another gain (its inputs changed or files were added). Nothing of the album was written.</translation>
    </message>
    <message id="Error_OutputNameTooLong">
        <source>The output's path would be longer than the system allows. Shorten the input's name or choose an output folder with a shorter path.</source>
        <translation>The output's path would be longer than the system allows. Shorten the input's name or choose an output folder with a shorter path.</translation>
    </message>
    <message id="Error_OutputDcOffset">
        <source>The written file holds a DC offset that its input did not have (damaged samples?) and was deleted.</source>
        <translation>The written file holds a DC offset that its input did not have (damaged samples?) and was deleted.</translation>
    </message>
    <message id="Error_CorrectionNotWritten">
        <source>The correction pass could not be written, so the file was deleted.</source>
        <translation>The correction pass could not be written, so the file was deleted.</translation>
    </message>
    <message id="Error_CorrectionAbove">
        <source>Its first pass ended above the target by</source>
        <translation>Its first pass ended above the target by</translation>
    </message>
    <message id="Error_CorrectionBelow">
        <source>Its first pass ended below the target by</source>
        <translation>Its first pass ended below the target by</translation>
    </message>
    <message id="Error_CorrectionOverCeiling">
        <source>Its first pass ended with a true peak over the ceiling:</source>
        <translation>Its first pass ended with a true peak over the ceiling:</translation>
    </message>
    <message id="Note_NonFiniteSilenced">
        <source>The input held damaged samples (NaN or infinite values); they were written as silence.</source>
        <translation>The input held damaged samples (NaN or infinite values); they were written as silence.</translation>
    </message>
    <message id="Report_Title">
        <source>Norvane loudness report</source>
        <translation>Norvane loudness report</translation>
    </message>
    <message id="Report_Date">
        <source>Date</source>
        <translation>Date</translation>
    </message>
    <message id="Report_Settings">
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message id="Report_Col_File">
        <source>File</source>
        <translation>File</translation>
    </message>
    <message id="Report_Col_Status">
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message id="Report_Col_Target">
        <source>Target</source>
        <translation>Target</translation>
    </message>
    <message id="Report_Col_Input">
        <source>Input loudness</source>
        <translation>Input loudness</translation>
    </message>
    <message id="Report_Col_Output">
        <source>Output loudness</source>
        <translation>Output loudness</translation>
    </message>
    <message id="Report_Col_Gain">
        <source>Gain</source>
        <translation>Gain</translation>
    </message>
    <message id="Report_Col_PeakReduction">
        <source>Peak reduction</source>
        <translation>Peak reduction</translation>
    </message>
    <message id="Report_Col_OutputFile">
        <source>Written to</source>
        <translation>Written to</translation>
    </message>
    <message id="Report_Before">
        <source>Before</source>
        <translation>Before</translation>
    </message>
    <message id="Report_After">
        <source>After</source>
        <translation>After</translation>
    </message>
    <message id="Report_Integrated">
        <source>Integrated loudness</source>
        <translation>Integrated loudness</translation>
    </message>
    <message id="Report_Lra">
        <source>Loudness range</source>
        <translation>Loudness range</translation>
    </message>
    <message id="Report_TruePeak">
        <source>True peak</source>
        <translation>True peak</translation>
    </message>
    <message id="Report_Plr">
        <source>Peak-to-loudness ratio</source>
        <translation>Peak-to-loudness ratio</translation>
    </message>
    <message id="Report_Status_Done">
        <source>Done</source>
        <translation>Done</translation>
    </message>
    <message id="Report_Status_Failed">
        <source>Failed</source>
        <translation>Failed</translation>
    </message>
    <message id="Report_Status_Skipped">
        <source>Skipped</source>
        <translation>Skipped</translation>
    </message>
    <message id="Report_Status_Stopped">
        <source>Stopped</source>
        <translation>Stopped</translation>
    </message>
    <message id="Report_Status_NotStarted">
        <source>Not started</source>
        <translation>Not started</translation>
    </message>
    <message id="Report_Plot_Loudness">
        <source>Short-term loudness (LUFS)</source>
        <translation>Short-term loudness (LUFS)</translation>
    </message>
    <message id="Report_Plot_TimeSeconds">
        <source>Time (s)</source>
        <translation>Time (s)</translation>
    </message>
    <message id="Report_Plot_TimeMinutes">
        <source>Time (min)</source>
        <translation>Time (min)</translation>
    </message>
    <message id="Report_Plot_Target">
        <source>Target</source>
        <translation>Target</translation>
    </message>
    <message id="Report_Plot_Ceiling">
        <source>Peak ceiling</source>
        <translation>Peak ceiling</translation>
    </message>
    <message id="Report_Plot_NoCurve">
        <source>No loudness curve was kept for this file.</source>
        <translation>No loudness curve was kept for this file.</translation>
    </message>
    <message id="Report_Error_Extension">
        <source>A report is written as .html or .csv; name the file with one of these extensions.</source>
        <translation>A report is written as .html or .csv; name the file with one of these extensions.</translation>
    </message>
    <message id="Report_Error_NotWritten">
        <source>The report could not be written: </source>
        <translation>The report could not be written: </translation>
    </message>
    <message id="Report_LabelSeparator">
        <source>: </source>
        <translation>: </translation>
    </message>
    <message id="Report_Error_Exists">
        <source>A file with this name already exists, so the report was not written: </source>
        <translation>A file with this name already exists, so the report was not written: </translation>
    </message>
    <message id="Report_SavedAs">
        <source>The name was taken while the report was written; it was saved as </source>
        <translation>The name was taken while the report was written; it was saved as </translation>
    </message>
    <message id="Status_Measuring">
        <source>Measuring %lld of %lld…</source>
        <translation>Measuring %lld of %lld…</translation>
    </message>
    <message id="Error_ExportFolderMissing">
        <source>The export folder no longer exists. Choose another one with “Change”: </source>
        <translation>The export folder no longer exists. Choose another one with “Change”: </translation>
    </message>
    <message id="Error_ExportFolderReadOnly">
        <source>The export folder cannot be written to. Choose another one with “Change”: </source>
        <translation>The export folder cannot be written to. Choose another one with “Change”: </translation>
    </message>
    <message id="Dialog_ExportFolderForRun_Title">
        <source>Choose Where to Save the Normalised Files</source>
        <translation>Choose Where to Save the Normalised Files</translation>
    </message>
    <message id="Dialog_AddFiles_Title">
        <source>Add Audio or Video Files</source>
        <translation>Add Audio or Video Files</translation>
    </message>
    <message id="Dialog_SaveReport_Title">
        <source>Save the Loudness Report</source>
        <translation>Save the Loudness Report</translation>
    </message>
    <message id="Button_UndoClear">
        <source>Undo Clear</source>
        <translation>Undo Clear</translation>
    </message>
    <message id="FileInfo_NoAudio">
        <source>No audio track</source>
        <translation>No audio track</translation>
    </message>
    <message id="Details_Title">
        <source>Loudness Details</source>
        <translation>Loudness Details</translation>
    </message>
    <message id="Details_Show">
        <source>Show Loudness Details</source>
        <translation>Show Loudness Details</translation>
    </message>
    <message id="Menu_ShowLog">
        <source>Show Log…</source>
        <translation>Show Log…</translation>
    </message>
    <message id="Log_Title">
        <source>ffmpeg Log</source>
        <translation>ffmpeg Log</translation>
    </message>
    <message id="Details_MeasuredOnly">
        <source>Not processed yet: the curve shows the file as it is.</source>
        <translation>Not processed yet: the curve shows the file as it is.</translation>
    </message>
    <message id="Details_LevelGain">
        <source>Voice levelling (dB)</source>
        <translation>Voice levelling (dB)</translation>
    </message>
    <message id="Details_SceneShare">
        <source>Scene filters</source>
        <translation>Scene filters</translation>
    </message>
    <message id="Details_LevellerShare">
        <source>Levelling</source>
        <translation>Levelling</translation>
    </message>
    <message id="Details_LimiterShare">
        <source>Limiter</source>
        <translation>Limiter</translation>
    </message>
    <message id="Details_Tolerance">
        <source>On target within</source>
        <translation>On target within</translation>
    </message>
    <message id="Details_MaxShortTerm">
        <source>Short-term loudness at most</source>
        <translation>Short-term loudness at most</translation>
    </message>
    <message id="Details_TruePeakCeiling">
        <source>True-peak ceiling</source>
        <translation>True-peak ceiling</translation>
    </message>
    <message id="Details_Unknown">
        <source>not measured</source>
        <translation>not measured</translation>
    </message>
    <message id="Button_StartRemaining">
        <source>Start (%lld left)</source>
        <translation>Start (%lld left)</translation>
    </message>
    <message id="menu_process_all_again">
        <source>Process All Again (Writes New Copies)</source>
        <translation>Process All Again (Writes New Copies)</translation>
    </message>
    <message id="Quit_Title">
        <source>Stop the run and quit?</source>
        <translation>Stop the run and quit?</translation>
    </message>
    <message id="Quit_Message">
        <source>The files being processed are stopped and their unfinished outputs removed. Files already exported are kept.</source>
        <translation>The files being processed are stopped and their unfinished outputs removed. Files already exported are kept.</translation>
    </message>
    <message id="Quit_Confirm">
        <source>Stop and Quit</source>
        <translation>Stop and Quit</translation>
    </message>
    <message id="Quit_Cancel">
        <source>Keep Running</source>
        <translation>Keep Running</translation>
    </message>
    <message id="Status_TimeLeft_Minutes">
        <source>about %lld min left</source>
        <translation>about %lld min left</translation>
    </message>
    <message id="Status_TimeLeft_UnderMinute">
        <source>less than a minute left</source>
        <translation>less than a minute left</translation>
    </message>
    <message id="Report_Saved_Title">
        <source>Report Saved</source>
        <translation>Report Saved</translation>
    </message>
    <message id="Report_Saved_Message">
        <source>The report was saved as </source>
        <translation>The report was saved as </translation>
    </message>
    <message id="FileInfo_Silent">
        <source>Silent: nothing to normalise</source>
        <translation>Silent: nothing to normalise</translation>
    </message>
    <message id="FileInfo_BitDepthUnknown">
        <source>bit depth unknown</source>
        <translation>bit depth unknown</translation>
    </message>
    <message id="Report_Plot_LoudnessMomentary">
        <source>Momentary loudness (LUFS)</source>
        <translation>Momentary loudness (LUFS)</translation>
    </message>
    <message id="Delivery_Spotify">
        <source>Spotify, YouTube, Amazon</source>
        <translation>Spotify, YouTube, Amazon</translation>
    </message>
    <message id="Delivery_Apple">
        <source>Apple Podcasts</source>
        <translation>Apple Podcasts</translation>
    </message>
    <message id="Delivery_AesSpeech">
        <source>AES streaming speech</source>
        <translation>AES streaming speech</translation>
    </message>
    <message id="Delivery_EbuR128">
        <source>EBU R128 broadcast</source>
        <translation>EBU R128 broadcast</translation>
    </message>
    <message id="Delivery_EbuR128S1">
        <source>EBU R128 s1 short-form</source>
        <translation>EBU R128 s1 short-form</translation>
    </message>
    <message id="Delivery_AtscA85">
        <source>ATSC A/85 (US broadcast)</source>
        <translation>ATSC A/85 (US broadcast)</translation>
    </message>
    <message id="Delivery_FailLoud">
        <source>integrated loudness {lufs} LUFS, above the {target} LUFS target by more than {tolerance} LU</source>
        <translation>integrated loudness {lufs} LUFS, above the {target} LUFS target by more than {tolerance} LU</translation>
    </message>
    <message id="Delivery_FailQuiet">
        <source>integrated loudness {lufs} LUFS, below the {target} LUFS target by more than {tolerance} LU</source>
        <translation>integrated loudness {lufs} LUFS, below the {target} LUFS target by more than {tolerance} LU</translation>
    </message>
    <message id="Delivery_FailPeak">
        <source>true peak {peak} dBTP over the {ceiling} ceiling</source>
        <translation>true peak {peak} dBTP over the {ceiling} ceiling</translation>
    </message>
    <message id="Delivery_FailShortTerm">
        <source>short-term loudness reaches {max} LUFS, {rule} allows {limit}</source>
        <translation>short-term loudness reaches {max} LUFS, {rule} allows {limit}</translation>
    </message>
    <message id="Delivery_FailShortTermUnknown">
        <source>short-term loudness unknown</source>
        <translation>short-term loudness unknown</translation>
    </message>
    <message id="Delivery_Pass">
        <source>pass</source>
        <translation>pass</translation>
    </message>
    <message id="Delivery_Fail">
        <source>fail</source>
        <translation>fail</translation>
    </message>
    <message id="Report_Col_Delivery">
        <source>Delivery</source>
        <translation>Delivery</translation>
    </message>
    <message id="Error_InputChanged">
        <source>The input changed while it was processed (its size or time is not what it was at the start); nothing was written. Process it again once it is complete.</source>
        <translation>The input changed while it was processed (its size or time is not what it was at the start); nothing was written. Process it again once it is complete.</translation>
    </message>
    <message id="Error_WrittenAboveTarget">
        <source>above the target after the correction by</source>
        <translation>above the target after the correction by</translation>
    </message>
    <message id="Error_WrittenOverCeiling">
        <source>true peak over the ceiling after the correction:</source>
        <translation>true peak over the ceiling after the correction:</translation>
    </message>
    <message id="Error_TrackNumber">
        <source>track %lld</source>
        <translation>track %lld</translation>
    </message>
    <message id="Error_FFmpegStalled">
        <source>ffmpeg stopped responding: it reported no progress for %lld s and was stopped. Check that the input and output folders are reachable, then try again.</source>
        <translation>ffmpeg stopped responding: it reported no progress for %lld s and was stopped. Check that the input and output folders are reachable, then try again.</translation>
    </message>
    <message id="Cli_OutputClosed">
        <source>norvane-cli: standard output was closed; the batch was stopped (files not finished are not written).</source>
        <translation>norvane-cli: standard output was closed; the batch was stopped (files not finished are not written).</translation>
    </message>
    <message id="Cli_Status">
        <source>%1$lld done, %2$lld running, %3$lld failed, %4$lld left (%5$lld inputs)</source>
        <translation>%1$lld done, %2$lld running, %3$lld failed, %4$lld left (%5$lld inputs)</translation>
    </message>
    <message id="Error_FFmpegOverrideMissing">
        <source>The ffmpeg that NORVANE_FFMPEG names could not be started ({cause}). Set NORVANE_FFMPEG to the path of an ffmpeg program, or unset it.</source>
        <translation>The ffmpeg that NORVANE_FFMPEG names could not be started ({cause}). Set NORVANE_FFMPEG to the path of an ffmpeg program, or unset it.</translation>
    </message>
    <message id="Error_FFprobeMissing">
        <source>FFprobe could not be started ({cause}). Install ffmpeg (it comes with ffprobe), or set NORVANE_FFPROBE to its path.</source>
        <translation>FFprobe could not be started ({cause}). Install ffmpeg (it comes with ffprobe), or set NORVANE_FFPROBE to its path.</translation>
    </message>
    <message id="Error_FFprobeOverrideMissing">
        <source>The ffprobe that NORVANE_FFPROBE names could not be started ({cause}). Set NORVANE_FFPROBE to the path of an ffprobe program, or unset it.</source>
        <translation>The ffprobe that NORVANE_FFPROBE names could not be started ({cause}). Set NORVANE_FFPROBE to the path of an ffprobe program, or unset it.</translation>
    </message>
    <message id="Error_FileSizeLimit">
        <source>The output grew past the file size limit of this session (ulimit -f) and was not written. Raise the limit, or choose a smaller format.</source>
        <translation>The output grew past the file size limit of this session (ulimit -f) and was not written. Raise the limit, or choose a smaller format.</translation>
    </message>
    <message id="Error_TooManyChannels">
        <source>The audio has %lld channels and no channel layout; the ffmpeg in use filters at most %lld channels without one, so this file cannot be processed. Convert it to fewer channels, or give it a layout, first.</source>
        <translation>The audio has %lld channels and no channel layout; the ffmpeg in use filters at most %lld channels without one, so this file cannot be processed. Convert it to fewer channels, or give it a layout, first.</translation>
    </message>
    <message id="Error_MeasuredShort">
        <source>FFmpeg measured %lld ms of the input&apos;s audio, but it holds %lld ms; nothing was written.</source>
        <translation>FFmpeg measured %lld ms of the input&apos;s audio, but it holds %lld ms; nothing was written.</translation>
    </message>
    <message id="Error_StoredMeasurementDiffers">
        <source>The stored measurement of {file} is not that of the file (stored {stored}, measured now {now}); measure it again with --measure --blocks. Nothing was written.</source>
        <translation>The stored measurement of {file} is not that of the file (stored {stored}, measured now {now}); measure it again with --measure --blocks. Nothing was written.</translation>
    </message>
    <message id="Error_ReaderFailed">
        <source>The reading worker (norvane-reader) failed ({cause}). Try again; if it keeps failing, the details hold its reason.</source>
        <translation>The reading worker (norvane-reader) failed ({cause}). Try again; if it keeps failing, the details hold its reason.</translation>
    </message>
    <message id="Error_ReaderMissing">
        <source>The reading worker (norvane-reader) could not be started ({cause}). Install Norvane again, or set NORVANE_READER to its path.</source>
        <translation>The reading worker (norvane-reader) could not be started ({cause}). Install Norvane again, or set NORVANE_READER to its path.</translation>
    </message>
    <message id="Error_ReaderOverrideMissing">
        <source>The reading worker that NORVANE_READER names could not be started ({cause}). Set NORVANE_READER to the path of norvane-reader, or unset it.</source>
        <translation>The reading worker that NORVANE_READER names could not be started ({cause}). Set NORVANE_READER to the path of norvane-reader, or unset it.</translation>
    </message>
    <message id="Error_OutputOffTarget">
        <source>The written file failed its check and was deleted ({cause}). Running it again with the same settings gives the same result.</source>
        <translation>The written file failed its check and was deleted ({cause}). Running it again with the same settings gives the same result.</translation>
    </message>
    <message id="Details_SpeechShare">
        <source>Speech</source>
        <translation>Speech</translation>
    </message>
    <message id="Reason_Empty">
        <source>the file is empty</source>
        <translation>the file is empty</translation>
    </message>
    <message id="Reason_NotMedia">
        <source>not an audio or video file</source>
        <translation>not an audio or video file</translation>
    </message>
    <message id="Reason_Damaged">
        <source>damaged or cut short</source>
        <translation>damaged or cut short</translation>
    </message>
    <message id="Reason_OutputFile">
        <source>the file being written</source>
        <translation>the file being written</translation>
    </message>
    <message id="Details_EncoderShare">
        <source>Encoder</source>
        <translation>Encoder</translation>
    </message>
    <message id="Delivery_Netflix">
        <source>Netflix</source>
        <translation>Netflix</translation>
    </message>
    <message id="Delivery_DialogueGated">
        <source>dialogue-gated</source>
        <translation>dialogue-gated</translation>
    </message>
    <message id="Delivery_FailDialogueLoud">
        <source>dialogue {lufs} LKFS, above {target} by more than {tolerance}</source>
        <translation>dialogue {lufs} LKFS, above {target} by more than {tolerance}</translation>
    </message>
    <message id="Delivery_FailDialogueQuiet">
        <source>dialogue {lufs} LKFS, under {target} by more than {tolerance}</source>
        <translation>dialogue {lufs} LKFS, under {target} by more than {tolerance}</translation>
    </message>
    <message id="Delivery_FailDialogueRange">
        <source>dialogue loudness range {lra} LU, over {limit}</source>
        <translation>dialogue loudness range {lra} LU, over {limit}</translation>
    </message>
    <message id="Delivery_FailDialogueUnknown">
        <source>dialogue loudness not measured</source>
        <translation>dialogue loudness not measured</translation>
    </message>
    <message id="Delivery_ProgrammeFallback">
        <source>speech is {share} of the programme, at most {limit}: the programme's loudness is judged</source>
        <translation>speech is {share} of the programme, at most {limit}: the programme's loudness is judged</translation>
    </message>
    <message id="Delivery_SpeechUnknown">
        <source>speech not told: the programme's loudness is judged</source>
        <translation>speech not told: the programme's loudness is judged</translation>
    </message>
    <message id="Report_DialogueLoudness">
        <source>Dialogue loudness</source>
        <translation>Dialogue loudness</translation>
    </message>
    <message id="Report_DialogueLra">
        <source>Dialogue loudness range</source>
        <translation>Dialogue loudness range</translation>
    </message>
</context>
</TS>
