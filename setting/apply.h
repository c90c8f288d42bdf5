// The settings window's files: what it read as it opened, the working
// copies beside MainConfigData and MainPortConfigData that the handlers
// edit, and Apply writing them back, with the dialogs that say what could
// not be read or written.
#pragma once

#include "setting_logic.h"
#include "touch_map.h"
#include "xconfig_text.h"

#include <string>
#include <vector>

// As the window is realized: the settings file into MainConfigData, the X
// server configuration into MainPortConfigData and the touch map into its
// working copy. What could not be read is said on standard error; when the
// settings file could not be read whole, or cannot be written, or the touch
// map is damaged, a notice says so over the window once it is up
// (open_notice). Returns the X server configuration's values at full
// length, for the menus to show what the record cannot hold.
PortValues load_window_files();

// The working copy of the touch map: the calibration's transform and the
// chosen monitor, written beside the settings file at Apply.
TouchMapData& working_touch_map();

// X server configuration values the record cannot hold: kept as the file
// has them until a menu choice replaces one.
PortKeep& kept_port_fields();

// A calibration ended: the next Apply gives the libinput matrix again,
// even when its results are the stored ones.
void calibration_ended();

// Apply: one locked update of the settings file writes the fields the
// window owns, with x and y -1, and keeps the live fields as the file has
// them then (take_window_fields); once that is written, the touch map
// beside it, when the calibration or the monitor chooser changed it, the
// pointer follows a Hide_Pointer that this changed and call_rightbutton
// runs (a save that failed acts on nothing: pointer and right-button
// applet stay as the file says); the libinput calibration matrix of a
// touch screen that libinput drives follows what the files hold now
// (apply_libinput_calibration: after a calibration, or when another
// monitor was chosen); and the X server configuration is
// rewritten when port or speed differ from it (then the restart line is
// printed). When the file could not be read whole as the window opened,
// nothing is written over it, unless it is gone by now and is made afresh.
// Each file that was not written is reported on standard error and in a
// dialog that says what was saved and what was not, with what to do when
// permission was lacking; the working copy then keeps the edits for the
// next try. True when everything was written.
bool apply_settings();

// The lines of the last failure dialog, empty if none was shown.
const std::vector<std::string>& last_save_failures();

// How the settings file was read at the realize.
StartLoad start_load();
