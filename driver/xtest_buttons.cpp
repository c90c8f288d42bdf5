/*
 * Finds the buttons that the XTest slave of this client's master pointer reports as down, and
 * sends a release for each. The XI2 device list gives the state, a device property picks out the
 * XTest slave, and held_buttons decodes its mask. Without XI2 or a client pointer the result is
 * empty and nothing is sent.
 */
#include "xtest_buttons.h"

#include "xerror.h"

#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>

std::vector<int> held_buttons(const unsigned char* mask, int mask_len, int n)
{
    // Bit 0 belongs to no button, so counting starts at 1: a one-byte mask 0x0a with n = 5 gives 1
    // and 3. Button 8 would be in the second byte, so there mask_len ends the loop.
    std::vector<int> out;
    for (int b = 1; b <= n && b / 8 < mask_len; ++b)
        if (mask[b / 8] & (1 << (b % 8)))
            out.push_back(b);
    return out;
}

namespace {

// The server marks its XTest devices with this property (value 1).
bool is_xtest_device(Display* dpy, int device)
{
    Atom prop = XInternAtom(dpy, "XTEST Device", True);
    if (prop == None)
        return false;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    // The device may have gone since it was listed, and the request then raises an X error, so the
    // guard is set up before it.
    XErrorGuard trap(dpy);
    if (XIGetProperty(dpy, device, prop, 0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data) != Success ||
        !data)
        return false;
    const bool yes = format == 8 && n == 1 && data[0] == 1;
    XFree(data);
    return yes;
}

}  // namespace

std::vector<int> release_xtest_buttons(Display* dpy)
{
    int opcode, event, error;
    if (!XQueryExtension(dpy, "XInputExtension", &opcode, &event, &error))
        return {};
    int major = 2, minor = 0;
    if (XIQueryVersion(dpy, &major, &minor) != Success)
        return {};
    int master = 0;
    // None asks for the pointer of this client itself.
    if (!XIGetClientPointer(dpy, None, &master))
        return {};
    std::vector<int> held;
    int count = 0;
    XIDeviceInfo* info = XIQueryDevice(dpy, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& d = info[i];
        if (d.use != XISlavePointer || d.attachment != master || !is_xtest_device(dpy, d.deviceid))
            continue;
        for (int c = 0; c < d.num_classes; ++c)
            if (d.classes[c]->type == XIButtonClass) {
                // The classes are structs of different types behind a common header, so the cast
                // holds only after the type check.
                const auto* b = reinterpret_cast<const XIButtonClassInfo*>(d.classes[c]);
                for (int button : held_buttons(b->state.mask, b->state.mask_len, b->num_buttons))
                    held.push_back(button);
            }
    }
    XIFreeDeviceInfo(info);
    for (int button : held)
        XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), False, CurrentTime);
    XFlush(dpy);
    return held;
}
