// What the applet tests drive and watch: a real tray host, the windows of
// a running applet (docked in the tray or on its own), clicks through
// xdotool, the root pointer, and the settings file.
#pragma once

#include "testsupport.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vlxtest {

// The trays the applets are tested in: trayer, tint2 (which wants a window
// manager running) and lxpanel, each started with a private configuration.
enum class TrayKind { trayer, tint2, lxpanel };
const char* tray_name(TrayKind kind);

// A panel at the bottom left edge, panel_height pixels high, 300 wide,
// holding only a tray; the constructor waits until it owns the tray
// selection of screen 0. The default is trayer.
class Tray {
public:
    explicit Tray(int panel_height = 26);
    Tray(TrayKind kind, int panel_height);
    ~Tray();  // ends the tray and waits until the selection is free
    bool up() const { return up_; }
    TrayKind kind() const { return kind_; }

private:
    std::unique_ptr<Process> proc_;
    TrayKind kind_ = TrayKind::trayer;
    bool up_ = false;
};

Window tray_owner(Display* dpy);

struct Placed {
    Window win;
    int x, y, width, height;  // in root coordinates
};

// The applet of program name docked in a tray (a viewable window of that
// class inside the panel of one of the trays above), or nothing.
std::optional<Placed> docked_icon(Display* dpy, const std::string& name);
// Its own window: a viewable window of that class that is a child of the
// root or of a window manager's frame.
std::optional<Placed> own_window(Display* dpy, const std::string& name);

// Wait for either, drawn (docked: at least min_size pixels each way);
// fail the test with what was found otherwise.
Placed wait_docked(Display* dpy, const std::string& name, int min_size = 1, int timeout_ms = 10000);
Placed wait_own_window(Display* dpy, const std::string& name, int timeout_ms = 10000);

// Its own window under a window manager: the viewable window of that class
// in the manager's frame (or on the root), once it has stayed in one place
// for a while; fail the test otherwise.
Placed wait_managed_window(Display* dpy, const std::string& name, int timeout_ms = 10000);

// True when a and b do not overlap.
bool apart(const Placed& a, const Placed& b);

// A left click at the middle of p, through xdotool.
void click(const Placed& p);

// True when the pointer shown over the root window has no visible pixel

bool pointer_hidden(Display* dpy);

// The settings file the programs use, and records for it.
void write_settings(const ConfigData& data);
void remove_settings();
std::optional<ConfigData> read_settings();
std::string describe(const ConfigData& d);

// An applet program of build/bin (or of dir) with an empty environment
// beyond the test's own.
std::unique_ptr<Process> start_program(const std::string& path);

// What every applet test starts from: a connection of its own to the
// display, and no settings file. Base is ::testing::Test or a
// parameterised test.
template <class Base = ::testing::Test> class AppletFixture : public Base {
protected:
    void SetUp() override
    {
        dpy = open_display();
        ASSERT_NE(dpy, nullptr);
        remove_settings();
    }
    void TearDown() override
    {
        if (dpy)
            XCloseDisplay(dpy);
        dpy = nullptr;
    }
    Display* dpy = nullptr;
};

}  // namespace vlxtest
