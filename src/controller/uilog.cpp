/*
 * Defines the norvane.ui logging category that uilog.h declares.
 */
#include "uilog.h"

Q_LOGGING_CATEGORY(lcNorvaneUi, "norvane.ui")
