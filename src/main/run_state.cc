// The one RunState record of the process.
#include "main/run_state.h"

RunState runState;
