// The touch monitor of vlx_app.
#pragma once

#include "configure.h"

// Thread start routine: follows the live touch state in the settings file,
// rings the touch tone and replays double taps. Never returns.
void* main_thread(void* arg);

// A copy of MainConfigData taken without racing the monitor thread.
ConfigData main_config_snapshot();
