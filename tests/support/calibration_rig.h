// The real chain a calibration goes through, to measure it: the stand-in
// controller with a panel model on a pseudo-terminal, vlx_touchd reading
// that line, and the settings window, whose Calibration button and Apply
// are worked through xdotool. The benchmark's report and the tests use it.
//
// Needs $DISPLAY and a private /etc (tests/harness/sandbox): the settings
// window keeps its files at the fixed paths.
#pragma once

#include "mapping.h"

#include <sys/types.h>

#include <cstdio>
#include <functional>

#include <string>
#include <vector>

// A panel as the stand-in controller models it (its "panel" command).
struct PanelSpec {
    std::string name;
    double rotate_deg = 0, skew_deg = 0;
    double sx = 4, sy = 5.33, ox = 200, oy = 300;  // a 12-bit panel over 1024 x 768
    int noise = 2;                                 // raw units
    unsigned seed = 1;
};

// How far the touches of a grid landed from their points, in pixels.
struct GridErrors {
    double largest = 0, mean = 0;
    int touches = 0, missed = 0;  // missed: no pointer motion came
    int outside = 0;              // landed outside the area touched
};

// A child process with its output in files.
class RigProcess {
public:
    RigProcess(const std::vector<std::string>& argv, const std::string& out, const std::string& err);
    ~RigProcess();
    RigProcess(const RigProcess&) = delete;
    RigProcess& operator=(const RigProcess&) = delete;
    bool running();
    void stop();

private:
    pid_t pid_ = -1;
};

class CalibrationRig {
public:
    // Starts the controller and vlx_touchd on it (from bin_dir and
    // tools_dir), with the settings file at its fixed path made from the
    // defaults. ok() tells whether all came up; error() why not.
    CalibrationRig(const std::string& bin_dir, const std::string& tools_dir);
    ~CalibrationRig();
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // The controller's panel from now on.
    bool set_panel(const PanelSpec& panel);

    // Opens the settings window on the files as they are, clicks
    // "Calibration", touches the four targets of area through the panel,
    // and applies the results with Alt+A; the window is closed again.
    // before_touch, when given, looks at the screen before each target is
    // touched; false from it fails the calibration.
    bool calibrate(const ScreenArea& area, const std::function<bool(int target)>& before_touch = {});

    // Ends the driver and starts it again, without the touch map beside the
    // settings file when old_model: then touches map by the six fields
    // alone, as a reader that knows only them does.
    bool restart_driver(bool old_model);

    // Touches a 5 x 5 grid of points over area, 20 pixels in from its
    // edges, and measures where the pointer went.
    GridErrors touch_grid(const ScreenArea& area);

    // Touches the screen point (x, y) through the panel with the pointer
    // parked at park first; where the pointer went, or false when it did
    // not move.
    bool touch_point(int x, int y, Pixel park, Pixel* landed);

    // What a command of the controller answered, "ok" when it went well.
    std::string command(const std::string& line);

private:
    bool start_driver();
    std::string read_line(int timeout_ms);

    std::string bin_, tools_, dir_, error_;
    pid_t ctl_pid_ = -1;
    int ctl_in_ = -1, ctl_out_ = -1;
    std::string ctl_buf_, ctl_path_;
    RigProcess* driver_ = nullptr;
    int runs_ = 0;
};

// The panels of the accuracy table: straight, rotated by 1, 2 and 3
// degrees, skewed, and rotated the other way and skewed with raw X falling.
std::vector<PanelSpec> accuracy_panels();

// The accuracy goal: with the affine fit, the largest error of every panel
// of the table within this many pixels.
inline constexpr double ACCURACY_GOAL_PX = 2.0;

struct AccuracyRow {
    PanelSpec panel;
    bool calibrated = false;
    bool transform = false;  // the calibration kept a transform beside the six fields
    GridErrors old_model, affine;
    bool meets_goal() const;
};

// For each panel: the calibration, Apply, the grid through the driver with
// the touch map (the affine fit), and again with the driver started
// without it (the six fields alone, the old model). On the whole screen.
// Stops at the first failure of the chain, with *error saying why.
std::vector<AccuracyRow> run_accuracy(CalibrationRig& rig, const std::vector<PanelSpec>& panels, std::string* error);

// The table of rows, old model and affine fit side by side.
void print_accuracy(const std::vector<AccuracyRow>& rows, FILE* out);
