// Runs the monitor as vlx_app does, without the panel (on the settings file
// argv[1] names, or the fixed path): loads the settings,
// opens the monitor (ending with its message and status 1 when there is no
// display), starts its thread and says "monitoring" once it has read its
// first state. On SIGTERM it stops the monitor, prints the Hide_Pointer
// that the main thread reads at exit and ends with status 0.
#include "thread.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);  // the monitor inherits it

    MonitorOptions opts;
    if (argc > 1)
        opts.settings_path = argv[1];
    load_setting_from(opts.settings_path, &MainConfigData);
    TouchMonitor monitor(opts);
    if (!monitor.connected()) {
        fputs("Failure connecting to X Server", stdout);
        fflush(stdout);
        return 1;
    }
    pthread_t thread;
    pthread_create(&thread, nullptr, main_thread, &monitor);
    while (!monitor.started())
        usleep(1000);
    puts("monitoring");
    fflush(stdout);

    int sig = 0;
    sigwait(&set, &sig);
    monitor.stop();
    pthread_join(thread, nullptr);
    printf("Hide_Pointer %d\n", main_config_snapshot().Hide_Pointer);
    fflush(stdout);
    return 0;
}
