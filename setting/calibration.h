// The four-point calibration of vlx_setting.
#pragma once

// Runs the whole calibration on a connection of its own and returns when it
// ends, with the new limits and axis directions in MainConfigData.
void DoCalibration();
