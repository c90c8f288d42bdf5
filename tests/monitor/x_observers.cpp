#include "x_observers.h"

#include <X11/XKBlib.h>
#include <X11/Xproto.h>

#include <cstring>
#include <sstream>

namespace vlxtest {

BellWatcher::BellWatcher()
{
    dpy_ = open_display();
    if (!dpy_)
        return;
    int op, err, major = XkbMajorVersion, minor = XkbMinorVersion;
    if (!XkbQueryExtension(dpy_, &op, &xkb_event_, &err, &major, &minor)) {
        ADD_FAILURE() << "no XKB on the display";
        XCloseDisplay(dpy_);
        dpy_ = nullptr;
        return;
    }
    XkbSelectEvents(dpy_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
    XSync(dpy_, False);
}

BellWatcher::~BellWatcher()
{
    if (dpy_)
        XCloseDisplay(dpy_);
}

std::optional<Bell> BellWatcher::next(int timeout_ms)
{
    std::optional<Bell> bell;
    wait_until(
        [&] {
            while (!bell && XPending(dpy_)) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                if (ev.type == xkb_event_) {
                    auto* b = reinterpret_cast<XkbBellNotifyEvent*>(&ev);
                    if (b->xkb_type == XkbBellNotify)
                        bell = Bell{b->pitch, b->duration, b->percent};
                }
            }
            return bell.has_value();
        },
        timeout_ms);
    return bell;
}

std::string describe(const std::vector<PointerEvent>& evs)
{
    std::ostringstream s;
    for (const auto& e : evs)
        s << (e.type == ButtonPress ? "press " : e.type == ButtonRelease ? "release " : "motion ")
          << e.detail << " at " << e.x << "," << e.y << "; ";
    return s.str();
}

PointerRecorder::PointerRecorder()
{
    ctrl_ = open_display();
    data_ = open_display();
    if (!ctrl_ || !data_)
        return;
    int major, minor;
    if (!XRecordQueryVersion(ctrl_, &major, &minor)) {
        ADD_FAILURE() << "no RECORD on the display";
        return;
    }
    XRecordRange* range = XRecordAllocRange();
    range->device_events.first = ButtonPress;
    range->device_events.last = MotionNotify;
    XRecordClientSpec clients = XRecordAllClients;
    ctx_ = XRecordCreateContext(ctrl_, 0, &clients, 1, &range, 1);
    XFree(range);
    XSync(ctrl_, False);
    if (!ctx_ || !XRecordEnableContextAsync(data_, ctx_, on_data, reinterpret_cast<XPointer>(this))) {
        ADD_FAILURE() << "cannot enable a RECORD context";
        ctx_ = 0;
        return;
    }
    // recording is on once the start of data arrives
    if (!wait_until([this] {
            XRecordProcessReplies(data_);
            return started_;
        }))
        ADD_FAILURE() << "RECORD did not start";
}

PointerRecorder::~PointerRecorder()
{
    if (ctx_) {
        XRecordDisableContext(ctrl_, ctx_);
        XSync(ctrl_, False);
        XRecordFreeContext(ctrl_, ctx_);
        XSync(ctrl_, False);
    }
    if (data_)
        XCloseDisplay(data_);
    if (ctrl_)
        XCloseDisplay(ctrl_);
}

void PointerRecorder::on_data(XPointer self, XRecordInterceptData* data)
{
    auto* r = reinterpret_cast<PointerRecorder*>(self);
    if (data->category == XRecordStartOfData) {
        r->started_ = true;
    } else if (data->category == XRecordFromServer && data->data_len * 4 >= sizeof(xEvent)) {
        auto* ev = reinterpret_cast<const xEvent*>(data->data);
        int type = ev->u.u.type & 0x7f;
        if (type == ButtonPress || type == ButtonRelease || type == MotionNotify)
            r->events_.push_back({type, type == MotionNotify ? 0 : ev->u.u.detail,
                                  ev->u.keyButtonPointer.rootX, ev->u.keyButtonPointer.rootY});
    }
    XRecordFreeData(data);
}

const std::vector<PointerEvent>& PointerRecorder::events()
{
    if (ctx_)
        XRecordProcessReplies(data_);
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

bool PointerRecorder::wait_buttons(size_t n, int timeout_ms)
{
    return wait_until([&] { return buttons().size() >= n; }, timeout_ms);
}

void PointerRecorder::clear()
{
    events();
    events_.clear();
}

MonitorThread::MonitorThread(const std::string& path, int safety_wait_ms, bool poll_only)
    : path_(path)
{
    // as vlx_app's main leaves it: loaded before the monitor starts
    MainConfigData = DefaultConfigData;
    opts_.settings_path = path_.c_str();
    opts_.safety_wait_ms = safety_wait_ms;
    opts_.poll_only = poll_only;
    thread_ = std::thread([this] { run_monitor(opts_, &stop_); });
}

MonitorThread::~MonitorThread()
{
    stop_.request();
    thread_.join();
}

bool settled(const std::string& path, int timeout_ms)
{
    return wait_until(
        [&] {
            auto want = parse_config_file(path);
            ConfigData got = main_config_snapshot();
            return want && memcmp(&*want, &got, sizeof got) == 0;
        },
        timeout_ms);
}

bool touchsim(const std::string& settings, std::vector<std::string> args)
{
    std::vector<std::string> argv = {tool_path("vlx_touchsim")};
    if (!settings.empty()) {
        argv.push_back("--settings");
        argv.push_back(settings);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    Process p(argv);
    auto rc = p.wait_exit(20000);
    if (rc != 0)
        ADD_FAILURE() << "vlx_touchsim failed (" << (rc ? std::to_string(*rc) : "running") << "): "
                      << p.err();
    return rc == 0;
}

ConfigData sound_settings(int32_t tone, int32_t duration)
{
    ConfigData d = DefaultConfigData;
    d.Sound = 1;
    d.Sound_Tone = tone;
    d.Sound_Duration = duration;
    return d;
}

}  // namespace vlxtest
