// SPDX-FileCopyrightText: 2026 The Norvane developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLoggingCategory>

// Messages of the window's layers (controller, desktop, QML front).
Q_DECLARE_LOGGING_CATEGORY(lcNorvaneUi)
