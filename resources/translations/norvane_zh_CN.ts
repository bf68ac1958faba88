<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name></name>
    <message id="Scene_Speech">
        <source>Speech</source>
        <translation>语音</translation>
    </message>
    <message id="Scene_Classical">
        <source>Classical</source>
        <translation>古典</translation>
    </message>
    <message id="Scene_Custom">
        <source>Custom</source>
        <translation>自定义</translation>
    </message>
    <message id="Export_KeepOriginal">
        <source>Original</source>
        <translation>原格式</translation>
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
        <translation>就绪</translation>
    </message>
    <message id="Status_Processing">
        <source>Processing…</source>
        <translation>正在处理…</translation>
    </message>
    <message id="Status_ProcessingBatch">
        <source>Processing… %lld of %lld done</source>
        <translation>正在处理… 已完成 %lld / %lld</translation>
    </message>
    <message id="Status_Cancelled">
        <source>Stopped</source>
        <translation>已停止</translation>
    </message>
    <message id="Status_Done">
        <source>Done:</source>
        <translation>已完成：</translation>
    </message>
    <message id="Status_DoneBatch">
        <source>Done: %lld files exported</source>
        <translation>已完成：共导出 %lld 个文件</translation>
    </message>
    <message id="Status_DoneBatchWithErrors">
        <source>Finished: %lld exported, %lld failed</source>
        <translation>已结束：%lld 个成功，%lld 个失败</translation>
    </message>
    <message id="Status_Error">
        <source>Error</source>
        <translation>出错</translation>
    </message>
    <message id="Alert_NoFile_Message">
        <source>Add at least one audio or video file first.</source>
        <translation>请先添加至少一个音频或视频文件。</translation>
    </message>
    <message id="Path_Current">
        <source>Export to:</source>
        <translation>导出到：</translation>
    </message>
    <message id="Path_Change">
        <source>Change…</source>
        <translation>更改…</translation>
    </message>
    <message id="Alert_NoExportDir_Title">
        <source>No export folder chosen</source>
        <translation>尚未选择导出文件夹</translation>
    </message>
    <message id="Donate_Button">
        <source>Donate…</source>
        <translation>捐助…</translation>
    </message>
    <message id="FileSection_Title">
        <source>Files</source>
        <translation>文件</translation>
    </message>
    <message id="FileSection_Title_Batch">
        <source>Files (%lld)</source>
        <translation>文件（%lld）</translation>
    </message>
    <message id="FileSection_LoadButton">
        <source>Add files…</source>
        <translation>添加文件…</translation>
    </message>
    <message id="FileSection_NoFile">
        <source>No files yet</source>
        <translation>还没有文件</translation>
    </message>
    <message id="FileSection_DragHint">
        <source>Drop audio or video files here, or click + to choose them.</source>
        <translation>把音频或视频文件拖到这里，或点击 + 选择。</translation>
    </message>
    <message id="Button_ClearAll">
        <source>Clear list</source>
        <translation>清空列表</translation>
    </message>
    <message id="File_Preview_Play">
        <source>Preview</source>
        <translation>试听</translation>
    </message>
    <message id="File_Preview_Stop">
        <source>Stop preview</source>
        <translation>停止试听</translation>
    </message>
    <message id="Scene_set">
        <source>Scene</source>
        <translation>场景</translation>
    </message>
    <message id="Scene_Speech_Description">
        <source>For voice recordings: removes rumble, adds clarity, mixes to mono and normalises to the chosen target.</source>
        <translation>适合人声录音：滤除低频杂音、提升清晰度、转为单声道，并把响度标准化到所选目标。</translation>
    </message>
    <message id="Scene_Classical_Description">
        <source>For acoustic music: gentle EQ, optional concert-hall ambience, normalised to -20 LUFS with wide dynamics.</source>
        <translation>适合原声音乐：轻柔均衡，可加音乐厅混响，响度标准化到 -20 LUFS 并保留宽广动态。</translation>
    </message>
    <message id="Scene_Custom_Description">
        <source>Normalises to the loudness you choose, with optional compression for a denser sound.</source>
        <translation>标准化到你选择的响度，可选压缩让声音更紧凑。</translation>
    </message>
    <message id="Speech_Target_Standard">
        <source>Standard</source>
        <translation>标准</translation>
    </message>
    <message id="Speech_EvenOutVoices_Title">
        <source>Even out voices</source>
        <translation>均衡人声响度</translation>
    </message>
    <message id="Speech_ReduceNoise_Title">
        <source>Reduce background noise</source>
        <translation>降低背景噪声</translation>
    </message>
    <message id="Classical_AddSpace_Title">
        <source>Add concert-hall ambience</source>
        <translation>添加音乐厅混响</translation>
    </message>
    <message id="Classical_RoomType_Title">
        <source>Room</source>
        <translation>空间</translation>
    </message>
    <message id="Classical_RoomType_Small">
        <source>Small hall</source>
        <translation>小厅</translation>
    </message>
    <message id="Classical_RoomType_Large">
        <source>Large hall</source>
        <translation>大厅</translation>
    </message>
    <message id="Classical_ReverbAmount_Title">
        <source>Amount</source>
        <translation>混响量</translation>
    </message>
    <message id="Classical_ReverbAmount_Small">
        <source>Subtle</source>
        <translation>少</translation>
    </message>
    <message id="Classical_ReverbAmount_Medium">
        <source>Medium</source>
        <translation>中</translation>
    </message>
    <message id="Classical_ReverbAmount_Large">
        <source>Rich</source>
        <translation>多</translation>
    </message>
    <message id="Custom_Compress_Title">
        <source>Compress for a denser, more present sound</source>
        <translation>压缩：声音更紧凑、更靠前</translation>
    </message>
    <message id="Custom_Loudness_Title">
        <source>Target</source>
        <translation>目标响度</translation>
    </message>
    <message id="Custom_Loudness_Hint">
        <source>Each target sets the loudness, the true-peak ceiling and the rules every file is checked against.</source>
        <translation>每个目标决定响度、真峰值上限，以及检查每个文件所用的规则。</translation>
    </message>
        <message id="Custom_Loudness_Option_Music">
        <source>Music, wide dynamics</source>
        <translation>宽动态音乐</translation>
    </message>
    <message id="Export_Title">
        <source>Export format</source>
        <translation>导出格式</translation>
    </message>
    <message id="Export_KeepOriginal_Desc">
        <source>Keeps each file's format and sample rate; a video's picture is copied unchanged.</source>
        <translation>保留每个文件的格式和采样率；视频画面原样复制。</translation>
    </message>
    <message id="Export_WAV_Desc">
        <source>WAV, 24-bit PCM at 48 kHz: for editing and archiving.</source>
        <translation>WAV，24 位 PCM，48 kHz：适合后期编辑和存档。</translation>
    </message>
    <message id="Export_MP3_Desc">
        <source>MP3 at 192 kbit/s: small files that play everywhere.</source>
        <translation>MP3，192 kbit/s：文件小，随处可播放。</translation>
    </message>
    <message id="Button_Start">
        <source>Start</source>
        <translation>开始</translation>
    </message>
    <message id="Button_Stop">
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message id="Button_Reveal">
        <source>Show in Folder</source>
        <translation>在文件夹中显示</translation>
    </message>
    <message id="OK">
        <source>OK</source>
        <translation>好</translation>
    </message>
    <message id="FileInfo_Bit">
        <source>bit</source>
        <translation>位</translation>
    </message>
    <message id="FileInfo_Compressed">
        <source>compressed</source>
        <translation>有损压缩</translation>
    </message>
    <message id="FileInfo_Mono">
        <source>mono</source>
        <translation>单声道</translation>
    </message>
    <message id="FileInfo_Stereo">
        <source>stereo</source>
        <translation>立体声</translation>
    </message>
    <message id="FileInfo_Measuring">
        <source>Measuring loudness…</source>
        <translation>正在测量响度…</translation>
    </message>
    <message id="menu_about">
        <source>About Norvane</source>
        <translation>关于 Norvane</translation>
    </message>
    <message id="about_title">
        <source>Loudness normalisation for speech and music</source>
        <translation>面向语音和音乐的响度标准化工具</translation>
    </message>
    <message id="about_author">
        <source>Made by the Norvane team</source>
        <translation>Norvane 团队出品</translation>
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
        <translation>无法测量输入文件的响度（{cause}）。请检查该文件能否在播放器中播放。</translation>
    </message>
    <message id="Error_NoLoudnessReport">
        <source>The measuring pass gave no loudness figures for the input.</source>
        <translation>测量过程没有给出输入文件的响度数值。</translation>
    </message>
    <message id="Error_NoAudibleAudio">
        <source>No audible audio: the input is silent or too short to measure.</source>
        <translation>没有可听见的音频：输入为静音，或太短而无法测量。</translation>
    </message>
    <message id="Error_InputLengthUnknown">
        <source>Could not tell how long the input's audio is.</source>
        <translation>无法得知输入音频的时长。</translation>
    </message>
    <message id="Error_OutputUnreadable">
        <source>The written file could not be read back as audio and was deleted.</source>
        <translation>写出的文件无法作为音频读回，已删除。</translation>
    </message>
    <message id="Error_OutputNoAudio">
        <source>The written file holds no audio and was deleted.</source>
        <translation>写出的文件不含音频，已删除。</translation>
    </message>
    <message id="Error_OutputTruncated">
        <source>The written file holds %lld ms of audio instead of %lld ms and was deleted.</source>
        <translation>写出的文件只有 %lld 毫秒音频，应为 %lld 毫秒，已删除。</translation>
    </message>
    <message id="Error_OutputSilent">
        <source>The written file holds no audible audio and was deleted.</source>
        <translation>写出的文件没有可听见的音频，已删除。</translation>
    </message>
    <message id="Error_TemporaryNotRemoved">
        <source>Could not delete the unfinished file:</source>
        <translation>无法删除未完成的文件：</translation>
    </message>
    <message id="Status_DoneBelowTarget">
        <source>Done (below target):</source>
        <translation>已完成（低于目标响度）：</translation>
    </message>
    <message id="Status_DoneBatchBelowTarget">
        <source>Done: %lld files exported, %lld below target</source>
        <translation>已完成：共导出 %lld 个文件，%lld 个低于目标响度</translation>
    </message>
    <message id="Status_DoneBatchWithErrorsBelowTarget">
        <source>Finished: %lld exported, %lld failed, %lld below target</source>
        <translation>已结束：%lld 个成功，%lld 个失败，%lld 个低于目标响度</translation>
    </message>
    <message id="FileInfo_BelowTarget_Reason">
        <source>Quieter than the target: this scene keeps the music's dynamics, and reaching the target would need more peak limiting than it allows. Limiting needed:</source>
        <translation>低于目标响度：此场景保留音乐的动态，达到目标所需的峰值限制超出了允许范围。所需限制：</translation>
    </message>
    <message id="FileInfo_PeaksReduced">
        <source>Peaks reduced by</source>
        <translation>峰值降低</translation>
    </message>
    <message id="FileInfo_Target">
        <source>Target:</source>
        <translation>目标：</translation>
    </message>
    <message id="FileInfo_Reached">
        <source>Reached:</source>
        <translation>实际：</translation>
    </message>
    <message id="FileInfo_Input">
        <source>Input (after the scene's filters):</source>
        <translation>输入（经场景滤波后）：</translation>
    </message>
    <message id="FileInfo_PeakToLoudness">
        <source>Peak-to-loudness ratio:</source>
        <translation>峰值响度比：</translation>
    </message>
    <message id="FileInfo_Delivery">
        <source>Delivery:</source>
        <translation>交付标准：</translation>
    </message>
    <message id="FileInfo_Ceiling">
        <source>True-peak ceiling:</source>
        <translation>真峰值上限：</translation>
    </message>
    <message id="Status_ProcessingPercent">
        <source>Processing… %lld %%</source>
        <translation>正在处理… %lld%%</translation>
    </message>
    <message id="Status_ProcessingBatchPercent">
        <source>Processing… %lld of %lld done · %lld %%</source>
        <translation>正在处理… 已完成 %lld / %lld · %lld%%</translation>
    </message>
    <message id="Error_FFmpegMissing">
        <source>FFmpeg could not be started ({cause}). Install ffmpeg, or set NORVANE_FFMPEG to its path.</source>
        <translation>无法启动 FFmpeg（{cause}）。请安装 ffmpeg，或用 NORVANE_FFMPEG 指定其路径。</translation>
    </message>
    <message id="Error_FFmpegFailed">
        <source>FFmpeg failed ({cause}). Try again; the details hold FFmpeg&apos;s log.</source>
        <translation>FFmpeg 出错（{cause}）。请重试；详情中有 FFmpeg 的日志。</translation>
    </message>
    <message id="Error_Cancelled">
        <source>Cancelled by user</source>
        <translation>用户取消</translation>
    </message>
    <message id="Error_OutputNotWritten">
        <source>Cannot write the output file ({cause}). Choose an export folder you can write to.</source>
        <translation>无法写入输出文件（{cause}）。请选择一个可写入的导出文件夹。</translation>
    </message>
    <message id="Error_Preview">
        <source>Cannot preview the audio: </source>
        <translation>无法预览音频：</translation>
    </message>
    <message id="Error_NoSoundOutput">
        <source>No sound output device was found.</source>
        <translation>没有找到声音输出设备。</translation>
    </message>
    <message id="Error_Reveal">
        <source>Cannot show the file in a file manager: </source>
        <translation>无法在文件管理器中显示文件：</translation>
    </message>
    <message id="Error_OpenWebPage">
        <source>Cannot open the web page: </source>
        <translation>无法打开网页：</translation>
    </message>
    <message id="FileInfo_Unreadable">
        <source>This file cannot be read</source>
        <translation>无法读取此文件</translation>
    </message>
    <message id="Filter_AllSupported">
        <source>All supported files</source>
        <translation>所有支持的文件</translation>
    </message>
    <message id="Filter_WAV">
        <source>WAV audio</source>
        <translation>WAV 音频</translation>
    </message>
    <message id="Filter_AIFF">
        <source>AIFF audio</source>
        <translation>AIFF 音频</translation>
    </message>
    <message id="Filter_MP3">
        <source>MP3 audio</source>
        <translation>MP3 音频</translation>
    </message>
    <message id="Filter_MPEG4Audio">
        <source>MPEG-4 audio</source>
        <translation>MPEG-4 音频</translation>
    </message>
    <message id="Filter_MPEG4Movie">
        <source>MPEG-4 movie</source>
        <translation>MPEG-4 视频</translation>
    </message>
    <message id="Filter_Movies">
        <source>Movies</source>
        <translation>影片</translation>
    </message>
    <message id="Filter_FLAC">
        <source>FLAC audio</source>
        <translation>FLAC 音频</translation>
    </message>
    <message id="Filter_OtherAudio">
        <source>Other audio</source>
        <translation>其他音频</translation>
    </message>
    <message id="Filter_AllFiles">
        <source>All files</source>
        <translation>所有文件</translation>
    </message>
    <message id="menu_file">
        <source>&amp;File</source>
        <translation>文件(&amp;F)</translation>
    </message>
    <message id="menu_add_files">
        <source>Add Files…</source>
        <translation>添加文件…</translation>
    </message>
    <message id="menu_quit">
        <source>Quit</source>
        <translation>退出</translation>
    </message>
    <message id="menu_help">
        <source>&amp;Help</source>
        <translation>帮助(&amp;H)</translation>
    </message>
    <message id="menu_save_report">
        <source>Save Report…</source>
        <translation>保存报告…</translation>
    </message>
    <message id="Dialog_ExportFolder_Title">
        <source>Choose Export Folder</source>
        <translation>选择导出文件夹</translation>
    </message>
    <message id="Label_Colon">
        <source>:</source>
        <translation>：</translation>
    </message>
    <message id="Button_Remove">
        <source>Remove from list</source>
        <translation>从列表中移除</translation>
    </message>
    <message id="Row_Status_Pending">
        <source>Waiting</source>
        <translation>等待中</translation>
    </message>
    <message id="Row_Status_Processing">
        <source>Processing</source>
        <translation>处理中</translation>
    </message>
    <message id="Error_NoAudio">
        <source>This file has no audio track to normalise.</source>
        <translation>此文件没有可处理的音轨。</translation>
    </message>
    <message id="Error_NoEncoder">
        <source>This file type cannot be written in its own format ({cause}). Choose WAV or MP3 as the export format.</source>
        <translation>无法以原格式写出此类文件（{cause}）。请选择 WAV 或 MP3 作为导出格式。</translation>
    </message>
    <message id="Error_InputUnreadable">
        <source>The file could not be read ({cause}). Check that it is an audio or video file that plays in a media player.</source>
        <translation>无法读取此文件（{cause}）。请检查它是否为能在播放器中播放的音频或视频文件。</translation>
    </message>
    <message id="Error_ContentMismatch">
        <source>The file holds more than its extension&apos;s format can keep ({cause}). Rename it to its real type, or choose WAV or MP3 as the export format.</source>
        <translation>此文件的内容超出其扩展名格式所能保存的范围（{cause}）。请按其真实类型重命名，或选择 WAV 或 MP3 作为导出格式。</translation>
    </message>
    <message id="Error_OutputRejected">
        <source>The written file failed its check and was deleted ({cause}). Try again.</source>
        <translation>写出的文件未通过检查，已删除（{cause}）。请重试。</translation>
    </message>
    <message id="Error_DiskFull">
        <source>The disk is full ({cause}). Free some space or choose another export folder.</source>
        <translation>磁盘已满（{cause}）。请释放空间或选择其他导出文件夹。</translation>
    </message>
    <message id="Error_InputNotAFile">
        <source>Not a regular file (a pipe, a folder or a device): only files can be processed.</source>
        <translation>不是普通文件（管道、文件夹或设备）：只能处理文件。</translation>
    </message>
    <message id="Album_Summary">
        <source>Album: {album} LUFS as one programme, {gain} dB on every file, reaches {reached} LUFS</source>
        <translation>专辑：整体测得 {album} LUFS，每个文件增益 {gain} dB，达到 {reached} LUFS</translation>
    </message>
    <message id="Album_ShortOfTarget">
        <source>The album reaches {reached} LUFS instead of {target} LUFS: {file} peaks at {peak} dBTP, and a louder album would take it over the ceiling of {ceiling} dBTP.</source>
        <translation>专辑只能达到 {reached} LUFS，未达到目标 {target} LUFS：{file} 的真峰值为 {peak} dBTP，再提高响度会使它超过 {ceiling} dBTP 的上限。</translation>
    </message>
    <message id="Settings_Album">
        <source>Keep the level differences between files (album)</source>
        <translation>保持各文件之间的响度差异（专辑模式）</translation>
    </message>
    <message id="Error_AlbumGainDiffers">
        <source>Not written: the album's gain is now {gain} dB, but outputs of it that already exist were written with another gain (its inputs changed or files were added). Nothing of the album was written.</source>
        <translation>未写入：专辑的增益现在为 {gain} dB，但专辑中已存在的输出是以另一个增益写入的（输入已更改或添加了文件）。专辑中的文件均未写入。</translation>
    </message>
    <message id="Error_OutputNameTooLong">
        <source>The output's path would be longer than the system allows. Shorten the input's name or choose an output folder with a shorter path.</source>
        <translation>输出路径将超出系统允许的长度。请缩短输入文件名，或选择路径更短的输出文件夹。</translation>
    </message>
    <message id="Error_OutputDcOffset">
        <source>The written file holds a DC offset that its input did not have (damaged samples?) and was deleted.</source>
        <translation>写出的文件含有输入中没有的直流偏移（样本可能已损坏），已被删除。</translation>
    </message>
    <message id="Error_CorrectionNotWritten">
        <source>The correction pass could not be written, so the file was deleted.</source>
        <translation>无法写出校正处理，文件已被删除。</translation>
    </message>
    <message id="Error_CorrectionAbove">
        <source>Its first pass ended above the target by</source>
        <translation>第一遍处理的结果高于目标</translation>
    </message>
    <message id="Error_CorrectionBelow">
        <source>Its first pass ended below the target by</source>
        <translation>第一遍处理的结果低于目标</translation>
    </message>
    <message id="Error_CorrectionOverCeiling">
        <source>Its first pass ended with a true peak over the ceiling:</source>
        <translation>第一遍处理的真峰值超过上限：</translation>
    </message>
    <message id="Note_NonFiniteSilenced">
        <source>The input held damaged samples (NaN or infinite values); they were written as silence.</source>
        <translation>输入中含有损坏的样本（NaN 或无穷大值），已按静音写出。</translation>
    </message>
    <message id="Report_Title">
        <source>Norvane loudness report</source>
        <translation>Norvane 响度报告</translation>
    </message>
    <message id="Report_Date">
        <source>Date</source>
        <translation>日期</translation>
    </message>
    <message id="Report_Settings">
        <source>Settings</source>
        <translation>设置</translation>
    </message>
    <message id="Report_Col_File">
        <source>File</source>
        <translation>文件</translation>
    </message>
    <message id="Report_Col_Status">
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message id="Report_Col_Target">
        <source>Target</source>
        <translation>目标</translation>
    </message>
    <message id="Report_Col_Input">
        <source>Input loudness</source>
        <translation>输入响度</translation>
    </message>
    <message id="Report_Col_Output">
        <source>Output loudness</source>
        <translation>输出响度</translation>
    </message>
    <message id="Report_Col_Gain">
        <source>Gain</source>
        <translation>增益</translation>
    </message>
    <message id="Report_Col_PeakReduction">
        <source>Peak reduction</source>
        <translation>峰值压低</translation>
    </message>
    <message id="Report_Col_OutputFile">
        <source>Written to</source>
        <translation>已写入</translation>
    </message>
    <message id="Report_Before">
        <source>Before</source>
        <translation>处理前</translation>
    </message>
    <message id="Report_After">
        <source>After</source>
        <translation>处理后</translation>
    </message>
    <message id="Report_Integrated">
        <source>Integrated loudness</source>
        <translation>综合响度</translation>
    </message>
    <message id="Report_Lra">
        <source>Loudness range</source>
        <translation>响度范围</translation>
    </message>
    <message id="Report_TruePeak">
        <source>True peak</source>
        <translation>真峰值</translation>
    </message>
    <message id="Report_Plr">
        <source>Peak-to-loudness ratio</source>
        <translation>峰值响度比</translation>
    </message>
    <message id="Report_Status_Done">
        <source>Done</source>
        <translation>完成</translation>
    </message>
    <message id="Report_Status_Failed">
        <source>Failed</source>
        <translation>失败</translation>
    </message>
    <message id="Report_Status_Skipped">
        <source>Skipped</source>
        <translation>已跳过</translation>
    </message>
    <message id="Report_Status_Stopped">
        <source>Stopped</source>
        <translation>已停止</translation>
    </message>
    <message id="Report_Status_NotStarted">
        <source>Not started</source>
        <translation>未开始</translation>
    </message>
    <message id="Report_Plot_Loudness">
        <source>Short-term loudness (LUFS)</source>
        <translation>短期响度（LUFS）</translation>
    </message>
    <message id="Report_Plot_TimeSeconds">
        <source>Time (s)</source>
        <translation>时间（秒）</translation>
    </message>
    <message id="Report_Plot_TimeMinutes">
        <source>Time (min)</source>
        <translation>时间（分钟）</translation>
    </message>
    <message id="Report_Plot_Target">
        <source>Target</source>
        <translation>目标</translation>
    </message>
    <message id="Report_Plot_Ceiling">
        <source>Peak ceiling</source>
        <translation>峰值上限</translation>
    </message>
    <message id="Report_Plot_NoCurve">
        <source>No loudness curve was kept for this file.</source>
        <translation>此文件没有保留响度曲线。</translation>
    </message>
    <message id="Report_Error_Extension">
        <source>A report is written as .html or .csv; name the file with one of these extensions.</source>
        <translation>报告只能保存为 .html 或 .csv 文件，请使用其中一种扩展名。</translation>
    </message>
    <message id="Report_Error_NotWritten">
        <source>The report could not be written: </source>
        <translation>无法写入报告：</translation>
    </message>
    <message id="Report_LabelSeparator">
        <source>: </source>
        <translation>：</translation>
    </message>
    <message id="Report_Error_Exists">
        <source>A file with this name already exists, so the report was not written: </source>
        <translation>已有同名文件，报告未写入：</translation>
    </message>
    <message id="Report_SavedAs">
        <source>The name was taken while the report was written; it was saved as </source>
        <translation>写入报告时该名称已被占用，报告已另存为：</translation>
    </message>
    <message id="Status_Measuring">
        <source>Measuring %lld of %lld…</source>
        <translation>正在测量 %lld / %lld…</translation>
    </message>
    <message id="Error_ExportFolderMissing">
        <source>The export folder no longer exists. Choose another one with “Change”: </source>
        <translation>导出文件夹已不存在。请点击“更改”选择其他文件夹：</translation>
    </message>
    <message id="Error_ExportFolderReadOnly">
        <source>The export folder cannot be written to. Choose another one with “Change”: </source>
        <translation>无法写入导出文件夹。请点击“更改”选择其他文件夹：</translation>
    </message>
    <message id="Dialog_ExportFolderForRun_Title">
        <source>Choose Where to Save the Normalised Files</source>
        <translation>选择保存处理后文件的文件夹</translation>
    </message>
    <message id="Dialog_AddFiles_Title">
        <source>Add Audio or Video Files</source>
        <translation>添加音频或视频文件</translation>
    </message>
    <message id="Dialog_SaveReport_Title">
        <source>Save the Loudness Report</source>
        <translation>保存响度报告</translation>
    </message>
    <message id="Button_UndoClear">
        <source>Undo Clear</source>
        <translation>撤销清空</translation>
    </message>
    <message id="FileInfo_NoAudio">
        <source>No audio track</source>
        <translation>没有音轨</translation>
    </message>
    <message id="Details_Title">
        <source>Loudness Details</source>
        <translation>响度详情</translation>
    </message>
    <message id="Details_Show">
        <source>Show Loudness Details</source>
        <translation>显示响度详情</translation>
    </message>
    <message id="Menu_ShowLog">
        <source>Show Log…</source>
        <translation>显示日志…</translation>
    </message>
    <message id="Log_Title">
        <source>ffmpeg Log</source>
        <translation>ffmpeg 日志</translation>
    </message>
    <message id="Details_MeasuredOnly">
        <source>Not processed yet: the curve shows the file as it is.</source>
        <translation>尚未处理：曲线显示文件当前的响度。</translation>
    </message>
    <message id="Details_LevelGain">
        <source>Voice levelling (dB)</source>
        <translation>人声均衡增益 (dB)</translation>
    </message>
    <message id="Details_SceneShare">
        <source>Scene filters</source>
        <translation>场景滤波器</translation>
    </message>
    <message id="Details_LevellerShare">
        <source>Levelling</source>
        <translation>响度均衡</translation>
    </message>
    <message id="Details_LimiterShare">
        <source>Limiter</source>
        <translation>限幅器</translation>
    </message>
    <message id="Details_Tolerance">
        <source>On target within</source>
        <translation>达标范围</translation>
    </message>
    <message id="Details_MaxShortTerm">
        <source>Short-term loudness at most</source>
        <translation>短期响度上限</translation>
    </message>
    <message id="Details_TruePeakCeiling">
        <source>True-peak ceiling</source>
        <translation>真峰值上限</translation>
    </message>
    <message id="Details_Unknown">
        <source>not measured</source>
        <translation>未测量</translation>
    </message>
    <message id="Button_StartRemaining">
        <source>Start (%lld left)</source>
        <translation>开始（剩 %lld 个）</translation>
    </message>
    <message id="menu_process_all_again">
        <source>Process All Again (Writes New Copies)</source>
        <translation>全部重新处理（写入新副本）</translation>
    </message>
    <message id="Quit_Title">
        <source>Stop the run and quit?</source>
        <translation>停止处理并退出？</translation>
    </message>
    <message id="Quit_Message">
        <source>The files being processed are stopped and their unfinished outputs removed. Files already exported are kept.</source>
        <translation>正在处理的文件将被停止，未完成的输出会被删除。已导出的文件会保留。</translation>
    </message>
    <message id="Quit_Confirm">
        <source>Stop and Quit</source>
        <translation>停止并退出</translation>
    </message>
    <message id="Quit_Cancel">
        <source>Keep Running</source>
        <translation>继续处理</translation>
    </message>
    <message id="Status_TimeLeft_Minutes">
        <source>about %lld min left</source>
        <translation>约剩 %lld 分钟</translation>
    </message>
    <message id="Status_TimeLeft_UnderMinute">
        <source>less than a minute left</source>
        <translation>剩不到一分钟</translation>
    </message>
    <message id="Report_Saved_Title">
        <source>Report Saved</source>
        <translation>报告已保存</translation>
    </message>
    <message id="Report_Saved_Message">
        <source>The report was saved as </source>
        <translation>报告已保存为：</translation>
    </message>
    <message id="FileInfo_Silent">
        <source>Silent: nothing to normalise</source>
        <translation>静音：无需标准化</translation>
    </message>
    <message id="FileInfo_BitDepthUnknown">
        <source>bit depth unknown</source>
        <translation>位深未知</translation>
    </message>
    <message id="Report_Plot_LoudnessMomentary">
        <source>Momentary loudness (LUFS)</source>
        <translation>瞬时响度 (LUFS)</translation>
    </message>
    <message id="Delivery_Spotify">
        <source>Spotify, YouTube, Amazon</source>
        <translation>Spotify、YouTube、Amazon</translation>
    </message>
    <message id="Delivery_Apple">
        <source>Apple Podcasts</source>
        <translation>Apple 播客</translation>
    </message>
    <message id="Delivery_AesSpeech">
        <source>AES streaming speech</source>
        <translation>AES 流媒体语音</translation>
    </message>
    <message id="Delivery_EbuR128">
        <source>EBU R128 broadcast</source>
        <translation>EBU R128 广播</translation>
    </message>
    <message id="Delivery_EbuR128S1">
        <source>EBU R128 s1 short-form</source>
        <translation>EBU R128 s1 短节目</translation>
    </message>
    <message id="Delivery_AtscA85">
        <source>ATSC A/85 (US broadcast)</source>
        <translation>ATSC A/85（美国广播）</translation>
    </message>
    <message id="Delivery_FailLoud">
        <source>integrated loudness {lufs} LUFS, above the {target} LUFS target by more than {tolerance} LU</source>
        <translation>综合响度 {lufs} LUFS，高于 {target} LUFS 目标超过 {tolerance} LU</translation>
    </message>
    <message id="Delivery_FailQuiet">
        <source>integrated loudness {lufs} LUFS, below the {target} LUFS target by more than {tolerance} LU</source>
        <translation>综合响度 {lufs} LUFS，低于 {target} LUFS 目标超过 {tolerance} LU</translation>
    </message>
    <message id="Delivery_FailPeak">
        <source>true peak {peak} dBTP over the {ceiling} ceiling</source>
        <translation>真峰值 {peak} dBTP，超过 {ceiling} 的上限</translation>
    </message>
    <message id="Delivery_FailShortTerm">
        <source>short-term loudness reaches {max} LUFS, {rule} allows {limit}</source>
        <translation>短期响度达到 {max} LUFS，{rule} 最多允许 {limit}</translation>
    </message>
    <message id="Delivery_FailShortTermUnknown">
        <source>short-term loudness unknown</source>
        <translation>短期响度未知</translation>
    </message>
    <message id="Delivery_Pass">
        <source>pass</source>
        <translation>通过</translation>
    </message>
    <message id="Delivery_Fail">
        <source>fail</source>
        <translation>未通过</translation>
    </message>
    <message id="Report_Col_Delivery">
        <source>Delivery</source>
        <translation>交付标准</translation>
    </message>
    <message id="Error_InputChanged">
        <source>The input changed while it was processed (its size or time is not what it was at the start); nothing was written. Process it again once it is complete.</source>
        <translation>输入文件在处理期间发生了变化（大小或修改时间与开始时不同），未写出任何文件。请在文件完整后重新处理。</translation>
    </message>
    <message id="Error_WrittenAboveTarget">
        <source>above the target after the correction by</source>
        <translation>校正后仍高于目标</translation>
    </message>
    <message id="Error_WrittenOverCeiling">
        <source>true peak over the ceiling after the correction:</source>
        <translation>校正后真峰值仍超过上限：</translation>
    </message>
    <message id="Error_TrackNumber">
        <source>track %lld</source>
        <translation>音轨 %lld</translation>
    </message>
    <message id="Error_FFmpegStalled">
        <source>ffmpeg stopped responding: it reported no progress for %lld s and was stopped. Check that the input and output folders are reachable, then try again.</source>
        <translation>ffmpeg 停止响应：它在 %lld 秒内没有报告任何进度，已被停止。请检查输入和输出文件夹是否可以访问，然后重试。</translation>
    </message>
    <message id="Cli_OutputClosed">
        <source>norvane-cli: standard output was closed; the batch was stopped (files not finished are not written).</source>
        <translation>norvane-cli：标准输出已关闭，批处理已停止（未完成的文件没有写出）。</translation>
    </message>
    <message id="Cli_Status">
        <source>%1$lld done, %2$lld running, %3$lld failed, %4$lld left (%5$lld inputs)</source>
        <translation>共 %5$lld 个输入：%1$lld 个已完成，%2$lld 个进行中，%3$lld 个失败，%4$lld 个待处理</translation>
    </message>
    <message id="Error_FFmpegOverrideMissing">
        <source>The ffmpeg that NORVANE_FFMPEG names could not be started ({cause}). Set NORVANE_FFMPEG to the path of an ffmpeg program, or unset it.</source>
        <translation>无法启动 NORVANE_FFMPEG 指定的 ffmpeg（{cause}）。请将 NORVANE_FFMPEG 设为 ffmpeg 程序的路径，或取消该设置。</translation>
    </message>
    <message id="Error_FFprobeMissing">
        <source>FFprobe could not be started ({cause}). Install ffmpeg (it comes with ffprobe), or set NORVANE_FFPROBE to its path.</source>
        <translation>无法启动 FFprobe（{cause}）。请安装 ffmpeg（其中包含 ffprobe），或将 NORVANE_FFPROBE 设为其路径。</translation>
    </message>
    <message id="Error_FFprobeOverrideMissing">
        <source>The ffprobe that NORVANE_FFPROBE names could not be started ({cause}). Set NORVANE_FFPROBE to the path of an ffprobe program, or unset it.</source>
        <translation>无法启动 NORVANE_FFPROBE 指定的 ffprobe（{cause}）。请将 NORVANE_FFPROBE 设为 ffprobe 程序的路径，或取消该设置。</translation>
    </message>
    <message id="Error_FileSizeLimit">
        <source>The output grew past the file size limit of this session (ulimit -f) and was not written. Raise the limit, or choose a smaller format.</source>
        <translation>输出文件超过了当前会话的文件大小限制（ulimit -f），未写出。请提高该限制，或选择更小的格式。</translation>
    </message>
    <message id="Error_TooManyChannels">
        <source>The audio has %lld channels and no channel layout; the ffmpeg in use filters at most %lld channels without one, so this file cannot be processed. Convert it to fewer channels, or give it a layout, first.</source>
        <translation>该音频有 %lld 个声道且没有声道布局；当前使用的 ffmpeg 在没有布局时最多只能处理 %lld 个声道，因此无法处理此文件。请先将其转换为较少的声道，或为其指定声道布局。</translation>
    </message>
    <message id="Error_MeasuredShort">
        <source>FFmpeg measured %lld ms of the input&apos;s audio, but it holds %lld ms; nothing was written.</source>
        <translation>FFmpeg 只测量了输入音频的 %lld 毫秒，而它有 %lld 毫秒；未写出任何文件。</translation>
    </message>
    <message id="Error_StoredMeasurementDiffers">
        <source>The stored measurement of {file} is not that of the file (stored {stored}, measured now {now}); measure it again with --measure --blocks. Nothing was written.</source>
        <translation>{file} 的已存测量与该文件不符（存储值 {stored}，现在测得 {now}）；请用 --measure --blocks 重新测量。未写出任何文件。</translation>
    </message>
    <message id="Error_ReaderFailed">
        <source>The reading worker (norvane-reader) failed ({cause}). Try again; if it keeps failing, the details hold its reason.</source>
        <translation>读取进程（norvane-reader）失败（{cause}）。请重试；如果一直失败，详细信息中有原因。</translation>
    </message>
    <message id="Error_ReaderMissing">
        <source>The reading worker (norvane-reader) could not be started ({cause}). Install Norvane again, or set NORVANE_READER to its path.</source>
        <translation>无法启动读取进程（norvane-reader）（{cause}）。请重新安装 Norvane，或将 NORVANE_READER 设为它的路径。</translation>
    </message>
    <message id="Error_ReaderOverrideMissing">
        <source>The reading worker that NORVANE_READER names could not be started ({cause}). Set NORVANE_READER to the path of norvane-reader, or unset it.</source>
        <translation>无法启动 NORVANE_READER 指定的读取进程（{cause}）。请将 NORVANE_READER 设为 norvane-reader 的路径，或取消设置。</translation>
    </message>
    <message id="Error_OutputOffTarget">
        <source>The written file failed its check and was deleted ({cause}). Running it again with the same settings gives the same result.</source>
        <translation>写出的文件未通过检查，已删除（{cause}）。以相同设置再次运行会得到相同结果。</translation>
    </message>
    <message id="Details_SpeechShare">
        <source>Speech</source>
        <translation>语音占比</translation>
    </message>
    <message id="Reason_Empty">
        <source>the file is empty</source>
        <translation>文件为空</translation>
    </message>
    <message id="Reason_NotMedia">
        <source>not an audio or video file</source>
        <translation>不是音频或视频文件</translation>
    </message>
    <message id="Reason_Damaged">
        <source>damaged or cut short</source>
        <translation>文件已损坏或不完整</translation>
    </message>
    <message id="Reason_OutputFile">
        <source>the file being written</source>
        <translation>正在写出的文件</translation>
    </message>
    <message id="Details_EncoderShare">
        <source>Encoder</source>
        <translation>编码器</translation>
    </message>
    <message id="Delivery_Netflix">
        <source>Netflix</source>
        <translation>Netflix</translation>
    </message>
    <message id="Delivery_DialogueGated">
        <source>dialogue-gated</source>
        <translation>对白门限</translation>
    </message>
    <message id="Delivery_FailDialogueLoud">
        <source>dialogue {lufs} LKFS, above {target} by more than {tolerance}</source>
        <translation>对白响度 {lufs} LKFS，高于 {target} 超过 {tolerance}</translation>
    </message>
    <message id="Delivery_FailDialogueQuiet">
        <source>dialogue {lufs} LKFS, under {target} by more than {tolerance}</source>
        <translation>对白响度 {lufs} LKFS，低于 {target} 超过 {tolerance}</translation>
    </message>
    <message id="Delivery_FailDialogueRange">
        <source>dialogue loudness range {lra} LU, over {limit}</source>
        <translation>对白响度范围 {lra} LU，超过 {limit}</translation>
    </message>
    <message id="Delivery_FailDialogueUnknown">
        <source>dialogue loudness not measured</source>
        <translation>未能测量对白响度</translation>
    </message>
    <message id="Delivery_ProgrammeFallback">
        <source>speech is {share} of the programme, at most {limit}: the programme's loudness is judged</source>
        <translation>语音仅占节目的 {share}，不超过 {limit}：按节目响度判定</translation>
    </message>
    <message id="Delivery_SpeechUnknown">
        <source>speech not told: the programme's loudness is judged</source>
        <translation>未能识别语音：按节目响度判定</translation>
    </message>
    <message id="Report_DialogueLoudness">
        <source>Dialogue loudness</source>
        <translation>对白响度</translation>
    </message>
    <message id="Report_DialogueLra">
        <source>Dialogue loudness range</source>
        <translation>对白响度范围</translation>
    </message>
</context>
</TS>
