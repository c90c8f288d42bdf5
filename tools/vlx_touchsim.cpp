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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* settings_path = SETTING_FILE;

void print_usage(FILE* out);

[[noreturn]] void usage(const std::string& why)
{
    fprintf(stderr, "vlx_touchsim: %s\n", why.c_str());
    print_usage(stderr);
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

// ---- the commands ---------------------------------------------------------

using Args = std::vector<const char*>;

// The k-th argument as a number (checked before anything runs), or dflt.
int32_t arg(const Args& a, size_t k, int32_t dflt = 0)
{
    return k < a.size() ? number(a[k], "number") : dflt;
}

struct Command {
    const char* name;
    const char* args;  // as the help shows them
    size_t min_args, max_args;
    bool names_field;  // the first argument is a field's name, the rest numbers
    const char* help;  // a line break continues the help under the first line
    void (*run)(const Args&);
};

const Command commands[] = {
    {"down", "X Y [BUTTON]", 2, 3, false, "touch at (X,Y): x, y, down_up=1, button (default 1)",
     [](const Args& a) { touch(arg(a, 0), arg(a, 1), arg(a, 2, 1)); }},
    {"up", "", 0, 0, false, "lift: down_up=0, position kept", [](const Args&) { lift(); }},
    {"tap", "X Y [BUTTON]", 2, 3, false, "down, hold 20 ms, up",
     [](const Args& a) { tap(arg(a, 0), arg(a, 1), arg(a, 2, 1)); }},
    {"doubletap", "X Y [BUTTON]", 2, 3, false, "tap, 60 ms, tap",
     [](const Args& a) {
         tap(arg(a, 0), arg(a, 1), arg(a, 2, 1));
         pause_ms(60);
         tap(arg(a, 0), arg(a, 1), arg(a, 2, 1));
     }},
    {"wait", "MS", 1, 1, false, "pause", [](const Args& a) { pause_ms(arg(a, 0)); }},
    {"wait-mode", "N [MS]", 1, 2, false, "wait (default 10 s) until Calibration_Mode is N; exit 2 on time-out",
     [](const Args& a) { wait_mode(arg(a, 0), arg(a, 1, 10000)); }},
    {"raw", "RX RY", 2, 2, false,
     "calibration touch: raw x, y (down_up 1 then 0), then a core\n"
     "button 1 press and release at screen (0,0) through XTest",
     [](const Args& a) { raw(arg(a, 0), arg(a, 1)); }},
    {"set", "FIELD VALUE", 2, 2, true, "set one field by name (Sound, Sound_Tone, DoubleClick_Area, ...)",
     [](const Args& a) { set_field(*find_field(a[0]), arg(a, 1)); }},
    {"reset", "", 0, 0, false, "write the defaults (live fields 0)", [](const Args&) { store(DefaultConfigData); }},
};

const Command* find_command(const char* name)
{
    for (const Command& c : commands)
        if (strcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

void print_usage(FILE* out)
{
    fputs("usage: vlx_touchsim [--settings PATH] COMMAND...\n", out);
    for (const Command& c : commands) {
        std::string head = std::string(c.name) + (*c.args ? " " : "") + c.args;
        std::string help;  // continued lines start under the first one's help
        for (const char* p = c.help; *p; ++p)
            help += *p == '\n' ? "\n" + std::string(25, ' ') : std::string(1, *p);
        fprintf(out, "  %-22s %s\n", head.c_str(), help.c_str());
    }
    fputs("Default PATH is /etc/velmorax.conf.\n", out);
}

}  // namespace

int main(int argc, char** argv)
{
    Args a(argv + 1, argv + argc);
    size_t i = 0;
    if (i < a.size() && strcmp(a[i], "--settings") == 0) {
        if (i + 1 >= a.size())
            usage("--settings needs a path");
        settings_path = a[i + 1];
        i += 2;
    }
    if (i < a.size() && (strcmp(a[i], "--help") == 0 || strcmp(a[i], "-h") == 0)) {
        print_usage(stdout);
        return 0;
    }
    if (i >= a.size())
        usage("no command");

    // Check the whole script before doing anything, so a typo at the end
    // does not leave half a gesture in the file.
    struct Step {
        const Command* cmd;
        Args args;
    };
    std::vector<Step> steps;
    while (i < a.size()) {
        const char* word = a[i++];
        const Command* c = find_command(word);
        if (!c)
            usage(std::string("unknown command '") + word + "'");
        Step s{c, {}};
        // optional arguments are numbers, so the next command word ends them
        while (s.args.size() < c->max_args && i < a.size() &&
               (s.args.size() < c->min_args || a[i][0] == '-' || (a[i][0] >= '0' && a[i][0] <= '9')))
            s.args.push_back(a[i++]);
        if (s.args.size() < c->min_args)
            usage(std::string(c->name) + " needs " + std::to_string(c->min_args) + " argument(s)");
        for (size_t k = c->names_field ? 1 : 0; k < s.args.size(); ++k)
            number(s.args[k], "number");
        if (c->names_field && !find_field(s.args[0]))
            usage(std::string("unknown field '") + s.args[0] + "'");
        steps.push_back(s);
    }

    for (const Step& s : steps)
        s.cmd->run(s.args);
    return 0;
}
