/*
 * Defines the category that the header only declares, exactly once.
 */
#include "app/logging.h"

Q_LOGGING_CATEGORY(lcApp, "veltrix.app")
