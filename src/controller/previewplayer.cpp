// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "previewplayer.h"

namespace Norvane {

PreviewPlayer::~PreviewPlayer() = default;

} // namespace Norvane
