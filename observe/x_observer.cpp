#include "x_observer.h"

#include <X11/XKBlib.h>
#include <X11/Xproto.h>
#include <poll.h>

#include <algorithm>
#include <sstream>

namespace vlx {

namespace {

int ms_until(ObserveClock::time_point end)
{
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - ObserveClock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits until fd is readable or timeout_ms passed; false on time-out.
bool readable(int fd, int timeout_ms)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeout_ms) > 0;
}

}  // namespace

// ---- bells ------------------------------------------------------------------

BellObserver::BellObserver(const char* display)
{
    dpy_ = XOpenDisplay(display);
    if (!dpy_) {
        error_ = std::string("cannot open display ") + XDisplayName(display);
        return;
    }
    int op, err, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(dpy_, &op, &xkb_event_, &err, &major, &minor)) {
        error_ = "no XKB on the display";
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
        return;
    }
    XkbSelectEvents(dpy_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    XSync(dpy_, False);
}

BellObserver::~BellObserver()
{
    if (dpy_)
        XCloseDisplay(dpy_);
}

int BellObserver::fd() const { return dpy_ ? ConnectionNumber(dpy_) : -1; }

std::optional<Bell> BellObserver::next(int timeout_ms)
{
    if (!dpy_)
        return std::nullopt;
    auto end = ObserveClock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        while (XPending(dpy_)) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type != xkb_event_)
                continue;
            const auto* b = reinterpret_cast<const XkbBellNotifyEvent*>(&ev);
            if (b->xkb_type == XkbBellNotify)
                return Bell{b->pitch, b->duration, b->percent, b->time, ObserveClock::now()};
        }
        int left = ms_until(end);
        if (left == 0 || !readable(ConnectionNumber(dpy_), left))
            return std::nullopt;
    }
}

void BellObserver::drain()
{
    if (!dpy_)
        return;
    XSync(dpy_, False);
    while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
    }
}

// ---- pointer events ---------------------------------------------------------

std::string describe(const std::vector<PointerEvent>& events)
{
    std::ostringstream s;
    for (const auto& e : events)
        s << (e.type == ButtonPress     ? "press "
              : e.type == ButtonRelease ? "release "
                                        : "motion ")
          << e.detail << " at " << e.x << "," << e.y << "; ";
    return s.str();
}

PointerRecorder::PointerRecorder(bool motion, const char* display)
{
    ctrl_ = XOpenDisplay(display);
    data_ = XOpenDisplay(display);
    if (!ctrl_ || !data_) {
        error_ = std::string("cannot open display ") + XDisplayName(display);
        return;
    }
    int major, minor;
    if (!XRecordQueryVersion(ctrl_, &major, &minor)) {
        error_ = "no RECORD on the display";
        return;
    }
    XRecordRange* range = XRecordAllocRange();
    range->device_events.first = ButtonPress;
    range->device_events.last = motion ? MotionNotify : ButtonRelease;
    XRecordClientSpec clients = XRecordAllClients;
    ctx_ = XRecordCreateContext(ctrl_, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(ctrl_, False);
    if (!ctx_ || !XRecordEnableContextAsync(data_, ctx_, on_data, reinterpret_cast<XPointer>(this))) {
        error_ = "cannot enable a RECORD context";
        return;
    }
    enabled_ = true;
    // recording is on once the start of data arrives
    auto end = ObserveClock::now() + std::chrono::seconds(5);
    while (!started_) {
        XRecordProcessReplies(data_);
        int left = ms_until(end);
        if (started_ || left == 0)
            break;
        readable(ConnectionNumber(data_), std::min(left, 10));
    }
    ok_ = started_;
    if (!ok_)
        error_ = "RECORD did not start";
}

PointerRecorder::~PointerRecorder()
{
    if (ctx_) {
        if (enabled_) {
            XRecordDisableContext(ctrl_, ctx_);
            XSync(ctrl_, False);
        }
        XRecordFreeContext(ctrl_, ctx_);
        XSync(ctrl_, False);
    }
    if (data_)
        XCloseDisplay(data_);
    if (ctrl_)
        XCloseDisplay(ctrl_);
}

int PointerRecorder::fd() const { return data_ ? ConnectionNumber(data_) : -1; }

void PointerRecorder::on_data(XPointer self, XRecordInterceptData* data)
{
    auto* r = reinterpret_cast<PointerRecorder*>(self);
    if (data->category == XRecordStartOfData) {
        r->started_ = true;
    } else if (data->category == XRecordFromServer && data->data_len * 4 >= sizeof(xEvent)) {
        const auto* ev = reinterpret_cast<const xEvent*>(data->data);
        int type = ev->u.u.type & 0x7f;
        if (type == ButtonPress || type == ButtonRelease || type == MotionNotify)
            r->events_.push_back({type, type == MotionNotify ? 0 : ev->u.u.detail, ev->u.keyButtonPointer.rootX,
                                  ev->u.keyButtonPointer.rootY, ObserveClock::now()});
    }
    XRecordFreeData(data);
}

bool PointerRecorder::process(int timeout_ms)
{
    if (!ok_)
        return false;
    size_t before = events_.size();
    XRecordProcessReplies(data_);
    auto end = ObserveClock::now() + std::chrono::milliseconds(timeout_ms);
    while (events_.size() == before) {
        int left = ms_until(end);
        if (left == 0 || !readable(ConnectionNumber(data_), left))
            break;
        XRecordProcessReplies(data_);
    }
    return events_.size() > before;
}

const std::vector<PointerEvent>& PointerRecorder::events()
{
    process(0);
    return events_;
}

std::vector<PointerEvent> PointerRecorder::buttons()
{
    std::vector<PointerEvent> b;
    for (const auto& e : events())
        if (e.type != MotionNotify)
            b.push_back(e);
    return b;
}

std::vector<PointerEvent> PointerRecorder::take()
{
    process(0);
    std::vector<PointerEvent> out;
    out.swap(events_);
    return out;
}

void PointerRecorder::clear() { take(); }

// ---- tray -------------------------------------------------------------------

bool tray_running(Display* dpy)
{
    std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(dpy));
    return XGetSelectionOwner(dpy, XInternAtom(dpy, name.c_str(), False)) != None;
}

}  // namespace vlx
