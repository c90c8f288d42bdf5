// vlx_udev_matrix: run by the package's udev rule (IMPORT{program}) for a
// touch screen; prints LIBINPUT_CALIBRATION_MATRIX with the matrix that
// the touch map keeps for the device's ID_PATH or ID_SERIAL (udev gives
// them in the environment), or nothing. No arguments: the rule is root's,
// the touch map the settings group's, and nothing of the map but six
// checked numbers reaches udev.
#include "configure.h"
#include "device_matrix.h"

#include <cstdio>
#include <cstdlib>

int main()
{
    auto env = [](const char* key) {
        const char* v = getenv(key);
        return std::string(v ? v : "");
    };
    const DeviceIdentity dev{env("ID_PATH"), env("ID_SERIAL"), ""};
    TouchMapData map;
    if (!load_touch_map_from(touch_map_path(SETTING_FILE).c_str(), &map))
        return 0;  // the device goes on without a matrix
    fputs(udev_matrix_output(map, dev).c_str(), stdout);
    return 0;
}
