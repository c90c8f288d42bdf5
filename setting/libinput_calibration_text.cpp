/*
 * Fits a device name and a matrix into a udev rule or an X server snippet; both quote the name
 * without escaping it, so it has to pass matchable_name first.
 */
#include "libinput_calibration_text.h"

std::optional<std::string> matchable_name(const std::string& name)
{
    if (name.empty() || name.size() > 255)
        return std::nullopt;
    // Unsigned, so that UTF-8 bytes from 0x80 up pass; as negative char values they would fall
    // below 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '"' || c == '\\')
            return std::nullopt;
    return name;
}

std::string udev_calibration_rule(const std::string& name, const CalibrationMatrix& m)
{
    return "# The touch screen's calibration, written by the settings window (Apply after a\n"
           "# calibration); libinput reads it when the device is added.\n"
           "ACTION==\"add|change\", SUBSYSTEM==\"input\", KERNEL==\"event*\", ATTRS{name}==\"" +
           name + "\", ENV{LIBINPUT_CALIBRATION_MATRIX}=\"" + matrix_text(m) + "\"\n";
}

std::string xorg_calibration_snippet(const std::string& name, const CalibrationMatrix& m)
{
    // The option takes a full 3x3 matrix, so the last row, 0 0 1, follows the text that the rule
    // uses alone.
    return "# The touch screen's calibration, written by the settings window (Apply after a\n"
           "# calibration); the X server's libinput driver reads it at its start.\n"
           "Section \"InputClass\"\n"
           "\tIdentifier \"velmorax calibration\"\n"
           "\tMatchIsTouchscreen \"on\"\n"
           "\tMatchProduct \"" +
           name +
           "\"\n"
           "\tMatchDriver \"libinput\"\n"
           "\tOption \"CalibrationMatrix\" \"" +
           matrix_text(m) +
           " 0 0 1\"\n"
           "EndSection\n";
}
