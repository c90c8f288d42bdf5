/*
 * Watches an X server for tests or tools through its own connections: bells arrive as XKB events,
 * while pointer events and XFIXES cursor requests come through the RECORD extension. RecordSession
 * owns the recording; a recorder on top of it supplies a function that picks the range and a
 * handler that turns each datum into its own state. Nothing runs in the background, so that state
 * moves on only when a call reaches RecordSession::process. Constructors report failure in error_
 * and leave an object whose waits return at once.
 */
#include "x_observer.h"

#include <X11/XKBlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/xfixesproto.h>
#include <poll.h>

#include <algorithm>
#include <sstream>

namespace vlx {

namespace {

// Never negative, because poll takes a negative timeout as "wait for ever". Fractions are cut off,
// so 0.9 ms left counts as 0.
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
    // major and minor go in as the version this was compiled against and come back as the
    // server's.
    int op, err, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(dpy_, &op, &xkb_event_, &err, &major, &minor)) {
        error_ = "no XKB on the display";
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
        return;
    }
    XkbSelectEvents(dpy_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    // The round trip ensures the selection is in force before the constructor returns, so a bell
    // rung right after it is reported.
    XSync(dpy_, False);
}

BellObserver::~BellObserver()
{
    if (dpy_)
        XCloseDisplay(dpy_);
}

int BellObserver::fd() const
{
    return dpy_ ? ConnectionNumber(dpy_) : -1;
}

std::optional<Bell> BellObserver::next(int timeout_ms)
{
    if (!dpy_)
        return std::nullopt;
    auto end = ObserveClock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Empty the Xlib queue before polling: events already read from the socket would not make
        // it readable again.
        while (XPending(dpy_)) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            // XKB events share one event code; xkb_type tells the kinds apart.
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
    // The round trip brings in what the server sent before its reply, so those bells are dropped
    // too.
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

// ---- RECORD -----------------------------------------------------------------

RecordSession::RecordSession(const char* display, int datum_flags, const Fill& fill, Handler handler)
    : handler_(std::move(handler))
{
    // RECORD needs two connections: data_ is taken up by the running recording, so ctrl_ has to
    // create, stop and free the context.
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
    // fill writes its own reason into error_ when it refuses.
    if (!fill(ctrl_, range, error_)) {
        XFree(range);
        return;
    }
    XRecordClientSpec clients = XRecordAllClients;
    ctx_ = XRecordCreateContext(ctrl_, datum_flags, &clients, 1, &range, 1);
    XFree(range);
    // Requests on separate connections have no fixed order, so the context must exist on the
    // server before data_ names it.
    XSync(ctrl_, False);
    if (!ctx_ || !XRecordEnableContextAsync(data_, ctx_, on_data, reinterpret_cast<XPointer>(this))) {
        error_ = "cannot enable a RECORD context";
        return;
    }
    // Must come before process, which does nothing while this is false.
    enabled_ = true;
    // Activity is recorded only once the server has sent its start datum, so wait up to five
    // seconds for that.
    process(5000, [this] { return started_; });
    if (!started_)
        error_ = "RECORD did not start";
}

RecordSession::~RecordSession()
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

int RecordSession::fd() const
{
    return data_ ? ConnectionNumber(data_) : -1;
}

void RecordSession::process(int timeout_ms, const std::function<bool()>& until)
{
    if (!enabled_)
        return;
    // Takes what has already arrived without blocking, even with a zero timeout; this alone may
    // satisfy until, which is therefore tested before any wait.
    XRecordProcessReplies(data_);
    if (!until)
        return;
    auto end = ObserveClock::now() + std::chrono::milliseconds(timeout_ms);
    while (!until()) {
        int left = ms_until(end);
        if (left == 0 || !readable(ConnectionNumber(data_), left))
            break;
        XRecordProcessReplies(data_);
    }
}

// self is the pointer given when the context was enabled, so the session must stay at one address.
// Categories other than the start reach the handler, which has to filter them. The data is freed
// here afterwards, so a handler must copy what it keeps.
void RecordSession::on_data(XPointer self, XRecordInterceptData* data)
{
    auto* s = reinterpret_cast<RecordSession*>(self);
    if (data->category == XRecordStartOfData)
        s->started_ = true;
    else
        s->handler_(*data);
    XRecordFreeData(data);
}

// ---- pointer events ---------------------------------------------------------

PointerRecorder::PointerRecorder(bool motion, const char* display)
    : session_(
          display, 0,
          [motion](Display*, XRecordRange* range, std::string&) {
              // The three event codes are consecutive, 4 to 6, so moving the upper end from
              // release to motion adds just motion.
              range->device_events.first = ButtonPress;
              range->device_events.last = motion ? MotionNotify : ButtonRelease;
              return true;
          },
          [this](const XRecordInterceptData& d) { on_datum(d); })
{}

void PointerRecorder::on_datum(const XRecordInterceptData& d)
{
    // data_len counts units of four bytes: a 32-byte event needs at least 8.
    if (d.category != XRecordFromServer || d.data_len * 4 < sizeof(xEvent))
        return;
    const auto* ev = reinterpret_cast<const xEvent*>(d.data);
    // The top bit marks an event made by SendEvent; 0x84 is still a press, 4.
    int type = ev->u.u.type & 0x7f;
    if (type == ButtonPress || type == ButtonRelease || type == MotionNotify)
        events_.push_back({type, type == MotionNotify ? 0 : ev->u.u.detail, ev->u.keyButtonPointer.rootX,
                           ev->u.keyButtonPointer.rootY, ObserveClock::now()});
}

bool PointerRecorder::process(int timeout_ms)
{
    size_t before = events_.size();
    // Only events added during this call count, not ones recorded earlier.
    session_.process(timeout_ms, [&] { return events_.size() > before; });
    return events_.size() > before;
}

// The reference is to the live list, which later processing extends and take empties.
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

void PointerRecorder::clear()
{
    take();
}

// ---- pointer hiding -----------------------------------------------------------

CursorHideRecorder::CursorHideRecorder(const char* display)
    : session_(
          display, XRecordFromClientSequence,
          [this](Display* ctrl, XRecordRange* range, std::string& why) {
              // Runs inside session_'s constructor, so opcode_ must be set here before the first
              // request reaches on_datum.
              int event, error;
              if (!XQueryExtension(ctrl, "XFIXES", &opcode_, &event, &error)) {
                  why = "no XFIXES on the display";
                  return false;
              }
              range->ext_requests.ext_major = {static_cast<unsigned char>(opcode_),
                                               static_cast<unsigned char>(opcode_)};
              range->ext_requests.ext_minor = {X_XFixesHideCursor, X_XFixesShowCursor};
              // Without this, a client that exits while hiding the pointer would keep its count
              // for good.
              range->client_died = True;
              return true;
          },
          [this](const XRecordInterceptData& d) { on_datum(d); })
{}

void CursorHideRecorder::on_datum(const XRecordInterceptData& d)
{
    if (d.category == XRecordClientDied) {
        hides_.erase(d.id_base);  // the server forgets what it hid
    } else if (d.category == XRecordFromClient && d.data_len >= 1) {
        // One unit is four bytes, enough for the major opcode in byte 0 and the minor in byte 1.
        const auto* req = reinterpret_cast<const unsigned char*>(d.data);
        if (req[0] != opcode_)
            return;
        // Hides nest per client: two hides and one show leave 1, still hidden. An entry stays at
        // zero after the last show, so hidden() tests the counts, not whether the map is empty.
        int& count = hides_[d.id_base];
        if (req[1] == X_XFixesHideCursor)
            ++count;
        else if (req[1] == X_XFixesShowCursor && count > 0)
            --count;  // a show without a hide is an error and changes nothing
    }
}

bool CursorHideRecorder::hidden()
{
    session_.process();
    for (const auto& [client, count] : hides_)
        if (count > 0)
            return true;
    return false;
}

bool CursorHideRecorder::wait_hidden(bool want, int timeout_ms)
{
    // The predicate is true once the state equals want: a positive count means hidden and yields
    // want, none yields its opposite.
    session_.process(timeout_ms, [&] {
        for (const auto& [client, count] : hides_)
            if (count > 0)
                return want;
        return !want;
    });
    // Asks afresh, so a change that arrived since the wait ended decides the result.
    return hidden() == want;
}

size_t CursorHideRecorder::hiders()
{
    session_.process();
    return hides_.size();
}

// ---- tray -------------------------------------------------------------------

bool tray_running(Display* dpy)
{
    // A tray claims the selection of its screen, _NET_SYSTEM_TRAY_S0 for screen 0, so an owner
    // means one is running.
    std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(dpy));
    return XGetSelectionOwner(dpy, XInternAtom(dpy, name.c_str(), False)) != None;
}

}  // namespace vlx
