#include "calibration.h"
void DoCalibration() {}
