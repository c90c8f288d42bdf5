// Watches the X server for the demonstration and prints one line per event:
//   bell pitch=P duration=D percent=N     (the keyboard bell, through XKB)
//   press button=B x=X y=Y / release ...  (core button events, through RECORD)
// "ready" once both are set up. With --wait-tray SECONDS it instead waits
// until a system tray owns its selection and exits 0, or 1 on time-out.
#include "x_observer.h"

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

int wait_tray(double seconds)
{
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return 1;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    bool up;
    while (!(up = vlx::tray_running(dpy)) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    XCloseDisplay(dpy);
    return up ? 0 : 1;
}

int observe()
{
    vlx::BellObserver bells;
    vlx::PointerRecorder pointer(false);
    for (const std::string* why : {&bells.error(), &pointer.error()})
        if (!why->empty()) {
            std::fprintf(stderr, "observer: %s\n", why->c_str());
            return 1;
        }
    std::puts("ready");
    std::fflush(stdout);

    // The server reports one bell once for each keyboard device.
    Time last_bell = 0;
    pollfd fds[2] = {{bells.fd(), POLLIN, 0}, {pointer.fd(), POLLIN, 0}};
    for (;;) {
        for (const vlx::PointerEvent& e : pointer.take())
            std::printf("%s button=%d x=%d y=%d\n", e.type == ButtonPress ? "press" : "release", e.detail, e.x, e.y);
        while (auto bell = bells.next(0))
            if (bell->time != last_bell) {
                last_bell = bell->time;
                std::printf("bell pitch=%d duration=%d percent=%d\n", bell->pitch, bell->duration, bell->percent);
            }
        std::fflush(stdout);
        if (poll(fds, 2, 1000) < 0)
            return 1;
        if ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR))
            return 0;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--wait-tray") == 0)
        return wait_tray(std::atof(argv[2]));
    if (argc != 1) {
        std::fputs("usage: vlx_demo_observer [--wait-tray SECONDS]\n", stderr);
        return 2;
    }
    return observe();
}
