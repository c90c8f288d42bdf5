/*
 * Claims a numbered corner place by walking the slot selections from 0 upward under one server
 * grab.
 */
#include "corner-slot.h"

#include <cstdio>

int claim_corner_slot(Display* dpy, Window w)
{
    int claimed = 0;
    XGrabServer(dpy);
    for (int slot = 0; slot < CORNER_SLOTS; ++slot) {
        char name[64];
        std::snprintf(name, sizeof name, "_VELMORAX_APPLET_SLOT%d", slot);
        Atom atom = XInternAtom(dpy, name, False);
        if (XGetSelectionOwner(dpy, atom) == None) {
            XSetSelectionOwner(dpy, atom, w, CurrentTime);
            if (XGetSelectionOwner(dpy, atom) == w) {
                claimed = slot;
                break;
            }
        }
    }
    XUngrabServer(dpy);
    // The ungrab waits in Xlib's output buffer until flushed, and other clients stay blocked until
    // then.
    XFlush(dpy);
    return claimed;
}
