/*
 * Brings the X server's input devices to the matrices of the touch map: a device number leads to
 * its kernel node, the node to a udev identity, the identity to a matrix, which is set where the
 * current one differs. start comes first, as it fills dpy_ and opcode_; until it has succeeded,
 * apply_all and handle return at once. Both then pass device numbers to apply, apply_all from a
 * full query and handle from a hierarchy event.
 */
#include "libinput_keeper.h"

#include "device_matrix.h"
#include "i18n.h"
#include "udev_identity.h"
#include "xerror.h"
#include "xinput_touch.h"

#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>

#include <cstdio>

namespace {

// The kernel device the X server's driver reads for device, or "".
std::string device_node(Display* dpy, int device)
{
    // True asks for the atom only if it exists already: without it no device can carry the
    // property.
    Atom prop = XInternAtom(dpy, "Device Node", True);
    if (prop == None)
        return "";
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    XErrorGuard trap(dpy);  // the device may go at any moment
    if (XIGetProperty(dpy, device, prop, 0, 1024, False, XA_STRING, &type, &format, &n, &after, &data) != Success ||
        !data)
        return "";
    // n counts bytes when the format is 8; a property of another type or format gives an empty
    // string, which apply takes as nothing to do.
    std::string node = type == XA_STRING && format == 8 ? std::string(reinterpret_cast<char*>(data), n) : "";
    XFree(data);
    return node;
}

}  // namespace

bool LibinputKeeper::start(Display* dpy)
{
    int event, error, major = 2, minor = 0;
    if (!XQueryExtension(dpy, "XInputExtension", &opcode_, &event, &error) ||
        XIQueryVersion(dpy, &major, &minor) != Success) {
        // XQueryExtension may have filled opcode_ before the version query failed.
        opcode_ = -1;
        return false;
    }
    dpy_ = dpy;
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_HierarchyChanged);
    XIEventMask mask{XIAllDevices, sizeof bits, bits};
    XISelectEvents(dpy, DefaultRootWindow(dpy), &mask, 1);
    return true;
}

void LibinputKeeper::apply(int device, const TouchMapData& map)
{
    const std::string node = device_node(dpy_, device);
    if (node.empty())
        return;
    const auto id = udev_identity(node);
    if (!id)
        return;
    const auto want = kept_matrix(map, *id);
    if (!want)
        return;
    const auto now = get_libinput_matrix(dpy_, device);
    if (!now || same_matrix(*now, *want))
        return;  // no libinput device, or it has it already
    if (set_libinput_matrix(dpy_, device, *want))
        fprintf(stderr, _("vlx_touchd: %s (%s) takes its kept calibration matrix %s\n"), node.c_str(), id->name.c_str(),
                matrix_text(*want).c_str());
    else
        fprintf(stderr, _("vlx_touchd: cannot set the calibration matrix of %s (%s)\n"), node.c_str(),
                id->name.c_str());
}

void LibinputKeeper::apply_all(const TouchMapData& map)
{
    if (!dpy_ || map.Devices.empty())
        return;
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(dpy_, XIAllDevices, &count);
    // Master devices and keyboards are passed over.
    for (int i = 0; i < count; ++i)
        if (info[i].use == XISlavePointer || info[i].use == XIFloatingSlave)
            apply(info[i].deviceid, map);
    XIFreeDeviceInfo(info);
}

bool LibinputKeeper::handle(XEvent& ev, const TouchMapData& map)
{
    if (!dpy_ || ev.type != GenericEvent || ev.xcookie.extension != opcode_)
        return false;
    // The event is XInput's in any case, so it counts as taken even when its data cannot be
    // fetched; there is then nothing to free.
    if (!XGetEventData(dpy_, &ev.xcookie))
        return true;
    if (ev.xcookie.evtype == XI_HierarchyChanged && !map.Devices.empty()) {
        const auto* h = static_cast<const XIHierarchyEvent*>(ev.xcookie.data);
        for (int i = 0; i < h->num_info; ++i)
            if (h->info[i].flags & (XISlaveAdded | XIDeviceEnabled))
                apply(h->info[i].deviceid, map);
    }
    XFreeEventData(dpy_, &ev.xcookie);
    return true;
}
