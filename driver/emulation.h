// The button emulation: touch samples in, settings file updates and pointer
// actions out, in the order they are to be carried out. Pure code.
#pragma once

#include "calibration_matrix.h"
#include "mapping.h"
#include "protocol.h"
#include "settings_record.h"

#include <optional>
#include <vector>

// What the settings file is to get: only these fields change, on the
// record as it is in the file at the time of the write.
struct FileUpdate {
    bool has_position = true;  // false: x and y stay as the file has them
    int32_t x = 0, y = 0;
    int32_t down_up = 0;
    int32_t button = 0;
    bool clear_right_once = false;  // Right_Button_Once becomes 0
    // The lift of a calibration touch. The touch that ends a calibration
    // is lifted after Calibration_Mode went back to 0: its raw reading
    // would then read as a touch at that pixel (a tone, half a double
    // click), so it is written as no position (-1) unless the file is
    // still in calibration mode.
    bool calibration_lift = false;
    bool operator==(const FileUpdate&) const = default;
    void apply(ConfigData& d) const;
};

// One update that does what earlier and then later do, on any record: the
// driver keeps the touches that the file's lock kept out as one.
FileUpdate merged(const FileUpdate& earlier, const FileUpdate& later);

struct Action {
    enum Kind { write, motion, press, release, warn_degenerate } kind;
    FileUpdate update;     // write
    int32_t x = 0, y = 0;  // motion
    int32_t button = 0;    // press, release
    bool operator==(const Action&) const = default;
};

Action write_action(const FileUpdate& u);
Action motion_action(int32_t x, int32_t y);
Action press_action(int32_t button);
Action release_action(int32_t button);

// Where libinput puts a touch of the device: the device's axes, the
// calibration matrix that the X server's libinput driver applies, and the
// X screen it maps onto.
struct LibinputMapping {
    CalibrationMatrix matrix;
    AxisRange x, y;
    int32_t width = 0, height = 0;
};

// What a sample is judged against, as the driver knows it at that moment.
struct EmulationContext {
    ConfigData settings = DefaultConfigData;
    // Calibration_Mode is 1 and a live calibration owns its selection.
    bool calibration_live = false;
    // The area touches map onto (the whole screen, or the touch screen's
    // monitor): left, top, width x height.
    int32_t left = 0, top = 0;
    int32_t width = 0, height = 0;
    // The transform and the monitor kept beside the settings file.
    TouchMapData map;
    int32_t jitter = 4;  // moves smaller than this (in pixels, either axis) are not reported
    // Set while the X server's libinput driver moves the pointer for the
    // device: positions are then libinput's, not the six fields' mapping.
    std::optional<LibinputMapping> libinput;
    // Milliseconds of a steady clock when the sample came.
    int64_t now_ms = 0;
};

// The modes of Button_Emulation.
enum EmulationMode : int32_t { NOT_USE = 0, CLICK_ON_TOUCH = 1, CLICK_ON_RELEASE = 2 };

class Emulation {
public:
    // The actions for one sample. A touch's mode and button are fixed when
    // it begins; a lift with no touch down does nothing.
    std::vector<Action> feed(const RawSample& s, const EmulationContext& ctx);
    // Ends a touch that is down (the driver stops, the line is gone):
    // the lift is written and a pressed button released, with no click.
    std::vector<Action> abort();
    bool touched() const { return down_; }

private:
    enum class Kind { normal, calibration, unmapped };
    std::vector<Action> begin(const RawSample& s, const EmulationContext& ctx);
    std::vector<Action> move(const RawSample& s, const EmulationContext& ctx);
    std::vector<Action> lift(bool click);

    // A tap that this driver clicked: where, when it began, with which
    // button. A touch that begins within DoubleClick_Speed of it and within
    // DoubleClick_Area is the second tap of a double tap, and clicks at the
    // first one's point while it stays in that area, so that the two clicks
    // are one double click at one point.
    struct Tap {
        Pixel at;
        int64_t began_ms;
        int32_t button;
    };
    std::optional<Tap> last_tap_;
    std::optional<Pixel> snap_;  // this touch clicks here
    int64_t began_ms_ = 0;
    bool moved_ = false;

    bool down_ = false;
    Kind kind_ = Kind::normal;
    int32_t mode_ = NOT_USE;
    int32_t button_ = 1;
    bool right_once_ = false;
    Pixel at_;             // last reported position (raw while calibrating)
    bool warned_ = false;  // said once that the calibration gives no position
};
