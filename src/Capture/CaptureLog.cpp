/*
 * Gives the two capture log categories their single definitions and their names.
 */
#include "Capture/CaptureLog.h"

Q_LOGGING_CATEGORY(lcCapture, "corvilant.capture")
Q_LOGGING_CATEGORY(lcScroll, "corvilant.scroll")
