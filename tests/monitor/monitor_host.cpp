// Runs main_thread as vlx_app does, without the panel: loads the settings,
// starts the monitor and waits. On SIGTERM it prints the Hide_Pointer that
// the main thread reads at exit and ends with status 0.
#include "thread.h"

#include <pthread.h>
#include <signal.h>

#include <cstdio>

int main()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);  // the monitor inherits it

    load_setting(&MainConfigData);
    pthread_t monitor;
    pthread_create(&monitor, nullptr, main_thread, nullptr);

    int sig = 0;
    sigwait(&set, &sig);
    printf("Hide_Pointer %d\n", main_config_snapshot().Hide_Pointer);
    fflush(stdout);
    return 0;
}
