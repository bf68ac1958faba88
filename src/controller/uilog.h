#pragma once

#include <QLoggingCategory>

// Messages of the window's layers (controller, desktop, QML front).
Q_DECLARE_LOGGING_CATEGORY(lcNorvaneUi)
