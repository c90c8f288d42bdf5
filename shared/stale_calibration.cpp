// The calibration mode a calibration that died left behind, taken back.
#include "stale_calibration.h"

#include "configure.h"
#include "selections.h"

bool reset_stale_calibration_at(Display* dpy, const char* path)
{
    // A quick look first, so that the usual case asks nothing.
    ConfigData seen = DefaultConfigData;
    if (!load_setting_from(path, &seen) || seen.Calibration_Mode != 1)
        return false;
    // X is asked with the file unlocked: a server that dies during a round
    // trip ends the process through an I/O error handler that may write
    // this file itself, and would wait for the lock in vain.
    if (selection_claimed(dpy, CALIBRATION_SELECTION))
        return false;
    bool reset = false;
    (void)update_setting_at(path, [&](ConfigData& d) {
        if (d.Calibration_Mode != 1)
            return false;
        d.Calibration_Mode = 0;
        reset = true;
        return true;
    });
    // A calibration claims its selection before it writes the mode, so one
    // that started since the look above may have written its 1 just before
    // this 0: its mode goes back. (One that ended meanwhile leaves a 1 that
    // the next reset takes back.)
    if (reset && selection_claimed(dpy, CALIBRATION_SELECTION)) {
        reset = false;
        (void)update_setting_at(path, [](ConfigData& d) {
            if (d.Calibration_Mode != 0)
                return false;
            d.Calibration_Mode = 1;
            return true;
        });
    }
    return reset;
}
