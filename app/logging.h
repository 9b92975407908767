#pragma once
// The window program's warning channel, veltrix.app.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)
