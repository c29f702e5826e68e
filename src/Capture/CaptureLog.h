#pragma once

#include <QLoggingCategory>

// The log of capture runs: failures and how long the selector took to appear.
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
// The log of scrolling captures: why a run ended early.
Q_DECLARE_LOGGING_CATEGORY(lcScroll)
