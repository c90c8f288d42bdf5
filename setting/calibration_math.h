// The arithmetic of the four-point calibration: where the targets and the
// prompt go on a screen, and what the four raw readings mean. No X here.
#pragma once

#include "settings_record.h"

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

// Half the width and half the height of rect, truncated toward zero: the
// point the prompts are placed from.
Point screen_center(const RECT& rect);

// Start of the baseline of a prompt placed from at: 100 pixels to its left
// and 50 above it.
Point prompt_baseline(Point at);

// From raw readings in target order, sets Xaxis, MaximumX, MinimumX, Yaxis,
// MaximumY and MinimumY of *data and nothing else. Each side's two readings
// are averaged, truncating toward zero; an axis whose reading falls from
// left to right (top to bottom) gets direction 1, otherwise 0, and the
// maximum is never below the minimum.
void calc_calibration(const Point calibrationInput[CALIBRATION_POINTS], ConfigData* data);

// The same on MainConfigData.
void calc_calibration(const Point calibrationInput[CALIBRATION_POINTS]);
