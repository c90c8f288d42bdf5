// The calibration's accuracy: the settings window's real calibration on
// panels of the stand-in controller, mounted straight, rotated by 1, 2 and
// 3 degrees and skewed, each then touched on a 5 x 5 grid through
// vlx_touchd; the largest and mean error with the six fields alone (the
// old model) beside the affine fit. Runs under tests/harness/sandbox and
// tests/harness/with-xvfb (bench.sh does). With --check the exit status
// is 1 when a panel misses the goal (a count: every panel within 2 px).
#include "calibration_rig.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--check") == 0) {
            check = true;
        } else {
            fprintf(stderr, "usage: calibration_bench [--check]\n");
            return 2;
        }
    }
    const std::vector<PanelSpec> panels = accuracy_panels();
    printf("Calibration accuracy: the settings window's calibration, then a 5 x 5 grid of touches 20 px in from\n"
           "the edges, through vlx_touchd; a 12-bit panel (%g and %g raw units a pixel) whose every reading is\n"
           "off by up to %d raw units at random.\n\n",
           panels[0].sx, panels[0].sy, panels[0].noise);
    CalibrationRig rig(VLX_BIN_DIR, VLX_TOOLS_DIR);
    std::string error;
    const std::vector<AccuracyRow> rows = run_accuracy(rig, panels, &error);
    print_accuracy(rows, stdout);
    int met = 0;
    for (const AccuracyRow& r : rows)
        met += r.meets_goal();
    printf("\n%d of %zu panels within %.0f px with the affine fit%s\n", met, panels.size(), ACCURACY_GOAL_PX,
           check ? " (checked)" : "");
    if (!error.empty())
        fprintf(stderr, "calibration_bench: %s\n", error.c_str());
    return check && (met != static_cast<int>(panels.size()) || !error.empty()) ? 1 : 0;
}
