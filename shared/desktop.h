// The desktop helpers the three programs share, each in a room of its own:
// the program directory, finding and stopping the sibling programs through
// their windows, the root pointer, starting programs, the message, the
// selections that stand for a running program, and the stale-calibration
// reset. A file that uses several includes this one.
#pragma once

#include "app_dir.h"
#include "message_box.h"
#include "pointer.h"
#include "program_windows.h"
#include "selections.h"
#include "spawn_program.h"
#include "stale_calibration.h"
