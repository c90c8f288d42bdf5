// The arithmetic of the four-point calibration: where the targets and the
// prompt go on a screen, which touches can belong to their target, when a
// calibration nobody touches ends, and what the four raw readings mean. No
// X here.
#pragma once

#include "settings_record.h"
#include "touch_map.h"

#include <cstdint>

// A screen area in pixels; right and bottom lie one past the last pixel.
struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct Point {
    int32_t x;
    int32_t y;
};

// Targets in the order they are shown: left-top, right-top, right-bottom,
// left-bottom.
inline constexpr int CALIBRATION_POINTS = 4;

// Fills targets with the four target centres of rect, each
// CALIBRATION_INSET pixels in from its corner.
void calibration_targets(const RECT& rect, Point targets[CALIBRATION_POINTS]);

// The middle of rect: its left and top plus half its width and height,
// truncated toward zero. The point the prompts are placed from.
Point screen_center(const RECT& rect);

// Start of the baseline of a prompt placed from at: 100 pixels to its left
// and 50 above it.
Point prompt_baseline(Point at);

// Start of the baseline of the line under the prompt (why a touch was not
// taken) and of the one under that (the countdown).
Point reason_baseline(Point at);
Point countdown_baseline(Point at);

// ---- touches that cannot belong to their target -----------------------------

// A fingertip's width: how far apart two touches must lie to be two, and
// how close a touch may land to a target it means.
inline constexpr double FINGER_MM = 9;

// Pixels a millimetre where the X server knows no size: 96 dots an inch.
inline constexpr double UNKNOWN_PX_PER_MM = 96 / 25.4;

// The screen the calibration shows its targets on.
struct CalibrationScreen {
    RECT area;  // the monitor the targets are on
    Point targets[CALIBRATION_POINTS];
    double px_per_mm;
};

// The targets on area and its pixels a millimetre from width_mm x
// height_mm, the size the X server gives it (0 where it knows none): the
// mean of both axes, or the one known, or UNKNOWN_PX_PER_MM.
CalibrationScreen calibration_screen(const RECT& area, int32_t width_mm, int32_t height_mm);

// How far, in pixels of the screen, the third reading must lie off the line
// of the first two, and the fourth at most off the rectangle the targets
// form. A panel rotated or skewed a little still forms it; a finger that
// slipped, or a touch at another place, does not.
inline constexpr int MISCLICK_PX = 48;

enum class TouchVerdict {
    taken,
    repeated,       // within FINGER_MM of an earlier reading: the same place again
    in_line,        // the third reading: within MISCLICK_PX of the line of the first two
    wrong_side,     // the third reading: nearer the first target's side than the second's
    off_rectangle,  // the fourth reading: more than MISCLICK_PX off the rectangle
};

struct TouchJudgement {
    TouchVerdict verdict;
    int earlier;  // repeated: the touch whose place it was; else -1
    // How far the touch lay from its target, as the readings before place
    // it on the screen: a refused touch (a repeated one lay on the earlier
    // touch's target), and the fourth when taken; else 0. -1 where the
    // readings put it far off the screen: no figure that could be true.
    int32_t pixels;
    int32_t mm;  // the same in whole millimetres
};

// Judges reading as the one for target n (0 to 3), with the readings taken
// for targets 0 to n-1 in taken. The first reading is always taken. A
// reading within FINGER_MM of an earlier one is that touch again; raw
// units become millimetres by the scale the readings taken so far show
// (from the third reading on), and for the second, which has none to go
// by, by the larger of two: the calibration in use, prior, and an eighth
// of the panel's range across the screen (see the source). The third must
// not lie in line with the first two, nor nearer the first target's
// column than the second's (an affine panel can put it anywhere else); the
// fourth must lie where the first three put target 3, within MISCLICK_PX.
TouchJudgement judge_touch(const CalibrationScreen& screen, const Point taken[], int n, Point reading,
                           const ConfigData& prior);

// The target to ask for after a refused touch at target n: the same
// target, except that a second refusal of the shape at one target (a
// reading in line, on the wrong side or off the rectangle; shape_refusals
// counts them there, this one included) starts again from target 0, as one
// of the touches taken before may be the one that is off. A repeated tap is the touch's
// own fault: its target is asked again.
int target_after_refusal(int n, TouchVerdict verdict, int shape_refusals);

// ---- the time-out -------------------------------------------------------------

// A calibration nobody touches for this long ends as Escape ends it.
inline constexpr int CALIBRATION_TIMEOUT_MS = 20000;
// The last seconds of it are counted down on the screen.
inline constexpr int CALIBRATION_COUNTDOWN_MS = 5000;

struct Countdown {
    bool expired;
    int seconds;  // the whole seconds left to show, rounded up; 0: none shown yet
    int wait_ms;  // until expired or seconds changes
};

// Where a calibration stands idle_ms after its last touch (or its start).
Countdown calibration_countdown(int64_t idle_ms);

// ---- the results ------------------------------------------------------------

// From raw readings in target order, sets Xaxis, MaximumX, MinimumX, Yaxis,
// MaximumY and MinimumY of *data and nothing else. Each side's two readings
// are averaged, truncating toward zero; an axis whose reading falls from
// left to right (top to bottom) gets direction 1, otherwise 0, and the
// maximum is never below the minimum.
void calc_calibration(const Point calibrationInput[CALIBRATION_POINTS], ConfigData* data);

// The same on MainConfigData.
void calc_calibration(const Point calibrationInput[CALIBRATION_POINTS]);

// The affine transform from raw readings to the target square (see
// TouchTransform) that fits the four readings best, by least squares: six
// parameters, four points of two coordinates. False when the readings do
// not span a plane (all in one line, or all at one place).
bool fit_touch_transform(const Point readings[CALIBRATION_POINTS], TouchTransform* t);

// True when, on a width x height area, the transform and the six fields of
// cal put every point of the area within a pixel of the same place: the
// panel is then only scaled and offset, not rotated or skewed, and the six
// fields say all there is. False when the limits of cal are equal.
bool transform_matches_limits(const TouchTransform& t, const ConfigData& cal, int32_t width, int32_t height);

// The whole result of four readings on a width x height area: the six
// fields into *data as calc_calibration sets them, and into *map a
// transform that belongs to them, unless they say all there is (or the
// readings fit none), when *map gets none. The monitor of *map stays.
void calibration_results(const Point readings[CALIBRATION_POINTS], int32_t width, int32_t height, ConfigData* data,
                         TouchMapData* map);
