// Watches the X server for the demonstration and prints one line per event:
//   bell pitch=P duration=D percent=N     (the keyboard bell, through XKB)
//   press button=B x=X y=Y / release ...  (core button events, through RECORD)
// "ready" once both are set up. With --wait-tray SECONDS it instead waits
// until a system tray owns its selection and exits 0, or 1 on time-out.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

int wait_tray(double seconds) {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 1;
    std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(dpy));
    Atom sel = XInternAtom(dpy, name.c_str(), False);
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (XGetSelectionOwner(dpy, sel) == 0L) {
        if (std::chrono::steady_clock::now() > end) { XCloseDisplay(dpy); return 1; }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    XCloseDisplay(dpy);
    return 0;
}

void on_record(XPointer, XRecordInterceptData* d) {
    if (d->category == XRecordFromServer && d->data_len > 0) {
        const auto* ev = reinterpret_cast<const xEvent*>(d->data);
        int type = ev->u.u.type & 0x7f;
        if (type == ButtonPress || type == ButtonRelease) {
            std::printf("%s button=%d x=%d y=%d\n", type == ButtonPress ? "press" : "release",
                        ev->u.u.detail, ev->u.keyButtonPointer.rootX, ev->u.keyButtonPointer.rootY);
            std::fflush(stdout);
        }
    }
    XRecordFreeData(d);
}

int observe() {
    Display* ctl = XOpenDisplay(nullptr);
    Display* data = XOpenDisplay(nullptr);
    if (!ctl || !data) { std::fputs("observer: cannot open the display\n", stderr); return 1; }

    int opcode, xkb_event, xkb_error, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(ctl, &opcode, &xkb_event, &xkb_error, &major, &minor)) {
        std::fputs("observer: no XKB\n", stderr);
        return 1;
    }
    XkbSelectEvents(ctl, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);

    int rmaj, rmin;
    if (!XRecordQueryVersion(ctl, &rmaj, &rmin)) { std::fputs("observer: no RECORD\n", stderr); return 1; }
    XRecordRange* range = XRecordAllocRange();
    range->device_events.first = ButtonPress;
    range->device_events.last = ButtonRelease;
    XRecordClientSpec clients = XRecordAllClients;
    XRecordContext ctx = XRecordCreateContext(ctl, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(ctl, False);
    if (!ctx || !XRecordEnableContextAsync(data, ctx, on_record, nullptr)) {
        std::fputs("observer: cannot record\n", stderr);
        return 1;
    }
    std::puts("ready");
    std::fflush(stdout);

    // The server reports one bell once for each keyboard device.
    Time last_bell = 0;
    pollfd fds[2] = {{ConnectionNumber(ctl), POLLIN, 0}, {ConnectionNumber(data), POLLIN, 0}};
    for (;;) {
        XRecordProcessReplies(data);
        while (XPending(ctl)) {
            XEvent ev;
            XNextEvent(ctl, &ev);
            if (ev.type == xkb_event) {
                const auto* xkb = reinterpret_cast<const XkbEvent*>(&ev);
                if (xkb->any.xkb_type == XkbBellNotify && xkb->bell.time != last_bell) {
                    last_bell = xkb->bell.time;
                    std::printf("bell pitch=%d duration=%d percent=%d\n", xkb->bell.pitch,
                                xkb->bell.duration, xkb->bell.percent);
                    std::fflush(stdout);
                }
            }
        }
        if (poll(fds, 2, 1000) < 0) return 1;
        if ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR)) return 0;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--wait-tray") == 0) return wait_tray(std::atof(argv[2]));
    if (argc != 1) {
        std::fputs("usage: vlx_demo_observer [--wait-tray SECONDS]\n", stderr);
        return 2;
    }
    return observe();
}
