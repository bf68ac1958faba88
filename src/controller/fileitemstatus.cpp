// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fileitemstatus.h"

namespace Norvane {

// Maps each case to the name QML compares against; a stopped status also reads as failed.
QString FileItemStatus::caseName() const
{
    switch (m_case) {
    case Case::pending: return QStringLiteral("pending");
    case Case::processing: return QStringLiteral("processing");
    case Case::done: return QStringLiteral("done");
    case Case::failed: return QStringLiteral("failed");
    }
    // Each enumerator returns above, so this is reached only for a value outside the enum.
    Q_UNREACHABLE();
    return {};
}

} // namespace Norvane
