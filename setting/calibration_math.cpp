#include "calibration_math.h"

#include "configure.h"

void calibration_targets(const RECT& rect, Point targets[CALIBRATION_POINTS])
{
    targets[0] = {rect.left + CALIBRATION_INSET, rect.top + CALIBRATION_INSET};
    targets[1] = {rect.right - CALIBRATION_INSET, rect.top + CALIBRATION_INSET};
    targets[2] = {rect.right - CALIBRATION_INSET, rect.bottom - CALIBRATION_INSET};
    targets[3] = {rect.left + CALIBRATION_INSET, rect.bottom - CALIBRATION_INSET};
}

Point screen_center(const RECT& rect)
{
    return {(rect.right - rect.left) / 2, (rect.bottom - rect.top) / 2};
}

Point prompt_baseline(Point at)
{
    return {at.x - 100, at.y - 50};
}

namespace {

// The readings come from a file anyone may write: add in 64 bits so that
// two large ones cannot overflow. The mean of two 32-bit values fits.
int32_t average(int32_t a, int32_t b)
{
    return static_cast<int32_t>((static_cast<int64_t>(a) + b) / 2);
}

}  // namespace

void calc_calibration(const Point calibrationInput[CALIBRATION_POINTS], ConfigData* data)
{
    const Point* p = calibrationInput;
    int32_t ax = average(p[0].x, p[3].x);  // left targets
    int32_t bx = average(p[1].x, p[2].x);  // right targets
    int32_t ay = average(p[0].y, p[1].y);  // top targets
    int32_t by = average(p[2].y, p[3].y);  // bottom targets

    if (ax > bx) {
        data->Xaxis = 1;
        data->MaximumX = ax;
        data->MinimumX = bx;
    } else {
        data->Xaxis = 0;
        data->MaximumX = bx;
        data->MinimumX = ax;
    }
    if (ay > by) {
        data->Yaxis = 1;
        data->MaximumY = ay;
        data->MinimumY = by;
    } else {
        data->Yaxis = 0;
        data->MaximumY = by;
        data->MinimumY = ay;
    }
}

void calc_calibration(const Point calibrationInput[CALIBRATION_POINTS])
{
    calc_calibration(calibrationInput, &MainConfigData);
}
