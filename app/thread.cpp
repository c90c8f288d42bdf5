#include "thread.h"

#include <unistd.h>

void* main_thread(void*)
{
    for (;;)
        pause();
}

ConfigData main_config_snapshot()
{
    return MainConfigData;
}
