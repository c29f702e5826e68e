#pragma once

#include <QLoggingCategory>

// The application shell: start-up, other launches, quitting.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
