// The headers of the code that needs no display pull in no X, GTK or ALSA,
// and the calibration and the driver's mapping agree on where the targets
// lie. The first check is made by the compiler: this file includes every
// pure header, one after the other, and nothing else of the system.
#include <gtest/gtest.h>

#include "app_dir.h"
#include "calibration_math.h"
#include "calibration_matrix.h"
#include "configure.h"
#include "device_matrix.h"
#include "emulation.h"
#include "evdev_decode.h"
#include "file_path.h"
#include "grab_policy.h"
#include "i18n.h"
#include "libinput_matrix_choice.h"
#include "mapping.h"
#include "message_box.h"
#include "monitor_logic.h"
#include "pointer.h"
#include "program_windows.h"
#include "protocol.h"
#include "safe_file.h"
#include "setting_logic.h"
#include "settings_access.h"
#include "settings_file.h"
#include "settings_file_reader.h"
#include "settings_file_updater.h"
#include "settings_record.h"
#include "settings_text.h"
#include "spawn_program.h"
#include "tone.h"
#include "window_fit.h"
#include "xconfig_file.h"
#include "xconfig_text.h"

#if defined(_X11_XLIB_H_) || defined(__GTK_H__) || defined(__G_LIB_H__) || defined(__ASOUNDLIB_H)
#error "a pure header pulls in X, GTK, GLib or ALSA"
#endif

namespace {

// The driver maps the raw reading at each target, as the calibration
// records it, onto that target's centre, for either direction of each axis.
TEST(PureHeaders, MappingPutsTheCalibrationLimitsOnTheTargets)
{
    const RECT screen = {0, 0, 1024, 768};
    Point targets[CALIBRATION_POINTS];
    calibration_targets(screen, targets);
    for (int xaxis : {0, 1})
        for (int yaxis : {0, 1}) {
            // raw readings at left, right, top and bottom targets
            const int32_t left = xaxis ? 900 : 150, right = xaxis ? 150 : 900;
            const int32_t top = yaxis ? 800 : 120, bottom = yaxis ? 120 : 800;
            const Point readings[CALIBRATION_POINTS] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
            ConfigData cal = DefaultConfigData;
            calc_calibration(readings, &cal);
            for (int i = 0; i < CALIBRATION_POINTS; ++i) {
                auto px = map_raw(cal, readings[i].x, readings[i].y, screen.right, screen.bottom);
                ASSERT_TRUE(px);
                EXPECT_EQ(px->x, targets[i].x) << "target " << i << " Xaxis " << xaxis;
                EXPECT_EQ(px->y, targets[i].y) << "target " << i << " Yaxis " << yaxis;
            }
        }
}

}  // namespace
