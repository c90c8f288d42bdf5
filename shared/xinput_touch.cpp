/*
 * Finds the X input device that belongs to a device node, reads and writes its libinput
 * calibration matrix, and hands a touch device's description from one program to another. The
 * matrix goes through XInput2 device properties, and a write first reads the old matrix to see
 * that the device has one. The description travels as text in a property on the window that owns a
 * selection, so writer and reader must agree on its layout.
 */
#include "xinput_touch.h"

#include "desktop.h"
#include "xerror.h"

#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>

#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>

namespace {

constexpr const char* MATRIX_PROPERTY = "libinput Calibration Matrix";
constexpr const char* DEVICE_PROPERTY = "_VLX_TOUCHD_DEVICE";

bool has_xi2(Display* dpy)
{
    int opcode, event, error;
    if (!XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error))
        return false;
    // XInput2 needs this exchange before its other requests: the client names the version it
    // speaks, here 2.0, and the server answers with its own.
    int major = 2, minor = 0;
    return XIQueryVersion(dpy, &major, &minor) == Success;
}

std::optional<std::string> string_property(Display* dpy, int device, const char* name)
{
    // True asks only for an atom that already exists. None means that no client or driver has used
    // the name, so no device can carry the property.
    Atom prop = XInternAtom(dpy, name, True);
    if (prop == None)
        return std::nullopt;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    XErrorGuard trap(dpy);
    // The length counts 32-bit units: 1024 of them allow 4096 bytes, and a longer value is cut
    // there.
    if (XIGetProperty(dpy, device, prop, 0, 1024, False, AnyPropertyType, &type, &format, &n, &after, &data) !=
            Success ||
        !data) {
        return std::nullopt;
    }
    std::optional<std::string> out;
    if (type == XA_STRING && format == 8)
        out = std::string(reinterpret_cast<char*>(data), n);
    XFree(data);
    return out;
}

Window selection_window(Display* dpy, const char* selection)
{
    return XGetSelectionOwner(dpy, XInternAtom(dpy, selection_name(dpy, selection).c_str(), False));
}

}  // namespace

std::optional<int> find_x_input_device(Display* dpy, const std::string& node)
{
    if (!dpy || !has_xi2(dpy))
        return std::nullopt;
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(dpy, XIAllDevices, &count);
    std::optional<int> found;
    // Master devices are skipped, while a floating slave, detached from its master, still counts.
    // A device without a node gives an empty optional, which equals no string; the first match
    // ends the search.
    for (int i = 0; i < count && !found; ++i)
        if (info[i].use == XISlavePointer || info[i].use == XIFloatingSlave)
            if (string_property(dpy, info[i].deviceid, "Device Node") == node)
                found = info[i].deviceid;
    XIFreeDeviceInfo(info);
    return found;
}

std::optional<CalibrationMatrix> get_libinput_matrix(Display* dpy, int device)
{
    Atom prop = XInternAtom(dpy, MATRIX_PROPERTY, True);
    if (prop == None)
        return std::nullopt;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    XErrorGuard trap(dpy);
    if (XIGetProperty(dpy, device, prop, 0, 9, False, AnyPropertyType, &type, &format, &n, &after, &data) != Success ||
        !data) {
        return std::nullopt;
    }
    std::optional<CalibrationMatrix> out;
    if (format == 32 && n == 9 && type == XInternAtom(dpy, "FLOAT", False)) {
        const auto* f = reinterpret_cast<const float*>(data);  // XI2 keeps format 32 as 32 bits
        CalibrationMatrix m;
        // Only the top two rows are kept. The bottom row is dropped unchecked, and
        // set_libinput_matrix writes it as 0 0 1.
        for (int i = 0; i < 6; ++i)
            m.m[i] = f[i];
        out = m;
    }
    XFree(data);
    return out;
}

bool set_libinput_matrix(Display* dpy, int device, const CalibrationMatrix& m)
{
    Atom prop = XInternAtom(dpy, MATRIX_PROPERTY, True);
    // Requiring a readable matrix keeps the write from creating the property on a device that has
    // none.
    if (prop == None || !get_libinput_matrix(dpy, device))
        return false;
    // Six values 1 0 0 0 1 0 thus go out as 1 0 0 0 1 0 0 0 1, the identity.
    float f[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 6; ++i)
        f[i] = static_cast<float>(m.m[i]);
    XErrorGuard trap(dpy);
    XIChangeProperty(dpy, device, prop, XInternAtom(dpy, "FLOAT", False), 32, PropModeReplace,
                     reinterpret_cast<unsigned char*>(f), 9);
    XSync(dpy, False);
    // The change request has no reply, so a refusal by the server shows only as an error counted
    // by the guard.
    return !trap.failed();
}

void publish_touch_device(Display* dpy, const char* selection, const std::optional<TouchDeviceInfo>& info)
{
    Window w = selection_window(dpy, selection);
    if (w == None)
        return;
    Atom prop = XInternAtom(dpy, DEVICE_PROPERTY, False);
    if (!info) {
        XDeleteProperty(dpy, w, prop);
        XFlush(dpy);
        return;
    }
    std::ostringstream text;
    text.imbue(std::locale::classic());  // read by another program: no digit grouping
    // Three lines: node, the four limits, name, for example "/dev/input/event5", "0 4095 0 4095",
    // "Panel". published_touch_device reads them in this order.
    text << info->node << '\n'
         << info->x.min << ' ' << info->x.max << ' ' << info->y.min << ' ' << info->y.max << '\n'
         << info->name;
    const std::string s = text.str();
    XChangeProperty(dpy, w, prop, XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*>(s.data()),
                    static_cast<int>(s.size()));
    XFlush(dpy);
}

std::optional<TouchDeviceInfo> published_touch_device(Display* dpy, const char* selection)
{
    Window w = selection_window(dpy, selection);
    if (w == None)
        return std::nullopt;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    XErrorGuard trap(dpy);  // the owner may go at any moment
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, DEVICE_PROPERTY, False), 0, 4096, False, XA_STRING, &type, &format,
                           &n, &after, &data) != Success ||
        !data) {
        return std::nullopt;
    }
    std::istringstream text(std::string(reinterpret_cast<char*>(data), n));
    text.imbue(std::locale::classic());
    XFree(data);
    TouchDeviceInfo info;
    if (!std::getline(text, info.node) || !(text >> info.x.min >> info.x.max >> info.y.min >> info.y.max))
        return std::nullopt;
    // Reading the numbers stops before the line feed; without this step the name would come out
    // empty.
    text.ignore(1);
    std::getline(text, info.name);
    // An axis needs a maximum above its minimum: 0 0 is refused, 0 1 passes. An empty name is
    // accepted.
    if (info.node.empty() || info.x.max <= info.x.min || info.y.max <= info.y.min)
        return std::nullopt;
    return info;
}
