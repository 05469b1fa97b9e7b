// The one Settings record of the process.
#include "core/settings.h"

Settings settings;
