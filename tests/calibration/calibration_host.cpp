// Stands in for the settings window around the calibration: takes the
// working copy from the settings file as the window does when it opens,
// then runs DoCalibration as often as asked and prints the working copy's
// six calibration fields after each run.
#include "calibration.h"
#include "configure.h"

#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    int runs = argc > 1 ? atoi(argv[1]) : 1;
    // the tests end it with faults: no core files from them
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    // the cursor files live beside the programs
    snprintf(App_Path, sizeof App_Path, "%s/", VLX_BIN_DIR);
    load_setting(&MainConfigData);
    MainConfigData.Calibration_Mode = 0;
    for (int i = 0; i < runs; ++i) {
        DoCalibration();
        const ConfigData& d = MainConfigData;
        printf("result %d %d %d %d %d %d\n", d.MaximumX, d.MinimumX, d.MaximumY, d.MinimumY, d.Xaxis, d.Yaxis);
        fflush(stdout);
    }
    return 0;
}
