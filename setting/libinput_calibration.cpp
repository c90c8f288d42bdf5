/*
 * Takes the published touch device from the X display, lets matrix_at_apply choose its matrix,
 * sets that on the device and then writes it to a file. The two steps stand apart: when the device
 * does not take the matrix, a failure line is added and the file is still written. The display,
 * once opened, is closed on each path before the file work starts.
 */
#include "libinput_calibration.h"

#include "calibration_matrix.h"
#include "configure.h"
#include "i18n.h"
#include "libinput_calibration_text.h"
#include "monitors_x.h"
#include "xinput_touch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* DRIVER_SELECTION = "_VLX_TOUCHD";

}  // namespace

void apply_libinput_calibration(bool calibrated, const StoredMapping& before, const StoredMapping& after,
                                std::vector<std::string>& failures, const std::string& rule_path,
                                const std::string& snippet_path)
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
    // Without a matching X device the current matrix stays unknown, so only a fresh calibration
    // can still lead to set.
    const auto xdev = find_x_input_device(dpy, dev->node);
    LibinputScreen at{dev->x,
                      dev->y,
                      xdev ? get_libinput_matrix(dpy, *xdev) : std::nullopt,
                      list_monitors(dpy, screen),
                      DisplayWidth(dpy, screen),
                      DisplayHeight(dpy, screen)};
    const MatrixAtApply choice = matrix_at_apply(calibrated, before, after, at);
    if (choice.kind != MatrixAtApply::set) {
        if (choice.kind == MatrixAtApply::no_matrix)
            failures.push_back(
                text_printf(_("The calibration gives no libinput calibration matrix for %s"), dev->node.c_str()));
        XCloseDisplay(dpy);
        return;
    }
    const CalibrationMatrix& m = choice.matrix;
    if (!xdev || !set_libinput_matrix(dpy, *xdev, m))
        failures.push_back(text_printf(_("Could not set the libinput calibration matrix of %s"), dev->node.c_str()));
    XCloseDisplay(dpy);

    const auto name = matchable_name(dev->name);
    if (!name) {
        failures.push_back(_("Could not keep the calibration for the next start: the device's name cannot be matched"));
        return;
    }
    if (replace_file_text(rule_path, udev_calibration_rule(*name, m))) {
        unlink(snippet_path.c_str());  // an older snippet would win over the rule
        return;
    }
    // Taken as a copy now, since mkdir and the second write can change errno and strerror may
    // reuse its buffer.
    const std::string rule_error = strerror(errno);
    mkdir(directory_of(snippet_path).c_str(), 0755);  // the X server's directory of snippets may not exist yet
    // The snippet alone is enough for the next start, so the rule's error is dropped here; both
    // errors are reported only when both writes fail.
    if (replace_file_text(snippet_path, xorg_calibration_snippet(*name, m)))
        return;
    const std::string snippet_error = strerror(errno);
    failures.push_back(text_printf(_("Could not write %s: %s"), rule_path.c_str(), rule_error.c_str()));
    failures.push_back(text_printf(_("Could not write %s: %s"), snippet_path.c_str(), snippet_error.c_str()));
}
