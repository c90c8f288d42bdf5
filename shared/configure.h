// The shared settings library: the settings record and file, the touch
// screen's entries in the X server configuration, and the desktop helpers
// that all three programs use.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

// The settings record: twenty signed 32-bit integers in the order of the
// settings file.
struct ConfigData {
    int32_t MaximumX;
    int32_t MinimumX;
    int32_t MaximumY;
    int32_t MinimumY;
    int32_t Xaxis;
    int32_t Yaxis;
    int32_t Calibration_Mode;
    int32_t Button_Emulation;
    int32_t DoubleClick_Area;
    int32_t DoubleClick_Speed;
    int32_t Sound_Tone;
    int32_t Sound_Duration;
    int32_t Sound;
    int32_t Hide_Pointer;
    int32_t Right_Button;
    int32_t x;
    int32_t y;
    int32_t Right_Button_Once;
    int32_t down_up;
    int32_t button;
};

inline constexpr int CONFIG_FIELD_COUNT = 20;
static_assert(sizeof(ConfigData) == CONFIG_FIELD_COUNT * sizeof(int32_t));

// The compiled-in defaults, the initial value of every MainConfigData.
inline constexpr ConfigData DefaultConfigData = {
    830, 240, 860, 215, 1, 0, 0, 0, 30, 300, 1000, 1000, 0, 0, 0, 0, 0, 0, 0, 0,
};

// The touch screen's serial port: device path and line speed, each at most
// 19 characters and zero-terminated.
struct PortConfigData {
    char Port[20];
    char Baud[20];
};

inline constexpr const char* SETTING_FILE = "/etc/velmorax.conf";
inline constexpr const char* XCONFIG_FILE = "/etc/X11/XF86Config-4";

// "2400", "9600", "14400", "19200", in the order of the speed menu.
extern const char* const BaudList[4];

// Directory of the running executable with a trailing "/", or empty.
extern char App_Path[200];

extern ConfigData MainConfigData;  // working copy, starts with the defaults
extern ConfigData TempConfigData;  // scratch copy, starts all zero
extern PortConfigData MainPortConfigData;
extern PortConfigData TempPortConfigData;

// ---- settings file -------------------------------------------------------

// Reads the settings file into *data. A file that cannot be opened leaves
// *data unchanged; fields from the first number that does not parse onward
// keep their values.
void load_setting(ConfigData* data);

// Writes all twenty fields to the settings file. Returns false when nothing
// could be written, with errno telling why; the old contents then stay.
bool save_setting(ConfigData data);

// The same two on a file of the caller's choosing.
bool load_setting_from(const char* path, ConfigData* data);
bool save_setting_to(const char* path, const ConfigData& data);

// ---- X server configuration ----------------------------------------------

// Takes the first quoted text of input into output (at most 19 characters,
// longer values are cut) and cuts input at the closing quote. 1 if found.
int find_data(char* input, char* output);

// Reads the touch screen's device path and speed from the X server
// configuration. Fields whose option is not found keep their contents.
void load_port_setting(PortConfigData* data);

// Replaces the touch screen's layout entries and device section. Returns
// false when the file was not rewritten, with errno telling why; the old
// contents then stay intact.
bool save_port_setting(PortConfigData data);

bool load_port_setting_from(const char* path, PortConfigData* data);
bool save_port_setting_to(const char* path, const PortConfigData& data);

// ---- desktop helpers -----------------------------------------------------

// Sets App_Path to the directory part of input, "/" included.
void get_app_path(const char* input);

// 1 if a child of the root window has app_name as its class hint's
// resource name, else 0 (also when the display cannot be opened).
int FindWindow(const char* app_name);

// The X error handler used while KillWindow runs: ignores every error.
int catch_window_errors(Display* dpy, XErrorEvent* ev);

// Kills the X client of every child of the root window whose class hint
// has app_name as its resource name.
void KillWindow(const char* app_name);

// Restore the standard root pointer / hide it with the cursor files in
// App_Path, through xsetroot. Each waits a moment (at most 2 s) for its
// xsetroot, so that changes made one after the other land in that order.
void setCursorEnable();
void setCursorDisable();

// Loads the settings file into MainConfigData, then starts vlx_rightbutton
// from App_Path when Right_Button is 1, or stops a running one otherwise.
void call_rightbutton();

// Starts vlx_app from App_Path in the background.
void call_app();

// Prints "title : message" and a line feed on standard output.
void message_box(const char* message, const char* title, int width, int height);

// Starts program with argv (argv[0] first, null-terminated) in the
// background, never waited for and never left a zombie. A path without "/"
// is looked up on PATH. Returns false if it could not be started.
bool spawn_background(const char* program, const char* const argv[]);
