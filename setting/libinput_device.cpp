// Gives the published libinput touch screen its matrix and keeps it in the touch map.
#include "libinput_device.h"

#include "calibration_matrix.h"
#include "configure.h"
#include "desktop.h"
#include "device_matrix.h"
#include "i18n.h"
#include "monitors_x.h"
#include "udev_identity.h"
#include "xinput_touch.h"

#include <cerrno>

// Works in two halves: while the display is open it chooses the matrix and sets it on the device;
// after closing the display it keeps that same matrix in the touch map. Each return taken while
// the display is open closes it first.
void apply_libinput_calibration(bool calibrated, const StoredMapping& before, StoredMapping& after,
                                std::vector<std::string>& failures, std::vector<std::string>& not_kept,
                                const std::string& map_path)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return;
    const auto dev = published_touch_device(dpy, DRIVER_SELECTION);
    if (!dev) {
        XCloseDisplay(dpy);
        return;
    }
    const int screen = DefaultScreen(dpy);
    const auto xdev = find_x_input_device(dpy, dev->node);
    // Without an X input device for the node, current is empty: matrix_at_apply can then still
    // answer a new calibration, but otherwise it leaves the matrix alone.
    LibinputScreen at{dev->x,
                      dev->y,
                      xdev ? get_libinput_matrix(dpy, *xdev) : std::nullopt,
                      list_monitors(dpy, screen),
                      DisplayWidth(dpy, screen),
                      DisplayHeight(dpy, screen)};
    const MatrixAtApply choice = matrix_at_apply(calibrated, before, after, at);
    // leave ends here silently, no_matrix ends here with a line for the user; in both cases the
    // touch map stays as it was.
    if (choice.kind != MatrixAtApply::set) {
        if (choice.kind == MatrixAtApply::no_matrix)
            failures.push_back(
                text_printf(_("The calibration gives no libinput calibration matrix for %s"), dev->node.c_str()));
        XCloseDisplay(dpy);
        return;
    }
    const CalibrationMatrix& m = choice.matrix;
    // No return on failure: a matrix that could not be set now is still kept below for the next
    // start.
    if (!xdev || !set_libinput_matrix(dpy, *xdev, m))
        failures.push_back(text_printf(_("Could not set the libinput calibration matrix of %s"), dev->node.c_str()));
    XCloseDisplay(dpy);

    auto id = udev_identity(dev->node);
    // The published name stands in where udev gives none.
    if (id && id->name.empty())
        id->name = dev->name;
    // The change goes into a copy, so after.map takes the new matrix once the file has it and
    // stays untouched on every failure below.
    TouchMapData kept = after.map;
    if (!id || !device_key(*id)) {
        not_kept.push_back(text_printf(_("Could not keep the calibration of %s (%s) for the next start: udev gives "
                                         "it no ID_PATH or ID_SERIAL"),
                                       dev->node.c_str(), dev->name.c_str()));
        return;
    }
    if (!keep_matrix(kept, *id, m)) {
        not_kept.push_back(text_printf(_("Could not keep the calibration of %s (%s) for the next start: its matrix "
                                         "%s is not one libinput can take"),
                                       dev->node.c_str(), dev->name.c_str(), matrix_text(m).c_str()));
        return;
    }
    // The map already held this matrix for the device, so there is nothing to write.
    if (kept == after.map)
        return;
    if (!save_touch_map_to(map_path.c_str(), kept, SETTING_FILE)) {
        not_kept.push_back(text_printf(
            _("Could not keep the calibration of %s (%s) for the next start: %s"), dev->node.c_str(), dev->name.c_str(),
            text_printf(_("Could not write %s: %s"), map_path.c_str(), settings_error(errno)).c_str()));
        return;
    }
    after.map = kept;
}
