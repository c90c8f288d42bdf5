// The settings window's plain logic: what the widgets show for stored
// values, the menus' items, which fields of the settings record the window
// writes, and the texts of a failed save. No display needed.
#pragma once

#include "settings_access.h"
#include "settings_record.h"
#include "xconfig_text.h"

#include <string>
#include <vector>

// ---- the two menus ---------------------------------------------------------

// An item of the port or speed menu: the text it shows and what it stores.
struct MenuChoice {
    const char* label;
    const char* value;
};

inline constexpr int MENU_ITEMS = 4;

// "COM1" to "COM4", storing /dev/ttyS0 to /dev/ttyS3.
extern const MenuChoice PORT_CHOICES[MENU_ITEMS];
// The speeds of BaudList, each storing its own text.
extern const MenuChoice SPEED_CHOICES[MENU_ITEMS];

// The item each menu shows when built: "COM1" and "14400".
inline constexpr int PORT_BUILT_ITEM = 0;
inline constexpr int SPEED_BUILT_ITEM = 2;

// The port menu item for a stored device path: its last character as a
// digit 0 to 3, else -1 (the menu keeps "COM1").
int comport_item_for(const char* port);

// The speed menu item: the first BaudList entry found anywhere in baud, else
// -1 (the menu keeps "14400").
int baudrate_item_for(const char* baud);

// Copies text (at most 19 characters) and its terminator into the start of
// a port record field, leaving the rest of its bytes alone.
void set_port_field(char (&field)[20], const char* text);

// ---- a port the record cannot hold ------------------------------------------

// Values of the X server configuration that the window shows but its
// record cannot hold (more than 19 characters, such as the stable names
// under /dev/serial/by-id): the window keeps them as the file has them,
// until a menu item is chosen in their place.
struct PortKeep {
    bool port = false;
    bool baud = false;
};

// Which of the file's values the record cannot hold.
PortKeep port_fields_kept(const PortValues& file);

// What Apply writes into the X server configuration.
struct PortRewrite {
    bool needed = false;  // the file is to be rewritten
    std::string port, baud;
};

// Apply's decision, from the window's record, the record loaded from the
// file now (loaded: what the design compares with) and the file's values
// at full length. A field the window holds counts as changed when its text
// differs from the file's value (or, where the file has none, from loaded);
// a kept field never counts as changed and is written back as the file has
// it now. The file is rewritten when a field the window holds changed.
PortRewrite port_rewrite(const PortConfigData& window, const PortConfigData& loaded, const PortValues& file,
                         PortKeep keep);

// The line that says a value is kept as the file has it, e.g. "The port
// /dev/serial/by-id/... in /etc/X11/XF86Config-4 is longer than this window
// can hold: Apply leaves it as it is unless another port is chosen".
enum class PortField { port, baud };
std::string kept_port_text(PortField field, const std::string& value, const char* file);

// ---- the settings record ---------------------------------------------------

// What a scale from lower to upper shows for a stored setting: the setting
// brought into the range. The working copy takes the same value, so Apply
// writes what the window shows.
int scale_value_for(int stored, double lower, double upper);

// Apply's change to the record in the file: the fields the window owns (the
// calibration, Calibration_Mode, the button emulation, the scales and the
// three check boxes) from window, x and y -1, and the live and driver-owned
// fields (Right_Button_Once, down_up, button) as file has them.
void take_window_fields(const ConfigData& window, ConfigData& file);

// How the settings file was read when the window opened.
enum class StartLoad {
    whole,    // all twenty fields
    missing,  // no file: the window starts from the defaults, as meant
    failed,   // unreadable, or fewer than twenty numbers
};

// Reads the settings file at path into *data, reading again for a short
// while when it holds fewer than twenty numbers (another writer may be
// halfway). On failed, *err tells why (an errno of the settings calls) and
// *data holds what could be read over the defaults it had.
StartLoad load_whole_setting(const char* path, ConfigData* data, int* err);

// ---- reports -----------------------------------------------------------------

// The line that reports a file that could not be written, e.g.
// "Could not write /etc/velmorax.conf: Permission denied".
std::string save_failure_text(const char* path, int err);

// "Could not read PATH: REASON".
std::string read_failure_text(const char* path, int err);

// The line for an Apply that wrote nothing because the file could not be
// read when the window opened.
std::string unread_failure_text(const char* path, int err);

// The headline of the failure dialog: what was saved and what was not.
// port_tried: the X server configuration was to be rewritten;
// calibration_kept false: the libinput matrix set at Apply could not be
// kept for the touch screen's next start.
std::string save_failure_headline(bool settings_saved, bool port_tried, bool port_saved, bool calibration_kept = true);

// What the window says as it opens over a settings file at path that it
// cannot use: nothing (an empty headline) when it can. load and load_err:
// how the file was read (load_whole_setting); write_err: why it could not
// be written (settings_access_error), or 0. A file not read whole comes
// first: the window then does not show the stored settings. The text is
// the failure line and, for a lack of permission, what to do about it.
struct Notice {
    std::string headline;
    std::string text;
};
Notice open_notice(const char* path, StartLoad load, int load_err, int write_err, const AccessFacts& facts);
