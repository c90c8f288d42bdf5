// vlx_touchsim: a stand-in for the touch driver. It plays the driver's side
// of the settings file from a script of touches given on the command line,
// with fixed timings, so that tests and demonstrations behave the same on
// every run.
//
// Every write reloads the file first and rewrites it whole, so fields that
// others changed (Calibration_Mode, Sound, ...) are kept as last read.

#include "configure.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* settings_path = SETTING_FILE;

const char* const usage_text =
    "usage: vlx_touchsim [--settings PATH] COMMAND...\n"
    "  down X Y [BUTTON]      touch at (X,Y): x, y, down_up=1, button (default 1)\n"
    "  up                     lift: down_up=0, position kept\n"
    "  tap X Y [BUTTON]       down, hold 20 ms, up\n"
    "  doubletap X Y [BUTTON] tap, 60 ms, tap\n"
    "  wait MS                pause\n"
    "  wait-mode N [MS]       wait (default 10 s) until Calibration_Mode is N; exit 2 on time-out\n"
    "  raw RX RY              calibration touch: raw x, y (down_up 1 then 0), then a core\n"
    "                         button 1 press and release at screen (0,0) through XTest\n"
    "  set FIELD VALUE        set one field by name (Sound, Sound_Tone, DoubleClick_Area, ...)\n"
    "  reset                  write the defaults (live fields 0)\n"
    "Default PATH is /etc/velmorax.conf.\n";

[[noreturn]] void usage(const std::string& why)
{
    fprintf(stderr, "vlx_touchsim: %s\n%s", why.c_str(), usage_text);
    exit(1);
}

// Whole decimal numbers only: "12x", "" and out-of-range values are refused.
int32_t number(const char* text, const char* what)
{
    errno = 0;
    char* end = nullptr;
    long long v = strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        usage(std::string("bad ") + what + ": '" + text + "'");
    return static_cast<int32_t>(v);
}

void pause_ms(int32_t ms)
{
    if (ms <= 0)
        return;
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

ConfigData current()
{
    ConfigData d = DefaultConfigData;
    load_setting_from(settings_path, &d);
    return d;
}

void store(const ConfigData& d)
{
    if (!save_setting_to(settings_path, d)) {
        fprintf(stderr, "vlx_touchsim: cannot write %s: %s\n", settings_path, strerror(errno));
        exit(1);
    }
}

void touch(int32_t x, int32_t y, int32_t button)
{
    ConfigData d = current();
    d.x = x;
    d.y = y;
    d.down_up = 1;
    d.button = button;
    store(d);
}

void lift()
{
    ConfigData d = current();
    d.down_up = 0;
    store(d);
}

void tap(int32_t x, int32_t y, int32_t button)
{
    touch(x, y, button);
    pause_ms(20);
    lift();
}

struct Field {
    const char* name;
    int32_t ConfigData::*member;
};

const Field fields[] = {
    {"MaximumX", &ConfigData::MaximumX},
    {"MinimumX", &ConfigData::MinimumX},
    {"MaximumY", &ConfigData::MaximumY},
    {"MinimumY", &ConfigData::MinimumY},
    {"Xaxis", &ConfigData::Xaxis},
    {"Yaxis", &ConfigData::Yaxis},
    {"Calibration_Mode", &ConfigData::Calibration_Mode},
    {"Button_Emulation", &ConfigData::Button_Emulation},
    {"DoubleClick_Area", &ConfigData::DoubleClick_Area},
    {"DoubleClick_Speed", &ConfigData::DoubleClick_Speed},
    {"Sound_Tone", &ConfigData::Sound_Tone},
    {"Sound_Duration", &ConfigData::Sound_Duration},
    {"Sound", &ConfigData::Sound},
    {"Hide_Pointer", &ConfigData::Hide_Pointer},
    {"Right_Button", &ConfigData::Right_Button},
    {"x", &ConfigData::x},
    {"y", &ConfigData::y},
    {"Right_Button_Once", &ConfigData::Right_Button_Once},
    {"down_up", &ConfigData::down_up},
    {"button", &ConfigData::button},
};

const Field* find_field(const char* name)
{
    for (const Field& f : fields)
        if (strcmp(f.name, name) == 0)
            return &f;
    return nullptr;
}

void set_field(const Field& f, int32_t value)
{
    ConfigData d = current();
    d.*f.member = value;
    store(d);
}

// Exit status 2 on time-out, as the calibration tests expect.
void wait_mode(int32_t mode, int32_t timeout_ms)
{
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        ConfigData d = DefaultConfigData;
        if (load_setting_from(settings_path, &d) && d.Calibration_Mode == mode)
            return;
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long elapsed = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= timeout_ms) {
            fprintf(stderr, "vlx_touchsim: Calibration_Mode did not become %d\n", mode);
            exit(2);
        }
        pause_ms(2);
    }
}

// The calibration's side of a touch: the raw reading goes to the file first,
// then the release at (0, 0) tells the calibration to read it.
void raw(int32_t rx, int32_t ry)
{
    touch(rx, ry, 1);
    lift();
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) {
        fprintf(stderr, "vlx_touchsim: cannot open display\n");
        exit(1);
    }
    int ev, er, maj, min;
    if (!XTestQueryExtension(dpy, &ev, &er, &maj, &min)) {
        fprintf(stderr, "vlx_touchsim: no XTEST extension on the display\n");
        exit(1);
    }
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), 0, 0, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);  // delivered before we go on or exit
    XCloseDisplay(dpy);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> a(argv + 1, argv + argc);
    size_t i = 0;
    if (i < a.size() && strcmp(a[i], "--settings") == 0) {
        if (i + 1 >= a.size())
            usage("--settings needs a path");
        settings_path = a[i + 1];
        i += 2;
    }
    if (i < a.size() && (strcmp(a[i], "--help") == 0 || strcmp(a[i], "-h") == 0)) {
        fputs(usage_text, stdout);
        return 0;
    }
    if (i >= a.size())
        usage("no command");

    // Check the whole script before doing anything, so a typo at the end
    // does not leave half a gesture in the file.
    struct Step {
        std::string cmd;
        std::vector<char*> args;
    };
    std::vector<Step> steps;
    while (i < a.size()) {
        Step s{a[i++], {}};
        size_t min_args, max_args;
        if (s.cmd == "down" || s.cmd == "tap" || s.cmd == "doubletap") {
            min_args = 2;
            max_args = 3;
        } else if (s.cmd == "up" || s.cmd == "reset") {
            min_args = max_args = 0;
        } else if (s.cmd == "wait") {
            min_args = max_args = 1;
        } else if (s.cmd == "wait-mode") {
            min_args = 1;
            max_args = 2;
        } else if (s.cmd == "raw" || s.cmd == "set") {
            min_args = max_args = 2;
        } else {
            usage("unknown command '" + s.cmd + "'");
        }
        // optional arguments are numbers, so the next command word ends them
        while (s.args.size() < max_args && i < a.size() &&
               (s.args.size() < min_args || a[i][0] == '-' || (a[i][0] >= '0' && a[i][0] <= '9')))
            s.args.push_back(a[i++]);
        if (s.args.size() < min_args)
            usage(s.cmd + " needs " + std::to_string(min_args) + " argument(s)");
        for (size_t k = 0; k < s.args.size(); ++k)
            if (!(s.cmd == "set" && k == 0))
                number(s.args[k], "number");
        if (s.cmd == "set" && !find_field(s.args[0]))
            usage(std::string("unknown field '") + s.args[0] + "'");
        steps.push_back(s);
    }

    for (const Step& s : steps) {
        auto n = [&](size_t k, int32_t dflt) {
            return k < s.args.size() ? number(s.args[k], "number") : dflt;
        };
        if (s.cmd == "down") {
            touch(n(0, 0), n(1, 0), n(2, 1));
        } else if (s.cmd == "up") {
            lift();
        } else if (s.cmd == "tap") {
            tap(n(0, 0), n(1, 0), n(2, 1));
        } else if (s.cmd == "doubletap") {
            tap(n(0, 0), n(1, 0), n(2, 1));
            pause_ms(60);
            tap(n(0, 0), n(1, 0), n(2, 1));
        } else if (s.cmd == "wait") {
            pause_ms(n(0, 0));
        } else if (s.cmd == "wait-mode") {
            wait_mode(n(0, 0), n(1, 10000));
        } else if (s.cmd == "raw") {
            raw(n(0, 0), n(1, 0));
        } else if (s.cmd == "set") {
            set_field(*find_field(s.args[0]), n(1, 0));
        } else if (s.cmd == "reset") {
            store(DefaultConfigData);
        }
    }
    return 0;
}
