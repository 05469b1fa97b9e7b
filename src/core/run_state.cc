// The one RunState record of the process.
#include "core/run_state.h"

RunState runState;
