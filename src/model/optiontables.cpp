// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "optiontables.h"

namespace Norvane {

namespace {

// clang-format off
const FormatInfo formatRows[] = {
    {ExportFormat::keepOriginal, "keepOriginal", "Export_KeepOriginal", "Export_KeepOriginal_Desc", nullptr, nullptr,
     "", 0, ""},
    {ExportFormat::wav24_48, "wav24_48", "Export_WAV", "Export_WAV_Desc", "wav", "pcm_s24le", "", 48000,
     "24-bit/48 kHz WAV"},
    {ExportFormat::mp3_192, "mp3_192", "Export_MP3", "Export_MP3_Desc", "mp3", "libmp3lame", "192k", 0, ""},
};
// clang-format on

template <typename Row, typename E> const Row &rowOf(std::span<const Row> rows, E kind)
{
    // Rows are in the enum's order (checked by tst_options).
    return rows[size_t(kind)];
}

} // namespace

namespace OptionTables {

std::span<const SceneInfo> scenes()
{
    return sceneTable;
}

std::span<const FormatInfo> formats()
{
    return formatRows;
}

const FormatInfo &format(ExportFormat kind)
{
    return rowOf(formats(), kind);
}

} // namespace OptionTables

} // namespace Norvane
