#pragma once

#include <QLoggingCategory>

// The log of capture runs: failures and how long the selector took to appear.
Q_DECLARE_LOGGING_CATEGORY(lcCapture)
